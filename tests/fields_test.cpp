#include <gtest/gtest.h>

#include "conversion/csv/lines.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

using testing::ToStrings;
using Fields = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    Fields fields;
    // What joining the fields gives back; the line itself unless a NUL byte separated.
    std::string joined;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Splitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, SplitsAndJoinsBack) {
    const SplitCase& c = GetParam();
    const FieldList fields = SplitFields(c.line);
    EXPECT_EQ(ToStrings(fields), c.fields);
    EXPECT_EQ(JoinFields(fields), c.joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Splitting,
    ::testing::Values(
        SplitCase{"EmptyLineHasNoFields", "", {}, ""}, SplitCase{"OneField", "x", {"x"}, "x"},
        SplitCase{"EmptyFieldsKept", "x,,y,", {"x", "", "y", ""}, "x,,y,"},
        SplitCase{"OnlySeparators", ",,", {"", "", ""}, ",,"},
        SplitCase{"NulSeparates", std::string("a\0b", 3), {"a", "b"}, "a,b"},
        SplitCase{"BlanksKept", " a ,\tb", {" a ", "\tb"}, " a ,\tb"},
        SplitCase{"QuotesStayInFields", "\"a\",\"b\"", {"\"a\"", "\"b\""}, "\"a\",\"b\""},
        SplitCase{"CommaInsideQuotesKept",
                  "\"Item, 500\",\"-300\"",
                  {"\"Item, 500\"", "\"-300\""},
                  "\"Item, 500\",\"-300\""},
        SplitCase{"NulInsideQuotesKept",
                  std::string("\"a\0b\",c", 7),
                  {std::string("\"a\0b\"", 5), "c"},
                  std::string("\"a\0b\",c", 7)},
        SplitCase{"DoubledQuoteDoesNotClose",
                  "\"say \"\"hi, there\"\"\",x",
                  {"\"say \"\"hi, there\"\"\"", "x"},
                  "\"say \"\"hi, there\"\"\",x"},
        SplitCase{"UnclosedQuoteRunsToEnd", "a,\"b,c", {"a", "\"b,c"}, "a,\"b,c"},
        SplitCase{"BytesAfterClosingQuoteStay", "\"a\"b,c", {"\"a\"b", "c"}, "\"a\"b,c"},
        SplitCase{"QuoteInsideUnquotedFieldIsOrdinary", "a\"b,c\"", {"a\"b", "c\""}, "a\"b,c\""},
        SplitCase{"EmptyQuotedField", "\"\",\"\"", {"\"\"", "\"\""}, "\"\",\"\""},
        SplitCase{"ShiftJisBytesUntouched",
                  "\"\x93\xfa\x95\x74\",\"\x5c\"",
                  {"\"\x93\xfa\x95\x74\"", "\"\x5c\""},
                  "\"\x93\xfa\x95\x74\",\"\x5c\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinFieldsTest, NoFieldsGiveAnEmptyLine) { EXPECT_EQ(JoinFields(FieldList{}), ""); }

TEST(SplitFieldsTest, ReusedListIsReplacedNotAppended) {
    FieldList fields;
    SplitFields("a,b,c", fields);
    SplitFields("d", fields);
    EXPECT_EQ(ToStrings(fields), (Fields{"d"}));
}

}  // namespace
}  // namespace tallyport
