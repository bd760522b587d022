/*
 * Holds ConvertExport to exact bytes: plain strings go through MakeLines into it, and the tests
 * compare the returned lines, the field count of the last line and the IsExport answer, or the
 * message and line number of the ConversionError it throws. Row9 and kCells build both the input
 * rows and the expected text, so an expected line is the input line with two cells added. Most
 * checks are tables: a case struct, a PrintTo, a fixture and one TEST_P body run over its listed
 * cases. A few tests also hold helper rules (HeaderByteOrderMark, HoldsNoData,
 * MayConvertAfterEmptyCells) to what the conversion does.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "conversion/base/errors.h"
#include "conversion/roads/export_conversion.h"
#include "conversion/rules/export_rules.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

using testing::MakeLines;
using testing::ToStrings;
using Lines = std::vector<std::string>;

const std::string& kHeader9 = testing::kMoneyForwardHeader9;
const std::string& kHeader10 = testing::kMoneyForwardHeader10;
// Starts with a comma because it is joined to a header that already has text. An empty header
// gains the two names without that comma, so its test spells them out instead of using this.
const std::string kCells = ",\"Income\",\"Outgo\"";

// Builds a nine-column row with the amount as its fourth field and the memo as its eighth. Both go
// in exactly as given, so the caller supplies the quotes: Row9("\"5\"") makes a quoted amount and
// Row9("1") a bare one.
std::string Row9(const std::string& amount, const std::string& memo = "\"\"") {
    return "\"1\",\"2024/05/01\",\"コンビニ\"," + amount + ",\"楽天カード\",\"食費\",\"食料品\"," +
           memo + ",\"0\"";
}

TEST(ConvertExportTest, AppendsColumnNamesAndAmountCells) {
    const ConversionResult result =
        ConvertExport(MakeLines({kHeader9, Row9("\"-1500\""), Row9("\"2800\"")}));
    EXPECT_EQ(ToStrings(result.lines),
              (Lines{kHeader9 + kCells, Row9("\"-1500\"") + ",\"\",\"1500\"",
                     Row9("\"2800\"") + ",\"2800\",\"\""}));
    // Nine fields read plus the two added; the count is of the line as written, not as read.
    EXPECT_EQ(result.lastFieldCount, 11);
    EXPECT_TRUE(result.IsExport());
}

TEST(ConvertExportTest, NoLinesGiveNoLinesAndCountZero) {
    const ConversionResult result = ConvertExport(LineList{});
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.lastFieldCount, 0);
    EXPECT_FALSE(result.IsExport());
}

TEST(ConvertExportTest, HeaderIsNeverExamined) {
    const ConversionResult result = ConvertExport(MakeLines({"no,amount,here"}));
    EXPECT_EQ(ToStrings(result.lines), (Lines{"no,amount,here" + kCells}));
    // Three fields in the header plus the two added. The header is the last line here, so the
    // count comes from it, and the missing amount column raises no error.
    EXPECT_EQ(result.lastFieldCount, 5);
}

TEST(ConvertExportTest, EmptyHeaderGivesTheCellsAlone) {
    const ConversionResult result = ConvertExport(MakeLines({""}));
    EXPECT_EQ(ToStrings(result.lines), (Lines{"\"Income\",\"Outgo\""}));
    // An empty line counts as no fields, not as one empty field, so only the two added cells are
    // left to count.
    EXPECT_EQ(result.lastFieldCount, 2);
}

TEST(ConvertExportTest, CommaInsideAQuotedFieldDoesNotShiftTheAmount) {
    const std::string row = Row9("\"-300\"", "\"Item, 500\"");
    const ConversionResult result = ConvertExport(MakeLines({kHeader9, row}));
    EXPECT_EQ(ToStrings(result.lines)[1], row + ",\"\",\"300\"");
    // Nine fields and two cells. If the comma inside the memo split it, the row would have ten
    // fields and this would be 12.
    EXPECT_EQ(result.lastFieldCount, 11);
}

// Money Forward quotes every amount; a spreadsheet that saved the file again writes it bare.
struct AmountFieldCase {
    // Becomes part of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
    // must be unique in its table and hold only letters, digits and underscores.
    const char* name;
    std::string field;
    std::string cells;  // the two cells the line gains, or empty when it fails
    // The whole message expected, or empty when the field converts. Exactly one of cells and
    // failure is filled in.
    std::string failure;
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name; without it a
// failing test would print the raw bytes of the struct.
void PrintTo(const AmountFieldCase& c, std::ostream* out) { *out << c.name; }

class AmountField : public ::testing::TestWithParam<AmountFieldCase> {};

TEST_P(AmountField, IsReadWithOrWithoutQuotes) {
    // The amount last, so that an unclosed quote has nothing after it to run into.
    const std::string row = "1,2024/1/5,x," + GetParam().field;
    // Both ways out compare the failure text, so neither outcome can pass for the other: a case
    // meant to fail that converts trips the checks below, and a case meant to convert that throws
    // is compared with an empty message.
    try {
        const ConversionResult result = ConvertExport(MakeLines({"h", row}));
        EXPECT_EQ(ToStrings(result.lines)[1], row + GetParam().cells);
        EXPECT_EQ(GetParam().failure, "");
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), GetParam().failure);
        EXPECT_EQ(error.line_number(), 2u);
    }
}

// A positive amount lands in the first cell; zero or a negative one lands in the second without
// its sign, so -1500 gives "","1500" and 0 gives "","0". One complete pair of quotes is taken off
// before reading, and the message puts one pair around what is left: "1,500" in quotes is reported
// with a single pair, while "-1500 with only its opening quote keeps it and is reported as
// ""-1500". A leading blank and a plus sign are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountField,
    ::testing::Values(
        AmountFieldCase{"QuotedPayment", "\"-1500\"", ",\"\",\"1500\"", ""},
        AmountFieldCase{"QuotedIncome", "\"2800\"", ",\"2800\",\"\"", ""},
        AmountFieldCase{"BarePayment", "-1500", ",\"\",\"1500\"", ""},
        AmountFieldCase{"BareZero", "0", ",\"\",\"0\"", ""},
        AmountFieldCase{"BareIncome", "280000", ",\"280000\",\"\"", ""},
        AmountFieldCase{"BareOneDigit", "7", ",\"7\",\"\"", ""},
        AmountFieldCase{"BareWithBlankAndSign", " +12", ",\"12\",\"\"", ""},
        AmountFieldCase{"BareText", "x", "", "\"x\" is an invalid integer"},
        AmountFieldCase{"Empty", "", "", "\"\" is an invalid integer"},
        AmountFieldCase{"OnlyAnOpeningQuote", "\"-1500", "", "\"\"-1500\" is an invalid integer"},
        AmountFieldCase{"OnlyAClosingQuote", "-1500\"", "", "\"-1500\"\" is an invalid integer"},
        AmountFieldCase{"LoneQuote", "\"", "", "\"\"\" is an invalid integer"},
        AmountFieldCase{"ThousandsSeparator", "\"1,500\"", "", "\"1,500\" is an invalid integer"}),
    [](const auto& info) { return std::string(info.param.name); });

// FeliCa2Money reads a file as CP932 unless a byte-order mark says otherwise.
struct HeaderMarkCase {
    const char* name;
    std::string header;
    bool marked;  // whether the converted file starts with a UTF-8 byte-order mark it did not have
};

void PrintTo(const HeaderMarkCase& c, std::ostream* out) { *out << c.name; }

class HeaderMark : public ::testing::TestWithParam<HeaderMarkCase> {};

// The mark is judged on the header as it came in, and is expected in front of the first line only;
// the row after it gains its cells and nothing else.
TEST_P(HeaderMark, IsAddedOnlyToUtf8HeadersWithoutOne) {
    const std::string& header = GetParam().header;
    const ConversionResult result = ConvertExport(MakeLines({header, Row9("1")}));
    const std::string expected = (GetParam().marked ? "\xEF\xBB\xBF" : "") + header + kCells;
    EXPECT_EQ(ToStrings(result.lines)[0], expected);
    EXPECT_EQ(ToStrings(result.lines)[1], Row9("1") + ",\"1\",\"\"") << "other lines unchanged";
}

// A mark is expected only where the header has at least one character beyond ASCII and all of it
// is well-formed UTF-8. Plain ASCII reads the same either way, so it gets none. The malformed
// cases fail for different reasons: a sequence that stops short, a character written in more bytes
// than it needs, a surrogate, and a value above U+10FFFF. A check that looked only at lead and
// continuation bytes would let some of these through.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderMark,
    ::testing::Values(HeaderMarkCase{"Cp932AsMoneyForwardWritesIt", kHeader9, false},
                      HeaderMarkCase{"Utf8", "\"日付\",\"金額（円）\"", true},
                      HeaderMarkCase{"Utf8WithItsOwnMark", "\xEF\xBB\xBF\"日付\",\"金額（円）\"",
                                     false},
                      HeaderMarkCase{"Ascii", "date,amount", false},
                      HeaderMarkCase{"Utf8CutInACharacter", "\"日付\xe6\x97", false},
                      HeaderMarkCase{"OverlongForm", "\xc0\xaf", false},
                      HeaderMarkCase{"Surrogate", "\xed\xa0\x80", false},
                      HeaderMarkCase{"BeyondUnicode", "\xf4\x90\x80\x80", false},
                      HeaderMarkCase{"FourByteCharacter", "\xf0\x9f\x92\xb4", true},
                      HeaderMarkCase{"Latin1", "caf\xe9", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two cases put the deciding byte just past the limit, where it must not count: a header
// that is ASCII up to there needs no mark, and a bad byte after it does not take the mark away.
// The last two long ones put one byte inside the limit: 0xE6 can begin a character, so the cut is
// forgiven, but 0x93 cannot begin one and settles the answer as no.
TEST(HeaderByteOrderMarkTest, LooksOnlyAsFarAsItsLimit) {
    const std::size_t limit = HeaderByteOrderMark::kLookLimit;
    EXPECT_FALSE(HeaderByteOrderMark::NeededFor(std::string(limit, 'a') + "\xe6\x97\xa5"));
    EXPECT_TRUE(HeaderByteOrderMark::NeededFor("\xe6\x97\xa5" + std::string(limit, 'a') + "\x93"));
    EXPECT_TRUE(HeaderByteOrderMark::NeededFor(std::string(limit - 1, 'a') + "\xe6\x97\xa5"))
        << "a character cut at the limit counts as well-formed";
    EXPECT_FALSE(HeaderByteOrderMark::NeededFor(std::string(limit - 1, 'a') + "\x93\xfa"));
    EXPECT_FALSE(HeaderByteOrderMark::NeededFor(""));
}

TEST(ConvertExportTest, NulOutsideQuotesComesBackAsComma) {
    // The length is passed because a string built from the literal alone would end at the NUL. The
    // NUL separates fields as a comma does, so the row has ten fields, and the count below is 12.
    const std::string row = Row9("\"5\"") + std::string("\0x", 2);
    const ConversionResult result = ConvertExport(MakeLines({kHeader9, row}));
    EXPECT_EQ(ToStrings(result.lines)[1], Row9("\"5\"") + ",x,\"5\",\"\"");
    EXPECT_EQ(result.lastFieldCount, 12);
}

// The lines after the header have 4, 12 and 9 fields, which become 6, 14 and 11 with their cells.
// Only the 11 is reported, so rows of odd lengths in the middle of a file leave no trace in the
// count.
TEST(ConvertExportTest, OnlyTheLastLineCountReaches) {
    const ConversionResult result = ConvertExport(
        MakeLines({kHeader9, "a,b,c,\"1\"", Row9("\"2\"") + ",x,y,z", Row9("\"3\"")}));
    EXPECT_EQ(result.lines.size(), 4u);
    EXPECT_EQ(result.lastFieldCount, 11);
}

struct CountCase {
    const char* name;
    Lines lines;
    // Includes the two added cells, so nine and ten columns stand here as 11 and 12.
    std::int32_t lastFieldCount;
    bool convertible;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class ExportCheck : public ::testing::TestWithParam<CountCase> {};

TEST_P(ExportCheck, AcceptsNineAndTenColumnExportsOnly) {
    const ConversionResult result = ConvertExport(MakeLines(GetParam().lines));
    EXPECT_EQ(result.lastFieldCount, GetParam().lastFieldCount);
    EXPECT_EQ(result.IsExport(), GetParam().convertible);
}

// Several cases have a one-field header above a longer row, which shows that the verdict rests on
// the last line and not on the header's width.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCheck,
    ::testing::Values(CountCase{"NineColumns", {kHeader9, Row9("\"1\"")}, 11, true},
                      CountCase{"TenColumns", {kHeader10, Row9("\"1\"") + ",\"abc\""}, 12, true},
                      CountCase{"HeaderOfNineOnly", {kHeader9}, 11, true},
                      CountCase{"EightColumns", {"h", "a,b,c,\"1\",e,f,g,h"}, 10, false},
                      CountCase{"ElevenColumns", {"h", Row9("\"1\"") + ",x,y"}, 13, false},
                      CountCase{"FourColumns", {"h", "a,b,c,\"1\""}, 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that holds no data (a blank line an editor left, a row cleared in a spreadsheet) is
// left out of the output; the export check reads the last line that is kept.
struct LeftOutCase {
    const char* name;
    Lines lines;
    Lines converted;
    std::int32_t lastFieldCount;
};

void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class LinesHoldingNoData : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(LinesHoldingNoData, AreLeftOut) {
    const ConversionResult result = ConvertExport(MakeLines(GetParam().lines));
    EXPECT_EQ(ToStrings(result.lines), GetParam().converted);
    EXPECT_EQ(result.lastFieldCount, GetParam().lastFieldCount);
    // Read from the bytes, as the stream reads it, the same as from the split fields.
    for (std::size_t index = 0; index < GetParam().lines.size(); ++index) {
        const std::string& line = GetParam().lines[index];
        const FieldList fields = SplitFields(line);
        // An empty list has no separators; without this case the unsigned subtraction would wrap
        // round to the largest value.
        const std::uint64_t separators = fields.empty() ? 0 : fields.size() - 1;
        EXPECT_EQ(HoldsNoData(line, separators), HoldsNoData(fields)) << "line " << index + 1;
    }
}

// The converted forms are built from the rows above them, so the order of these four definitions
// matters: namespace-scope strings in one file are initialised from top to bottom.
const std::string kRow1 = Row9("\"-1500\"");
const std::string kRow1Converted = kRow1 + ",\"\",\"1500\"";
const std::string kRow2 = Row9("\"2800\"");
const std::string kRow2Converted = kRow2 + ",\"2800\",\"\"";

// Eight commas are nine empty fields, the width of a real row, so being left out depends on
// content and not on length. NULs separate here too: NUL, a pair of quotes, NUL is three empty
// fields. In LastKeptLineShort the count is 4 + 2 = 6, from the short row before the cleared one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesHoldingNoData,
    ::testing::Values(
        LeftOutCase{
            "EmptyLineAtTheEnd", {kHeader9, kRow1, ""}, {kHeader9 + kCells, kRow1Converted}, 11},
        LeftOutCase{"EmptyLinesBetween",
                    {kHeader9, "", kRow1, "", "", kRow2},
                    {kHeader9 + kCells, kRow1Converted, kRow2Converted},
                    11},
        LeftOutCase{"RowClearedInASpreadsheet",
                    {kHeader9, kRow1, ",,,,,,,,", kRow2, ",,,,,,,,"},
                    {kHeader9 + kCells, kRow1Converted, kRow2Converted},
                    11},
        LeftOutCase{
            "EmptyQuotedCells",
            {kHeader10, kRow1 + ",\"a1\"", "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""},
            {kHeader10 + kCells, kRow1 + ",\"a1\"" + ",\"\",\"1500\""},
            12},
        LeftOutCase{"BothKindsOfEmptyCell",
                    {kHeader9, kRow1, "\"\",,\"\",,,\"\""},
                    {kHeader9 + kCells, kRow1Converted},
                    11},
        LeftOutCase{"NulsBetweenEmptyFields",
                    {kHeader9, kRow1, std::string("\0\"\"\0", 4)},
                    {kHeader9 + kCells, kRow1Converted},
                    11},
        LeftOutCase{"OneEmptyQuotedCell",
                    {kHeader9, kRow1, "\"\""},
                    {kHeader9 + kCells, kRow1Converted},
                    11},
        // Only the header holds data: as an export of its header alone.
        LeftOutCase{"HeaderAndEmptyLines", {kHeader9, "", ",,,,,,,,"}, {kHeader9 + kCells}, 11},
        // The header is never left out.
        LeftOutCase{
            "HeaderOfEmptyFields", {",,,,,,,,", kRow1}, {",,,,,,,," + kCells, kRow1Converted}, 11},
        LeftOutCase{"EmptyHeader", {"", ""}, {"\"Income\",\"Outgo\""}, 2},
        // The last line kept decides the export check, not a shorter or longer empty one.
        LeftOutCase{"LastKeptLineShort",
                    {"h", "a,b,c,\"1\"", ",,,,,,,,"},
                    {"h" + kCells, "a,b,c,\"1\",\"1\",\"\""},
                    6}),
    [](const auto& info) { return std::string(info.param.name); });

// The endings have too few or too many fields for an export, so reading the count from any of them
// would turn a good file away.
TEST(ConvertExportTest, ExportEndingInLinesHoldingNoDataIsAnExport) {
    for (const std::string& last :
         {std::string(), std::string(",,,"), std::string(",,,,,,,,,,,,")}) {
        EXPECT_TRUE(ConvertExport(MakeLines({kHeader9, kRow1, last})).IsExport())
            << ::testing::PrintToString(last);
    }
}

// The streaming converter holds back no more of a line's first empty cells than a line that
// converts may begin with.
TEST(ConvertExportTest, ALineBeginningWithEmptyCellsConvertsOnlyAsTheRuleSays) {
    // Runs past the amount's index so that both answers occur. With three empty cells in front,
    // the fourth field is 7 and the line converts; with four, the amount itself is empty and
    // fails. The nine numbers behind make sure a fourth field exists, so a failure comes from an
    // empty amount and not from a short line.
    for (std::uint64_t empty = 0; empty <= kAmountField + 2; ++empty) {
        for (const std::string cell : {"", "\"\""}) {
            std::string row;
            for (std::uint64_t field = 0; field < empty; ++field) {
                row += cell + ",";
            }
            row += "7,8,9,10,11,12,13,14,15";
            bool converted = true;
            try {
                ConvertExport(MakeLines({kHeader9, row}));
            } catch (const ConversionError&) {
                converted = false;
            }
            EXPECT_EQ(converted, MayConvertAfterEmptyCells(empty)) << row;
        }
    }
}

// A memo cell holding an empty line (Alt+Enter twice) breaks into a line that ends inside the
// quotes, an empty line, and the rest: the empty line is left out, and the advice still points
// at the cell.
TEST(ConvertExportTest, AnEmptyLineInsideACellDoesNotHideItsOpenQuote) {
    try {
        ConvertExport(
            MakeLines({kHeader9, "\"1\",\"2024/05/01\",\"x\",\"-1\",\"b\",\"c\",\"d\",\"one", "",
                       "two\",\"0\""}));
        FAIL() << "converted";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.line_number(), 4u);
        EXPECT_EQ(error.message(), "List index (3) out of bounds");
        EXPECT_TRUE(error.follows_open_quote());
    }
}

struct FailureCase {
    const char* name;
    Lines lines;
    std::string message;
    std::uint64_t line_number;  // counted from 1, the header being line 1
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConversionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailure, StopsWithItsMessage) {
    try {
        ConvertExport(MakeLines(GetParam().lines));
        // Leaves the test as failed when nothing was thrown; without it a conversion that
        // succeeded would pass unnoticed.
        FAIL() << "converted";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), GetParam().message);
        EXPECT_EQ(error.line_number(), GetParam().line_number);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailure,
    ::testing::Values(
        FailureCase{"ThreeFields", {kHeader9, "a,b,c"}, "List index (3) out of bounds", 2},
        // Lines that hold no data are left out, but they count.
        FailureCase{"AfterLinesLeftOut",
                    {kHeader9, "", ",,,,,,,,", Row9("\"1\""), "\"\",\"\"", Row9("\"x\"")},
                    "\"x\" is an invalid integer",
                    6},
        FailureCase{
            "ShortLineAfterAnEmptyOne", {kHeader9, "", "a,b,c"}, "List index (3) out of bounds", 3},
        // A blank is data, and so is a lone quote: such lines keep the rules of any line.
        FailureCase{"BlankCell", {kHeader9, " ,,,,,,,,"}, "\"\" is an invalid integer", 2},
        FailureCase{"LoneQuote", {kHeader9, ",,\""}, "List index (3) out of bounds", 2},
        FailureCase{"QuotedQuote", {kHeader9, ",,,\"\"\"\""}, "\"\"\"\" is an invalid integer", 2},
        FailureCase{
            "TrailingBlank", {kHeader9, Row9("\"42 \"")}, "\"42 \" is an invalid integer", 2},
        FailureCase{
            "DecimalPoint", {kHeader9, Row9("\"1.5\"")}, "\"1.5\" is an invalid integer", 2},
        FailureCase{"NoDigits", {kHeader9, Row9("\"\"")}, "\"\" is an invalid integer", 2},
        FailureCase{"RadixPrefix", {kHeader9, Row9("\"$FF\"")}, "\"$FF\" is an invalid integer", 2},
        FailureCase{"ShiftJisBytesQuoted",
                    {kHeader9, Row9("\"\x82\x50\"")},
                    "\"\x82\x50\" is an invalid integer",
                    2},
        FailureCase{"LaterLineFails",
                    {kHeader9, Row9("\"1\""), Row9("\"1\""), Row9("\"x\"")},
                    "\"x\" is an invalid integer",
                    4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyport
