// The table of accounts: the kind a name is taken for, a table as spreadsheets save it, every
// entry a table cannot hold with its line, and the accounts an export's institutions are filed
// under, in an order no export changes.
#include "conversion/books/account_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/base/errors.h"
#include "tests/export_builder.h"

namespace tallyport::books {
namespace {

using Problem = AccountTableError::Problem;

// One name and the kind DefaultKind must take it for. The name is also what a failing case prints,
// so the loop below needs no index.
struct KindCase {
    const char* name;
    AccountKind kind;
};

TEST(AccountKindTest, CardsAreTakenForCardsByTheirNames) {
    // The bank rows hold the exceptions. Debit, prepaid and gift cards carry カード or Visa in their
    // names and still count as bank accounts, so looking for card words alone would fail here.
    // Full-width ＣＡＲＤ and half-width ｶｰﾄﾞ must match like their ordinary forms, and an empty name
    // falls to a bank.
    const KindCase cases[] = {
        {"楽天カード", AccountKind::kCreditCard},
        {"三井住友カード", AccountKind::kCreditCard},
        {"エポスカード", AccountKind::kCreditCard},
        {"ＪＣＢ ＣＡＲＤ Ｗ", AccountKind::kCreditCard},
        {"Amazon Mastercard", AccountKind::kCreditCard},
        {"ダイナースクラブ", AccountKind::kCreditCard},
        {"American Express", AccountKind::kCreditCard},
        {"セゾンVisa", AccountKind::kCreditCard},
        {"ｲｵﾝｶｰﾄﾞ", AccountKind::kCreditCard},
        {"楽天銀行", AccountKind::kBank},
        {"ゆうちょ銀行", AccountKind::kBank},
        {"住信SBIネット銀行 デビットカード", AccountKind::kBank},
        {"Sony Bank WALLET (Visaデビット)", AccountKind::kBank},
        {"au PAY プリペイドカード", AccountKind::kBank},
        {"Amazonギフトカード", AccountKind::kBank},
        {"モバイルSuica", AccountKind::kBank},
        {"PayPay", AccountKind::kBank},
        {"", AccountKind::kBank},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(DefaultKind(c.name), c.kind) << c.name;
    }
}

// The same table as Excel saves it on Japanese Windows (CP932, CR LF, bare cells), as UTF-8
// editors save it with and without a byte-order mark, quoted and with LF alone.
TEST(AccountTableTest, ReadsATableHoweverItWasSaved) {
    // The bank code 0036 must keep its leading zeros, so codes are text and not numbers. The last
    // line has separators but no content, as a cleared spreadsheet row does, and must not become a
    // row.
    const std::string utf8 =
        "金融機関,種類,金融機関コード,支店番号,口座番号\r\n"
        "楽天銀行,銀行,0036,251,7654321\r\n"
        "楽天カード,クレジットカード,,,card-1.a_B\r\n"
        "みずほ銀行,,,,\r\n"
        ",,,,\r\n";
    std::string quoted_lf;
    // The final empty string adds a bare line end, so this form too ends in a line that must be
    // passed over.
    for (const char* line : {"\"金融機関\",\"種類\",\"金融機関コード\",\"支店番号\",\"口座番号\"",
                             "\"楽天銀行\",\"銀行\",\"0036\",\"251\",\"7654321\"",
                             "\"楽天カード\",\"クレジットカード\",\"\",\"\",\"card-1.a_B\"",
                             "\"みずほ銀行\",\"\",\"\",\"\",\"\"", ""}) {
        quoted_lf.append(line).append("\n");
    }
    const std::string cp932 = tallyport::testing::ToCp932(utf8);
    for (const std::string& text : {utf8, "\xEF\xBB\xBF" + utf8, cp932, quoted_lf}) {
        const AccountTable table = AccountTable::Read(text);
        // Four lines follow the header and the last is empty in each form, which leaves three
        // rows. The assertion stops the test before rows() is indexed out of range.
        ASSERT_EQ(table.rows().size(), 3u);
        const AccountRow& bank = table.rows()[0];
        EXPECT_EQ(bank.institution, "楽天銀行");
        EXPECT_EQ(bank.kind, AccountKind::kBank);
        EXPECT_EQ(bank.bank_id, "0036");
        EXPECT_EQ(bank.branch_id, "251");
        EXPECT_EQ(bank.account_id, "7654321");
        EXPECT_EQ(bank.line, 2u);
        EXPECT_EQ(table.rows()[1].kind, AccountKind::kCreditCard);
        EXPECT_EQ(table.rows()[1].account_id, "card-1.a_B");
        // An empty kind cell stays unset when the table is read. The kind is chosen from the name
        // later, in ResolveAccounts.
        EXPECT_EQ(table.rows()[2].kind, std::nullopt);
        EXPECT_EQ(table.rows()[2].account_id, "");
    }
}

struct RefusalCase {
    const char* name;
    const char* rows;  // after the header
    Problem problem;
    std::uint64_t line;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TableRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TableRefusals, NameTheLineAndWhatIsWrong) {
    const RefusalCase& c = GetParam();
    const std::string text = std::string(kAccountTableHeader) + "\r\n" + c.rows;
    try {
        // The failure on the next line is reached only when Read throws nothing. An exception of
        // another type is not caught here and fails the test by itself.
        AccountTable::Read(text);
        ADD_FAILURE() << "read";
    } catch (const AccountTableError& failure) {
        EXPECT_EQ(failure.problem(), c.problem);
        EXPECT_EQ(failure.line_number(), c.line);
        EXPECT_EQ(failure.message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AccountTableTest, TableRefusals,
    ::testing::Values(
        RefusalCase{"Kind", "楽天銀行,銀行,,,\r\n楽天カード,カード,,,\r\n", Problem::kKind, 3,
                    "\"カード\" is not a kind of account"},
        RefusalCase{"AccountNumberAsExcelShowsIt", "楽天銀行,銀行,,,1.70E+19\r\n",
                    Problem::kAccountNumber, 2, "\"1.70E+19\" is not a valid account number"},
        RefusalCase{"AccountNumberTooLong", "楽天銀行,銀行,,,12345678901234567890123\r\n",
                    Problem::kAccountNumber, 2,
                    "\"12345678901234567890123\" is not a valid account number"},
        RefusalCase{"AccountNumberNotAscii", "楽天銀行,銀行,,,１２３\r\n", Problem::kAccountNumber,
                    2, "\"１２３\" is not a valid account number"},
        RefusalCase{"BankCodeTooLong", "楽天銀行,銀行,0123456789,,\r\n", Problem::kBankCode, 2,
                    "\"0123456789\" is not a valid bank code"},
        RefusalCase{"BranchNumber", "楽天銀行,銀行,,25 1,\r\n", Problem::kBranchNumber, 2,
                    "\"25 1\" is not a valid branch number"},
        RefusalCase{"NamedTwice", "楽天銀行,銀行,,,1\r\n\r\n楽天銀行,銀行,,,2\r\n",
                    Problem::kNamedTwice, 4, "\"楽天銀行\" is named twice"},
        RefusalCase{"NoInstitution", ",銀行,,,1\r\n", Problem::kNoInstitution, 2,
                    "A row names no institution"},
        RefusalCase{"TooFewCells", "楽天銀行,銀行,,\r\n", Problem::kNotATable, 2,
                    "Not a table of accounts"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountTableTest, ANonTableIsRefusedAtItsFirstLine) {
    // The transaction line has five cells, just as many as the header, so counting cells is not
    // enough to recognise a table. The last text is the header without its account number column.
    for (const std::string& text :
         {std::string(), std::string("1,2024/01/05,コンビニ,-500,楽天カード\r\n"),
          std::string("金融機関,種類,金融機関コード,支店番号\r\n")}) {
        try {
            AccountTable::Read(text);
            ADD_FAILURE() << text;
        } catch (const AccountTableError& failure) {
            EXPECT_EQ(failure.problem(), Problem::kNotATable);
            EXPECT_EQ(failure.line_number(), 1u);
        }
    }
}

// A cell holding a separator or a quote is written so that it reads back as the same cell: a NUL
// byte separates cells as a comma does.
TEST(AccountTableTest, EveryCellReadsBackAsItWasWritten) {
    // The length 7 is needed: three bytes for each character and one for the NUL between them.
    // Without it the string would end at the NUL.
    for (const std::string& institution :
         {std::string("A, \"B\" 銀行"), std::string("銀\0行", 7)}) {
        AccountTable table;
        table.Add({institution, AccountKind::kBank, "0036", "", "x", 0});
        const AccountTable again = AccountTable::Read(table.Text());
        ASSERT_EQ(again.rows().size(), 1u);
        EXPECT_EQ(again.rows()[0].institution, institution);
        EXPECT_EQ(again.rows()[0].bank_id, "0036");
    }
}

// Gives each institution an id from its place in the list, since size() is read before the push:
// the first gets id0, the second id1. Tests that expect a default account number rely on this.
std::vector<ExportInstitution> Institutions(const std::vector<std::string>& names) {
    std::vector<ExportInstitution> institutions;
    for (const std::string& name : names) {
        institutions.push_back({name, "id" + std::to_string(institutions.size())});
    }
    return institutions;
}

std::vector<std::string> Names(const std::vector<StatementAccount>& accounts) {
    std::vector<std::string> names;
    for (const StatementAccount& account : accounts) {
        names.push_back(account.name);
    }
    return names;
}

TEST(ResolveAccountsTest, BanksThenCardsByNameWhereverTheyFirstAppear) {
    // The name decides the order within each kind. The institution with an empty name is filed as
    // 金融機関なし and sorted under that text; sorted as an empty string it would come first.
    const std::vector<std::string> expected = {"PayPay", "みずほ銀行", "金融機関なし",
                                               "三井住友カード", "楽天カード"};
    for (const std::vector<std::string>& appearance :
         {std::vector<std::string>{"楽天カード", "", "みずほ銀行", "三井住友カード", "PayPay"},
          std::vector<std::string>{"三井住友カード", "PayPay", "楽天カード", "みずほ銀行", ""}}) {
        const std::vector<StatementAccount> accounts =
            ResolveAccounts(Institutions(appearance), AccountTable());
        EXPECT_EQ(Names(accounts), expected);
        for (const StatementAccount& account : accounts) {
            EXPECT_EQ(appearance[account.institution],
                      account.name == "金融機関なし" ? std::string() : account.name);
        }
    }
}

TEST(ResolveAccountsTest, ATablesRowsSetWhatTheyNameAndNothingElse) {
    // 閉じた銀行 is not among the export's institutions, so its row must yield no account. The 金融機関なし
    // row makes the unnamed institution a card and gives it codes that a card does not keep.
    const AccountTable table = AccountTable::Read(
        "金融機関,種類,金融機関コード,支店番号,口座番号\r\n"
        "みずほ銀行,,0001,123,\r\n"
        "楽天カード,銀行,,,rakuten\r\n"
        "金融機関なし,クレジットカード,9,9,cash\r\n"
        "閉じた銀行,銀行,,,closed\r\n");
    const std::vector<StatementAccount> accounts =
        ResolveAccounts(Institutions({"楽天カード", "みずほ銀行", "", "PayPay"}), table);
    // 楽天カード is made a bank by its row and so sorts among the banks, while 金融機関なし, now a card, goes
    // last.
    ASSERT_EQ(Names(accounts),
              (std::vector<std::string>{"PayPay", "みずほ銀行", "楽天カード", "金融機関なし"}));
    EXPECT_EQ(accounts[0].bank_id, "tallyport");
    EXPECT_EQ(accounts[0].branch_id, "");
    EXPECT_EQ(accounts[0].account_id, "id3");
    EXPECT_EQ(accounts[0].line, 0u);
    EXPECT_EQ(accounts[1].kind, AccountKind::kBank);
    EXPECT_EQ(accounts[1].bank_id, "0001");
    EXPECT_EQ(accounts[1].branch_id, "123");
    // The row leaves the account number empty, so the default id1 stays beside the bank and branch
    // codes the row does set.
    EXPECT_EQ(accounts[1].account_id, "id1");
    EXPECT_EQ(accounts[2].kind, AccountKind::kBank);
    EXPECT_EQ(accounts[2].account_id, "rakuten");
    // A card has its ACCTID alone.
    EXPECT_EQ(accounts[3].kind, AccountKind::kCreditCard);
    EXPECT_EQ(accounts[3].bank_id, "");
    EXPECT_EQ(accounts[3].branch_id, "");
    EXPECT_EQ(accounts[3].account_id, "cash");
}

struct SharedAccountCase {
    const char* name;
    const char* rows;
    std::uint64_t line;
};

TEST(ResolveAccountsTest, TwoInstitutionsInOneAccountAreRefusedNamingTheTablesLine) {
    const SharedAccountCase cases[] = {
        {"TwoBanks", "楽天銀行,,,,1\r\nみずほ銀行,,,,1\r\n", 3},
        {"ACardTakingADefault", "楽天カード,,,,id3\r\n", 2},
        {"CardsWhateverTheirBankCodes", "楽天カード,,1,,x\r\n三井住友カード,,2,,x\r\n", 3},
    };
    const std::vector<ExportInstitution> institutions =
        Institutions({"楽天銀行", "みずほ銀行", "楽天カード", "三井住友カード"});
    for (const SharedAccountCase& c : cases) {
        const AccountTable table =
            AccountTable::Read(std::string(kAccountTableHeader) + "\r\n" + c.rows);
        try {
            ResolveAccounts(institutions, table);
            ADD_FAILURE() << c.name;
        } catch (const AccountTableError& failure) {
            EXPECT_EQ(failure.problem(), Problem::kSameAccount) << c.name;
            EXPECT_EQ(failure.line_number(), c.line) << c.name;
        }
    }
    // Banks apart by their branch or bank code, and a bank beside a card, are accounts apart.
    const AccountTable apart =
        AccountTable::Read(std::string(kAccountTableHeader) +
                           "\r\n楽天銀行,,,1,x\r\nみずほ銀行,,,2,x\r\n"
                           "楽天カード,,,,x\r\n三井住友カード,銀行,9,,x\r\n");
    // All four share the account number x. The branches 1 and 2 part the first two, 楽天カード is a
    // card, and 三井住友カード is made a bank with code 9.
    EXPECT_EQ(ResolveAccounts(institutions, apart).size(), 4u);
}

// What --list-accounts prints is a table that, read back, files every statement as before,
// names that need quotes included.
TEST(ResolveAccountsTest, TheListedTableReadsBackToTheSameAccounts) {
    const std::vector<ExportInstitution> institutions =
        Institutions({"楽天カード", "A, \"B\" 銀行", "", "みずほ銀行"});
    // Only みずほ銀行 has a row, so the listing must also write out the defaults of the other three.
    const AccountTable table =
        AccountTable::Read(std::string(kAccountTableHeader) + "\r\nみずほ銀行,,0001,123,77\r\n");
    const std::vector<StatementAccount> accounts = ResolveAccounts(institutions, table);
    const std::string listed = TableOfAccounts(accounts).Text();
    EXPECT_TRUE(
        listed.starts_with("\xEF\xBB\xBF金融機関,種類,金融機関コード,支店番号,口座番号\r\n"));
    // The name's quotes are doubled and the whole cell is quoted because of them and the comma.
    // The rest are defaults, with id1 from its second place in the list.
    EXPECT_NE(listed.find("\r\n\"A, \"\"B\"\" 銀行\",銀行,tallyport,,id1\r\n"), std::string::npos)
        << listed;
    const std::vector<StatementAccount> again =
        ResolveAccounts(institutions, AccountTable::Read(listed));
    // Equal names also mean equal sizes, which keeps again[at] in range below.
    ASSERT_EQ(Names(again), Names(accounts));
    for (std::size_t at = 0; at < accounts.size(); ++at) {
        EXPECT_EQ(again[at].kind, accounts[at].kind);
        EXPECT_EQ(again[at].bank_id, accounts[at].bank_id);
        EXPECT_EQ(again[at].branch_id, accounts[at].branch_id);
        EXPECT_EQ(again[at].account_id, accounts[at].account_id);
    }
}

}  // namespace
}  // namespace tallyport::books
