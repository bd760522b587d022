// The pieces a bank statement's text is made of, case by case: a cell's text, dates, decoding
// CP932 and UTF-8 as Windows reads them, trimming and cutting by characters, escaping, and the
// identifiers of accounts and transactions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "conversion/books/element_text.h"
#include "conversion/books/transaction_ids.h"
#include "conversion/ofx/account_statements.h"
#include "conversion/ofx/escaped_text.h"
#include "conversion/rules/export_rules.h"
#include "conversion/text/cp932.h"
#include "conversion/text/utf8_walk.h"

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
        DateCase{"FullwidthDigits", "\x82\x51\x82\x4f\x82\x51\x82\x53/1/5", false, {}},
        // The export's own form, read at fixed places, holds to the same calendar.
        DateCase{"ExportFormEndOfYear", "\"1999/12/31\"", true, {1999, 12, 31}},
        DateCase{"ExportFormNoLeapDay", "\"2023/02/29\"", false, {}},
        DateCase{"ExportFormMonthZero", "\"2024/00/10\"", false, {}},
        DateCase{"ExportFormDayZero", "\"2024/01/00\"", false, {}},
        DateCase{"ExportFormYearZero", "\"0000/01/01\"", false, {}},
        DateCase{"ExportFormLetter", "\"2024/0a/01\"", false, {}},
        DateCase{"ExportFormSpace", "\"2024/ 1/01\"", false, {}}),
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

TEST(CellReader, ReadsControlCharactersAsSpaces) {
    books::CellReader utf8(true);
    std::string text;
    EXPECT_EQ(utf8.Read("\"a\tb\x01\x7f\"", text), "a b  ");
    books::CellReader cp932(false);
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
        books::CellReader column_reader(utf8);
        books::ColumnTexts column(column_reader);
        books::CellReader reader(utf8);
        std::string read;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t at = 0; at < fields.size(); at += 1 + round) {
                const std::string& field = fields[(at * 7919) % fields.size()];
                const books::ElementText text = column.Read(field);
                const std::string_view expected = books::TrimSpaces(reader.Read(field, read));
                ASSERT_EQ(text.text, expected) << field;
                EXPECT_EQ(text.units, Utf16Units(expected)) << field;
                EXPECT_EQ(text.markup, expected.find_first_of("&<>") != std::string_view::npos);
            }
        }
    }
    // A character above U+FFFF counts as Windows counts it: two.
    books::CellReader utf8(true);
    books::ColumnTexts column(utf8);
    EXPECT_EQ(column
                  .Read("\"\xF0\x9F\x98\x80"
                        "a\"")
                  .units,
              3U);
}

TEST(ElementText, TrimsHalfAndFullWidthSpacesAtTheEndsOnly) {
    EXPECT_EQ(books::TrimSpaces("  \xE3\x80\x80 a b\xE3\x80\x80"
                                "c \xE3\x80\x80"),
              "a b\xE3\x80\x80"
              "c");
    EXPECT_EQ(books::TrimSpaces("\xE3\x80\x80 "), "");
    EXPECT_EQ(books::TrimSpaces(""), "");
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

TEST_P(Cuts, CountUtf16UnitsNotBytes) {
    const CutCase& c = GetParam();
    const books::CutText cut = books::CutToUtf16Units(c.text, c.most);
    EXPECT_EQ(cut.text, c.expected);
    EXPECT_EQ(cut.cut, c.cut);
    EXPECT_EQ(cut.units, Utf16Units(c.expected));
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
        CutCase{"SpacesOfBothWidthsAtTheCutDropped",
                Repeat("あ", 29) + " \xE3\x80\x80 " + Repeat("い", 5), 32, Repeat("あ", 29), true},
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

// Gives transactions their identifiers as the statements do: each account's texts written one
// after another, an ID given as identifier followed by the next element's '<', read back from
// there when its hash matches another's.
class WrittenIds final : public books::GivenIdText {
  public:
    explicit WrittenIds(books::TransactionIds::IdHash hash = books::TransactionIds::QuickIdHash)
        : ids_(hash) {}

    std::string Next(std::size_t account, const books::TransactionKey& key,
                     std::string_view export_id) {
        if (account >= written_.size()) {
            written_.resize(account + 1);
        }
        std::string& written = written_[account];
        written.append("<FITID>");
        ids_.Next(ids_.LookUp(account, export_id), account, key, written.size(), *this, id_);
        written.append(id_).append("<NAME>");
        return id_;
    }
    bool MayHold(std::size_t account, std::uint64_t where, std::string_view id) override {
        ++read_backs_;
        return written_[account].compare(where, id.size() + 1, std::string(id) + "<") == 0;
    }
    std::size_t read_backs() const { return read_backs_; }
    std::size_t given_id_bytes() const { return ids_.GivenIdBytes(); }

  private:
    books::TransactionIds ids_;
    std::vector<std::string> written_;
    std::string id_;
    std::size_t read_backs_ = 0;
};

TEST(AccountId, ComesFromTheNameAloneAsTwentyDigits) {
    const std::vector<std::string> names = {"楽天銀行",  "楽天カード", "みずほ銀行", "",
                                            "楽天銀行 ", "Suica",      "suica"};
    std::set<std::string> ids;
    for (const std::string& name : names) {
        const std::string id = books::AccountId(name);
        EXPECT_EQ(id.size(), 20u);
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        EXPECT_EQ(books::AccountId(name), id);
        EXPECT_NE(books::AccountId(name, 1), id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), names.size());
}

// A money program keeps the identifiers of one import to match the next: a release that made
// other ones from the same export would have every account and transaction taken again.
TEST(Identifiers, StayTheSameFromReleaseToRelease) {
    EXPECT_EQ(books::AccountId("楽天カード"), "00486142680341328314");
    EXPECT_EQ(books::AccountId(""), "14548068855496835665");
    EXPECT_EQ(
        books::AccountId("みずほ銀行 普通預金 1234567 (an institution name longer than 32 bytes)"),
        "16661509259422903270");
    EXPECT_EQ(books::AccountId("楽天カード", 1), "16799354994333143688");
    WrittenIds ids;
    const books::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    EXPECT_EQ(ids.Next(0, lunch, ""), "20240105.GTFM951P3NX1RT73");
    EXPECT_EQ(ids.Next(0, lunch, ""), "20240105.E0TTP1T8TMYG1ND0");
    const books::TransactionKey salary{"", 20231231, 280000, "給与 株式会社ソフト（12月分）"};
    EXPECT_EQ(ids.Next(1, salary, "x y"), "20231231.ER3NXAPKC4PFF4F9");
}

struct IdentifierBytesCase {
    std::string text;
    bool without_dots;
    bool with_dots;
};

TEST(HoldsIdentifierBytesOnly, TakesAsciiLettersDigitsDashesUnderscoresAndDotsWhereAsked) {
    const std::vector<IdentifierBytesCase> cases = {
        {"", true, true},
        {"azAZ09-_", true, true},
        {"1.70E", false, true},
        {".", false, true},
        {"a b", false, false},
        {"a/b", false, false},
        {"@[`{", false, false},  // beside the letters
        {"/:", false, false},    // beside the digits
        {"+,", false, false},    // beside `-` and `.`
        {"\x82\xa0", false, false},
        {"１２３", false, false},
        {std::string("a\0b", 3), false, false},
        {"\xAE", false, false},  // `.` with the high bit set
    };
    for (const IdentifierBytesCase& c : cases) {
        EXPECT_EQ(books::HoldsIdentifierBytesOnly(c.text, books::IdentifierDots::kRefused),
                  c.without_dots)
            << c.text;
        EXPECT_EQ(books::HoldsIdentifierBytesOnly(c.text, books::IdentifierDots::kTaken),
                  c.with_dots)
            << c.text;
    }
}

TEST(IsUsableExportId, TakesPlainAsciiIdentifiersOnly) {
    for (const char* id : {"mGq3V9xTz2KpLw8Rb1NcYd", "id0", "a-b_c", "00"}) {
        EXPECT_TRUE(books::IsUsableExportId(id)) << id;
    }
    const std::string too_long(256, 'a');
    for (const std::string& id :
         std::vector<std::string>{"", "0", "a b", "a.b", "a/b", "\x82\xa0", "id\t", too_long}) {
        EXPECT_FALSE(books::IsUsableExportId(id)) << id;
    }
    EXPECT_TRUE(books::IsUsableExportId(std::string(255, 'a')));
}

TEST(TransactionIds, UseTheExportsIdOnceAndMakeTheRestFromTheKeyAndRank) {
    WrittenIds ids;
    const books::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    const auto next = [&](std::size_t account, const books::TransactionKey& key,
                          std::string_view export_id) { return ids.Next(account, key, export_id); };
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
    WrittenIds other;
    EXPECT_EQ(other.Next(0, lunch, "x y"), again);
}

// Which IDs serve as their transaction's identifier must not hang on the hash they are kept by:
// IDs whose hashes are equal are read back and told apart.
struct GivenIdCase {
    std::size_t account;
    const char* id;
    // Whether the ID is the identifier; otherwise one is made.
    bool own;
};

const std::vector<GivenIdCase> kGivenIdCases = {
    {0, "abc", true},  {0, "abd", true},  {0, "abc", false},  // a repeat
    {1, "abc", true},                                         // in another account, its own
    {0, "ab", true},                                          // what a given ID begins with
    {0, "abc-", true},                                        // what begins with a given ID
    {0, "ABC", true},  {0, "", false},                        // unusable: no ID, a space, "0"
    {0, "a b", false}, {0, "0", false},   {0, "abd", false}, {0, "abc", false},  // a third use
    {1, "abd", true},  {1, "abc", false}, {1, "ab", true},   {0, "ab", false},
};

std::uint64_t OneHashForAll(std::string_view) { return 0x9E3779B97F4A7C15ULL; }
std::uint64_t HashOfFirstByte(std::string_view id) {
    return id.empty() ? 0 : static_cast<unsigned char>(id[0]) * 0x0101010101010101ULL;
}

TEST(TransactionIds, AnIdServesOnceInItsAccountWhateverTheHashKeepingItSays) {
    const books::TransactionKey lunch{"楽天カード", 20240105, -800, "ランチ"};
    for (const books::TransactionIds::IdHash hash :
         {&books::TransactionIds::QuickIdHash, &OneHashForAll, &HashOfFirstByte}) {
        WrittenIds ids(hash);
        std::vector<std::set<std::string>> given(2);
        for (const GivenIdCase& c : kGivenIdCases) {
            const std::string id = ids.Next(c.account, lunch, c.id);
            if (c.own) {
                EXPECT_EQ(id, c.id);
            } else {
                EXPECT_TRUE(id.starts_with("20240105.") && id.size() == 25u) << c.id << " " << id;
            }
            EXPECT_TRUE(given[c.account].insert(id).second) << id;
        }
        if (hash == &OneHashForAll) {
            EXPECT_GE(ids.read_backs(), 20u) << "equal hashes are read back";
        }
    }
}

// The statements read an ID given back from their spools, in memory or already in a file, and
// tell apart IDs whose hashes are one.
TEST(AccountStatements, ReadIdsGivenBackFromTheirSpools) {
    ofx::AccountStatements statements(true, &OneHashForAll);
    const std::string memo(250, 'm');
    const books::ExportInstitution banks[] = {{"銀行", "1"}, {"銀行", "2"}};
    std::size_t accounts = 0;
    const auto add = [&](std::size_t account, std::string_view id) {
        const bool new_account = account == accounts;
        accounts += new_account ? 1 : 0;
        statements.Add({account, 20240105, -800, new_account ? &banks[account] : nullptr, "ランチ",
                        "", "", memo, id});
    };
    std::vector<std::vector<std::string>> ids(2);
    // Enough before the table that the first IDs given are in the spools' files by then.
    for (int filler = 0; filler < 100; ++filler) {
        char filler_id[8];
        std::snprintf(filler_id, sizeof filler_id, "f%d", filler);
        for (std::size_t account = 0; account < 2; ++account) {
            ids[account].emplace_back(filler_id);
            add(account, ids[account].back());
        }
    }
    for (const GivenIdCase& c : kGivenIdCases) {
        ids[c.account].push_back(c.own ? c.id : "");
        add(c.account, c.id);
    }
    ids[0].push_back("");
    add(0, "f0");
    for (std::size_t account = 0; account < 2; ++account) {
        std::string text;
        ASSERT_TRUE(statements.Settled()[account]->transactions.HandOn([&](std::string_view block) {
            text.append(block);
            return true;
        }));
        EXPECT_GT(text.size(), std::size_t{1} << 15);
        std::set<std::string> given;
        std::size_t at = 0;
        for (const std::string& expected : ids[account]) {
            at = text.find("<FITID>", at) + 7;
            const std::string fitid = text.substr(at, text.find('<', at) - at);
            if (!expected.empty()) {
                EXPECT_EQ(fitid, expected);
            } else {
                EXPECT_TRUE(fitid.starts_with("20240105.")) << fitid;
            }
            EXPECT_TRUE(given.insert(fitid).second) << fitid;
        }
        EXPECT_EQ(text.find("<FITID>", at), std::string::npos);
    }
}

// So many IDs that a filter of fixed size would take some new ones for IDs already given: every
// ID used once is its own identifier, every repeat gets one made. IDs as Money Forward writes
// them, in two accounts, a few repeated far after their first use.
TEST(TransactionIds, EveryIdUsedOnceIsItsOwnIdentifierInALargeExport) {
    constexpr std::size_t kTransactions = 1'200'000;
    WrittenIds ids;
    std::mt19937_64 random(42);
    std::vector<std::string> first_uses;
    std::size_t made = 0;
    std::size_t wrong = 0;
    char text[32];
    for (std::size_t at = 0; at < kTransactions; ++at) {
        const bool repeat = at % 4099 == 4098;
        std::string export_id;
        if (repeat) {
            export_id = first_uses[random() % first_uses.size()];
        } else {
            std::snprintf(text, sizeof text, "%016llx",
                          static_cast<unsigned long long>(random() ^ at));
            export_id = text;
            first_uses.push_back(export_id);
        }
        // An ID repeated lands in the account it was first used in.
        const std::size_t account = export_id.back() % 2;
        const std::string id = ids.Next(
            account, books::TransactionKey{"a", 20240105, -static_cast<std::int64_t>(at), "x"},
            export_id);
        made += id != export_id ? 1 : 0;
        wrong += (id == export_id) == repeat ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(made, kTransactions / 4099);
}

// Hashes an export can be made to have: QuickIdHash is no secret and is quickly turned back, so
// IDs can be found whose hashes crowd one home or the end of a part of the table, which the top 6
// bits of a hash choose and the next 32 bits place in.
constexpr std::uint64_t kHomeBits = ((std::uint64_t{1} << 32) - 1) << 26;
constexpr std::uint64_t kBitsBelowHome = (std::uint64_t{1} << 26) - 1;

std::uint64_t AllOnes(std::string_view) { return ~std::uint64_t{0}; }
// The last home of part 5, the ID's own bits below it.
std::uint64_t LastHomeOfOnePart(std::string_view id) {
    return (std::uint64_t{5} << 58) | kHomeBits |
           (books::TransactionIds::QuickIdHash(id) & kBitsBelowHome);
}
// The last 128th of the homes of every part.
std::uint64_t NearTheEndOfEveryPart(std::string_view id) {
    return books::TransactionIds::QuickIdHash(id) | (kHomeBits & ~(kHomeBits >> 7));
}
// Half the IDs spread over the table, so that its homes grow, the other half in one last home.
std::uint64_t HalfInOneLastHome(std::string_view id) {
    const std::uint64_t quick = books::TransactionIds::QuickIdHash(id);
    return (quick & 1) != 0 ? LastHomeOfOnePart(id) : quick;
}

struct CrowdedHashCase {
    const char* name;
    books::TransactionIds::IdHash hash;
    std::size_t ids;
};

void PrintTo(const CrowdedHashCase& c, std::ostream* out) { *out << c.name; }

class CrowdedHashes : public ::testing::TestWithParam<CrowdedHashCase> {};

// However the hashes crowd, every ID used once is its own identifier, every repeat gets one made,
// and the IDs given take at most 14.2 bytes each, beside 14 KiB for each account.
TEST_P(CrowdedHashes, KeepEveryIdGivenExactlyInBoundedMemory) {
    const CrowdedHashCase& c = GetParam();
    constexpr std::size_t kAccounts = 2;
    WrittenIds ids(c.hash);
    std::vector<std::string> first_uses;
    std::size_t given = 0;
    std::size_t wrong = 0;
    std::size_t over_bound = 0;
    std::string first_over;
    char text[32];
    for (std::size_t at = 0; at < c.ids; ++at) {
        const bool repeat = at % 7 == 6;
        std::snprintf(text, sizeof text, "id%zu", at);
        const std::string export_id = repeat ? first_uses[at * 31 % first_uses.size()] : text;
        if (!repeat) {
            first_uses.push_back(export_id);
        }
        const std::size_t account = (export_id.back() - '0') % kAccounts;
        const std::string id = ids.Next(
            account, books::TransactionKey{"a", 20240105, -static_cast<std::int64_t>(at), "x"},
            export_id);
        wrong += (id == export_id) == repeat ? 1 : 0;
        given += repeat ? 0 : 1;
        const std::size_t bytes = ids.given_id_bytes();
        if (bytes * 10 > given * 142 + kAccounts * 14 * 1024 * 10 && over_bound++ == 0) {
            first_over = std::to_string(bytes) + " bytes for " + std::to_string(given) + " IDs";
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(over_bound, 0u) << "first " << first_over;
}

INSTANTIATE_TEST_SUITE_P(
    TransactionIds, CrowdedHashes,
    ::testing::Values(CrowdedHashCase{"AllEqual", &OneHashForAll, 2'000},
                      CrowdedHashCase{"AllOnes", &AllOnes, 2'000},
                      CrowdedHashCase{"LastHomeOfOnePart", &LastHomeOfOnePart, 30'000},
                      CrowdedHashCase{"NearTheEndOfEveryPart", &NearTheEndOfEveryPart, 100'000},
                      CrowdedHashCase{"HalfInOneLastHome", &HalfInOneLastHome, 40'000},
                      CrowdedHashCase{"Quick", &books::TransactionIds::QuickIdHash, 100'000}),
    [](const ::testing::TestParamInfo<CrowdedHashCase>& info) { return info.param.name; });

TEST(TransactionIds, ADayComeBackToGetsIdentifiersOfItsOwn) {
    WrittenIds ids;
    std::set<std::string> given;
    for (const std::uint32_t date : {20240105u, 20240104u, 20240105u, 20240104u}) {
        for (int twice = 0; twice < 2; ++twice) {
            const std::string id =
                ids.Next(0, books::TransactionKey{"a", date, -800, "ランチ"}, "");
            EXPECT_TRUE(given.insert(id).second) << id;
        }
    }
}

}  // namespace
}  // namespace tallyport
