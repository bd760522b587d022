#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/csv/byte_scanner.h"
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

// The rule, a byte at a time: a field that opens with a quote runs to its closing quote (a doubled
// quote does not close it) and on to the next separator; any other field to the next separator.
Fields ByTheRule(std::string_view line) {
    Fields fields;
    for (std::size_t at = 0; !line.empty();) {
        std::size_t end = at;
        if (end < line.size() && line[end] == '"') {
            for (++end; end < line.size(); ++end) {
                if (line[end] == '"') {
                    if (end + 1 == line.size() || line[end + 1] != '"') {
                        ++end;
                        break;
                    }
                    ++end;
                }
            }
        }
        while (end < line.size() && line[end] != ',' && line[end] != '\0') {
            ++end;
        }
        fields.emplace_back(line.substr(at, end - at));
        if (end == line.size()) {
            break;
        }
        at = end + 1;
    }
    return fields;
}

// Lines are split 64 bytes at a time: fields, quotes and doubled quotes across those bounds, lines
// that end anywhere in their last 64 bytes, and quotes that stand inside a field rather than
// around it, in any window, all split as the rule says.
TEST(SplitFieldsTest, LongLinesSplitAsTheRuleSays) {
    std::mt19937 random(20261216);
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    FieldList fields;
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const std::size_t size = pick(300);
        const bool quoted_cells = round % 2 == 0;
        while (line.size() < size) {
            if (quoted_cells) {
                // Money Forward's form: every cell quoted, now and then a doubled quote inside
                // and, rarely, a stray quote, a NUL or a line break.
                line += '"';
                for (std::size_t length = pick(20); length > 0; --length) {
                    const std::size_t kind = pick(40);
                    line += kind == 0   ? std::string("\"\"")
                            : kind == 1 ? std::string(",")
                            : kind == 2 ? std::string(1, '\n')
                                        : std::string(1, static_cast<char>('a' + pick(26)));
                }
                line += pick(200) == 0 ? "x\"" : "\"";
                line += pick(100) == 0 ? std::string(1, '\0') : std::string(",");
            } else {
                static const std::string kBytes = std::string("abc,,\"\x82\xa0 ") + '\0';
                line += kBytes[pick(kBytes.size())];
            }
        }
        SplitFields(line, fields);
        ASSERT_EQ(ToStrings(fields), ByTheRule(line)) << ::testing::PrintToString(line);
    }
}

TEST(SplitFieldsTest, ReusedListIsReplacedNotAppended) {
    FieldList fields;
    SplitFields("a,b,c", fields);
    SplitFields("d", fields);
    EXPECT_EQ(ToStrings(fields), (Fields{"d"}));
}

// Lines as Money Forward writes them, and as Excel and Google Sheets save them again: each must
// be split by FieldScanner's fast path (quotes only around fields), not by the walk through its
// fields that a quote inside a field needs. A change to the scanner that sends them down the
// walk loses most of the split's speed and no output byte, so only this notices it.
struct FastPathCase {
    const char* name;
    std::string line;
    std::size_t fields;
};

std::string Padded(std::string head, std::size_t size, std::string_view tail) {
    head.resize(size - tail.size(), 'x');
    return head.append(tail);
}

const std::string kTransaction =
    "\"1\",\"2024/01/05\",\"セブン-イレブン　渋谷店\",\"-1280\",\"三井住友カード\",\"食費\","
    "\"食料品\",\"\",\"0\",\"a1B2c3D4e5F6g7H8i9J0\"";

const FastPathCase kFastPathCases[] = {
    {"the header",
     "\"計算対象\",\"日付\",\"内容\",\"金額（円）\",\"保有金融機関\",\"大項目\",\"中項目\","
     "\"メモ\","
     "\"振替\",\"ID\"",
     10},
    {"a transaction, across two windows", kTransaction, 10},
    {"converted, with its two cells", kTransaction + ",\"\",\"1280\"", 12},
    // CP932: 表 and ソ end in a backslash; no CP932 byte is a quote or a comma.
    {"a transaction in CP932",
     "\"1\",\"2024/01/05\",\"\x95\x5c\x83\x5c\",\"-1280\",\"\x8e\x4f\x88\xe4\",\"\",\"\",\"\","
     "\"0\",\"id\"",
     10},
    {"saved again by Excel, quotes dropped",
     "1,2024/1/5,セブン-イレブン,-1280,三井住友カード,食費,食料品,,0,a1B2c3D4e5F6g7H8i9J0", 10},
    {"a memo holding a comma and doubled quotes",
     "\"1\",\"2024/01/05\",\"店\",\"-1\",\"銀行\",\"\",\"\",\"a, \"\"b\"\"\",\"0\",\"id\"", 10},
    {"a line of exactly one window", Padded("\"1\",\"", 64, "\",\"2\""), 3},
    {"a line one byte past a window", Padded("\"1\",\"", 65, "\",\"2\""), 3},
    {"a quote opening the second window", Padded("\"1\",", 64, ",") + "\"2\",\"3\"", 4},
};

TEST(FieldScannerTest, CleanExportLinesTakeTheFastPath) {
#if !defined(__SSE2__)
    GTEST_SKIP() << "FieldScanner has a fast path only with SSE2";
#endif
    for (const FastPathCase& c : kFastPathCases) {
        std::size_t separators = 0;
        const bool fast = FieldScanner(c.line.data(), c.line.data() + c.line.size())
                              .ForEachSeparator([&separators](const char*) { ++separators; });
        EXPECT_TRUE(fast) << c.name;
        EXPECT_EQ(separators + 1, c.fields) << c.name;
        EXPECT_EQ(SplitFields(c.line).size(), c.fields) << c.name;
    }
}

TEST(FieldScannerTest, AQuoteInsideAFieldTakesTheWalk) {
    const std::string line = "\"1\",a\"b\",\"c\"";
    EXPECT_FALSE(
        FieldScanner(line.data(), line.data() + line.size()).ForEachSeparator([](const char*) {}));
}

}  // namespace
}  // namespace tallyport
