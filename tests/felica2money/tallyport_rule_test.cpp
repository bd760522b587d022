// Holds the shipped FeliCa2Money rules against what the converter really writes. FeliCa2Money
// decodes a CSV file in the Windows code page (CP932 on Japanese Windows), picks the rule whose
// FirstLine equals the first line, and aborts the import on a row with fewer cells than Format.

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/compose/line_files.h"
#include "conversion/csv/lines.h"
#include "conversion/files/file_io.h"
#include "conversion/roads/export_conversion.h"
#include "tests/felica2money/csv_rules_reader.h"

namespace tallyport::felica2money {
namespace {

// The build must define both path macros, or this file does not compile.
const std::filesystem::path kRuleFile = TALLYPORT_FELICA2MONEY_RULE_FILE;
// The test folder: the tie tests use fixtures of their own and the core tests' spreadsheet ones.
const std::filesystem::path kFixtureFolder = TALLYPORT_TEST_FOLDER;

std::string ReadWholeFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF and all other bytes as they are on disk, which matters because the
    // tests check encodings and exact prefixes.
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Owns one iconv descriptor from construction to destruction. Copying is deleted because two
// copies would close the same descriptor twice.
class IconvConverter {
  public:
    IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        // iconv_open reports failure with the value -1 cast to iconv_t, not with a null pointer.
        // Throwing from the constructor also means the destructor does not run, so the invalid
        // handle is not closed.
        if (handle_ == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;
    ~IconvConverter() { iconv_close(handle_); }

    // Throws when the bytes are not valid in the source encoding.
    std::string Convert(std::string_view bytes) const {
        // iconv wants a pointer to writable characters and advances it, so it works on a copy of
        // the input.
        std::string input(bytes);
        // Four output bytes for each input byte are enough for the conversions used here: ASCII to
        // UTF-32LE needs four, and a one-byte CP932 katakana needs three in UTF-8. Ten input bytes
        // get a buffer of 56. A pair of encodings that needs more would make iconv fail, and the
        // error below would then wrongly blame the input.
        std::string output(input.size() * 4 + 16, '\0');
        char* input_position = input.data();
        std::size_t input_left = input.size();
        char* output_position = output.data();
        std::size_t output_left = output.size();
        if (iconv(handle_, &input_position, &input_left, &output_position, &output_left) ==
                static_cast<std::size_t>(-1) ||
            input_left != 0) {
            throw std::runtime_error("bytes that do not decode");
        }
        // output_left is the unused part of the buffer; cutting it off removes the zero bytes the
        // string was filled with.
        output.resize(output.size() - output_left);
        return output;
    }

  private:
    iconv_t handle_;
};

std::string Cp932ToUtf8(std::string_view bytes) {
    return IconvConverter("UTF-8", "CP932").Convert(bytes);
}

// A line as FeliCa2Money reads it: in the Windows code page (CP932 on Japanese Windows), unless
// the file starts with a UTF-8 byte-order mark, which it then drops.
std::string AsFeliCa2MoneyReads(std::string_view line, bool file_has_mark) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (file_has_mark) {
        // Only the first line can carry the file's mark; the other lines of such a file are
        // already UTF-8 and come back unchanged. That is why the caller passes the flag instead of
        // letting each line be tested alone.
        return std::string(line.starts_with(kMark) ? line.substr(kMark.size()) : line);
    }
    return Cp932ToUtf8(line);
}

// A date as FeliCa2Money reads a Date column: year, month and day split at slashes, each one
// or more digits ("2024/05/03" and "2024/5/3" alike); nothing for anything else.
std::optional<std::tuple<int, int, int>> FeliCa2MoneyDate(const std::string& cell) {
    int year = 0;
    int month = 0;
    int day = 0;
    char tail = '\0';
    // The extra %c catches trailing text: "2024/5/3" fills three fields and passes, "2024/5/3x"
    // fills four and "2024/5" only two, so both are rejected.
    if (std::sscanf(cell.c_str(), "%d/%d/%d%c", &year, &month, &day, &tail) != 3 || month < 1 ||
        month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    return std::make_tuple(year, month, day);
}

std::string Unquoted(std::string_view cell) {
    // The size test comes first because front() and back() are undefined on an empty cell, and
    // because a lone quote is both first and last character without being a pair.
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        cell = cell.substr(1, cell.size() - 2);
    }
    return std::string(cell);
}

// The FeliCa2Money field each output column must feed; every other column is Dummy.
std::string FieldForColumn(const std::string& column) {
    // The keys are UTF-8, so a header must be decoded before its names are looked up. Three
    // different columns feed Memo, so the same field name may appear more than once in a Format.
    static const std::map<std::string, std::string> kFields = {
        {"日付", "Date"}, {"内容", "Desc"},     {"大項目", "Memo"}, {"中項目", "Memo"},
        {"メモ", "Memo"}, {"Income", "Income"}, {"Outgo", "Outgo"}};
    const auto field = kFields.find(column);
    // A column that is not in the table must be Dummy in the rule, so a new output column fails
    // the test until either the table or the rule names it properly.
    return field == kFields.end() ? "Dummy" : field->second;
}

using Date = std::tuple<int, int, int>;

// The transactions in the order FeliCa2Money hands them on for the rule's Order.
std::vector<Date> InFeliCa2MoneyOrder(std::vector<Date> dates, const std::string& order) {
    // With dates 5/3, 5/2, 5/1, Descent gives 5/1, 5/2, 5/3. Ascent, like any other value, leaves
    // the order of the file as it is.
    if (order == "Descent") {
        std::reverse(dates.begin(), dates.end());
    } else if (order == "Sort") {
        std::stable_sort(dates.begin(), dates.end());
    }
    return dates;
}

const CsvRule& RuleWithIdent(const std::vector<CsvRule>& rules, const std::string& ident) {
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const CsvRule& candidate) {
        // Has goes first because Setting throws for a missing name; a rule without an Ident is
        // simply passed over.
        return candidate.Has("Ident") && candidate.Setting("Ident") == ident;
    });
    if (rule == rules.end()) {
        throw std::runtime_error("no rule with Ident " + ident);
    }
    // The result refers to an element of the caller's vector, so that vector must stay alive and
    // unchanged while the reference is used.
    return *rule;
}

// Pairs an export with the rule its converted output must select. The fixture path is relative to
// kFixtureFolder.
struct ExportCase {
    const char* name;
    // A Money Forward export (CP932 bytes, every cell quoted, CR LF), or one a spreadsheet saved
    // again (numbers and plain texts without quotes, dates such as 2024/5/3).
    const char* fixture;
    const char* ident;  // the rule meant for its converted output
};

void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

// Spreadsheet exports in CP932 and in UTF-8 share a rule when their column counts match, so their
// converted headers must read the same after decoding. Each row runs through all ShippedRuleTest
// tests, and each shipped rule needs at least one row.
const ExportCase kExportCases[] = {
    {"TenColumnsWithId", "felica2money/fixtures/export_10_columns.csv", "tallyport.MoneyForward"},
    {"NineColumnsWithoutId", "felica2money/fixtures/export_9_columns.csv",
     "tallyport.MoneyForward.NoId"},
    {"SpreadsheetCp932TenColumns", "fixtures/excel_cp932.csv",
     "tallyport.MoneyForward.Spreadsheet"},
    {"SpreadsheetCp932NineColumns", "felica2money/fixtures/spreadsheet_cp932_9_columns.csv",
     "tallyport.MoneyForward.Spreadsheet.NoId"},
    {"SpreadsheetUtf8TenColumns", "felica2money/fixtures/spreadsheet_utf8_10_columns.csv",
     "tallyport.MoneyForward.Spreadsheet"},
    {"SpreadsheetUtf8NineColumns", "fixtures/sheets_utf8.csv",
     "tallyport.MoneyForward.Spreadsheet.NoId"},
    {"SpreadsheetUtf8WithMarkTenColumns", "fixtures/excel_utf8_bom.csv",
     "tallyport.MoneyForward.Spreadsheet"},
};

class ShippedRuleTest : public ::testing::TestWithParam<ExportCase> {
  protected:
    void SetUp() override {
        converted_ = ConvertExport(LoadLines(kFixtureFolder / GetParam().fixture));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no rule is
        // compared with a result that is not an export.
        ASSERT_TRUE(converted_.IsExport());
        rules_ = ReadCsvRules(ReadWholeFile(kRuleFile));
    }

    const CsvRule& Rule() const { return RuleWithIdent(rules_, GetParam().ident); }
    // The mark on the first line decides how all lines of the output are decoded.
    bool HasMark() const { return converted_.lines[0].starts_with("\xEF\xBB\xBF"); }
    std::string ReadLine(std::size_t index) const {
        return AsFeliCa2MoneyReads(converted_.lines[index], HasMark());
    }
    std::vector<std::string> FormatNames() const { return SplitFormat(Rule().Setting("Format")); }

    ConversionResult converted_;
    std::vector<CsvRule> rules_;
};

TEST_P(ShippedRuleTest, ConvertedHeaderPicksExactlyItsRule) {
    const std::string header = ReadLine(0);
    std::vector<std::string> matching_idents;
    // The loop goes through all rules and does not stop at the first match, so two rules that
    // claim the same header are caught too.
    for (const CsvRule& rule : rules_) {
        if (rule.Has("FirstLine") && rule.Setting("FirstLine") == header) {
            matching_idents.push_back(rule.Setting("Ident"));
        }
    }
    // The list must hold this one Ident and nothing else: an empty list means no rule fits, a
    // longer one that the choice is ambiguous.
    EXPECT_EQ(matching_idents, std::vector<std::string>{GetParam().ident})
        << "converted header: " << header;
}

TEST_P(ShippedRuleTest, FormatNamesEveryCellOfEveryLine) {
    const std::vector<std::string> names = FormatNames();
    // The field count reported by the conversion and the cells counted in each line are both
    // compared with Format, the header line included.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(converted_.lastFieldCount));
    for (std::size_t index = 0; index < converted_.lines.size(); ++index) {
        // The undecoded line is split here. In CP932 the second byte of a character is 0x40 or
        // higher, so it cannot be mistaken for a comma or a quote.
        EXPECT_EQ(SplitFields(converted_.lines[index]).size(), names.size())
            << "output line " << index;
    }
}

TEST_P(ShippedRuleTest, EachColumnFeedsItsField) {
    const std::string header = ReadLine(0);
    const FieldList columns = SplitFields(header);
    const std::vector<std::string> names = FormatNames();
    // The loop below indexes both lists with one counter, so different lengths have to end the
    // test here.
    ASSERT_EQ(columns.size(), names.size());
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const std::string column = Unquoted(columns[index]);
        EXPECT_EQ(names[index], FieldForColumn(column)) << "column " << index << " " << column;
    }
}

TEST_P(ShippedRuleTest, FeliCa2MoneyGetsTheOldestTransactionFirst) {
    const std::vector<std::string> names = FormatNames();
    const auto date_name = std::find(names.begin(), names.end(), "Date");
    ASSERT_NE(date_name, names.end());
    const auto date_index = static_cast<std::size_t>(date_name - names.begin());
    std::vector<Date> dates;
    for (std::size_t index = 1; index < converted_.lines.size(); ++index) {
        // Unquoted copies the cell into a string of its own while the temporary line and field
        // list still exist. A row too short to have a date cell makes at() throw, which fails the
        // test.
        const std::string cell = Unquoted(SplitFields(ReadLine(index)).at(date_index));
        const std::optional<Date> date = FeliCa2MoneyDate(cell);
        ASSERT_TRUE(date.has_value()) << "FeliCa2Money cannot read the date " << cell;
        dates.push_back(*date);
    }
    // Guards the meaning of the test: if the dates already rose, a rule with Ascent would pass and
    // Order would not be proved. A fixture therefore needs at least one transaction that is newer
    // than the one after it.
    ASSERT_FALSE(std::is_sorted(dates.begin(), dates.end())) << "the export lists newest first";
    const std::vector<Date> handed_on = InFeliCa2MoneyOrder(dates, Rule().Setting("Order"));
    EXPECT_TRUE(std::is_sorted(handed_on.begin(), handed_on.end()));
}

INSTANTIATE_TEST_SUITE_P(MoneyForwardExports, ShippedRuleTest, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuleFileTest, IsUtf8AsDeclared) {
    const std::string xml = ReadWholeFile(kRuleFile);
    // The declaration must start at the very first byte, so a byte-order mark before it fails the
    // test.
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The converted text is thrown away; the conversion only forces each byte to be checked as
    // UTF-8. ReadCsvRules does not do this, as it neither decodes bytes nor reads the declared
    // encoding.
    EXPECT_NO_THROW(IconvConverter("UTF-32LE", "UTF-8").Convert(xml));
}

TEST(RuleFileTest, EveryRuleLoadsInFeliCa2Money) {
    const std::set<std::string> kFieldNames = {"Date",   "Year",  "Month",   "Day", "Desc", "Memo",
                                               "Income", "Outgo", "Balance", "Id",  "Dummy"};
    const std::set<std::string> kOrders = {"Ascent", "Descent", "Sort"};
    const std::vector<CsvRule> rules = ReadCsvRules(ReadWholeFile(kRuleFile));
    // Without this an empty rule list would pass, because the loop would check nothing.
    ASSERT_FALSE(rules.empty());
    for (const CsvRule& rule : rules) {
        EXPECT_TRUE(rule.hasOnlyElementChildren);
        for (const char* setting : {"Ident", "Name", "FirstLine", "Format", "Order"}) {
            // Ends the test at the first missing setting, since the lookups below would otherwise
            // throw without saying which check failed.
            ASSERT_TRUE(rule.Has(setting)) << "missing " << setting;
        }
        const std::string& ident = rule.Setting("Ident");
        EXPECT_TRUE(kOrders.contains(rule.Setting("Order"))) << ident;
        for (const std::string& name : SplitFormat(rule.Setting("Format"))) {
            // SplitFormat keeps empty names, so a doubled or trailing comma in Format fails here
            // as an unknown field.
            EXPECT_TRUE(kFieldNames.contains(name)) << ident << ": " << name;
        }
    }
}

// FeliCa2Money finds an account's rule by Ident and stores the Ident in a comma-separated list.
TEST(RuleFileTest, IdentsAreUniqueAndFreeOfCommas) {
    std::set<std::string> idents;
    for (const CsvRule& rule : ReadCsvRules(ReadWholeFile(kRuleFile))) {
        const std::string& ident = rule.Setting("Ident");
        EXPECT_FALSE(ident.empty());
        EXPECT_EQ(ident.find(','), std::string::npos) << ident;
        // insert returns false in second when the Ident is already in the set, so the second rule
        // to use it is the one reported.
        EXPECT_TRUE(idents.insert(ident).second) << "duplicate " << ident;
    }
}

TEST(RuleFileTest, EveryRuleIsHeldToAConvertedExport) {
    std::set<std::string> tested;
    for (const ExportCase& test : kExportCases) {
        tested.insert(test.ident);
    }
    for (const CsvRule& rule : ReadCsvRules(ReadWholeFile(kRuleFile))) {
        // Works from the rule file to the table: a rule added to the file fails here until
        // kExportCases has an export for it. The opposite case, a table row whose rule is gone,
        // fails in RuleWithIdent.
        EXPECT_TRUE(tested.contains(rule.Setting("Ident"))) << rule.Setting("Ident");
    }
}

}  // namespace
}  // namespace tallyport::felica2money
