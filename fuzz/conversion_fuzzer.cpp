// Fuzz target for the whole conversion of a file's bytes. It works out, line by line and with
// its own amount reader, what the conversion must give (the first failure's message, or every
// output line's cells) and holds the core's result to it.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "conversion/errors.h"
#include "conversion/export_conversion.h"
#include "conversion/lines.h"
#include "fuzz/amount_oracle.h"
#include "fuzz/property.h"

namespace {

using tallyport::LineList;
using tallyport::fuzzing::AmountByFromChars;
using tallyport::fuzzing::Require;

struct LineOutcome {
    std::optional<std::int64_t> amount;  // the amount read, when the line converts
    std::string failure;                 // the message, when it does not
};

LineOutcome ExpectedOutcome(std::string_view transaction_line) {
    const tallyport::FieldList fields = tallyport::SplitFields(transaction_line);
    if (fields.size() < 4) {
        return {std::nullopt, "List index (3) out of bounds"};
    }
    const std::string_view field = fields[3];
    const std::string_view S =
        field.size() < 2 ? std::string_view() : field.substr(1, field.size() - 2);
    const std::optional<std::int64_t> amount = AmountByFromChars(S);
    if (!amount) {
        std::string message = "\"";
        message.append(S).append("\" is an invalid integer");
        return {std::nullopt, std::move(message)};
    }
    return {amount, ""};
}

std::optional<std::string> ExpectedFailure(const LineList& lines) {
    for (std::size_t index = 1; index < lines.size(); ++index) {
        LineOutcome outcome = ExpectedOutcome(lines[index]);
        if (!outcome.amount) {
            return std::move(outcome.failure);
        }
    }
    return std::nullopt;
}

// An output line starts with its input line, where only a NUL outside quotes may have become
// a comma (exactly as splitting and joining the line gives it).
void CheckKeepsTheLine(std::string_view input, std::string_view kept) {
    Require(kept.size() == input.size(), "an output line keeps its input line's length");
    for (std::size_t index = 0; index < input.size(); ++index) {
        Require(kept[index] == input[index] || (input[index] == '\0' && kept[index] == ','),
                "an output line keeps its input line's bytes, a NUL at most becoming a comma");
    }
    Require(kept == tallyport::JoinFields(tallyport::SplitFields(input)),
            "an output line turns exactly the NUL bytes outside quotes to commas");
}

// The number in a quoted decimal cell; nothing for the empty cell. Aborts on any other cell.
std::optional<std::uint64_t> CellNumber(std::string_view cell) {
    Require(cell.size() >= 2 && cell.front() == '"' && cell.back() == '"', "a cell is quoted");
    const std::string_view digits = cell.substr(1, cell.size() - 2);
    if (digits.empty()) {
        return std::nullopt;
    }
    Require(digits == "0" || digits.front() != '0', "a decimal has no leading zeros");
    std::uint64_t number = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    Require(error == std::errc{} && stop == end, "a cell holds digits only");
    return number;
}

void CheckAmountCells(std::string_view cells, std::int64_t amount) {
    Require(!cells.empty() && cells.front() == ',', "the cells follow the line after a comma");
    const std::size_t between = cells.find(',', 1);
    Require(between != std::string_view::npos && cells.find(',', between + 1) == cells.npos,
            "exactly two cells follow the line");
    const std::optional<std::uint64_t> income = CellNumber(cells.substr(1, between - 1));
    const std::optional<std::uint64_t> outgo = CellNumber(cells.substr(between + 1));
    Require(income.has_value() != outgo.has_value(), "exactly one of the cells is filled");
    if (income) {
        Require(amount > 0 && *income > 0, "an income cell holds an amount above zero");
    } else {
        Require(amount <= 0, "an outgo cell holds an amount of zero or below");
    }
    // Unsigned arithmetic wraps, so this compares income minus outgo with the amount exactly.
    const std::uint64_t difference = income.value_or(0) - outgo.value_or(0);
    Require(difference == static_cast<std::uint64_t>(amount), "income minus outgo is the amount");
}

void CheckHeader(std::string_view input, std::string_view output) {
    constexpr std::string_view kColumnNames = "\"Income\",\"Outgo\"";
    if (input.empty()) {
        Require(output == kColumnNames, "an empty header gives the column names alone");
        return;
    }
    Require(output.size() == input.size() + 1 + kColumnNames.size(),
            "the header gains a comma and the column names");
    CheckKeepsTheLine(input, output.substr(0, input.size()));
    Require(output.substr(input.size()) == "," + std::string(kColumnNames),
            "the header ends with the column names");
}

void CheckResult(const LineList& input, const tallyport::ConversionResult& result) {
    Require(result.lines.size() == input.size(), "one output line per input line");
    if (input.empty()) {
        Require(result.lastFieldCount == 0, "no lines give a field count of 0");
        return;
    }
    CheckHeader(input[0], result.lines[0]);
    for (std::size_t index = 1; index < input.size(); ++index) {
        const std::string_view line = input[index];
        const std::string output = result.lines[index];
        Require(output.size() > line.size(), "a transaction line gains its cells");
        CheckKeepsTheLine(line, output.substr(0, line.size()));
        CheckAmountCells(output.substr(line.size()), *ExpectedOutcome(line).amount);
    }
    const std::size_t last_fields = tallyport::SplitFields(input[input.size() - 1]).size() + 2;
    Require(static_cast<std::size_t>(result.lastFieldCount) == last_fields,
            "the field count is the last line's fields plus the two cells");
    Require(tallyport::IsConvertibleExport(result) == (last_fields == 11 || last_fields == 12),
            "an export ends with nine or ten fields before the cells");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LineList input =
        LineList::FromText(std::string(reinterpret_cast<const char*>(data), size));
    const std::optional<std::string> failure = ExpectedFailure(input);
    try {
        const tallyport::ConversionResult result = tallyport::ConvertExport(input);
        Require(!failure.has_value(), "the conversion fails at a line that cannot convert");
        CheckResult(input, result);
    } catch (const tallyport::ConversionError& error) {
        Require(failure.has_value(), "the conversion fails only at a line that cannot convert");
        Require(error.message() == *failure, "the failure carries the first bad line's message");
    }
    return 0;
}
