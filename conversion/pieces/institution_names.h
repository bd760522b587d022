// The names of the pieces an export is split into, one per institution (保有金融機関, the fifth
// field): the field's text made into a file name that is safe and unique on Windows and Linux.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conversion/csv/field_key.h"

namespace tallyport {

// The most pieces one export is dealt into: each is an open file until the last line is known.
inline constexpr std::size_t kMostInstitutions = 256;

// The most code points of a piece's file name, its ` (2)` included.
inline constexpr std::size_t kMostPieceNameCodePoints = 100;
// The name of an institution whose text leaves nothing.
inline constexpr std::string_view kNoInstitutionName = "金融機関なし";

// The UTF-8 file name of an institution field, given as its bytes stand in the line.
// - Enclosing double quotes (a field of at least 2 bytes that starts and ends with one) are
//   dropped and `""` is read as `"`.
// - The text is decoded from CP932, or from UTF-8 when utf8_export. Each byte that is no part
//   of a whole character becomes `_`, and so does each two-byte CP932 code the code page has no
//   character for (one `_` for the pair): bytes are decoded, never edited, so the 0x5C trail
//   byte of ソ stays part of ソ, while a lone 0x5C is a backslash.
// - Each of \ / : * ? " < > | and each control character (U+0000-U+001F, U+007F) becomes `_`;
//   leading and trailing spaces and dots are dropped; the text is cut to kMostPieceNameCodePoints
//   (and trailing spaces and dots dropped again).
// - A Windows device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a
//   superscript 1 to 3; any case, alone or before a dot: "nul.txt") gets `_` after the device
//   word, where Windows looks: "CON_", "nul_.txt".
// - Nothing left gives kNoInstitutionName.
// Throws Failure when the system has no CP932 conversion.
std::string InstitutionName(std::string_view field, bool utf8_export);

// The key under which two names are one file name on Windows: letters folded to capitals.
// Folds the letters CP932 can hold (ASCII, fullwidth Latin, Greek, Cyrillic, Roman numerals)
// and Latin-1 and Latin Extended-A; other letters are compared as they are.
std::string FoldedName(std::string_view name);

// Hands out a piece for each institution field, numbered from 0 in order of first appearance,
// with its unique name. A name equal to an earlier one without regard to case (FoldedName)
// gets ` (2)`, ` (3)` ... in order of first appearance. Each institution is decoded once; a
// field seen before costs one cheap lookup.
class PieceNames {
  public:
    // Every name is cut, whole characters at a time, to name_room bytes of UTF-8
    // (PieceNameRoom), before it is made unique.
    explicit PieceNames(bool utf8_export, std::size_t name_room = kNoNameLimit)
        : utf8_export_(utf8_export), name_room_(name_room) {}
    static constexpr std::size_t kNoNameLimit = static_cast<std::size_t>(-1);
    bool utf8_export() const { return utf8_export_; }

    // The piece of a line whose institution field holds these bytes. Fields whose text is the
    // same, quoted or bare, are one institution. Throws as InstitutionName does.
    std::size_t PieceFor(std::string_view field) {
        const std::size_t known = piece_by_field_.Find(field);
        return known != FieldPieces::kUnknown ? known : PieceForNewField(field);
    }
    // The unique names, by piece: as many as there are pieces so far.
    const std::vector<std::string>& names() const { return names_; }

  private:
    // The piece of each spelling of an institution field seen so far, looked up for every line
    // by its FieldKey.
    class FieldPieces {
      public:
        static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
        std::size_t Find(std::string_view field) const { return slots_[SlotOf(field)].piece; }
        void Add(std::string_view field, std::size_t piece);

      private:
        struct Slot {
            std::string field;
            FieldKey key;
            std::size_t piece = kUnknown;
        };
        std::size_t SlotOf(std::string_view field) const {
            const FieldKey key(field);
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t at = static_cast<std::size_t>(key.Hash() >> 32) & mask;;
                 at = (at + 1) & mask) {
                const Slot& slot = slots_[at];
                if (slot.piece == kUnknown || slot.key.Same(slot.field, field, key)) {
                    return at;
                }
            }
        }
        std::vector<Slot> slots_ = std::vector<Slot>(64);
        std::size_t used_ = 0;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>{}(bytes);
        }
    };

    std::size_t PieceForNewField(std::string_view field);
    std::size_t AddPiece(std::string text);
    std::string UniqueName(const std::string& name) const;

    bool utf8_export_;
    std::size_t name_room_;
    FieldPieces piece_by_field_;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> piece_by_text_;
    std::unordered_set<std::string> folded_names_taken_;
    std::vector<std::string> names_;
};

// How long an institution's name may be, in bytes of UTF-8 (where a Japanese character takes
// three; Linux's measure, and that of a Linux file server a Windows machine saves to), for its
// piece's whole name beside chosen to stay within 255; kNoNameLimit when the chosen name leaves
// too little room to cut to.
std::size_t PieceNameRoom(const std::filesystem::path& chosen);

// Where the piece of an institution is saved: STEM_INSTITUTION.EXT beside the chosen path, with
// its stem and extension (".csv" when it has none). institution is UTF-8.
std::filesystem::path PiecePath(const std::filesystem::path& chosen,
                                const std::string& institution);

}  // namespace tallyport
