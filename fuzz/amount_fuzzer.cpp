// Fuzz target for the amount rule: the core's reader must accept exactly the texts that a
// from_chars-based reading accepts, with the same value, and give the matching cells or the
// invalid-integer failure quoting the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/base/errors.h"
#include "fuzz/amount_oracle.h"
#include "fuzz/property.h"
#include "tests/amount_cells.h"

namespace {

using tallyport::fuzzing::AmountByFromChars;
using tallyport::fuzzing::CellsFor;
using tallyport::fuzzing::Require;

// Preset in the output variable so that a write during a refused parse shows up as a changed
// value.
constexpr std::int64_t kUntouched = 0x5a5a5a5a5a5a5a5a;

// Exactly one path fits each text: "-5" must return an empty income cell and an outgo cell of 5,
// while "12x" must throw with the whole text quoted.
void CheckCells(std::string_view S, const std::optional<std::int64_t>& expected) {
    try {
        const tallyport::testing::AmountCellPair cells = tallyport::testing::AmountCells(S);
        Require(expected.has_value(), "AmountCells accepts only integers");
        // Reading *expected relies on the Require above not returning when it fails.
        const auto expected_cells = CellsFor(*expected);
        Require(cells.income == expected_cells.income, "income cell of an amount");
        Require(cells.outgo == expected_cells.outgo, "outgo cell of an amount");
    } catch (const tallyport::ConversionError& error) {
        Require(!expected.has_value(), "AmountCells refuses only non-integers");
        std::string message = "\"";
        // Appending S as a view keeps NUL bytes, which fuzz input may contain, in the expected
        // message.
        message.append(S).append("\" is an invalid integer");
        Require(error.message() == message,
                "a refused amount is quoted in the invalid-integer message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view S(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> expected = AmountByFromChars(S);
    std::int64_t Kingaku = kUntouched;
    const bool accepted = tallyport::ParseAmount(S, Kingaku);
    Require(accepted == expected.has_value(), "ParseAmount accepts exactly the integers");
    // An accepted text may spell the preset number itself, so acceptance is judged by the returned
    // flag and not by whether the value changed.
    Require(accepted ? Kingaku == *expected : Kingaku == kUntouched,
            "ParseAmount gives the value read, and leaves it alone on refusal");
    CheckCells(S, expected);
    return 0;
}
