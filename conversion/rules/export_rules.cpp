/*
 * Turns the text of an export's fields into amounts, days and output cells, and judges from a few
 * bytes or a field count whether a file is an export at all. The parsers return false on bad text
 * and leave the caller's result untouched; the functions given a line number turn such a failure
 * into a ConversionError naming it. Nothing is kept between calls except in HeaderByteOrderMark,
 * which gathers the header's bytes through Take, in file order, before Needed gives the answer.
 */
#include "conversion/rules/export_rules.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "conversion/base/errors.h"
#include "conversion/csv/csv_bytes.h"

namespace tallyport {
namespace {

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }
bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

// Kingaku is written only on success. Blanks are skipped at the front alone, so "12 " is refused,
// as is a sign with no digit after it.
bool ParseAmount(std::string_view S, std::int64_t& Kingaku) {
    std::size_t position = 0;
    while (position < S.size() && IsBlank(S[position])) {
        ++position;
    }
    bool negative = false;
    if (position < S.size() && (S[position] == '+' || S[position] == '-')) {
        negative = S[position] == '-';
        ++position;
    }
    if (position == S.size()) {
        return false;
    }
    // The negative range reaches one further: 9223372036854775808 is accepted only after a minus
    // sign.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    // No 18 digits pass the limit, so only the digits of a longer text are checked against it.
    constexpr std::size_t kDigitsBelowLimit = 18;
    const bool may_pass_limit = S.size() - position > kDigitsBelowLimit;
    for (; position < S.size(); ++position) {
        if (!IsDigit(S[position])) {
            return false;
        }
        const auto digit = static_cast<std::uint64_t>(S[position] - '0');
        // Tests before multiplying, so magnitude never passes the limit. With limit
        // 9223372036854775807 and magnitude 922337203685477580, a next digit 7 gives a bound of
        // 922337203685477580 and passes; 8 gives 922337203685477579 and is refused.
        if (may_pass_limit && magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating while still unsigned avoids signed overflow for the most negative amount.
    Kingaku =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool HoldsNoData(std::string_view line, std::uint64_t separators) {
    // The longest line without data has two quotes per field plus its separators: with 3
    // separators, 2 * 4 + 3 = 11 bytes.
    if (line.size() > kEmptyQuotedCell.size() * (separators + 1) + separators) {
        return false;
    }
    const char* const end = line.data() + line.size();
    // An empty line skips the loop and holds no data. After a trailing separator the last field is
    // not visited, but it is empty and cannot change the answer.
    for (const char* field_start = line.data(); field_start < end;) {
        bool open = false;
        const char* const stop = FieldEndInLine(field_start, end, open);
        if (!IsEmptyCell(
                std::string_view(field_start, static_cast<std::size_t>(stop - field_start)))) {
            return false;
        }
        field_start = stop + 1;
    }
    return true;
}

std::string_view HeaderCells(bool header_has_bytes) {
    constexpr std::string_view kCells = ",\"Income\",\"Outgo\"";
    // An empty header gains the names without the leading comma, which would otherwise add an
    // empty first column.
    return header_has_bytes ? kCells : kCells.substr(1);
}

namespace cells {

// Takes the texts WriteTransactionCells cannot copy as they stand, such as a plus sign, leading
// blanks or zeros, or 19 digits. "-007" is read as -7 and written as ,"","7".
char* WriteReadAmountCells(std::string_view S, std::uint64_t line_number, char* out) {
    std::int64_t Kingaku = 0;
    if (!ParseAmount(S, Kingaku)) {
        throw ConversionError(InvalidIntegerMessage(S), line_number,
                              ConversionError::Fault::kInvalidAmount);
    }
    char digits[24];
    // Unsigned negation, so the most negative amount is written as its true magnitude.
    const std::uint64_t value =
        Kingaku > 0 ? static_cast<std::uint64_t>(Kingaku) : 0 - static_cast<std::uint64_t>(Kingaku);
    // The largest magnitude has 19 digits, so the buffer always suffices and the error code needs
    // no check.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    return WriteCells(
        Kingaku > 0, std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)), out);
}

void FailTooFewFields(std::uint64_t field_count, std::uint64_t line_number) {
    throw ConversionError(ListIndexMessage(kAmountField), line_number,
                          ConversionError::Fault::kTooFewFields, field_count);
}

}  // namespace cells

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table; ParseDate checks that first.
int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads from least to most decimal digits of text from `at` on, moving `at` past them.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t least, std::size_t most,
                int& number) {
    const std::size_t start = at;
    number = 0;
    // A digit beyond most stays unread and trips the caller: in 2024/011/5 the month takes 01, and
    // the next 1 is no separator.
    while (at < text.size() && at - start < most && IsDigit(text[at])) {
        number = number * 10 + (text[at] - '0');
        ++at;
    }
    return at - start >= least;
}

// The form an export writes every date in, YYYY/MM/DD, read at its fixed places: what the
// general reading gives it, without its steps.
bool ReadExportForm(std::string_view text, CalendarDay& read) {
    constexpr std::size_t kSize = 10;
    if (text.size() != kSize || text[4] != '/' || text[7] != '/') {
        return false;
    }
    const auto digit = [text](std::size_t at) { return text[at] - '0'; };
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(text[at])) {
            return false;
        }
    }
    // Only the form is checked so far; 2024/13/45 gets through here and is refused by ParseDate's
    // range check.
    read.year = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
    read.month = digit(5) * 10 + digit(6);
    read.day = digit(8) * 10 + digit(9);
    return true;
}

bool ReadAnyForm(std::string_view text, CalendarDay& read) {
    std::size_t at = 0;
    if (!ReadNumber(text, at, 4, 4, read.year) || at == text.size()) {
        return false;
    }
    const char separator = text[at];
    // The && order matters: each ++at steps over a separator already checked, and ReadNumber moves
    // at on. In 2024-1-5, at goes from 4 to 5, the month ends at 6, and the day ends at 8, the
    // text's size. Mixed separators, as in 2024/1-5, fail.
    return (separator == '/' || separator == '-') && ReadNumber(text, ++at, 1, 2, read.month) &&
           at != text.size() && text[at] == separator && ReadNumber(text, ++at, 1, 2, read.day) &&
           at == text.size();
}

}  // namespace

bool ParseDate(std::string_view text, CalendarDay& day) {
    // Read into a local, because ReadAnyForm may fill some parts before it fails.
    CalendarDay read;
    if (!ReadExportForm(text, read) && !ReadAnyForm(text, read)) {
        return false;
    }
    if (read.year < 1 || read.month < 1 || read.month > 12 || read.day < 1 ||
        read.day > DaysInMonth(read.year, read.month)) {
        return false;
    }
    day = read;
    return true;
}

CalendarDay ReadDate(std::string_view date_field, std::uint64_t line_number) {
    std::string scratch;
    const std::string_view text = CellText(date_field, scratch);
    CalendarDay day;
    if (!ParseDate(text, day)) {
        throw ConversionError(InvalidDateMessage(text), line_number,
                              ConversionError::Fault::kInvalidDate);
    }
    return day;
}

void RequireInstitutionField(std::uint64_t field_count, std::uint64_t line_number) {
    // A line of four fields has an amount but no institution, so it is refused here though
    // WriteTransactionCells would accept its count.
    if (field_count <= kInstitutionField) {
        throw ConversionError(ListIndexMessage(kInstitutionField), line_number,
                              ConversionError::Fault::kTooFewFields, field_count);
    }
}

bool IsExportFieldCount(std::int32_t lastFieldCount) {
    // The count must already include the two added cells: an unconverted line of nine fields does
    // not match.
    return lastFieldCount == ExpectedFieldCount || lastFieldCount == ExpectedFieldCountWithId;
}

NonText NonTextOf(std::string_view first_bytes) {
    constexpr std::string_view kZip = "PK\x03\x04";
    constexpr std::string_view kEmptyZip = "PK\x05\x06";
    constexpr std::string_view kCompoundFile = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (first_bytes.starts_with(kZip) || first_bytes.starts_with(kEmptyZip)) {
        return NonText::kZipArchive;
    }
    if (first_bytes.starts_with(kCompoundFile)) {
        return NonText::kOldWorkbook;
    }
    if (first_bytes.starts_with("\xFF\xFE") || first_bytes.starts_with("\xFE\xFF")) {
        return NonText::kUtf16Text;
    }
    // Without a byte-order mark: text whose every other byte is NUL, as UTF-16 writes ASCII.
    const auto ascii = [](char byte) { return byte >= 0x20 && byte < 0x7F; };
    // Text shorter than four bytes cannot show the pattern. Two printable characters are required,
    // so a file of NULs alone is not taken for UTF-16.
    if (first_bytes.size() >= 4) {
        const char* const b = first_bytes.data();
        const bool little_endian = ascii(b[0]) && b[1] == '\0' && ascii(b[2]) && b[3] == '\0';
        const bool big_endian = b[0] == '\0' && ascii(b[1]) && b[2] == '\0' && ascii(b[3]);
        if (little_endian || big_endian) {
            return NonText::kUtf16Text;
        }
    }
    return NonText::kNone;
}

bool IsConvertedHeader(std::string_view header_end) {
    // The min keeps the subtraction from wrapping for a header shorter than the bytes needed. A
    // copy is made because the NULs are replaced in it.
    std::string end(header_end.substr(header_end.size() -
                                      std::min(header_end.size(), kConvertedHeaderEndBytes)));
    std::replace(end.begin(), end.end(), '\0', ',');
    const std::string_view text(end);
    return text.ends_with(",\"Income\",\"Outgo\"") || text.ends_with(",Income,Outgo");
}

bool ExportVerdict::IsExport() const {
    return nonText == NonText::kNone && IsExportFieldCount(lastFieldCount);
}

bool HeaderByteOrderMark::NeededFor(std::string_view header) {
    HeaderByteOrderMark mark;
    mark.Take(header);
    return mark.Needed();
}

bool HeaderByteOrderMark::Take(std::string_view bytes) {
    // looked_at_ never passes kLookLimit, so once the limit is reached this view is empty and
    // further calls change nothing.
    const std::string_view looked = bytes.substr(0, kLookLimit - looked_at_);
    // Fills start_ across calls, so it must run before looked_at_ moves on: after a first call of
    // one byte, the next call's first byte goes to start_[1].
    for (std::size_t index = 0; index < looked.size() && looked_at_ + index < start_.size();
         ++index) {
        start_[looked_at_ + index] = looked[index];
    }
    looked_at_ += looked.size();
    saw_high_byte_ = saw_high_byte_ || std::any_of(looked.begin(), looked.end(), [](char byte) {
                         return static_cast<unsigned char>(byte) >= 0x80;
                     });
    utf8_.Take(looked);
    // Malformed UTF-8 or a mark of its own settles the answer as no. A header of plain ASCII stays
    // unsettled up to the limit, since a later byte may still be high.
    return !utf8_.WellFormedSoFar() || StartsWithOwnMark() || looked_at_ == kLookLimit;
}

bool HeaderByteOrderMark::Needed() const {
    // A header that ends inside a character is not well-formed, unless the look limit did the
    // cutting.
    const bool whole_characters = utf8_.AtCharacterEnd() || looked_at_ == kLookLimit;
    return saw_high_byte_ && utf8_.WellFormedSoFar() && whole_characters && !StartsWithOwnMark();
}

bool HeaderByteOrderMark::StartsWithOwnMark() const {
    // The size check comes first, so unfilled bytes of start_ are never compared.
    return looked_at_ >= start_.size() &&
           std::string_view(start_.data(), start_.size()) == kUtf8ByteOrderMark;
}

}  // namespace tallyport
