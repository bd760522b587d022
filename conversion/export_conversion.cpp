#include "conversion/export_conversion.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "conversion/errors.h"
#include "conversion/export_rules.h"

namespace tallyport {
namespace {

constexpr std::string_view kIncomeHeader = "\"Income\"";
constexpr std::string_view kOutgoHeader = "\"Outgo\"";
constexpr std::string_view kEmptyCell = "\"\"";
constexpr std::size_t kAmountField = 3;

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }
bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

void WriteQuotedDecimal(std::uint64_t value, std::string& cell) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    cell.assign(1, '"');
    cell.append(digits, result.ptr);
    cell.push_back('"');
}

// Fills the two cells in place, so converting a file reuses their storage from line to line.
void FillAmountCells(std::string_view S, std::string& income, std::string& outgo,
                     std::uint64_t line_number = 0) {
    std::int64_t Kingaku = 0;
    if (!ParseAmount(S, Kingaku)) {
        throw ConversionError(InvalidIntegerMessage(S), line_number);
    }
    if (Kingaku > 0) {
        WriteQuotedDecimal(static_cast<std::uint64_t>(Kingaku), income);
        outgo.assign(kEmptyCell);
    } else {
        income.assign(kEmptyCell);
        // Unsigned negation, so the most negative amount is written as its true magnitude.
        WriteQuotedDecimal(0 - static_cast<std::uint64_t>(Kingaku), outgo);
    }
}

// Whether a NUL byte ended one of the fields, which joining turns into a comma.
bool NulSeparated(const FieldList& fields) {
    for (std::size_t index = 0; index + 1 < fields.size(); ++index) {
        if (fields[index].data()[fields[index].size()] == '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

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
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (; position < S.size(); ++position) {
        if (!IsDigit(S[position])) {
            return false;
        }
        const auto digit = static_cast<std::uint64_t>(S[position] - '0');
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    Kingaku =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

AmountCellPair AmountCells(std::string_view S) {
    AmountCellPair cells;
    FillAmountCells(S, cells.income, cells.outgo);
    return cells;
}

ConversionResult ConvertExport(LineList OpenList) {
    ConversionResult result{ExtendedLineList(std::move(OpenList)), 0};
    ExtendedLineList& SaveList = result.lines;
    const LineList& lines = SaveList.base();
    const std::size_t n = lines.size();
    // Two commas and two short cells per line, reserved once so the list never regrows.
    SaveList.reserve(n, n * 16);

    FieldList SL;
    std::string income;
    std::string outgo;
    std::string joined;
    for (std::size_t I = 0; I < n; ++I) {
        const std::string_view line = lines[I];
        SplitFields(line, SL);
        // Joining the fields gives the line back followed by the new cells, except where a NUL
        // byte separated two fields or the line was empty: only then is the join stored whole.
        const bool byte_order_mark = I == 0 && HeaderByteOrderMark::NeededFor(line);
        const bool store_whole_join = line.empty() || NulSeparated(SL) || byte_order_mark;
        if (I == 0) {
            SL.push_back(kIncomeHeader);
            SL.push_back(kOutgoHeader);
        } else {
            if (SL.size() <= kAmountField) {
                throw ConversionError(ListIndexMessage(kAmountField), I + 1);
            }
            FillAmountCells(AmountText(SL[kAmountField]), income, outgo, I + 1);
            SL.push_back(income);
            SL.push_back(outgo);
        }
        if (store_whole_join) {
            JoinFields(SL, joined);
            if (byte_order_mark) {
                joined.insert(0, kUtf8ByteOrderMark);
            }
            SaveList.Replace(joined);
        } else {
            SaveList.Extend({",", SL[SL.size() - 2], ",", SL.back()});
        }
    }
    result.lastFieldCount = static_cast<std::int32_t>(
        std::min<std::size_t>(SL.size(), std::numeric_limits<std::int32_t>::max()));
    return result;
}

bool IsConvertibleExport(const ConversionResult& result) {
    return IsExportFieldCount(result.lastFieldCount);
}

bool IsExportFieldCount(std::int32_t lastFieldCount) {
    return lastFieldCount == ExpectedFieldCount || lastFieldCount == ExpectedFieldCountWithId;
}

}  // namespace tallyport
