/*
 * Checks how text is broken into a LineList, how such a list grows and copies, and how an
 * ExtendedLineList builds its lines on a base list. The breaking cases run as one parameterised
 * test, with each input text beside the lines expected of it. ToStrings turns either kind of list
 * into plain strings, so one comparison covers count, order and bytes. The extended list is driven
 * by calls that must follow the order of the base lines, since a call applies to the next base
 * line.
 */
#include <gtest/gtest.h>

#include "conversion/csv/lines.h"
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

// CR LF counts as one break, while LF CR and CR CR count as two with an empty line between. The
// byte case gives its length, 8, because the text holds a NUL at which a plain literal would end:
// six bytes of content, then CR LF.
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
}

TEST(LineListTest, GrowingACopyLeavesTheOriginalAlone) {
    const LineList original = LineList::FromText("a\nb");
    LineList copy = original;
    copy.push_back("c");
    EXPECT_EQ(ToStrings(original), (Lines{"a", "b"}));
    EXPECT_EQ(ToStrings(copy), (Lines{"a", "b", "c"}));
}

TEST(LineListTest, LoneCarriageReturnsOverALongFile) {
    std::string text;
    for (int line = 0; line < 1000; ++line) {
        text += "x\r";
    }
    text += "last\n";
    const LineList lines = LineList::FromText(text);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines[999], "x");
    EXPECT_EQ(lines[1000], "last");
}

TEST(ExtendedLineListTest, ExtendsOrReplacesBaseLines) {
    ExtendedLineList lines(LineList::FromText("a\nb\nc\nd"));
    lines.Extend(",1");
    lines.Replace("whole", ",2");
    // An empty tail still uses up base line c; without this call the next Replace would stand in
    // for c, not d.
    lines.Extend("");
    lines.Replace("only");
    EXPECT_EQ(ToStrings(lines), (Lines{"a,1", "whole,2", "c", "only"}));
    const std::vector<std::pair<std::string_view, std::string_view>> pieces = {
        {"a", ",1"}, {"whole", ",2"}, {"c", ""}, {"only", ""}};
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        EXPECT_EQ(lines.pieces(index).head, pieces[index].first) << "line " << index;
        EXPECT_EQ(lines.pieces(index).tail, pieces[index].second) << "line " << index;
    }
}

TEST(ExtendedLineListTest, LinesLeftOutShiftTheBaseLinesOfThoseAfter) {
    ExtendedLineList lines(LineList::FromText("a\nb\nc\nd\ne\nf\ng"));
    lines.Extend(",1");
    lines.LeaveOut();
    lines.LeaveOut();
    lines.Extend(",2");
    lines.LeaveOut();
    lines.Replace("whole");
    lines.Extend(",3");
    EXPECT_EQ(ToStrings(lines), (Lines{"a,1", "d,2", "whole", "g,3"}));
    // Lines b and c (1 and 2) and e (4) are left out. The replacement uses up f, so its base index
    // is 5 though it keeps none of f's text.
    const std::vector<std::size_t> base_indexes = {0, 3, 5, 6};
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_EQ(lines.base_index(index), base_indexes[index]) << "line " << index;
    }
}

}  // namespace
}  // namespace tallyport
