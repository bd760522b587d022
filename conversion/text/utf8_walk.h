// UTF-8 walked a character at a time: where a well-formed character ends, the code point it
// stands for, and the UTF-16 units Windows programs count it as. The one place that knows how
// UTF-8 is built; the check (utf8_check.h), the institutions' file names, the statements' text
// and the names a save leaves beside its targets all walk it from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport {

// What a byte that starts a character of two to four bytes asks of the bytes after it: how many
// continue it, and the range the first of them must fall in.
struct Utf8Lead {
    std::uint8_t continuations = 0;
    std::uint8_t lowest_next = 0x80;
    std::uint8_t highest_next = 0xBF;
};

// Reads a lead byte into lead; false for a byte that starts no character of two to four bytes
// (ASCII, a continuation byte, C0, C1, F5-FF). Well-formed as Unicode defines it: no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline bool ReadUtf8Lead(std::uint8_t byte, Utf8Lead& lead) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {1, 0x80, 0xBF};
    } else if (byte == 0xE0) {
        lead = {2, 0xA0, 0xBF};  // no overlong three-byte forms
    } else if (byte == 0xED) {
        lead = {2, 0x80, 0x9F};  // no surrogates
    } else if (byte >= 0xE1 && byte <= 0xEF) {
        lead = {2, 0x80, 0xBF};
    } else if (byte == 0xF0) {
        lead = {3, 0x90, 0xBF};  // no overlong four-byte forms
    } else if (byte >= 0xF1 && byte <= 0xF3) {
        lead = {3, 0x80, 0xBF};
    } else if (byte == 0xF4) {
        lead = {3, 0x80, 0x8F};  // nothing above U+10FFFF
    } else {
        return false;
    }
    return true;
}

// The bytes of the well-formed character that starts at `at` (before bytes' end), or 0 when the
// byte there starts none: a stray continuation byte, a character cut short or broken by a wrong
// byte, an overlong form, a surrogate or a code above U+10FFFF.
inline std::size_t WellFormedCharacterSize(std::string_view bytes, std::size_t at) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x80) {
        return 1;
    }
    Utf8Lead lead;
    if (!ReadUtf8Lead(byte, lead) || lead.continuations >= bytes.size() - at) {
        return 0;
    }
    for (std::size_t next = 1; next <= lead.continuations; ++next) {
        const auto continuation = static_cast<std::uint8_t>(bytes[at + next]);
        const std::uint8_t lowest = next == 1 ? lead.lowest_next : 0x80;
        const std::uint8_t highest = next == 1 ? lead.highest_next : 0xBF;
        if (continuation < lowest || continuation > highest) {
            return 0;
        }
    }
    return std::size_t{lead.continuations} + 1;
}

// The bytes of the character that starts with lead, in text known to be well-formed.
constexpr std::size_t CharacterSizeOfLead(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The UTF-16 units of a character of so many bytes: two for one above U+FFFF, which takes four.
constexpr std::size_t Utf16UnitsOfCharacter(std::size_t size) { return size == 4 ? 2 : 1; }

// The UTF-16 units of well-formed UTF-8 text.
std::size_t Utf16Units(std::string_view text);

// The code point of one well-formed character, given as its bytes.
char32_t CodePointOf(std::string_view character);

// Appends the UTF-8 of a code point that is no surrogate and at most U+10FFFF.
void AppendCodePoint(char32_t point, std::string& out);

// Appends bytes to out as well-formed UTF-8: every whole character as it is, and replacement for
// each byte that is no part of one.
void AppendWellFormedUtf8(std::string_view bytes, std::string_view replacement, std::string& out);

}  // namespace tallyport
