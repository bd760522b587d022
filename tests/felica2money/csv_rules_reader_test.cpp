/*
 * Pins down which rule XML the reader accepts, which value a setting gets from it, and how a
 * format string is split. Three tables of literal inputs run through parameterized tests, one each
 * for accepted values, refused documents and formats, and two plain tests cover a flagged rule and
 * a missing setting. For refusals only the exception type is checked, so error messages can change
 * freely. A new case is a new table row, whose name must be unique within its table and made of
 * characters GoogleTest allows in test names.
 */
#include "tests/felica2money/csv_rules_reader.h"

#include <gtest/gtest.h>

namespace tallyport::felica2money {
namespace {

// The xml of a case must hold exactly one Rule, because the test looks up the setting in that rule
// alone.
struct SettingCase {
    const char* name;
    const char* xml;
    const char* setting;
    const char* expected;
};

// GoogleTest finds this overload through the parameter's namespace when it prints a case, so it
// must stay in the same namespace as the struct. Without it a failure would show the struct's raw
// bytes.
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class ReadCsvRulesSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ReadCsvRulesSettingTest, ReadsTheValueFeliCa2MoneySees) {
    const SettingCase& test = GetParam();
    const std::vector<CsvRule> rules = ReadCsvRules(test.xml);
    // Must be an ASSERT: indexing rules[0] below would be undefined for an empty list.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].Setting(test.setting), test.expected);
}

// The lambda replaces the numeric suffix of each test with the case name, so a single case can be
// picked with a filter such as "*LaterSettingWins".
INSTANTIATE_TEST_SUITE_P(
    Values, ReadCsvRulesSettingTest,
    ::testing::Values(
        SettingCase{"NamedEntitiesAreDecoded",
                    "<CsvRules><Rule><Name>A &amp; B &lt;&gt;&quot;&apos;</Name></Rule></CsvRules>",
                    "Name", "A & B <>\"'"},
        SettingCase{"QuotesNeedNoEscape",
                    "<CsvRules><Rule><FirstLine>\"a\",\"b\"</FirstLine></Rule></CsvRules>",
                    "FirstLine", "\"a\",\"b\""},
        SettingCase{
            "BlanksAroundTextAreKept",
            "<CsvRules>\n  <Rule>\n    <FirstLine> a b </FirstLine>\n  </Rule>\n</CsvRules>",
            "FirstLine", " a b "},
        SettingCase{"EmptyElementIsEmpty", "<CsvRules><Rule><FirstLine/></Rule></CsvRules>",
                    "FirstLine", ""},
        SettingCase{"BlankOnlyElementIsEmpty", "<CsvRules><Rule><Name>  </Name></Rule></CsvRules>",
                    "Name", ""},
        SettingCase{"LaterSettingWins",
                    "<CsvRules><Rule><Order>Ascent</Order><Order>Descent</Order></Rule></CsvRules>",
                    "Order", "Descent"},
        SettingCase{"DeclarationBomAndOuterCommentsAreSkipped",
                    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- x -->\r\n"
                    "<CsvRules><!-- y --><Rule><Ident>i</Ident></Rule></CsvRules>\r\n<!-- z -->",
                    "Ident", "i"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCsvRulesTest, CommentInsideARuleIsReported) {
    const std::vector<CsvRule> rules = ReadCsvRules(
        "<CsvRules><Rule><Ident>a</Ident></Rule><Rule><!-- note --><Ident>b</Ident></Rule>"
        "</CsvRules>");
    ASSERT_EQ(rules.size(), 2u);
    // The first rule is the control: the comment in its neighbour must not affect it, as the flag
    // belongs to a single rule.
    EXPECT_TRUE(rules[0].hasOnlyElementChildren);
    EXPECT_FALSE(rules[1].hasOnlyElementChildren);
    // The setting after the comment is still read, which shows that the comment marks the rule but
    // does not stop the reading.
    EXPECT_EQ(rules[1].Setting("Ident"), "b");
}

TEST(ReadCsvRulesTest, MissingSettingFails) {
    const std::vector<CsvRule> rules = ReadCsvRules("<CsvRules><Rule></Rule></CsvRules>");
    // A Rule without any settings still counts as a rule; only the lookup of a setting in it
    // fails.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules[0].Has("FirstLine"));
    EXPECT_THROW(rules[0].Setting("FirstLine"), RuleFileError);
}

struct RefusedCase {
    const char* name;
    const char* xml;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ReadCsvRulesRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReadCsvRulesRefusalTest, RefusesRatherThanGuesses) {
    // An exception of an unrelated type fails the test too, so a standard library error escaping
    // from the parser would be noticed.
    EXPECT_THROW(ReadCsvRules(GetParam().xml), RuleFileError);
}

// ElementInsideASetting is well-formed and passes the parser; SettingValue refuses it while the
// rules are collected. The other cases already fail inside XmlParser.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadCsvRulesRefusalTest,
    ::testing::Values(
        RefusedCase{"Attribute", "<CsvRules><Rule id=\"1\"></Rule></CsvRules>"},
        RefusedCase{"CharacterReference", "<CsvRules><Rule><Name>&#65;</Name></Rule></CsvRules>"},
        RefusedCase{"Cdata", "<CsvRules><Rule><Name><![CDATA[a]]></Name></Rule></CsvRules>"},
        RefusedCase{"Doctype", "<!DOCTYPE CsvRules><CsvRules></CsvRules>"},
        RefusedCase{"MismatchedEndTag", "<CsvRules><Rule></Rules></CsvRules>"},
        RefusedCase{"UnclosedElement", "<CsvRules><Rule>"},
        RefusedCase{"DoubleHyphenInComment", "<!-- a -- b --><CsvRules/>"},
        RefusedCase{"ElementInsideASetting",
                    "<CsvRules><Rule><Name><b>x</b></Name></Rule></CsvRules>"},
        RefusedCase{"TwoRoots", "<CsvRules/><CsvRules/>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    const char* format;
    std::vector<std::string> expected;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SplitFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SplitFormatTest, SplitsAtCommasAndTabs) {
    // Whole vectors are compared, so the order of the names and the empty ones count as well.
    EXPECT_EQ(SplitFormat(GetParam().format), GetParam().expected);
}

// In "Date,,Desc," the separators are at 4, 5 and 10. The last search starts at 11, the end of the
// text, and adds the empty fourth name.
INSTANTIATE_TEST_SUITE_P(
    Values, SplitFormatTest,
    ::testing::Values(FormatCase{"Commas", "Date,Desc,Income", {"Date", "Desc", "Income"}},
                      FormatCase{
                          "BlanksAreTrimmed", "Dummy, Date , Desc", {"Dummy", "Date", "Desc"}},
                      FormatCase{"TabSeparates", "Date\tDesc", {"Date", "Desc"}},
                      FormatCase{"EmptyNamesCount", "Date,,Desc,", {"Date", "", "Desc", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyport::felica2money
