#include <gtest/gtest.h>

#include "conversion/lines.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

using testing::ToStrings;
using Lines = std::vector<std::string>;

struct BreakCase {
    const char* name;
    std::string text;
    Lines lines;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class LineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaking, BreaksTextIntoLines) {
    EXPECT_EQ(ToStrings(LineList::FromText(GetParam().text)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreaking,
    ::testing::Values(BreakCase{"Empty", "", {}}, BreakCase{"CrLf", "a\r\nb", {"a", "b"}},
                      BreakCase{"LoneLf", "a\nb", {"a", "b"}},
                      BreakCase{"LoneCr", "a\rb", {"a", "b"}},
                      BreakCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                      BreakCase{"CrCrIsTwoBreaks", "a\r\rb", {"a", "", "b"}},
                      BreakCase{"FinalBreakAddsNoLine", "a\r\nb\r\n", {"a", "b"}},
                      BreakCase{"OnlyOneBreak", "\r\n", {""}},
                      BreakCase{"NoFinalBreak", "a\r\nlast", {"a", "last"}},
                      BreakCase{"EmptyLinesKept", "\n\na", {"", "", "a"}},
                      BreakCase{"MixedEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      BreakCase{"OtherBytesUntouched",
                                std::string("\x82\xa0,\0,\xff\r\n", 8),
                                {std::string("\x82\xa0,\0,\xff", 6)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineListTest, PushedLinesComeBackInOrder) {
    LineList lines;
    lines.push_back("first");
    lines.push_back("");
    lines.push_back("third");
    EXPECT_EQ(ToStrings(lines), (Lines{"first", "", "third"}));
    EXPECT_EQ(lines.byte_count(), 10u);
}

}  // namespace
}  // namespace tallyport
