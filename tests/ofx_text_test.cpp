// The pieces a bank statement's text is made of, case by case: a cell's text, dates, decoding
// CP932 and UTF-8 as Windows reads them, trimming and cutting by characters, escaping, and the
// identifiers of accounts and transactions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/ofx/element_text.h"
#include "conversion/ofx/transaction_ids.h"
#include "conversion/rules/export_rules.h"
#include "conversion/text/cp932.h"
#include "conversion/text/utf8_check.h"

namespace tallyport {
namespace {

// --- Dates ----------------------------------------------------------------------------------

struct DateCase {
    const char* name;
    std::string field;
    bool valid;
    CalendarDay day;
};

void PrintTo(const DateCase& c, std::ostream* out) { *out << c.name; }

class Dates : public ::testing::TestWithParam<DateCase> {};

TEST_P(Dates, ReadTheCalendarDayOrFailWithTheCellsText) {
    const DateCase& c = GetParam();
    if (c.valid) {
        const CalendarDay day = ReadDate(c.field, 7);
        EXPECT_EQ(day.year, c.day.year);
        EXPECT_EQ(day.month, c.day.month);
        EXPECT_EQ(day.day, c.day.day);
        return;
    }
    std::string scratch;
    try {
        ReadDate(c.field, 7);
        ADD_FAILURE() << "no failure";
    } catch (const ConversionError& failure) {
        EXPECT_EQ(failure.message(),
                  "\"" + std::string(CellText(c.field, scratch)) + "\" is not a valid date");
        EXPECT_EQ(failure.line_number(), 7u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Dates,
    ::testing::Values(
        DateCase{"MoneyForward", "\"2024/01/05\"", true, {2024, 1, 5}},
        DateCase{"Spreadsheet", "2024/1/5", true, {2024, 1, 5}},
        DateCase{"IsoSheet", "2024-12-31", true, {2024, 12, 31}},
        DateCase{"LeapDay", "\"2024/02/29\"", true, {2024, 2, 29}},
        DateCase{"LeapCentury", "2000/2/29", true, {2000, 2, 29}},
        DateCase{"NoMonth13", "\"2024/13/45\"", false, {}},
        DateCase{"NoLeapDay", "2023/2/29", false, {}},
        DateCase{"NoLeapCentury", "1900/2/29", false, {}},
        DateCase{"April31", "2024/4/31", false, {}}, DateCase{"DayZero", "2024/1/0", false, {}},
        DateCase{"YearZero", "0000/1/1", false, {}}, DateCase{"Empty", "\"\"", false, {}},
        DateCase{"Bare", "", false, {}}, DateCase{"MixedSeparators", "2024/1-5", false, {}},
        DateCase{"TwoDigitYear", "24/1/5", false, {}},
        DateCase{"ThreeDigitDay", "2024/1/005", false, {}},
        DateCase{"TimeAfter", "2024/1/5 10:00", false, {}},
        DateCase{"SpaceBefore", " 2024/1/5", false, {}},
        DateCase{"FullwidthDigits", "\x82\x51\x82\x4f\x82\x51\x82\x53/1/5", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Cells and lines ------------------------------------------------------------------------

TEST(CellText, DropsEnclosingQuotesAndUndoesDoubledOnes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"abc\"", "abc"}, {"abc", "abc"}, {"\"a\"\"b\"\"c\"", "a\"b\"c"}, {"\"\"\"\"", "\""},
        {"\"\"", ""},       {"\"", "\""},   {"a\"\"b", "a\"\"b"},           {"\"abc", "\"abc"},
    };
    for (const auto& [field, text] : cases) {
        std::string scratch;
        EXPECT_EQ(CellText(field, scratch), text) << field;
    }
}

TEST(LineBeforeCells, TakesOffTheCellsAndTheBreak) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a,b,c,\"-5\",e,\"\",\"5\"\r\n", "a,b,c,\"-5\",e"},
        {"a,b,c,5,e,\"5\",\"\"\r\n", "a,b,c,5,e"},
        {"a,b,c,0,\"e,\",\"\",\"0\"", "a,b,c,0,\"e,\""},
        {"1,2,3,4,5,6,\"\"\"\",\"4\",\"\"\r\n", "1,2,3,4,5,6,\"\"\"\""},
    };
    for (const auto& [converted, line] : cases) {
        EXPECT_EQ(LineBeforeCells(converted), line) << converted;
    }
}

// --- Decoding -------------------------------------------------------------------------------

TEST(Cp932TextDecoder, ReadsAsWindowsDoesAndReplacesWhatDoesNotDecode) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x81\x60", "\xEF\xBD\x9E"},            // 〜 as Windows shows it: U+FF5E
        {"\x81\x7C", "\xEF\xBC\x8D"},            // － U+FF0D
        {"\x81\x61", "\xE2\x88\xA5"},            // ‖ U+2225
        {"\x83\x5c\x83\x74\x83\x67", "ソフト"},  // 0x5C trail bytes stay in their characters
        {"\xb6\xb0\xc4\xde", "ｶｰﾄﾞ"},            // half-width katakana
        {"a\x80z", "a\xEF\xBF\xBDz"},            // no character starts with 0x80
        {"\x82", "\xEF\xBF\xBD"},                // a lead byte without its trail
        {"\x82\x20", "\xEF\xBF\xBD "},           // a lead byte before no trail byte
        {"\x85\x40", "\xEF\xBF\xBD"},            // a code without a character: one for both
        {"\xfd\xfe\xff", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    Cp932TextDecoder decoder;
    for (const auto& [bytes, text] : cases) {
        std::string out = "x";
        decoder.Append(bytes, "\xEF\xBF\xBD", out);
        EXPECT_EQ(out, "x" + text) << text;
        // The same again, now from what the decoder remembers.
        out.clear();
        decoder.Append(bytes, "\xEF\xBF\xBD", out);
        EXPECT_EQ(out, text);
        EXPECT_EQ(out, Cp932ToUtf8(bytes, "\xEF\xBF\xBD"));
        // A replacement longer than any character is written whole.
        out.clear();
        decoder.Append(bytes, "<?>!", out);
        EXPECT_EQ(out, Cp932ToUtf8(bytes, "<?>!"));
    }
}

TEST(AppendWellFormedUtf8, KeepsWholeCharactersAndReplacesEachBadByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"楽天銀行", "楽天銀行"},
        {"\xF0\x9F\x8D\xA3", "\xF0\x9F\x8D\xA3"},
        {"a\xE6\xA5z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},              // a character cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\x82\xa0", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // CP932 bytes in a UTF-8 export
    };
    for (const auto& [bytes, text] : cases) {
        std::string out;
        AppendWellFormedUtf8(bytes, out);
        EXPECT_EQ(out, text);
        EXPECT_TRUE(IsWellFormedUtf8(out));
    }
}

TEST(CellReader, ReadsControlCharactersAsSpaces) {
    ofx::CellReader utf8(true);
    std::string text;
    EXPECT_EQ(utf8.Read("\"a\tb\x01\x7f\"", text), "a b  ");
    ofx::CellReader cp932(false);
    EXPECT_EQ(cp932.Read("\"\x82\xa0\"\"\x82\xa2\"", text), "あ\"い");
    EXPECT_EQ(cp932.Read("\"\x82\xa0\tb\x01\x7f\x83\x5c\"", text), "あ b  ソ");
    // A shorter cell read into the same text after a longer one is that cell alone.
    EXPECT_EQ(cp932.Read("x", text), "x");
    EXPECT_EQ(utf8.Read("", text), "");
}

// --- Element text ---------------------------------------------------------------------------

// A column's texts come from what it remembers of earlier cells: each must be the cell's own,
// whatever came between, for cells that share their length, first and last bytes, cells longer
// than is remembered, and more cells than there is room for.
TEST(ColumnTexts, GiveEachCellItsOwnTextHoweverOftenItComesBack) {
    std::vector<std::string> fields = {
        "",           "\"\"",       "\" \x81\x40\x93\x8c\x8b\x9e\x83\x4b\x83\x58 \"",
        "\"a&b<c>\"", "\"a\"\"b\"", "\"\xF0\x9F\x98\x80\""};
    for (int number = 0; number < 3000; ++number) {
        // The same length, first and last bytes: only the middle differs.
        fields.push_back("\"shop " + std::to_string(10000 + number) + " 1\"");
    }
    fields.push_back("\"" + std::string(300, 'x') + " \"");
    fields.push_back("\"" + std::string(300, 'x') + "&\"");
    for (const bool utf8 : {false, true}) {
        ofx::CellReader column_reader(utf8);
        ofx::ColumnTexts column(column_reader);
        ofx::CellReader reader(utf8);
        std::string read;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t at = 0; at < fields.size(); at += 1 + round) {
                const std::string& field = fields[(at * 7919) % fields.size()];
                const ofx::ElementText text = column.Read(field);
                const std::string_view expected = ofx::TrimSpaces(reader.Read(field, read));
                ASSERT_EQ(text.text, expected) << field;
                EXPECT_EQ(text.units, ofx::CharacterUnits(expected)) << field;
                EXPECT_EQ(text.markup, expected.find_first_of("&<>") != std::string_view::npos);
            }
        }
    }
    // A character above U+FFFF counts as Windows counts it: two.
    ofx::CellReader utf8(true);
    ofx::ColumnTexts column(utf8);
    EXPECT_EQ(column
                  .Read("\"\xF0\x9F\x98\x80"
                        "a\"")
                  .units,
              3U);
}

TEST(ElementText, TrimsHalfAndFullWidthSpacesAtTheEndsOnly) {
    EXPECT_EQ(ofx::TrimSpaces("  \xE3\x80\x80 a b\xE3\x80\x80"
                              "c \xE3\x80\x80"),
              "a b\xE3\x80\x80"
              "c");
    EXPECT_EQ(ofx::TrimSpaces("\xE3\x80\x80 "), "");
    EXPECT_EQ(ofx::TrimSpaces(""), "");
}

struct CutCase {
    const char* name;
    std::string text;
    std::size_t most;
    std::string expected;
    bool cut;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class Cuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cuts, CountCharactersNotBytes) {
    const CutCase& c = GetParam();
    bool cut = !c.cut;
    EXPECT_EQ(ofx::CutToCharacters(c.text, c.most, cut), c.expected);
    EXPECT_EQ(cut, c.cut);
}

std::string Repeat(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t count = 0; count < times; ++count) {
        repeated.append(text);
    }
    return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cuts,
    ::testing::Values(
        CutCase{"JapaneseFits", Repeat("あ", 32), 32, Repeat("あ", 32), false},
        CutCase{"JapaneseCut", Repeat("あ", 33), 32, Repeat("あ", 32), true},
        CutCase{"MixedCut", "ab" + Repeat("表", 40), 32, "ab" + Repeat("表", 30), true},
        CutCase{"SpaceAtTheCutDropped", Repeat("x", 31) + " yz", 32, Repeat("x", 31), true},
        CutCase{"FullWidthSpaceAtTheCutDropped", Repeat("あ", 31) + "\xE3\x80\x80い", 32,
                Repeat("あ", 31), true},
        // Outside the Basic Multilingual Plane a character counts twice, as in UTF-16.
        CutCase{"EmojiCountTwice", Repeat("\xF0\x9F\x8D\xA3", 17), 32,
                Repeat("\xF0\x9F\x8D\xA3", 16), true},
        CutCase{"NeverHalfAnEmoji", Repeat("a", 31) + "\xF0\x9F\x8D\xA3", 32, Repeat("a", 31),
                true},
        CutCase{"Empty", "", 32, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElementText, EscapesTheThreeMarkupCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A&B <C> \"D\" 'E'", "A&amp;B &lt;C&gt; \"D\" 'E'"},
        {"", ""},
        {"ローソン 梅田店", "ローソン 梅田店"},
        {"12345678&", "12345678&amp;"},                    // past the first eight bytes
        {"1234567>12345678<", "1234567&gt;12345678&lt;"},  // at the end of a word, and after
        {"&&&&&&&&&&", "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;"},
        {"$%'=?[\\]^~{}|\x7F", "$%'=?[\\]^~{}|\x7F"},  // near the three, not them
    };
    for (const auto& [text, escaped] : cases) {
        std::string out = "<NAME>";
        ofx::AppendEscaped(text, out);
        EXPECT_EQ(out, "<NAME>" + escaped) << text;
    }
}

// --- Identifiers ----------------------------------------------------------------------------

TEST(AccountId, ComesFromTheNameAloneAsTwentyDigits) {
    const std::vector<std::string> names = {"楽天銀行",  "楽天カード", "みずほ銀行", "",
                                            "楽天銀行 ", "Suica",      "suica"};
    std::set<std::string> ids;
    for (const std::string& name : names) {
        const std::string id = ofx::AccountId(name);
        EXPECT_EQ(id.size(), 20u);
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        EXPECT_EQ(ofx::AccountId(name), id);
        EXPECT_NE(ofx::AccountId(name, 1), id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), names.size());
}

// A money program keeps the identifiers of one import to match the next: a release that made
// other ones from the same export would have every account and transaction taken again.
TEST(Identifiers, StayTheSameFromReleaseToRelease) {
    EXPECT_EQ(ofx::AccountId("楽天カード"), "00486142680341328314");
    EXPECT_EQ(ofx::AccountId(""), "14548068855496835665");
    EXPECT_EQ(
        ofx::AccountId("みずほ銀行 普通預金 1234567 (an institution name longer than 32 bytes)"),
        "16661509259422903270");
    EXPECT_EQ(ofx::AccountId("楽天カード", 1), "16799354994333143688");
    ofx::TransactionIds ids;
    std::string id;
    const ofx::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    ids.Next(ids.Expect(0, ""), 0, lunch, "", id);
    EXPECT_EQ(id, "20240105.GTFM951P3NX1RT73");
    ids.Next(ids.Expect(0, ""), 0, lunch, "", id);
    EXPECT_EQ(id, "20240105.E0TTP1T8TMYG1ND0");
    const ofx::TransactionKey salary{"", 20231231, 280000, "給与 株式会社ソフト（12月分）"};
    ids.Next(ids.Expect(1, "x y"), 1, salary, "x y", id);
    EXPECT_EQ(id, "20231231.ER3NXAPKC4PFF4F9");
}

TEST(IsUsableExportId, TakesPlainAsciiIdentifiersOnly) {
    for (const char* id : {"mGq3V9xTz2KpLw8Rb1NcYd", "id0", "a-b_c", "00"}) {
        EXPECT_TRUE(ofx::IsUsableExportId(id)) << id;
    }
    const std::string too_long(256, 'a');
    for (const std::string& id :
         std::vector<std::string>{"", "0", "a b", "a.b", "a/b", "\x82\xa0", "id\t", too_long}) {
        EXPECT_FALSE(ofx::IsUsableExportId(id)) << id;
    }
    EXPECT_TRUE(ofx::IsUsableExportId(std::string(255, 'a')));
}

TEST(TransactionIds, UseTheExportsIdOnceAndMakeTheRestFromTheKeyAndRank) {
    ofx::TransactionIds ids;
    std::string id;
    const ofx::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    const auto next = [&](std::size_t account, const ofx::TransactionKey& key,
                          std::string_view export_id) {
        ids.Next(ids.Expect(account, export_id), account, key, export_id, id);
        return id;
    };
    EXPECT_EQ(next(0, lunch, "abc"), "abc");
    // The same ID in another account is that account's own.
    EXPECT_EQ(next(1, lunch, "abc"), "abc");
    const std::string again = next(0, lunch, "abc");
    EXPECT_NE(again, "abc");
    EXPECT_TRUE(again.starts_with("20240105.")) << again;
    EXPECT_EQ(again.size(), 25u);
    const std::string unusable = next(0, lunch, "");
    EXPECT_NE(unusable, again) << "the second of two alike ranks after the first";
    // The same transactions in the same order give the same identifiers.
    ofx::TransactionIds other;
    std::string other_id;
    other.Next(other.Expect(0, "x y"), 0, lunch, "x y", other_id);
    EXPECT_EQ(other_id, again);
}

// An ID looked up ahead, before the one before it is given, is still found given by then.
TEST(TransactionIds, AnIdExpectedAheadIsGivenInTheOrderOfTheirNexts) {
    ofx::TransactionIds ids;
    const ofx::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    const auto first = ids.Expect(0, "abc");
    const auto second = ids.Expect(0, "abc");
    std::string id;
    ids.Next(first, 0, lunch, "abc", id);
    EXPECT_EQ(id, "abc");
    ids.Next(second, 0, lunch, "abc", id);
    EXPECT_NE(id, "abc");
    EXPECT_TRUE(id.starts_with("20240105.")) << id;
}

TEST(TransactionIds, ADayComeBackToGetsIdentifiersOfItsOwn) {
    ofx::TransactionIds ids;
    std::set<std::string> given;
    std::string id;
    for (const std::uint32_t date : {20240105u, 20240104u, 20240105u, 20240104u}) {
        for (int twice = 0; twice < 2; ++twice) {
            ids.Next(ids.Expect(0, ""), 0, ofx::TransactionKey{"a", date, -800, "ランチ"}, "", id);
            EXPECT_TRUE(given.insert(id).second) << id;
        }
    }
}

}  // namespace
}  // namespace tallyport
