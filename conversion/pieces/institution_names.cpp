#include "conversion/pieces/institution_names.h"

#include <algorithm>
#include <optional>

#include "conversion/base/errors.h"
#include "conversion/base/path_text.h"
#include "conversion/csv/cells.h"
#include "conversion/text/cp932.h"
#include "conversion/text/utf8_walk.h"

namespace tallyport {
namespace {

// --- Code points ----------------------------------------------------------------------------

// The code points of UTF-8 text. Names are well-formed; a byte that starts no whole character
// reads as U+FFFD, so that no input stops the walk.
std::u32string CodePoints(std::string_view utf8) {
    std::u32string points;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t size = WellFormedCharacterSize(utf8, at);
        if (size == 0) {
            points.push_back(U'\uFFFD');
            ++at;
            continue;
        }
        points.push_back(CodePointOf(utf8.substr(at, size)));
        at += size;
    }
    return points;
}

std::string Utf8(std::u32string_view points) {
    std::string utf8;
    for (const char32_t point : points) {
        AppendCodePoint(point, utf8);
    }
    return utf8;
}

// --- A safe file name -----------------------------------------------------------------------

bool IsUnsafe(char32_t point) {
    constexpr std::u32string_view kReserved = U"\\/:*?\"<>|";
    return point < 0x20 || point == 0x7F || kReserved.find(point) != std::u32string_view::npos;
}

bool IsSpaceOrDot(char32_t point) { return point == U' ' || point == U'.'; }

void DropTrailingSpacesAndDots(std::u32string& name) {
    while (!name.empty() && IsSpaceOrDot(name.back())) {
        name.pop_back();
    }
}

void DropLeadingSpacesAndDots(std::u32string& name) {
    std::size_t first = 0;
    while (first < name.size() && IsSpaceOrDot(name[first])) {
        ++first;
    }
    name.erase(0, first);
}

void Shorten(std::u32string& name, std::size_t most) {
    if (name.size() > most) {
        name.resize(most);
    }
    DropTrailingSpacesAndDots(name);
}

char32_t AsciiCapital(char32_t point) {
    return point >= U'a' && point <= U'z' ? point - 0x20 : point;
}

// Windows reserves these names in every folder, with any extension. Besides those everyone
// knows, its documentation lists COM0, LPT0 and the superscript digits 1 to 3.
bool IsDeviceWord(std::u32string_view word) {
    std::u32string capitals;
    for (const char32_t point : word) {
        capitals.push_back(AsciiCapital(point));
    }
    if (capitals == U"CON" || capitals == U"PRN" || capitals == U"AUX" || capitals == U"NUL") {
        return true;
    }
    if (capitals.size() != 4 ||
        (capitals.substr(0, 3) != U"COM" && capitals.substr(0, 3) != U"LPT")) {
        return false;
    }
    const char32_t digit = capitals[3];
    return (digit >= U'0' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' ||
           digit == U'\u00B3';
}

// Windows reads the word before the first dot, without its trailing spaces, as the device.
void MarkDeviceName(std::u32string& name) {
    std::size_t word_end = std::min(name.find(U'.'), name.size());
    while (word_end > 0 && name[word_end - 1] == U' ') {
        --word_end;
    }
    if (IsDeviceWord(std::u32string_view(name).substr(0, word_end))) {
        name.insert(word_end, 1, U'_');
    }
}

std::string SafeName(std::string_view decoded) {
    std::u32string name = CodePoints(decoded);
    for (char32_t& point : name) {
        if (IsUnsafe(point)) {
            point = U'_';
        }
    }
    DropLeadingSpacesAndDots(name);
    Shorten(name, kMostPieceNameCodePoints);
    MarkDeviceName(name);
    Shorten(name, kMostPieceNameCodePoints);
    return name.empty() ? std::string(kNoInstitutionName) : Utf8(name);
}

// Each byte that does not decode becomes this.
constexpr std::string_view kReplacement = "_";

std::string NameOfText(std::string_view text, bool utf8_export) {
    std::string decoded;
    if (utf8_export) {
        AppendWellFormedUtf8(text, kReplacement, decoded);
    } else {
        decoded = Cp932ToUtf8(text, kReplacement);
    }
    return SafeName(decoded);
}

// --- Case ------------------------------------------------------------------------------------

// Simple upper-case mappings, as Windows compares names, for the letters FoldedName covers.
char32_t FoldCharacter(char32_t c) {
    const auto pair_even = [](char32_t point) { return point & ~char32_t{1}; };
    const auto pair_odd = [](char32_t point, char32_t first) {
        return point - ((point - first) & 1);
    };
    if (c < 0x80) {
        return AsciiCapital(c);
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A)) {
        return c - 0x20;
    }
    switch (c) {
        case 0xFF:
            return 0x178;
        case 0x131:
            return U'I';
        case 0x17F:
            return U'S';
        case 0x3C2:
            return 0x3A3;
        default:
            break;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return pair_even(c);
    }
    if (c >= 0x139 && c <= 0x148) {
        return pair_odd(c, 0x139);
    }
    if (c >= 0x179 && c <= 0x17E) {
        return pair_odd(c, 0x179);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c >= 0x2170 && c <= 0x217F ? c - 0x10 : c;
}

}  // namespace

std::string InstitutionName(std::string_view field, bool utf8_export) {
    std::string scratch;
    return NameOfText(std::string(CellText(field, scratch)), utf8_export);
}

std::string FoldedName(std::string_view name) {
    std::u32string points = CodePoints(name);
    for (char32_t& point : points) {
        point = FoldCharacter(point);
    }
    return Utf8(points);
}

std::size_t PieceNames::PieceForNewField(std::string_view field) {
    std::string scratch;
    std::string text(CellText(field, scratch));
    const auto same_text = piece_by_text_.find(text);
    const std::size_t piece =
        same_text != piece_by_text_.end() ? same_text->second : AddPiece(std::move(text));
    piece_by_field_.Add(field, piece);
    return piece;
}

void PieceNames::FieldPieces::Add(std::string_view field, std::size_t piece) {
    // Half full at most, so that a search ends soon at an empty slot.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (Slot& slot : old) {
            if (slot.piece != kUnknown) {
                slots_[SlotOf(slot.field)] = std::move(slot);
            }
        }
    }
    Slot& slot = slots_[SlotOf(field)];
    slot.field.assign(field);
    slot.key = FieldKey(field);
    slot.piece = piece;
    ++used_;
}

namespace {

// The longest file name the systems take: 255 bytes of UTF-8 on Linux, 255 UTF-16 units on
// Windows. Names are measured in UTF-8 bytes everywhere, which also fits the folders a Windows
// machine reaches on a file server running Linux (a NAS), where NTFS's measure would not.
constexpr std::size_t kLongestFileName = 255;
// Below this much room a name is left whole: the save then says the name is too long.
constexpr std::size_t kLeastNameRoom = 24;

std::size_t FileNameLength(std::string_view utf8) { return utf8.size(); }

// The name cut from its end, whole characters at a time, to room units, and kept a safe name.
std::string FitName(const std::string& name, std::size_t room) {
    if (FileNameLength(name) <= room) {
        return name;
    }
    std::u32string points = CodePoints(name);
    while (!points.empty() && FileNameLength(Utf8(points)) > room) {
        points.pop_back();
    }
    DropTrailingSpacesAndDots(points);
    MarkDeviceName(points);
    return points.empty() ? std::string(kNoInstitutionName) : Utf8(points);
}

}  // namespace

std::size_t PieceNameRoom(const std::filesystem::path& chosen) {
    const std::size_t taken = FileNameLength(PathText(PiecePath(chosen, "").filename()));
    return taken + kLeastNameRoom <= kLongestFileName ? kLongestFileName - taken
                                                      : PieceNames::kNoNameLimit;
}

std::size_t PieceNames::AddPiece(std::string text) {
    std::string name = UniqueName(FitName(NameOfText(text, utf8_export_), name_room_));
    folded_names_taken_.insert(FoldedName(name));
    names_.push_back(std::move(name));
    piece_by_text_.emplace(std::move(text), names_.size() - 1);
    return names_.size() - 1;
}

std::string PieceNames::UniqueName(const std::string& name) const {
    if (!folded_names_taken_.contains(FoldedName(name))) {
        return name;
    }
    for (std::size_t number = 2;; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        std::u32string base = CodePoints(name);
        Shorten(base, kMostPieceNameCodePoints - suffix.size());
        const std::size_t room =
            name_room_ == kNoNameLimit ? kNoNameLimit : name_room_ - suffix.size();
        std::string candidate = FitName(Utf8(base), room) + suffix;
        if (!folded_names_taken_.contains(FoldedName(candidate))) {
            return candidate;
        }
    }
}

std::filesystem::path PiecePath(const std::filesystem::path& chosen,
                                const std::string& institution) {
    std::filesystem::path extension = chosen.extension();
    if (extension.empty() || extension == ".") {
        extension = ".csv";
    }
    std::filesystem::path name = chosen.stem();
    name += "_";
    name += PathFromUtf8(institution);
    name += extension;
    return std::filesystem::path(chosen).replace_filename(name);
}

}  // namespace tallyport
