// Fuzz target for the whole conversion of a file's bytes. It works out, line by line and with
// its own amount reader, what the conversion must give (the first failure's message, or every
// output line's cells) and holds the core's result to it.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"
#include "conversion/roads/export_conversion.h"
#include "fuzz/amount_oracle.h"
#include "fuzz/cell_oracle.h"
#include "fuzz/property.h"
#include "fuzz/utf8_oracle.h"

namespace {

using tallyport::LineList;
using tallyport::fuzzing::AmountByFromChars;
using tallyport::fuzzing::CellNumber;
using tallyport::fuzzing::Require;
using tallyport::fuzzing::WellFormedUtf8;

struct LineOutcome {
    std::optional<std::int64_t> amount;  // the amount read, when the line converts
    std::string failure;                 // the message, when it does not
};

struct FileFailure {
    std::string message;
    std::uint64_t line_number;  // from 1, the header being line 1
};

// The amount field's text: inside its quotes when it is quoted at both ends, else all of it.
std::string_view AmountTextOf(std::string_view field) {
    if (field.starts_with('"') && field.size() > 1 && field.ends_with('"')) {
        field.remove_prefix(1);
        field.remove_suffix(1);
    }
    return field;
}

LineOutcome ExpectedOutcome(std::string_view transaction_line) {
    const tallyport::FieldList fields = tallyport::SplitFields(transaction_line);
    if (fields.size() < 4) {
        return {std::nullopt, "List index (3) out of bounds"};
    }
    const std::string_view S = AmountTextOf(fields[3]);
    const std::optional<std::int64_t> amount = AmountByFromChars(S);
    if (!amount) {
        std::string message = "\"";
        message.append(S).append("\" is an invalid integer");
        return {std::nullopt, std::move(message)};
    }
    return {amount, ""};
}

// Whether a line after the header is left out: each of its fields is empty or an empty quoted
// cell, or it has none.
bool LeftOut(std::string_view line) {
    const tallyport::FieldList fields = tallyport::SplitFields(line);
    return std::all_of(fields.begin(), fields.end(),
                       [](std::string_view field) { return field.empty() || field == "\"\""; });
}

std::optional<FileFailure> ExpectedFailure(const LineList& lines) {
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (LeftOut(lines[index])) {
            continue;
        }
        LineOutcome outcome = ExpectedOutcome(lines[index]);
        if (!outcome.amount) {
            return FileFailure{std::move(outcome.failure), index + 1};
        }
    }
    return std::nullopt;
}

// FeliCa2Money reads CP932 unless the file says UTF-8 with a byte-order mark: a header of UTF-8
// (judged on its first 64 KiB) with a byte from 0x80 up and no mark gets one.
bool HeaderGetsAMark(std::string_view header) {
    constexpr std::size_t kLooked = 1 << 16;
    const std::string_view looked = header.substr(0, kLooked);
    const bool high = std::any_of(looked.begin(), looked.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x80;
    });
    const bool cut_short = header.size() > kLooked;
    return high && !looked.starts_with("\xEF\xBB\xBF") && WellFormedUtf8(looked, cut_short);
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
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const bool marked = HeaderGetsAMark(input);
    Require(output.starts_with(kMark) == (marked || input.starts_with(kMark)),
            "only a UTF-8 header without its own mark gains one");
    if (marked) {
        output.remove_prefix(kMark.size());
    }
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
    std::vector<std::size_t> kept;
    for (std::size_t index = 0; index < input.size(); ++index) {
        if (index == 0 || !LeftOut(input[index])) {
            kept.push_back(index);
        }
    }
    Require(result.lines.size() == kept.size(),
            "one output line per input line, but for lines after the header that hold no data");
    if (input.empty()) {
        Require(result.lastFieldCount == 0, "no lines give a field count of 0");
        return;
    }
    CheckHeader(input[0], result.lines[0]);
    for (std::size_t index = 1; index < kept.size(); ++index) {
        const std::string_view line = input[kept[index]];
        const std::string output = result.lines[index];
        Require(output.size() > line.size(), "a transaction line gains its cells");
        CheckKeepsTheLine(line, output.substr(0, line.size()));
        CheckAmountCells(output.substr(line.size()), *ExpectedOutcome(line).amount);
    }
    const std::size_t last_fields = tallyport::SplitFields(input[kept.back()]).size() + 2;
    Require(static_cast<std::size_t>(result.lastFieldCount) == last_fields,
            "the field count is the last kept line's fields plus the two cells");
    Require(result.IsExport() == (last_fields == 11 || last_fields == 12),
            "an export ends with nine or ten fields before the cells");
}

// Whether the file's first bytes show it is no CSV text: a ZIP archive (an .xlsx workbook), an
// Excel 97-2003 workbook, or UTF-16 (by its mark, or NULs between ASCII characters).
bool IsNoText(std::string_view bytes) {
    const auto printable = [&bytes](std::size_t at) {
        return bytes[at] >= 0x20 && bytes[at] < 0x7F;
    };
    const bool utf16_ascii =
        bytes.size() >= 4 &&
        ((printable(0) && bytes[1] == '\0' && printable(2) && bytes[3] == '\0') ||
         (bytes[0] == '\0' && printable(1) && bytes[2] == '\0' && printable(3)));
    return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06") ||
           bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF") || utf16_ascii;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LineList input =
        LineList::FromText(std::string(reinterpret_cast<const char*>(data), size));
    if (IsNoText(input.text())) {
        const tallyport::ConversionResult result = tallyport::ConvertExport(input);
        Require(result.nonText != tallyport::NonText::kNone && result.lines.empty() &&
                    !result.IsExport(),
                "a file whose first bytes show it is no text is refused unread");
        return 0;
    }
    const std::optional<FileFailure> failure = ExpectedFailure(input);
    try {
        const tallyport::ConversionResult result = tallyport::ConvertExport(input);
        Require(!failure.has_value(), "the conversion fails at a line that cannot convert");
        CheckResult(input, result);
    } catch (const tallyport::ConversionError& error) {
        Require(failure.has_value(), "the conversion fails only at a line that cannot convert");
        Require(error.message() == failure->message,
                "the failure carries the first bad line's message");
        Require(error.line_number() == failure->line_number,
                "the failure names the first bad line, counting the header as line 1");
    }
    return 0;
}
