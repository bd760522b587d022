// CP932 through iconv, which glibc carries built in.
#include <iconv.h>

#include <array>

#include "conversion/base/errors.h"
#include "conversion/text/cp932.h"

namespace tallyport {

struct Cp932Decoder::State {
    iconv_t descriptor;
};

Cp932Decoder::Cp932Decoder() {
    const iconv_t descriptor = ::iconv_open("UTF-8", "CP932");
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        throw Failure("The system has no CP932 conversion (iconv)");
    }
    state_ = std::make_unique<State>(State{descriptor});
}

Cp932Decoder::Cp932Decoder(Cp932Decoder&&) noexcept = default;
Cp932Decoder& Cp932Decoder::operator=(Cp932Decoder&&) noexcept = default;

Cp932Decoder::~Cp932Decoder() {
    if (state_) {
        ::iconv_close(state_->descriptor);
    }
}

bool Cp932Decoder::AppendCharacter(std::string_view character, std::string& out) {
    std::array<char, 8> utf8{};
    char* in = const_cast<char*>(character.data());
    std::size_t in_left = character.size();
    char* written = utf8.data();
    std::size_t out_left = utf8.size();
    ::iconv(state_->descriptor, nullptr, nullptr, nullptr, nullptr);
    // Anything but an exact conversion of every byte (a failure, or a count of approximated
    // characters) is no character.
    const std::size_t result = ::iconv(state_->descriptor, &in, &in_left, &written, &out_left);
    if (result != 0 || in_left != 0) {
        return false;
    }
    out.append(utf8.data(), written);
    return true;
}

}  // namespace tallyport
