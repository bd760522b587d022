#include "conversion/export_conversion.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "conversion/errors.h"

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
void FillAmountCells(std::string_view S, std::string& income, std::string& outgo) {
    std::int64_t Kingaku = 0;
    if (!ParseAmount(S, Kingaku)) {
        throw ConversionError(InvalidIntegerMessage(S));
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

std::string_view AmountText(std::string_view field) {
    if (field.size() < 2) {
        return {};
    }
    return field.substr(1, field.size() - 2);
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

ConversionResult ConvertExport(const LineList& OpenList) {
    ConversionResult result;
    LineList& SaveList = result.lines;
    const std::size_t n = OpenList.size();
    // Each line grows by two commas and two short cells; reserving that once avoids regrowing
    // (and copying) the whole output while it is built.
    SaveList.reserve(n, OpenList.byte_count() + n * 16);

    FieldList SL;
    std::string income;
    std::string outgo;
    std::string line;
    for (std::size_t I = 0; I < n; ++I) {
        SplitFields(OpenList[I], SL);
        if (I == 0) {
            SL.push_back(kIncomeHeader);
            SL.push_back(kOutgoHeader);
        } else {
            if (SL.size() <= kAmountField) {
                throw ConversionError(ListIndexMessage(kAmountField));
            }
            FillAmountCells(AmountText(SL[kAmountField]), income, outgo);
            SL.push_back(income);
            SL.push_back(outgo);
        }
        JoinFields(SL, line);
        SaveList.push_back(line);
    }
    result.lastFieldCount = static_cast<std::int32_t>(
        std::min<std::size_t>(SL.size(), std::numeric_limits<std::int32_t>::max()));
    return result;
}

bool IsConvertibleExport(const ConversionResult& result) {
    return result.lastFieldCount == ExpectedFieldCount ||
           result.lastFieldCount == ExpectedFieldCountWithId;
}

}  // namespace tallyport
