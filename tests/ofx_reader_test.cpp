// The OFX files read back with libofx, the library GnuCash and KMyMoney import OFX with: every
// statement and transaction against what the export holds, dates as users in other time zones
// see them, and identifiers that stay the same from one export to the next.
#include <gtest/gtest.h>
#include <libofx/libofx.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/compose/file_conversion.h"
#include "conversion/compose/ofx_files.h"
#include "tests/export_builder.h"
#include "tests/file_test_support.h"

namespace tallyport {
namespace {

using testing::ExportForm;
using testing::ExportRow;
using testing::ExportText;

// --- What libofx reads ------------------------------------------------------------------------

struct ReadTransaction {
    std::string account;  // libofx's account id: BANKID, a space, ACCTID
    std::string fitid;
    // Without a value when libofx reports the field as not valid, which keeps an absent NAME apart
    // from one that is present but empty. The same goes for memo.
    std::optional<std::string> name;
    std::optional<std::string> memo;
    double amount = 0;
    TransactionType type = OFX_OTHER;
    std::time_t posted = 0;
};

// Filled by two callbacks, the account's and the statement's, with the transactions added by a
// third. The entry is created by whichever names the account first.
struct ReadStatement {
    std::string account;
    std::string bank_id;
    std::string branch_id;
    std::string account_number;
    std::string currency;
    OfxAccountData::AccountType type = OfxAccountData::OFX_CHECKING;
    std::time_t start = 0;
    std::time_t end = 0;
    // Stays at -1 where no ledger balance is read. The whole exports here have sums that are far
    // from it, so a missing balance shows as a mismatch.
    double balance = -1;
    std::vector<ReadTransaction> transactions;
};

// Parses the file through libofx's callbacks and returns the statements in the order in which
// their accounts first appear, a point the tests rely on when they index the result. All the
// callbacks run inside libofx_proc_file, so the local objects they point to outlive their use.
std::vector<ReadStatement> ReadWithLibofx(const std::filesystem::path& path) {
    // Turns off libofx's message output, held in global switches, so that its parser notes do not
    // fill the test log.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg =
        ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
    std::vector<ReadStatement> statements;
    std::map<std::string, std::size_t> by_account;
    // Finds the statement of an account or adds an empty one. The map holds positions rather than
    // pointers because the vector may move its elements as it grows: with two statements present,
    // a new account is stored as 2 and becomes statements[2]. For the same reason the returned
    // reference is good only until the next account is added.
    const auto statement_of = [&](const std::string& account) -> ReadStatement& {
        const auto [at, added] = by_account.emplace(account, statements.size());
        if (added) {
            statements.emplace_back();
            statements.back().account = account;
        }
        return statements[at->second];
    };
    // libofx takes plain C function pointers, so the callbacks below cannot capture anything. This
    // struct carries the lookup to them through the user pointer.
    struct Callbacks {
        decltype(statement_of)& statement;
    } callbacks{statement_of};
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_account_cb(
        context,
        [](const OfxAccountData data, void* user) {
            ReadStatement& read = static_cast<Callbacks*>(user)->statement(data.account_id);
            read.bank_id = data.bank_id;
            // The optional fields are read only when their flag says they are valid; otherwise a
            // fixed value stands in, so that a comparison never rests on unset data.
            read.branch_id = data.branch_id_valid ? data.branch_id : "";
            read.account_number = data.account_number;
            read.currency = data.currency_valid ? data.currency : "";
            read.type = data.account_type;
            return 0;
        },
        &callbacks);
    ofx_set_statement_cb(
        context,
        [](const OfxStatementData data, void* user) {
            ReadStatement& read = static_cast<Callbacks*>(user)->statement(data.account_id);
            read.start = data.date_start_valid ? data.date_start : 0;
            read.end = data.date_end_valid ? data.date_end : 0;
            read.balance = data.ledger_balance_valid ? data.ledger_balance : -1;
            return 0;
        },
        &callbacks);
    ofx_set_transaction_cb(
        context,
        [](const OfxTransactionData data, void* user) {
            ReadTransaction read;
            read.account = data.account_id;
            read.fitid = data.fi_id_valid ? data.fi_id : "";
            if (data.name_valid) {
                read.name = data.name;
            }
            if (data.memo_valid) {
                read.memo = data.memo;
            }
            // An amount that no row in these tests holds, so a missing one cannot pass for a real
            // amount, as 0 could.
            read.amount = data.amount_valid ? data.amount : -999999;
            read.type = data.transactiontype;
            read.posted = data.date_posted_valid ? data.date_posted : 0;
            // The statement is looked up anew for each transaction and the reference used at once,
            // never kept between callbacks.
            static_cast<Callbacks*>(user)->statement(read.account).transactions.push_back(read);
            return 0;
        },
        &callbacks);
    // The result of the call is not looked at. A file that libofx cannot parse shows up as missing
    // statements, which the tests count before they index.
    libofx_proc_file(context, path.c_str(), OFX);
    libofx_free_context(context);
    return statements;
}

// The calendar day of a time as a user in that time zone sees it.
std::string DayIn(const char* zone, std::time_t time) {
    // The value is copied before TZ is changed, because setenv may make the pointer from getenv
    // invalid. The zone belongs to the whole process, so this must not run beside other threads
    // that use local time.
    const char* const before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TZ", zone, 1);
    ::tzset();
    // Filled while the zone is set and formatted after it is put back; the day, month and year are
    // plain numbers by then and no longer depend on TZ.
    std::tm local{};
    ::localtime_r(&time, &local);
    // A TZ that was not set must be removed again, not set to an empty string: an empty TZ means
    // UTC, whereas an absent one means the system's zone.
    if (before != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    // The date takes ten characters and a terminating NUL, so sixteen are enough.
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &local);
    return text;
}

// Japan, both ends of the zones the noon GMT keeps the day in, and zones in between.
constexpr const char* kZones[] = {"Asia/Tokyo",          "UTC",
                                  "America/Los_Angeles", "Pacific/Pago_Pago",
                                  "Pacific/Noumea",      "Europe/Berlin"};

class OfxReaderTest : public testing::FileTest {
  protected:
    // Saves the text as export.csv, converts it with the given table of accounts, which is empty
    // by default, and reads the result back with libofx. The name lets one test keep several OFX
    // files side by side, while export.csv is replaced on each call.
    std::vector<ReadStatement> SaveAndRead(const std::string& export_text,
                                           const std::string& name = "out.ofx",
                                           const books::AccountTable& accounts = {}) {
        Write(Path("export.csv"), export_text);
        EXPECT_EQ(ConvertExportFileToOfx(Path("export.csv"), Path(name), accounts),
                  FileConversion::kConverted);
        return ReadWithLibofx(Path(name));
    }
};

// --- One line at a time -------------------------------------------------------------------------

struct LineCase {
    const char* name;
    ExportForm form;
    ExportRow row;
    // No value means that libofx must report no such element, not an empty one.
    std::optional<std::string> name_read;
    std::optional<std::string> memo_read;
    double amount;
    TransactionType type;
    // Always in the padded form of DayIn, even where the row writes its date without leading
    // zeros.
    std::string day;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class Lines : public OfxReaderTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, ReadBackAsTheExportHoldsThem) {
    const LineCase& c = GetParam();
    const std::vector<ReadStatement> statements = SaveAndRead(ExportText({c.row}, c.form));
    // Both counts are asserted because the checks below take the first statement and its first
    // transaction.
    ASSERT_EQ(statements.size(), 1u);
    ASSERT_EQ(statements[0].transactions.size(), 1u);
    const ReadTransaction& read = statements[0].transactions[0];
    EXPECT_EQ(read.name, c.name_read);
    EXPECT_EQ(read.memo, c.memo_read);
    EXPECT_EQ(read.amount, c.amount);
    EXPECT_EQ(read.type, c.type);
    // Noon GMT is 01:00 in Pago Pago (UTC-11), 21:00 in Tokyo and 23:00 in Nouméa (UTC+11), all on
    // the same day. A time of midnight GMT would fall on the day before in Los Angeles.
    for (const char* zone : kZones) {
        EXPECT_EQ(DayIn(zone, read.posted), c.day) << zone;
    }
    // The ID is compared only where the export has one: the nine-column form lacks the column, and
    // a row left with the default id gives nothing to compare.
    if (c.form != ExportForm::kMoneyForwardNine && testing::ExportRow{}.id != c.row.id) {
        EXPECT_EQ(read.fitid, c.row.id);
    }
}

// The text followed by the number; GCC 12 warns falsely about a literal + std::to_string.
std::string Numbered(std::string text, int number) {
    text.append(std::to_string(number));
    return text;
}

std::string Repeat(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t count = 0; count < times; ++count) {
        repeated.append(text);
    }
    return repeated;
}

const std::string kLong = Repeat("東京電力エナジーパートナー", 3);  // 39 characters

// Negative amounts read back as debits, positive ones as deposits and zero as OTHER. The long name
// is 39 characters of three bytes each, so 32 * 3 = 96 bytes is its first 32 characters, and the
// MEMO opens with the whole of it. Full-width spaces are trimmed at the ends but kept inside a
// name, and a メモ of spaces alone adds nothing. The wave dash case is given as bytes because the
// expected U+FF5E, U+FF0D and U+2225 look just like their neighbours in Unicode.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LineCase{"Outgo",
                 ExportForm::kMoneyForward,
                 {"2024/01/05", "セブン－イレブン 新宿店", "-1500", "三井住友カード", "食費",
                  "食料品", "", "mGq3V9xTz2KpLw8Rb1NcYd"},
                 "セブン－イレブン 新宿店",
                 "食費 食料品",
                 -1500,
                 OFX_DEBIT,
                 "2024/01/05"},
        LineCase{"Income",
                 ExportForm::kMoneyForward,
                 {"2024/12/31", "給与", "280000", "みずほ銀行", "収入", "給与", "12月分", "id1"},
                 "給与",
                 "収入 給与 12月分",
                 280000,
                 OFX_DEP,
                 "2024/12/31"},
        LineCase{"ZeroIsKept",
                 ExportForm::kMoneyForward,
                 {"2024/05/01", "ポイント利用", "0", "楽天カード", "その他", "雑費", "", "id2"},
                 "ポイント利用",
                 "その他 雑費",
                 0,
                 OFX_OTHER,
                 "2024/05/01"},
        LineCase{"LongDescription",
                 ExportForm::kMoneyForward,
                 {"2024/03/01", kLong, "-9000", "楽天カード", "水道・光熱費", "電気代", "", "id3"},
                 kLong.substr(0, 32 * 3),
                 kLong + " 水道・光熱費 電気代",
                 -9000,
                 OFX_DEBIT,
                 "2024/03/01"},
        LineCase{"EmptyDescription",
                 ExportForm::kMoneyForward,
                 {"2024/03/02", "", "-100", "楽天カード", "食費", "", "  ", "id4"},
                 std::nullopt,
                 "食費",
                 -100,
                 OFX_DEBIT,
                 "2024/03/02"},
        LineCase{"NothingForTheMemo",
                 ExportForm::kMoneyForward,
                 {"2024/03/02", "現金", "-100", "財布", "", "", "", "id5"},
                 "現金",
                 std::nullopt,
                 -100,
                 OFX_DEBIT,
                 "2024/03/02"},
        LineCase{"SpacesAtTheEnds",
                 ExportForm::kMoneyForward,
                 {"2024/03/03", "　 ローソン　梅田店 　", "-300", "楽天カード", " 食費　",
                  "　食料品", " 立替分 ", "id6"},
                 "ローソン　梅田店",
                 "食費 食料品 立替分",
                 -300,
                 OFX_DEBIT,
                 "2024/03/03"},
        LineCase{"MarkupCharacters",
                 ExportForm::kMoneyForward,
                 {"2024/03/04", "A&B <株>", "-50", "楽天カード", "食費", "食料品",
                  "\"1 < 2\" & 3 > 0", "id7"},
                 "A&B <株>",
                 "食費 食料品 \"1 < 2\" & 3 > 0",
                 -50,
                 OFX_DEBIT,
                 "2024/03/04"},
        LineCase{"WaveDashAndMinusAsWindowsShowsThem",
                 ExportForm::kMoneyForward,
                 {"2024/03/05", "〜－‖", "-1", "楽天カード", "", "", "", "id8"},
                 "\xEF\xBD\x9E\xEF\xBC\x8D\xE2\x88\xA5",
                 std::nullopt,
                 -1,
                 OFX_DEBIT,
                 "2024/03/05"},
        LineCase{"SpreadsheetDateAndBareCells",
                 ExportForm::kExcelCp932,
                 {"2024/01/05", "ユニクロ, 池袋店", "-2990", "楽天カード", "衣服", "", "", "id9"},
                 "ユニクロ, 池袋店",
                 "衣服",
                 -2990,
                 OFX_DEBIT,
                 "2024/01/05"},
        LineCase{"Utf8WithoutMark",
                 ExportForm::kSheetsUtf8,
                 {"2024/02/29", "寿司 \xF0\x9F\x8D\xA3", "-3000", "楽天カード", "食費", "外食", "",
                  "idA"},
                 "寿司 \xF0\x9F\x8D\xA3",
                 "食費 外食",
                 -3000,
                 OFX_DEBIT,
                 "2024/02/29"},
        LineCase{"Utf8WithMark",
                 ExportForm::kExcelUtf8Bom,
                 {"2024/1/1", "初詣", "-500", "現金", "", "", "", "idB"},
                 "初詣",
                 std::nullopt,
                 -500,
                 OFX_DEBIT,
                 "2024/01/01"},
        LineCase{"NineColumns",
                 ExportForm::kMoneyForwardNine,
                 {"2024/06/30", "ATM引出", "-10000", "ゆうちょ銀行", "現金・カード", "ATM引き出し",
                  "", ""},
                 "ATM引出",
                 "現金・カード ATM引き出し",
                 -10000,
                 OFX_DEBIT,
                 "2024/06/30"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Whole exports ----------------------------------------------------------------------------

std::vector<ExportRow> ManyInstitutionRows() {
    // The empty name stands for rows without an institution. Of the five, only 楽天カード is expected
    // to be filed as a credit card.
    const std::vector<std::string> institutions = {"楽天カード", "みずほ銀行", "", "PayPay",
                                                   "モバイルSuica"};
    std::vector<ExportRow> rows;
    for (int index = 0; index < 60; ++index) {
        char date[16];
        // Six rows a month, four days apart, newest first: index 0 is 2024/12/28, index 5 is
        // 2024/12/08, index 6 is 2024/11/28 and index 59 is 2024/03/08. No two rows share a date.
        std::snprintf(date, sizeof date, "2024/%02d/%02d", 12 - index / 6, 28 - index % 6 * 4);
        // Every fourth row is income, though index 0 gives 0. The rest are outgo, with index 1
        // giving -38, and the -1 keeps them from being round numbers.
        const int amount = index % 4 == 0 ? index * 1000 : -(index * 37) - 1;
        // The step of 3 over five names visits them in the order 0, 3, 1, 4, 2, so each gets
        // twelve rows spread over the whole period. Both this and the メモ depend on index % 5,
        // which means the rows with a メモ are just those of 楽天カード.
        rows.push_back({date, Numbered("取引 ", index), std::to_string(amount),
                        institutions[(index * 3) % institutions.size()], "食費", "外食",
                        index % 5 == 0 ? Numbered("メモ ", index) : "", Numbered("tx", index)});
    }
    return rows;
}

TEST_F(OfxReaderTest, EveryInstitutionIsAStatementHoldingItsTransactionsInOrder) {
    const std::vector<ExportRow> rows = ManyInstitutionRows();
    // Banks by name, the institution of lines that name none among them, then credit cards.
    const std::vector<std::string> order = {"PayPay", "みずほ銀行", "モバイルSuica", "",
                                            "楽天カード"};
    for (const ExportForm form : {ExportForm::kMoneyForward, ExportForm::kMoneyForwardNine,
                                  ExportForm::kExcelCp932, ExportForm::kSheetsUtf8}) {
        const std::vector<ReadStatement> statements = SaveAndRead(ExportText(rows, form));
        // Groups the rows by institution and keeps the order of the export within each group,
        // which is the order expected of the transactions.
        std::map<std::string, std::vector<ExportRow>> expected;
        for (const ExportRow& row : rows) {
            expected[row.institution].push_back(row);
        }
        ASSERT_EQ(statements.size(), order.size());
        // Gathers the account number of each statement; the set ends up smaller than the list if
        // two institutions share one.
        std::set<std::string> account_numbers;
        for (std::size_t index = 0; index < statements.size(); ++index) {
            const ReadStatement& statement = statements[index];
            const std::vector<ExportRow>& held = expected[order[index]];
            const bool card = order[index] == "楽天カード";
            // A card statement has no BANKID in OFX, so it reads back empty; the banks all carry
            // the same one when no table sets it.
            EXPECT_EQ(statement.bank_id, card ? "" : "tallyport");
            EXPECT_EQ(statement.account_number.size(), 20u);
            account_numbers.insert(statement.account_number);
            EXPECT_EQ(statement.currency, "JPY");
            EXPECT_EQ(statement.type,
                      card ? OfxAccountData::OFX_CREDITCARD : OfxAccountData::OFX_SAVINGS);
            double sum = 0;
            for (const ExportRow& row : held) {
                sum += std::stod(row.amount);
            }
            // An exact comparison of doubles is sound here, since whole yen amounts of this size
            // add up without rounding.
            EXPECT_EQ(statement.balance, sum) << order[index];
            ASSERT_EQ(statement.transactions.size(), held.size()) << order[index];
            std::set<std::string> fitids;
            // Starting values beyond any real date, so the first row replaces both. Dates padded
            // with zeros sort as text in calendar order, so min and max work on the strings.
            std::string first = "9999/99/99";
            std::string last = "0000/00/00";
            for (std::size_t at = 0; at < held.size(); ++at) {
                const ReadTransaction& read = statement.transactions[at];
                EXPECT_EQ(read.name, held[at].description);
                EXPECT_EQ(read.amount, std::stod(held[at].amount));
                EXPECT_EQ(DayIn("Asia/Tokyo", read.posted), held[at].date);
                const std::string memo =
                    held[at].memo.empty() ? "食費 外食" : "食費 外食 " + held[at].memo;
                EXPECT_EQ(read.memo, memo);
                // Without an ID column the FITIDs are made, so their values are not known here;
                // only their being unique is checked, for all forms alike.
                if (form != ExportForm::kMoneyForwardNine) {
                    EXPECT_EQ(read.fitid, held[at].id);
                }
                EXPECT_TRUE(fitids.insert(read.fitid).second) << read.fitid;
                first = std::min(first, held[at].date);
                last = std::max(last, held[at].date);
            }
            // The statement's span must start and end on the days of its oldest and newest rows.
            // For 楽天カード those are indexes 55 and 0, that is 2024/03/24 and 2024/12/28.
            for (const char* zone : kZones) {
                EXPECT_EQ(DayIn(zone, statement.start), first) << zone;
                EXPECT_EQ(DayIn(zone, statement.end), last) << zone;
            }
        }
        EXPECT_EQ(account_numbers.size(), statements.size());
    }
}

// The table's identifiers are what the readers file each statement by: a bank's BANKID, BRANCHID
// and ACCTID, a card's ACCTID, and a kind the table turns the other way.
TEST_F(OfxReaderTest, StatementsAreFiledAsTheTableOfAccountsSetsThem) {
    // みずほ銀行 gets all three numbers. 楽天カード leaves its kind blank and stays a card, while PayPay, a
    // bank by default, is turned into one. The two institutions the table does not name are still
    // converted, which is why five statements are expected.
    const books::AccountTable table = books::AccountTable::Read(
        "金融機関,種類,金融機関コード,支店番号,口座番号\r\n"
        "みずほ銀行,銀行,0001,123,1234567\r\n"
        "楽天カード,,,,4980-XXXX\r\n"
        "PayPay,クレジットカード,,,paypay\r\n");
    const std::vector<ReadStatement> statements =
        SaveAndRead(ExportText(ManyInstitutionRows(), ExportForm::kMoneyForward), "out.ofx", table);
    ASSERT_EQ(statements.size(), 5u);
    // With PayPay gone from the banks, みずほ銀行 comes first among them. The cards follow the banks at
    // 3 and 4, PayPay before 楽天カード.
    EXPECT_EQ(statements[0].account_number, "1234567");
    EXPECT_EQ(statements[0].bank_id, "0001");
    EXPECT_EQ(statements[0].branch_id, "123");
    EXPECT_EQ(statements[0].type, OfxAccountData::OFX_SAVINGS);
    for (const std::size_t card : {3u, 4u}) {
        EXPECT_EQ(statements[card].type, OfxAccountData::OFX_CREDITCARD);
        EXPECT_EQ(statements[card].bank_id, "");
    }
    EXPECT_EQ(statements[3].account_number, "paypay");
    EXPECT_EQ(statements[4].account_number, "4980-XXXX");
}

// A row copied in a spreadsheet carries its ID twice; both transactions are kept, each with a
// FITID of its own, and in another account the ID is that account's own.
TEST_F(OfxReaderTest, AnIdUsedTwiceInAnAccountServesOnce) {
    // Three of the rows belong to みずほ銀行, the first two alike in every field and the last on
    // another date. The row of 楽天銀行 lies between them, so an ID that served once for the whole
    // file, and not once for each account, would fail the last check.
    const std::vector<ExportRow> rows = {
        {"2024/05/02", "家賃", "-80000", "みずほ銀行", "住宅", "家賃", "", "same"},
        {"2024/05/02", "家賃", "-80000", "みずほ銀行", "住宅", "家賃", "", "same"},
        {"2024/05/01", "家賃", "-80000", "楽天銀行", "住宅", "家賃", "", "same"},
        {"2024/04/02", "家賃", "-80000", "みずほ銀行", "住宅", "家賃", "", "same"},
    };
    const std::vector<ReadStatement> statements =
        SaveAndRead(ExportText(rows, ExportForm::kExcelCp932));
    ASSERT_EQ(statements.size(), 2u);
    ASSERT_EQ(statements[0].transactions.size(), 3u);
    EXPECT_EQ(statements[0].transactions[0].fitid, "same");
    // A set drops equal values, so a size of 3 shows that the two made FITIDs differ from the ID
    // and from each other.
    const std::set<std::string> fitids = {statements[0].transactions[0].fitid,
                                          statements[0].transactions[1].fitid,
                                          statements[0].transactions[2].fitid};
    EXPECT_EQ(fitids.size(), 3u);
    ASSERT_EQ(statements[1].transactions.size(), 1u);
    EXPECT_EQ(statements[1].transactions[0].fitid, "same");
}

TEST_F(OfxReaderTest, AnInstitutionKeepsItsAccountNumberInEveryExport) {
    const std::vector<ExportRow> rows = ManyInstitutionRows();
    // Takes just the account numbers, in the order of the statements.
    const auto numbers = [](const std::vector<ReadStatement>& statements) {
        std::vector<std::string> numbers;
        for (const ReadStatement& statement : statements) {
            numbers.push_back(statement.account_number);
        }
        return numbers;
    };
    const std::vector<std::string> all =
        numbers(SaveAndRead(ExportText(rows, ExportForm::kMoneyForward)));
    // The same institutions in another order, in another encoding, give the same numbers.
    const std::vector<ExportRow> reversed(rows.rbegin(), rows.rend());
    std::vector<std::string> again =
        numbers(SaveAndRead(ExportText(reversed, ExportForm::kSheetsUtf8)));
    // Both lists are sorted so that the test compares which numbers were given and not where the
    // statements stand.
    std::sort(again.begin(), again.end());
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(again, sorted);
}

// Two exports that overlap, the later one with a transaction re-categorised and one with its
// memo edited, and a new transaction on a day both hold: what they share keeps its FITID.
TEST_F(OfxReaderTest, OverlappingExportsGiveSharedTransactionsTheSameFitid) {
    struct Dated {
        // The day times ten plus the place within the day: 102 is the third row of day 10, and 102
        // / 10 gives the day back. The row added later has 999, which the first export lacks.
        int key;  // which transaction this is, for the test
        ExportRow row;
    };
    std::vector<Dated> all;
    // Counts down because an export lists its newest rows first.
    for (int day = 20; day >= 1; --day) {
        char date[16];
        std::snprintf(date, sizeof date, "2024/01/%02d", day);
        for (int count = 0; count < 3; ++count) {
            const int key = day * 10 + count;
            // Two alike lunches each day: the same date, amount and 内容.
            const bool lunch = count < 2;
            // Even days go to the card and odd days to the bank, so one day's rows are all in one
            // account. The bookshop's amount depends on the day, and on day 8 it is -800 like the
            // lunches, which leaves only the 内容 to tell them apart.
            all.push_back({key,
                           {date, lunch ? "ランチ" : Numbered("書店 ", day),
                            lunch ? "-800" : std::to_string(-100 * day),
                            day % 2 == 0 ? "楽天カード" : "みずほ銀行", "食費", "外食", "",
                            Numbered("k", key)}});
        }
    }
    // The first export holds days 20 to 8, the second days 12 to 1.
    std::vector<Dated> first;
    std::vector<Dated> second;
    for (const Dated& dated : all) {
        const int day = dated.key / 10;
        if (day >= 8) {
            first.push_back(dated);
        }
        if (day <= 12) {
            // The change goes into a copy, so the first export keeps the row as it was. Key 110 is
            // the first lunch of day 11 and key 102 the bookshop of day 10, both within the days
            // that the two exports share.
            Dated later = dated;
            if (dated.key == 110) {
                later.row.major = "交際費";  // re-categorised
            }
            if (dated.key == 102) {
                later.row.memo = "領収書あり";  // memo edited
            }
            second.push_back(later);
            // A transaction that came in later, on a day both exports hold, before the others.
            if (dated.key == 100) {
                // Inserted one place before the end, thus ahead of the row of key 100 just added
                // and so ahead of all of day 10. It falls in the same account as those rows, and
                // their FITIDs must not shift because of it.
                second.insert(second.end() - 1, Dated{999,
                                                      {"2024/01/10", "コンビニ", "-150",
                                                       "楽天カード", "食費", "", "", "new"}});
            }
        }
    }
    // The nine-column form is the hard one: it carries no IDs, so two lunches alike in every field
    // can be told apart only by their order, and the made FITIDs must still agree between the
    // exports.
    for (const ExportForm form :
         {ExportForm::kMoneyForward, ExportForm::kMoneyForwardNine, ExportForm::kExcelCp932}) {
        // Converts one export and returns the FITID read back for each key, so that the two
        // exports can be compared by transaction and not by position.
        const auto fitids = [&](const std::vector<Dated>& dated, const std::string& name) {
            std::vector<ExportRow> rows;
            for (const Dated& one : dated) {
                rows.push_back(one.row);
            }
            std::map<int, std::string> by_key;
            std::map<std::string, std::size_t> next_of_account;
            const std::vector<ReadStatement> statements = SaveAndRead(ExportText(rows, form), name);
            std::map<std::string, const ReadStatement*> by_number;
            std::map<std::string, std::set<std::string>> unique;
            for (const ReadStatement& statement : statements) {
                by_number[statement.account] = &statement;
            }
            // The transactions of each statement come in the export's order.
            std::map<std::string, std::size_t> taken;
            // Walks the rows in export order and looks for the statement whose next unread
            // transaction has the same name, day and amount. taken holds that next position for
            // each account, beginning at 0. A day's rows are all in one account, so a row cannot
            // be matched in the wrong statement.
            for (const Dated& one : dated) {
                for (const ReadStatement& statement : statements) {
                    const std::size_t at = taken[statement.account];
                    if (at < statement.transactions.size() &&
                        statement.transactions[at].name == one.row.description &&
                        DayIn("UTC", statement.transactions[at].posted) == one.row.date &&
                        statement.transactions[at].amount == std::stod(one.row.amount)) {
                        by_key[one.key] = statement.transactions[at].fitid;
                        // A FITID may come only once within an account; the insertion fails on a
                        // second use.
                        EXPECT_TRUE(unique[statement.account].insert(by_key[one.key]).second);
                        ++taken[statement.account];
                        // Stops at the match so that one row does not take a transaction from
                        // another statement too.
                        break;
                    }
                }
            }
            // Shows that every row found its transaction; one left unmatched would be missing from
            // the map and from the comparison of the two exports.
            EXPECT_EQ(by_key.size(), dated.size());
            return by_key;
        };
        const std::map<int, std::string> before = fitids(first, "first.ofx");
        const std::map<int, std::string> after = fitids(second, "second.ofx");
        int shared = 0;
        for (const auto& [key, fitid] : after) {
            // Keys found only in the second export, those of days 1 to 7 and the added 999, have
            // nothing to be compared with.
            if (before.contains(key)) {
                EXPECT_EQ(fitid, before.at(key)) << "transaction " << key;
                ++shared;
            }
        }
        // Days 8 to 12 are in both exports, five days of three rows, so 15 comparisons must have
        // been made. Without this count the loop would pass even if it had compared nothing.
        EXPECT_EQ(shared, 5 * 3);
    }
}

}  // namespace
}  // namespace tallyport
