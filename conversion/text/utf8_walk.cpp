/*
 * Counting units and reading code points trust their input to be well-formed and take sizes from
 * the lead byte or the view. AppendWellFormedUtf8 is the one that checks each character, and so
 * can take arbitrary bytes.
 */
#include "conversion/text/utf8_walk.h"

namespace tallyport {

std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = CharacterSizeOfLead(static_cast<unsigned char>(text[at]));
        units += Utf16UnitsOfCharacter(size);
        at += size;
    }
    return units;
}

char32_t CodePointOf(std::string_view character) {
    // Indexed by the character's size, 1 to 4, this keeps the lead byte's payload bits.
    constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(character[0]) & kLeadBits[character.size()];
    for (std::size_t next = 1; next < character.size(); ++next) {
        // For 0xE3 0x81 0x82 the value goes from 0x3 to 0xC1 to 0x3042, six bits a step.
        point = (point << 6) | (static_cast<unsigned char>(character[next]) & 0x3F);
    }
    return point;
}

void AppendCodePoint(char32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

void AppendWellFormedUtf8(std::string_view bytes, std::string_view replacement, std::string& out) {
    // Whole characters are appended a run at a time, up to the next byte that is no part of one.
    std::size_t run = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = WellFormedCharacterSize(bytes, at);
        if (size != 0) {
            at += size;
            continue;
        }
        out.append(bytes.substr(run, at - run));
        out.append(replacement);
        // Only one byte is skipped, so 0xE3 0x81 0x41 gives two replacements and then the letter
        // A, which starts the next run.
        run = ++at;
    }
    out.append(bytes.substr(run));
}

}  // namespace tallyport
