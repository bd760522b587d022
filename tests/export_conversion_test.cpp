#include <gtest/gtest.h>

#include "conversion/errors.h"
#include "conversion/export_conversion.h"
#include "tests/test_support.h"

namespace tallyport {
namespace {

using testing::MakeLines;
using testing::ToStrings;
using Lines = std::vector<std::string>;

const std::string kHeader9 =
    "\"計算対象\",\"日付\",\"内容\",\"金額（円）\",\"保有金融機関\",\"大項目\",\"中項目\",\"メモ\","
    "\"振替\"";
const std::string kHeader10 = kHeader9 + ",\"ID\"";
const std::string kCells = ",\"Income\",\"Outgo\"";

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
    EXPECT_EQ(result.lastFieldCount, 11);
    EXPECT_TRUE(IsConvertibleExport(result));
}

TEST(ConvertExportTest, NoLinesGiveNoLinesAndCountZero) {
    const ConversionResult result = ConvertExport(LineList{});
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.lastFieldCount, 0);
    EXPECT_FALSE(IsConvertibleExport(result));
}

TEST(ConvertExportTest, HeaderIsNeverExamined) {
    const ConversionResult result = ConvertExport(MakeLines({"no,amount,here"}));
    EXPECT_EQ(ToStrings(result.lines), (Lines{"no,amount,here" + kCells}));
    EXPECT_EQ(result.lastFieldCount, 5);
}

TEST(ConvertExportTest, EmptyHeaderGivesTheCellsAlone) {
    const ConversionResult result = ConvertExport(MakeLines({""}));
    EXPECT_EQ(ToStrings(result.lines), (Lines{"\"Income\",\"Outgo\""}));
    EXPECT_EQ(result.lastFieldCount, 2);
}

TEST(ConvertExportTest, CommaInsideAQuotedFieldDoesNotShiftTheAmount) {
    const std::string row = Row9("\"-300\"", "\"Item, 500\"");
    const ConversionResult result = ConvertExport(MakeLines({kHeader9, row}));
    EXPECT_EQ(ToStrings(result.lines)[1], row + ",\"\",\"300\"");
    EXPECT_EQ(result.lastFieldCount, 11);
}

TEST(ConvertExportTest, UnquotedAmountLosesItsFirstAndLastByte) {
    const ConversionResult result = ConvertExport(MakeLines({kHeader9, Row9("-1500")}));
    EXPECT_EQ(ToStrings(result.lines)[1], Row9("-1500") + ",\"150\",\"\"");
}

TEST(ConvertExportTest, NulOutsideQuotesComesBackAsComma) {
    const std::string row = Row9("\"5\"") + std::string("\0x", 2);
    const ConversionResult result = ConvertExport(MakeLines({kHeader9, row}));
    EXPECT_EQ(ToStrings(result.lines)[1], Row9("\"5\"") + ",x,\"5\",\"\"");
    EXPECT_EQ(result.lastFieldCount, 12);
}

TEST(ConvertExportTest, OnlyTheLastLineCountReaches) {
    const ConversionResult result = ConvertExport(
        MakeLines({kHeader9, "a,b,c,\"1\"", Row9("\"2\"") + ",x,y,z", Row9("\"3\"")}));
    EXPECT_EQ(result.lines.size(), 4u);
    EXPECT_EQ(result.lastFieldCount, 11);
}

struct CountCase {
    const char* name;
    Lines lines;
    std::int32_t lastFieldCount;
    bool convertible;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class ExportCheck : public ::testing::TestWithParam<CountCase> {};

TEST_P(ExportCheck, AcceptsNineAndTenColumnExportsOnly) {
    const ConversionResult result = ConvertExport(MakeLines(GetParam().lines));
    EXPECT_EQ(result.lastFieldCount, GetParam().lastFieldCount);
    EXPECT_EQ(IsConvertibleExport(result), GetParam().convertible);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCheck,
    ::testing::Values(CountCase{"NineColumns", {kHeader9, Row9("\"1\"")}, 11, true},
                      CountCase{"TenColumns", {kHeader10, Row9("\"1\"") + ",\"abc\""}, 12, true},
                      CountCase{"HeaderOfNineOnly", {kHeader9}, 11, true},
                      CountCase{"EightColumns", {"h", "a,b,c,\"1\",e,f,g,h"}, 10, false},
                      CountCase{"ElevenColumns", {"h", Row9("\"1\"") + ",x,y"}, 13, false},
                      CountCase{"FourColumns", {"h", "a,b,c,\"1\""}, 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    Lines lines;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConversionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailure, StopsWithItsMessage) {
    try {
        ConvertExport(MakeLines(GetParam().lines));
        FAIL() << "converted";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailure,
    ::testing::Values(
        FailureCase{"ThreeFields", {kHeader9, "a,b,c"}, "List index (3) out of bounds"},
        FailureCase{
            "EmptyLineAfterHeader", {kHeader9, "", Row9("\"1\"")}, "List index (3) out of bounds"},
        FailureCase{"TrailingBlank", {kHeader9, Row9("\"42 \"")}, "\"42 \" is an invalid integer"},
        FailureCase{"DecimalPoint", {kHeader9, Row9("\"1.5\"")}, "\"1.5\" is an invalid integer"},
        FailureCase{"NoDigits", {kHeader9, Row9("\"\"")}, "\"\" is an invalid integer"},
        FailureCase{"OneByteField", {kHeader9, Row9("7")}, "\"\" is an invalid integer"},
        FailureCase{"RadixPrefix", {kHeader9, Row9("\"$FF\"")}, "\"$FF\" is an invalid integer"},
        FailureCase{"ShiftJisBytesQuoted",
                    {kHeader9, Row9("\"\x82\x50\"")},
                    "\"\x82\x50\" is an invalid integer"},
        FailureCase{"LaterLineFails",
                    {kHeader9, Row9("\"1\""), Row9("\"x\"")},
                    "\"x\" is an invalid integer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyport
