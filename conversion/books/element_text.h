// The text a money program's file takes from an export's cells (an OFX statement's NAME and MEMO,
// a QIF record's payee, category and memo): decoded to UTF-8, trimmed, and cut to a money
// program's limits in UTF-16 units (as Windows programs count characters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/csv/field_key.h"
#include "conversion/text/cp932.h"

namespace tallyport::books {

// Reads cells as text: quotes off (CellText, conversion/csv/cells.h), then decoded from CP932 (a
// Money Forward or Excel export) or UTF-8, each byte that does not decode giving U+FFFD, and each
// control character (U+0000-U+001F, U+007F) read as a space, since neither OFX nor QIF text can
// hold one.
class CellReader {
  public:
    explicit CellReader(bool utf8_export)
        : utf8_export_(utf8_export), cp932_(Cp932TextDecoder::Controls::kAsSpaces) {}

    // The text of the cell (a field as it stands in the line); it views text, which it
    // overwrites (and only ever lengthens, so that reading into the same text again allocates
    // nothing). Throws Failure when the system has no CP932 conversion.
    std::string_view Read(std::string_view field, std::string& text);

  private:
    std::string_view ReadUtf8(std::string_view cell, std::string& text);

    bool utf8_export_;
    Cp932TextDecoder cp932_;
    std::string unquoted_;
};

// A cell's text as a file's elements take it: read (CellReader), then trimmed (TrimSpaces).
struct ElementText {
    std::string_view text;
    // Its length in UTF-16 units (Utf16Units, conversion/text/utf8_walk.h).
    std::size_t units = 0;
    // Whether it holds `&`, `<` or `>`, which OFX escapes (HoldsMarkup).
    bool markup = false;
};

// Reads the cells of one column as element text, remembering the texts of many cells read
// before: an export names the same categories and the same shops line after line, and a cell
// found among them costs a comparison rather than decoding, trimming and counting again.
// Memory is a fixed number of remembered cells, each at most kMostRememberedBytes.
class ColumnTexts {
  public:
    // Cells are read with reader, which the columns of an export share.
    explicit ColumnTexts(CellReader& reader) : reader_(reader) {}

    // The text of a cell of the column, valid until the next Read. Throws as CellReader::Read.
    ElementText Read(std::string_view field);

  private:
    static constexpr std::size_t kRemembered = 512;
    static constexpr std::size_t kMostRememberedBytes = 256;

    struct Remembered {
        std::string field;
        FieldKey key;
        std::string text;
        ElementText element;
        bool used = false;
    };
    ElementText ReadInto(std::string_view field, std::string& text);

    CellReader& reader_;
    std::vector<Remembered> remembered_;
    std::string read_;
    std::string unremembered_;
};

// Text without the spaces at its ends: U+0020 and the ideographic (full-width) space U+3000.
std::string_view TrimSpaces(std::string_view text);

// Text cut to a length.
struct CutText {
    std::string_view text;
    // Its length in UTF-16 units.
    std::size_t units = 0;
    // Whether anything was left out.
    bool cut = false;
};

// The longest start of well-formed UTF-8 text that takes at most `most` UTF-16 units, never
// ending inside a character, then trimmed at its end (TrimSpaces). UTF-16 units are how Windows
// programs count characters: one for each character of CP932, two for one above U+FFFF.
CutText CutToUtf16Units(std::string_view text, std::size_t most);

// Whether text holds `&`, `<` or `>`.
bool HoldsMarkup(std::string_view text);
// The first `&`, `<` or `>` from `from` on, or end.
const char* FindMarkup(const char* from, const char* end);

}  // namespace tallyport::books
