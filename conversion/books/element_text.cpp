/*
 * Turns raw CSV fields into trimmed UTF-8 with a UTF-16 length and a markup flag, and cuts such
 * text to a limit. ColumnTexts looks for a short field among those it remembers; on a miss
 * ReadInto has CellReader unquote and decode it into a scratch string, then copies the trimmed
 * part to the string the result views. The cutting and markup functions keep no state.
 */
#include "conversion/books/element_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "conversion/rules/export_rules.h"
#include "conversion/text/utf8_walk.h"

namespace tallyport::books {
namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Whether any of the eight bytes at `bytes` is `&`, `<` or `>`.
bool WordHoldsMarkup(const char* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const auto holds = [](std::uint64_t word, unsigned char byte) {
        // The XOR turns a matching byte to zero, and subtracting one from it borrows into its top
        // bit. A borrow can also mark a 0x01 byte above a real match, which leaves the yes or no
        // right.
        const std::uint64_t zeroed = word ^ (kOnes * byte);
        return ((zeroed - kOnes) & ~zeroed & (kOnes << 7)) != 0;
    };
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    // `<` and `>` are the two bytes that give `>` with their second-lowest bit set.
    return holds(word | (kOnes * 2), '>') || holds(word, '&');
}

// Drops the spaces at text's end (as TrimSpaces does), and returns how many it dropped.
std::size_t DropTrailingSpaces(std::string_view& text) {
    std::size_t dropped = 0;
    while (true) {
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            return dropped;
        }
        ++dropped;
    }
}

}  // namespace

ElementText ColumnTexts::Read(std::string_view field) {
    if (field.size() > kMostRememberedBytes) {
        return ReadInto(field, unremembered_);
    }
    if (remembered_.empty()) {
        // Sized once, on the first short field: the elements view strings held in these places, so
        // the places must not move.
        remembered_.resize(kRemembered);
    }
    const FieldKey key(field);
    Remembered& place = remembered_[(key.Hash() >> 32) % kRemembered];
    // Each field has a single place, so another field landing there overwrites it.
    if (!place.used || !place.key.Same(place.field, field, key)) {
        place.field.assign(field);
        place.key = key;
        place.element = ReadInto(field, place.text);
        place.used = true;
    }
    return place.element;
}

ElementText ColumnTexts::ReadInto(std::string_view field, std::string& text) {
    const std::string_view trimmed = TrimSpaces(reader_.Read(field, read_));
    text.assign(trimmed);
    return {text, Utf16Units(text), HoldsMarkup(text)};
}

std::string_view CellReader::Read(std::string_view field, std::string& text) {
    const std::string_view cell = CellText(field, unquoted_);
    if (utf8_export_) {
        return ReadUtf8(cell, text);
    }
    const std::size_t most = Cp932TextDecoder::MostDecodedBytes(cell.size(), kReplacement.size());
    if (text.size() < most) {
        // At least doubling keeps slowly lengthening cells from resizing each time: a text of 100
        // bytes that needs 120 becomes 200.
        text.resize(std::max(most, 2 * text.size()));
    }
    const char* const end = cp932_.Decode(cell, kReplacement, text.data());
    return std::string_view(text.data(), static_cast<std::size_t>(end - text.data()));
}

std::string_view CellReader::ReadUtf8(std::string_view cell, std::string& text) {
    text.clear();
    AppendWellFormedUtf8(cell, kReplacement, text);
    // Bytes of multi-byte characters are all 0x80 or above, so replacing byte by byte cannot
    // damage one.
    for (char& byte : text) {
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
            byte = ' ';
        }
    }
    return text;
}

std::string_view TrimSpaces(std::string_view text) {
    while (true) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with(kIdeographicSpace)) {
            text.remove_prefix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    DropTrailingSpaces(text);
    return text;
}

CutText CutToUtf16Units(std::string_view text, std::size_t most) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = CharacterSizeOfLead(static_cast<unsigned char>(text[at]));
        const std::size_t character_units = Utf16UnitsOfCharacter(size);
        // With most 3, `ab c` stops at the c, which would make 4; the kept `ab ` loses its space
        // and comes back as `ab` with 2 units.
        if (units + character_units > most) {
            std::string_view kept = text.substr(0, at);
            // Each space dropped is a character of one unit.
            units -= DropTrailingSpaces(kept);
            return {kept, units, true};
        }
        units += character_units;
        at += size;
    }
    return {text, units, false};
}

// Most texts hold none: they are looked at eight bytes at a time.
const char* FindMarkup(const char* from, const char* end) {
    // Stops at the start of the word that holds a match, or with under eight bytes left; the byte
    // loop below finishes either.
    while (end - from >= 8 && !WordHoldsMarkup(from)) {
        from += 8;
    }
    while (from < end && *from != '&' && (*from | 2) != '>') {
        ++from;
    }
    return from;
}

bool HoldsMarkup(std::string_view text) {
    return FindMarkup(text.data(), text.data() + text.size()) != text.data() + text.size();
}

}  // namespace tallyport::books
