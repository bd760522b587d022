#include "conversion/text/cp932.h"

#include <optional>

#include "conversion/errors.h"
#include "conversion/text/utf8_check.h"

namespace tallyport {
namespace {

bool IsCp932SingleByte(unsigned char byte) {
    return byte <= 0x7F || (byte >= 0xA1 && byte <= 0xDF);
}
bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsCp932TrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// The bytes of the CP932 character starting at `at`, or 0 when no character starts there.
// The system decoders differ on bytes outside this structure (Windows reads 0x80 as U+0080),
// so only what it allows is handed to them.
std::size_t Cp932CharacterSize(std::string_view bytes, std::size_t at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (IsCp932SingleByte(byte)) {
        return 1;
    }
    const bool has_trail =
        at + 1 < bytes.size() && IsCp932TrailByte(static_cast<unsigned char>(bytes[at + 1]));
    return IsCp932LeadByte(byte) && has_trail ? 2 : 0;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, std::string_view replacement) {
    std::optional<Cp932Decoder> decoder;
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = Cp932CharacterSize(bytes, at);
        if (size == 0) {
            text.append(replacement);
            ++at;
            continue;
        }
        if (!decoder) {
            decoder.emplace();
        }
        if (!decoder->AppendCharacter(bytes.substr(at, size), text)) {
            text.append(replacement);
        }
        at += size;
    }
    return text;
}

std::string ReadableText(std::string_view bytes) {
    if (IsWellFormedUtf8(bytes)) {
        return std::string(bytes);
    }
    try {
        return Cp932ToUtf8(bytes, "\xEF\xBF\xBD");
    } catch (const Failure&) {
        return std::string(bytes);
    }
}

}  // namespace tallyport
