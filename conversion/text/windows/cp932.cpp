// CP932 through the system's code page 932. MB_ERR_INVALID_CHARS makes a code with no character
// fail instead of becoming the code page's default character.
#include <windows.h>

#include <array>

#include "conversion/text/cp932.h"

namespace tallyport {

// The code page calls need no handle, so there is nothing to hold. The type must still be complete
// here, before the members that create or destroy state_.
struct Cp932Decoder::State {};

Cp932Decoder::Cp932Decoder() : state_(std::make_unique<State>()) {}
Cp932Decoder::Cp932Decoder(Cp932Decoder&&) noexcept = default;
Cp932Decoder& Cp932Decoder::operator=(Cp932Decoder&&) noexcept = default;
Cp932Decoder::~Cp932Decoder() = default;

bool Cp932Decoder::AppendCharacter(std::string_view character, std::string& out) {
    constexpr UINT kCodePage = 932;
    std::array<wchar_t, 4> wide{};
    // Passing the length explicitly means no terminator is needed or counted. The call returns 0
    // on failure.
    const int wide_count = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, character.data(),
                                                 static_cast<int>(character.size()), wide.data(),
                                                 static_cast<int>(wide.size()));
    if (wide_count <= 0) {
        return false;
    }
    std::array<char, 16> utf8{};
    const int utf8_count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_count, utf8.data(),
                                                 static_cast<int>(utf8.size()), nullptr, nullptr);
    if (utf8_count <= 0) {
        return false;
    }
    // out is touched only after both conversions have succeeded, which keeps the promise that a
    // false return appends nothing.
    out.append(utf8.data(), static_cast<std::size_t>(utf8_count));
    return true;
}

}  // namespace tallyport
