// CP932 text read with the system's own conversion (iconv on POSIX systems, code page 932 on
// Windows), so that it reads here as Windows reads it: institution names, and messages quoting
// a Money Forward export's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport {

class Cp932Decoder {
  public:
    // Throws Failure when the system has no CP932 conversion.
    Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;
    Cp932Decoder(Cp932Decoder&&) noexcept;
    Cp932Decoder& operator=(Cp932Decoder&&) noexcept;
    ~Cp932Decoder();

    // Appends the UTF-8 text of one character (one byte, or a lead and a trail byte) to out.
    // Returns false, appending nothing, when the code page has no character for those bytes.
    bool AppendCharacter(std::string_view character, std::string& out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whole CP932 texts as UTF-8, many of them: each character is read through the system's
// conversion the first time it comes, and looked up after that.
class Cp932TextDecoder {
  public:
    // What becomes of the control characters U+0000-U+001F and U+007F.
    enum class Controls { kKept, kAsSpaces };
    // The most bytes Decode writes for bytes of CP932 and a replacement of replacement_bytes.
    static constexpr std::size_t MostDecodedBytes(std::size_t bytes,
                                                  std::size_t replacement_bytes = 3) {
        return (replacement_bytes > 3 ? replacement_bytes : 3) * bytes + 1;
    }

    explicit Cp932TextDecoder(Controls controls = Controls::kKept);

    // Appends bytes decoded to out, by the rules of Cp932ToUtf8 below. Throws as Cp932ToUtf8.
    void Append(std::string_view bytes, std::string_view replacement, std::string& out);
    // Writes bytes decoded from out on, as Append does, and returns where the text ends. out must
    // have room for MostDecodedBytes(bytes.size(), replacement.size()).
    char* Decode(std::string_view bytes, std::string_view replacement, char* out);

  private:
    // The UTF-8 of a character (each is 1 to 3 bytes: CP932 holds only the Basic Multilingual
    // Plane) and its length: 0 when not yet read, kNoCharacter when it has none. Copied as four
    // bytes at once, the length after the text, where the next character overwrites it.
    struct KnownCharacter {
        char utf8[3];
        std::uint8_t length;
    };
    static constexpr std::uint8_t kNoCharacter = 0xFF;
    KnownCharacter Read(std::string_view character);

    std::optional<Cp932Decoder> decoder_;
    // What each byte below 0x80 stands for.
    char ascii_[0x80];
    // By the character's bytes as a number: a single byte below 0x100, a pair from 0x8100 on.
    std::vector<KnownCharacter> known_;
};

// CP932 text as UTF-8. Each byte that starts no CP932 character, and each two-byte code the code
// page has no character for, gives replacement instead. Bytes are decoded, never edited: the
// 0x5C trail byte of ソ or 表 stays part of its character. Throws Failure when the system has no
// CP932 conversion and the text needs one.
std::string Cp932ToUtf8(std::string_view bytes, std::string_view replacement);

// Bytes a message quotes, as UTF-8 a person can read: UTF-8 as it is; anything else taken for
// CP932, the encoding of Money Forward's exports, with U+FFFD for what does not decode (or as
// it is, where the system has no CP932 conversion).
std::string ReadableText(std::string_view bytes);

}  // namespace tallyport
