// The accounts an OFX or a QIF file files its institutions under: each institution's kind (bank
// or credit card) and identifiers, as the name suggests them or as a user's table of accounts sets
// them, and the order in which the accounts come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport::books {

enum class AccountKind : std::uint8_t { kBank, kCreditCard };

// What a table calls each kind.
inline constexpr std::string_view kBankKindText = "銀行";
inline constexpr std::string_view kCreditCardKindText = "クレジットカード";
// The first line of a table, naming its five columns.
inline constexpr std::string_view kAccountTableHeader =
    "金融機関,種類,金融機関コード,支店番号,口座番号";
// A bank's BANKID where the table sets none.
inline constexpr std::string_view kDefaultBankId = "tallyport";
// The longest identifiers Microsoft Money takes.
inline constexpr std::size_t kMostBankIdBytes = 9;
inline constexpr std::size_t kMostBranchIdBytes = 22;
inline constexpr std::size_t kMostAccountIdBytes = 22;

std::string_view KindText(AccountKind kind);
// The kind a table's text names, or nothing.
std::optional<AccountKind> KindOfText(std::string_view text);

// The kind an institution is taken for by its name: a credit card where the name says so
// (カード, VISA, JCB, AMEX, ダイナース, Mastercard …), unless it also says プリペイド, デビット or
// 銀行, whose cards spend from a balance as a bank account does.
AccountKind DefaultKind(std::string_view institution);

// How a table names an institution: its name as the export holds it (decoded), and
// kNoInstitutionName for lines that name none.
std::string_view TableName(std::string_view institution);

// The ACCTID an institution gets unless a table sets one: its name's (AccountId), or a variant
// of it where an earlier institution of the export has that one already (taken).
std::string DefaultAccountId(std::string_view institution,
                             const std::function<bool(std::string_view)>& taken);

// One row of a table: what it sets for one institution. An empty identifier, or no kind, leaves
// that to the default.
struct AccountRow {
    // As the table names it (TableName).
    std::string institution;
    std::optional<AccountKind> kind;
    std::string bank_id;
    std::string branch_id;
    std::string account_id;
    // Its line in the table it was read from, counted from 1 with the header; 0 for none.
    std::uint64_t line = 0;
};

// A user's table of accounts, one row per institution. It is read as a spreadsheet saves a CSV
// file, and written as one opens right in Excel.
class AccountTable {
  public:
    // Reads a table: UTF-8 with or without a byte-order mark, or CP932 as Excel saves a CSV file
    // on Japanese Windows; CR LF or LF; quoted cells or bare. Lines without data are passed over.
    // Throws AccountTableError naming the line at fault.
    static AccountTable Read(std::string_view bytes);

    // Checks a row's entries; throws AccountTableError naming the row's line.
    static void Check(const AccountRow& row);
    // Adds a row, checked; an institution named already is a failure.
    void Add(AccountRow row);
    // Puts a row, checked, in place of the one naming its institution, or adds it.
    void Put(AccountRow row);
    // The row naming an institution (TableName), or none.
    const AccountRow* Find(std::string_view institution) const;
    const std::vector<AccountRow>& rows() const { return rows_; }

    // The table as it is saved: UTF-8 with a byte-order mark, so that Excel reads it right, CR LF
    // after each line, a cell quoted where it holds a comma, a quote or a line break.
    std::string Text() const;

  private:
    std::vector<AccountRow> rows_;
};

// An institution of an export: its name (decoded) and its default ACCTID.
struct ExportInstitution {
    std::string name;
    std::string default_id;
};

// One institution's account as a file writes it (an OFX statement, a QIF account).
struct StatementAccount {
    // The institution's number among the export's, in order of first appearance.
    std::size_t institution = 0;
    // As a table names it (TableName).
    std::string name;
    AccountKind kind = AccountKind::kBank;
    // Banks only: BANKID, and BRANCHID or nothing.
    std::string bank_id;
    std::string branch_id;
    std::string account_id;
    // The table's line that set it, or 0.
    std::uint64_t line = 0;
};

// The names a table gives an export's institutions (in order of first appearance), one each:
// TableName, and where an earlier institution has that name already (two names that decode
// alike, an empty one beside a literal 金融機関なし), ` (2)`, ` (3)` … after it, as pieces are
// named, so that every account has a row of its own.
std::vector<std::string> TableNames(const std::vector<ExportInstitution>& institutions);

// The accounts of an export's institutions (in order of first appearance), in the order they
// come: banks, then credit cards, each by name (TableNames), so that every export
// brings the same institutions in the same order. A table's row sets what it names over the
// defaults; rows for institutions the export does not hold are passed over. Throws
// AccountTableError where two institutions would be filed in one account (CheckAccountsApart).
std::vector<StatementAccount> ResolveAccounts(const std::vector<ExportInstitution>& institutions,
                                              const AccountTable& table);

// The same without the check: what a user is shown to set the accounts apart.
std::vector<StatementAccount> ArrangeAccounts(const std::vector<ExportInstitution>& institutions,
                                              const AccountTable& table);

// Throws AccountTableError (kSameAccount, at the later table line of the two) where two accounts
// are one: banks with the same BANKID, BRANCHID and ACCTID, cards with the same ACCTID.
void CheckAccountsApart(const std::vector<StatementAccount>& accounts);

// The accounts as a table that sets every value they hold: what `--list-accounts` prints.
AccountTable TableOfAccounts(const std::vector<StatementAccount>& accounts);

}  // namespace tallyport::books
