/*
 * Both routes to UTF-8 share one structural test, Cp932CharacterSize, which settles how many bytes
 * go to the system's decoder and which bytes give the replacement instead. Cp932ToUtf8 asks the
 * decoder about each character, while Cp932TextDecoder keeps the answers in a table that fills as
 * texts are decoded, so even Decode changes the object. Both build the decoder at the first
 * character that needs it, so a missing conversion shows up there and not at construction.
 */
#include "conversion/text/cp932.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "conversion/base/errors.h"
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
    // A lead byte at the very end, or before a byte that cannot trail, gives 0. The caller then
    // steps over the lead alone: 0x81 0x0A becomes the replacement followed by the line feed,
    // which is kept.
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

// Value-initialized entries have length 0, the mark for not yet read. The largest index is 0xFCFC,
// so 65536 entries cover every pair.
Cp932TextDecoder::Cp932TextDecoder(Controls controls) : known_(std::size_t{1} << 16) {
    for (int byte = 0; byte < 0x80; ++byte) {
        const bool control = byte < 0x20 || byte == 0x7F;
        ascii_[byte] = control && controls == Controls::kAsSpaces ? ' ' : static_cast<char>(byte);
    }
}

Cp932TextDecoder::KnownCharacter Cp932TextDecoder::Read(std::string_view character) {
    if (!decoder_) {
        decoder_.emplace();
    }
    std::string utf8;
    KnownCharacter known{{}, kNoCharacter};
    // An empty result must not be stored with its own length: 0 would send the character back to
    // the system each time.
    if (decoder_->AppendCharacter(character, utf8) && !utf8.empty() && utf8.size() <= 3) {
        std::copy(utf8.begin(), utf8.end(), known.utf8);
        known.length = static_cast<std::uint8_t>(utf8.size());
    }
    return known;
}

void Cp932TextDecoder::Append(std::string_view bytes, std::string_view replacement,
                              std::string& out) {
    const std::size_t start = out.size();
    // Room for the worst case is made first and trimmed after: two bytes with a three-byte
    // replacement reserve 3 * 2 + 1 = 7.
    out.resize(start + MostDecodedBytes(bytes.size(), replacement.size()));
    char* const end = Decode(bytes, replacement, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* Cp932TextDecoder::Decode(std::string_view bytes, std::string_view replacement, char* out) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            *out++ = ascii_[byte];
            ++at;
            continue;
        }
        const std::size_t size = Cp932CharacterSize(bytes, at);
        if (size == 0) {
            out = std::copy(replacement.begin(), replacement.end(), out);
            ++at;
            continue;
        }
        // The pair 0x83 0x5C gives index 0x835C. Pairs start at 0x8140, so they cannot collide
        // with single bytes.
        const std::size_t index =
            size == 1 ? byte : (std::size_t{byte} << 8) | static_cast<unsigned char>(bytes[at + 1]);
        KnownCharacter& known = known_[index];
        if (known.length == 0) {
            known = Read(bytes.substr(at, size));
        }
        if (known.length == kNoCharacter) {
            out = std::copy(replacement.begin(), replacement.end(), out);
        } else {
            // After a three-byte character this writes one byte past the text; at the end of the
            // input, the extra byte in MostDecodedBytes takes it.
            std::memcpy(out, &known, sizeof known);
            out += known.length;
        }
        at += size;
    }
    return out;
}

std::string ReadableText(std::string_view bytes) {
    // UTF-8 has to be tried first, because its bytes can also pass for CP932: 0xE3 0x81 0x82 would
    // begin with the pair 0xE381.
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
