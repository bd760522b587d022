// What each line of a Money Forward export becomes in FeliCa2Money's file: every rule of a line,
// followed alike by the line-by-line conversion and the streaming converter.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "conversion/csv/cells.h"
#include "conversion/csv/csv_bytes.h"
#include "conversion/csv/lines.h"
#include "conversion/text/utf8_check.h"

namespace tallyport {

// --- Which fields are read ------------------------------------------------------------------

// The field of a transaction line that holds its amount (金額（円）, the fourth).
inline constexpr std::size_t kAmountField = 3;

// The field that names the institution a transaction belongs to (保有金融機関, the fifth), by
// which an export is dealt into one file per institution.
inline constexpr std::size_t kInstitutionField = 4;

// The fields a bank statement (conversion/ofx/) reads besides those two: 日付, 内容, 大項目,
// 中項目, メモ and, in ten-column exports, ID.
inline constexpr std::size_t kDateField = 1;
inline constexpr std::size_t kDescriptionField = 2;
inline constexpr std::size_t kMajorCategoryField = 5;
inline constexpr std::size_t kMinorCategoryField = 6;
inline constexpr std::size_t kMemoField = 7;
// 振替: "1" on a row the user marked as a move between their own accounts.
inline constexpr std::size_t kTransferField = 8;
inline constexpr std::size_t kIdField = 9;

struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A day as the number YYYYMMDD, which orders as the days do: the one packing of a day, and the
// one writing of it as eight digits (an OFX date, a made FITID's start).
inline constexpr std::size_t kDayNumberDigits = 8;
inline std::uint32_t DayNumber(const CalendarDay& day) {
    return static_cast<std::uint32_t>(day.year * 10000 + day.month * 100 + day.day);
}
// Writes number's kDayNumberDigits digits from out on; returns their end.
inline char* WriteDayNumber(std::uint32_t number, char* out) {
    for (std::size_t at = kDayNumberDigits; at-- > 0;) {
        out[at] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    return out + kDayNumberDigits;
}

// Reads a date as Money Forward writes it (2024/01/05) and as a spreadsheet saves it again
// (2024/1/5, or 2024-01-05 where the sheet is set to ISO dates): a four-digit year from 0001,
// a month and a day of one or two digits, one kind of separator, nothing around them. Returns
// false for any text that names no calendar day (2024/13/45, 2023/2/29, an empty text).
bool ParseDate(std::string_view text, CalendarDay& day);

// The day of a date field as it stands in the line. Throws ConversionError("\"TEXT\" is not a
// valid date"), TEXT being the cell's text, naming line_number.
CalendarDay ReadDate(std::string_view date_field, std::uint64_t line_number);

// For an export dealt into one file per institution: throws ConversionError, naming line_number,
// for a transaction line too short to name its institution (field_count fields).
void RequireInstitutionField(std::uint64_t field_count, std::uint64_t line_number);

// The amount text of the amount field. Money Forward quotes every cell, and the quotes are
// dropped; a spreadsheet that saved the file again writes numbers bare, and a bare field is the
// amount text as it stands.
inline std::string_view AmountText(std::string_view amount_field) {
    return WithoutQuotes(amount_field);
}

// Reads an amount: optional spaces and tabs, an optional sign, one or more decimal digits and
// nothing after, within the signed 64-bit range. Returns false for any other text.
bool ParseAmount(std::string_view S, std::int64_t& Kingaku);

// --- Lines that hold no data ---------------------------------------------------------------

// A cell that holds nothing, quoted: what Money Forward writes for an empty cell.
inline constexpr std::string_view kEmptyQuotedCell = "\"\"";

// Whether a field holds nothing: no bytes at all, or the empty quoted cell.
inline bool IsEmptyCell(std::string_view field) {
    return field.empty() || field == kEmptyQuotedCell;
}

// Whether the first bytes of a field may still make an empty cell once the field ends.
inline bool MayBeEmptyCell(std::string_view field_start) {
    return kEmptyQuotedCell.starts_with(field_start);
}

// Whether a line after the header holds no data: it is empty, or each of its fields is an empty
// cell (a row cleared in a spreadsheet, saved as ,,,,,,,,, or "","",…; a blank line an editor
// left at the end). Such a line is left out of the output, and its number still counts for the
// lines after it.
inline bool HoldsNoData(const FieldList& fields) {
    return std::all_of(fields.begin(), fields.end(), IsEmptyCell);
}

// The same for a line whose separators are counted already, read from its bytes. A line longer
// than its fields would be as empty quoted cells holds data, which settles nearly every line at
// once.
bool HoldsNoData(std::string_view line, std::uint64_t separators);

// Whether a transaction line that begins with this many empty cells may still convert. Once its
// amount field is one of them it cannot, whatever follows: an empty cell is no amount, and the
// line holds data and fails, or holds none and is left out.
inline constexpr bool MayConvertAfterEmptyCells(std::uint64_t empty_cells) {
    return empty_cells <= kAmountField;
}

// --- What a line gains ----------------------------------------------------------------------

// The column names the header gains; a header with no bytes at all has no field to follow.
std::string_view HeaderCells(bool header_has_bytes);

// The most bytes WriteTransactionCells writes.
inline constexpr std::size_t kMostTransactionCellBytes = 32;

// Writes what a transaction line gains: a comma and the income cell, a comma and the outgo cell.
// An amount above zero goes to the income cell; zero and below to the outgo cell, without the
// sign; the other cell is empty (""). field_count is the line's number of fields (0 for an
// empty line) and amount_field its field kAmountField. Returns the end of what it wrote. Throws
// ConversionError, naming line_number, for a line too short to hold an amount or an amount text
// outside the integer rule.
inline char* WriteTransactionCells(std::uint64_t field_count, std::string_view amount_field,
                                   std::uint64_t line_number, char* out);

// --- What the file as a whole must be -------------------------------------------------------

// Fields on the last line of a converted nine-column export: nine plus the two new cells.
inline constexpr std::int32_t ExpectedFieldCount = 11;
// The same for today's ten-column exports, which end with an ID column.
inline constexpr std::int32_t ExpectedFieldCountWithId = 12;

// The field count of a line once converted (0 fields for an empty line), as a converted file's
// last line reports it.
inline std::int32_t ConvertedFieldCount(std::uint64_t field_count) {
    constexpr std::uint64_t kAddedCells = 2;
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(field_count + kAddedCells, kLargest));
}

// Whether a file whose converted last line has this many fields was a Money Forward export (of
// nine or ten columns).
bool IsExportFieldCount(std::int32_t lastFieldCount);

// What a file's first bytes show it to be, when they show it is no CSV text at all: such a file
// is refused before any of its lines is read.
enum class NonText : std::uint8_t {
    kNone,
    // A ZIP archive: an Excel workbook (.xlsx), a LibreOffice (.ods) or Numbers file, a ZIP.
    kZipArchive,
    // An Excel 97-2003 workbook (.xls).
    kOldWorkbook,
    // UTF-16 text, as Excel's "Unicode text" saves it.
    kUtf16Text,
};

// The first bytes that decide.
inline constexpr std::size_t kSignatureBytes = 8;

// What the file's first bytes (up to kSignatureBytes of them; fewer only for a shorter file)
// show it to be.
NonText NonTextOf(std::string_view first_bytes);

// Whether the file was converted already: its header line ends with the cells this conversion
// adds, as written or as a spreadsheet saves them again (a NUL counting as a comma).
bool IsConvertedHeader(std::string_view header_end);
// How many of the header's last bytes IsConvertedHeader needs.
inline constexpr std::size_t kConvertedHeaderEndBytes = 17;

// What the whole file showed of itself: enough to decide whether it is an export and, if it is
// not, to tell the user why.
struct ExportVerdict {
    // The converted last line's field count (ConvertedFieldCount); 0 for a file without lines.
    std::int32_t lastFieldCount = 0;
    bool convertedHeader = false;
    NonText nonText = NonText::kNone;

    bool IsExport() const;
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether the converted file must start with a UTF-8 byte-order mark. FeliCa2Money reads a file
// in the Windows code page (CP932 in Japan) unless a byte-order mark says otherwise, so a UTF-8
// export without one (as many spreadsheets save it) would never match its rule's header. The
// header line alone decides: well-formed UTF-8, at least one byte from 0x80 up, and no mark of
// its own. A Money Forward download is CP932, never well-formed UTF-8 in its header.
//
// Only the header's first kLookLimit bytes are looked at, so that a stream holding the header
// back until this is settled holds a bounded amount; a character cut at the limit counts as
// well-formed.
class HeaderByteOrderMark {
  public:
    static constexpr std::size_t kLookLimit = std::size_t{1} << 16;

    // The answer for a whole header line.
    static bool NeededFor(std::string_view header);

    // Takes the header's next bytes; returns true once the answer is settled whatever follows.
    bool Take(std::string_view bytes);
    // The answer once settled, or once the header's last byte was taken.
    bool Needed() const;

  private:
    bool StartsWithOwnMark() const;

    Utf8Check utf8_;
    std::size_t looked_at_ = 0;
    bool saw_high_byte_ = false;
    std::array<char, 3> start_{};
};

// --- The writing of cells, inline: it runs once for every line ------------------------------

namespace cells {

// Digits as a cell writes them: no sign, no leading zero, and few enough that any value fits.
// Most amounts are written so, and are then copied as they are.
inline bool IsPlainDecimal(std::string_view digits) {
    constexpr std::size_t kMostDigits = 18;
    if (digits.empty() || digits.size() > kMostDigits || (digits[0] == '0' && digits.size() > 1)) {
        return false;
    }
    return std::all_of(digits.begin(), digits.end(),
                       [](char byte) { return static_cast<unsigned char>(byte - '0') <= 9; });
}

inline char* Put(std::string_view text, char* out) {
    return std::copy(text.begin(), text.end(), out);
}

// The income and outgo cells, one of them holding digits, the other empty.
inline char* WriteCells(bool income, std::string_view digits, char* out) {
    out = Put(income ? ",\"" : ",\"\",\"", out);
    out = Put(digits, out);
    return Put(income ? "\",\"\"" : "\"", out);
}

// The cells of an amount text that is not plain digits: read, or refused.
char* WriteReadAmountCells(std::string_view S, std::uint64_t line_number, char* out);
// Throws the failure of a line too short to hold an amount.
[[noreturn]] void FailTooFewFields(std::uint64_t field_count, std::uint64_t line_number);

}  // namespace cells

inline char* WriteTransactionCells(std::uint64_t field_count, std::string_view amount_field,
                                   std::uint64_t line_number, char* out) {
    if (field_count <= kAmountField) {
        cells::FailTooFewFields(field_count, line_number);
    }
    const std::string_view S = AmountText(amount_field);
    const bool negative = !S.empty() && S.front() == '-';
    const std::string_view magnitude = negative ? S.substr(1) : S;
    if (cells::IsPlainDecimal(magnitude)) {
        return cells::WriteCells(!negative && magnitude != "0", magnitude, out);
    }
    return cells::WriteReadAmountCells(S, line_number, out);
}

}  // namespace tallyport
