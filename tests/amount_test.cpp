/*
 * Holds the rule that turns an amount's text into an income and an outgo cell to fixed examples.
 * Accepted texts go through AmountCells and both cells are compared, quotes included; refused
 * texts must raise a ConversionError that quotes them. The last test calls ParseAmount directly,
 * to see what it leaves in its output argument.
 */
#include <gtest/gtest.h>

#include "conversion/base/errors.h"
#include "tests/amount_cells.h"

namespace tallyport {
namespace {

using testing::AmountCellPair;
using testing::AmountCells;

struct CellsCase {
    const char* name;
    std::string amount;
    std::string income;
    std::string outgo;
};

void PrintTo(const CellsCase& c, std::ostream* out) { *out << c.name; }

class AmountCellsValid : public ::testing::TestWithParam<CellsCase> {};

TEST_P(AmountCellsValid, GivesIncomeAndOutgoCells) {
    const AmountCellPair cells = AmountCells(GetParam().amount);
    EXPECT_EQ(cells.income, GetParam().income);
    EXPECT_EQ(cells.outgo, GetParam().outgo);
}

// Only amounts above zero go to the income cell. The most negative 64-bit value needs care: its
// magnitude, 9223372036854775808, is one more than a signed 64-bit integer can hold, so it cannot
// simply be negated in that type.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountCellsValid,
    ::testing::Values(
        CellsCase{"Positive", "2800", "\"2800\"", "\"\""},
        CellsCase{"Negative", "-1500", "\"\"", "\"1500\""}, CellsCase{"Zero", "0", "\"\"", "\"0\""},
        CellsCase{"MinusZero", "-0", "\"\"", "\"0\""},
        CellsCase{"PlusSignAndLeadingZeros", "+0012", "\"12\"", "\"\""},
        CellsCase{"LeadingBlanks", " \t 7", "\"7\"", "\"\""},
        CellsCase{"BlanksBeforeSign", "  -7", "\"\"", "\"7\""},
        CellsCase{"Most32BitNegative", "-2147483648", "\"\"", "\"2147483648\""},
        CellsCase{"Beyond32Bits", "4294967296", "\"4294967296\"", "\"\""},
        CellsCase{"Largest64Bit", "9223372036854775807", "\"9223372036854775807\"", "\"\""},
        CellsCase{"Most64BitNegative", "-9223372036854775808", "\"\"", "\"9223372036854775808\""},
        CellsCase{"ManyLeadingZeros", "-000000000000000000000001", "\"\"", "\"1\""},
        CellsCase{"EighteenDigitsAfterASign", "+999999999999999999", "\"999999999999999999\"",
                  "\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

class AmountCellsInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(AmountCellsInvalid, FailsQuotingTheText) {
    try {
        AmountCells(GetParam());
        FAIL() << "accepted \"" << GetParam() << "\"";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), "\"" + GetParam() + "\" is an invalid integer");
    }
}

// Blanks may come before the sign, but not between sign and digits or at the end. The two 19-digit
// values lie one past either end of the 64-bit range. The explicit length 2 keeps the NUL in the
// text.
INSTANTIATE_TEST_SUITE_P(Cases, AmountCellsInvalid,
                         ::testing::Values("", "-", "+", " ", "12 ", "1\t", "1.5", "1,000", "--1",
                                           "+-1", "- 1", "$FF", "0x10", "%101", "&17", "１２",
                                           "12a", "+1234567890123456a8", "9223372036854775808",
                                           "-9223372036854775809", "99999999999999999999",
                                           std::string("1\0", 2), "\"5\""));

TEST(ParseAmountTest, KeepsTheValueUntouchedOnFailure) {
    // 42 is a value neither text could give, so a write during the failed parse would show.
    std::int64_t Kingaku = 42;
    EXPECT_FALSE(ParseAmount("x", Kingaku));
    EXPECT_EQ(Kingaku, 42);
    EXPECT_TRUE(ParseAmount("-9", Kingaku));
    EXPECT_EQ(Kingaku, -9);
}

}  // namespace
}  // namespace tallyport
