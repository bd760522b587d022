/*
 * Reads and writes the table of accounts and decides with it which account each institution of an
 * export is filed in. AccountTable::Read decodes the bytes, splits them into cells and passes each
 * row that is not blank through Add, so that rows are checked and named once; Text writes the same
 * form back. ArrangeAccounts starts from defaults, lays the matching row over them and sorts, and
 * CheckAccountsApart then refuses two institutions that share a key. Problems are thrown as
 * AccountTableError.
 */
#include "conversion/books/account_table.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>

#include "conversion/base/errors.h"
#include "conversion/books/transaction_ids.h"
#include "conversion/csv/cells.h"
#include "conversion/csv/lines.h"
#include "conversion/pieces/institution_names.h"
#include "conversion/rules/export_rules.h"
#include "conversion/text/cp932.h"
#include "conversion/text/utf8_check.h"
#include "conversion/text/utf8_walk.h"

namespace tallyport::books {
namespace {

using Problem = AccountTableError::Problem;

// In order: institution, kind, bank code, branch number, account number. Read and Text both depend
// on this order.
constexpr std::size_t kColumns = 5;

// Words of a card's name, its ASCII letters compared as capitals.
constexpr std::array<std::string_view, 11> kCardWords = {
    "カード", "ｶｰﾄﾞ", "ダイナース", "アメックス", "アメリカン・エキスプレス", "VISA",
    "JCB",    "AMEX", "DINERS",     "MASTERCARD", "AMERICAN EXPRESS"};
// Words of a name whose card spends from a balance, or is no payment card at all.
constexpr std::array<std::string_view, 11> kNotCardWords = {
    "プリペイド", "ﾌﾟﾘﾍﾟｲﾄﾞ", "デビット", "ﾃﾞﾋﾞｯﾄ", "銀行", "ギフト",
    "ポイント",   "PREPAID",  "DEBIT",    "BANK",   "GIFT"};

// ASCII letters as capitals, full-width ones (Ａ, ａ) as ASCII capitals too: names are written
// either way.
std::string FoldedLetters(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        // At least 1, so that a byte beginning no well-formed character is still stepped over and
        // the loop ends.
        const std::size_t size = std::max<std::size_t>(WellFormedCharacterSize(name, at), 1);
        const std::string_view character = name.substr(at, size);
        at += size;
        // A lone byte stands for its own value; one above 0x7F falls in none of the ranges below
        // and is copied unchanged.
        const char32_t point =
            size == 1 ? static_cast<unsigned char>(character[0]) : CodePointOf(character);
        if (point >= U'a' && point <= U'z') {
            folded.push_back(static_cast<char>(point - U'a' + U'A'));
        } else if (point >= U'Ａ' && point <= U'Ｚ') {
            folded.push_back(static_cast<char>(point - U'Ａ' + U'A'));
        } else if (point >= U'ａ' && point <= U'ｚ') {
            // For example, ｂ is U+FF42, one past ａ, and becomes 'A' + 1, which is 'B'.
            folded.push_back(static_cast<char>(point - U'ａ' + U'A'));
        } else {
            folded.append(character);
        }
    }
    return folded;
}

// The words have their ASCII letters as capitals, so text must come from FoldedLetters. Searching
// bytes is enough, as in UTF-8 no character's bytes occur inside another's.
template <std::size_t kCount>
bool HoldsAny(std::string_view text, const std::array<std::string_view, kCount>& words) {
    return std::any_of(words.begin(), words.end(),
                       [text](std::string_view word) { return text.find(word) != text.npos; });
}

// At most most bytes, each one a money program takes in an identifier, dots too.
bool IsIdentifier(std::string_view text, std::size_t most) {
    return text.size() <= most && HoldsIdentifierBytesOnly(text, IdentifierDots::kTaken);
}

// Reports the line alone; FailRow names the row's institution as well.
[[noreturn]] void Fail(Problem problem, std::uint64_t line, std::string_view cell = {},
                       std::string_view other = {}) {
    throw AccountTableError(AccountTableMessage(problem, cell, other), problem, line);
}

[[noreturn]] void FailRow(Problem problem, const AccountRow& row, std::string_view cell) {
    throw AccountTableError(AccountTableMessage(problem, cell), problem, row.line,
                            {row.institution});
}

// A table's bytes as UTF-8: a byte-order mark or well-formed UTF-8 says UTF-8, anything else is
// read as CP932.
std::string TableText(std::string_view bytes) {
    // The mark has to go, or it would become part of the first header cell and the header would
    // not match.
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
        return std::string(bytes);
    }
    // Tested before CP932, which would read much UTF-8 text as other characters without any error.
    if (IsWellFormedUtf8(bytes)) {
        return std::string(bytes);
    }
    return Cp932ToUtf8(bytes, "\uFFFD");
}

std::vector<std::string> Cells(std::string_view line) {
    std::vector<std::string> cells;
    std::string scratch;
    for (const std::string_view field : SplitFields(line)) {
        // Each cell is copied into a string of its own, so one scratch buffer can serve all the
        // fields.
        cells.emplace_back(CellText(field, scratch));
    }
    return cells;
}

// A cell stays one cell read back: quoted where it holds a separator (a NUL byte is one too), a
// quote or a line break.
void AppendCell(std::string_view cell, std::string& line) {
    // The length is given because the set ends in a NUL byte, at which a plain literal would be
    // cut short.
    constexpr std::string_view kNeedsQuotes(",\"\r\n\0", 5);
    if (cell.find_first_of(kNeedsQuotes) == cell.npos) {
        line.append(cell);
        return;
    }
    line.push_back('"');
    for (const char byte : cell) {
        // A quote inside the cell is doubled: a"b is written as "a""b".
        line.append(byte == '"' ? 2 : 1, byte);
    }
    line.push_back('"');
}

// What files an institution in an account: two institutions with the same key share one.
auto AccountKey(const StatementAccount& account) {
    // A card is told apart by its account number alone, so its bank and branch are left blank in
    // the key. The key holds views into account and must not outlive it.
    const bool bank = account.kind == AccountKind::kBank;
    return std::make_tuple(account.kind, bank ? std::string_view(account.bank_id) : "",
                           bank ? std::string_view(account.branch_id) : "",
                           std::string_view(account.account_id));
}

}  // namespace

std::string_view KindText(AccountKind kind) {
    return kind == AccountKind::kCreditCard ? kCreditCardKindText : kBankKindText;
}

// An empty cell gives nullopt just as an unknown word does; Read tells them apart by looking at
// the cell.
std::optional<AccountKind> KindOfText(std::string_view text) {
    if (text == kBankKindText) {
        return AccountKind::kBank;
    }
    if (text == kCreditCardKindText) {
        return AccountKind::kCreditCard;
    }
    return std::nullopt;
}

// A word of the second list outweighs any of the first: VISAデビット holds both VISA and デビット and
// becomes a bank account, while ｊｃｂカード is folded to JCBカード and becomes a credit card.
AccountKind DefaultKind(std::string_view institution) {
    const std::string folded = FoldedLetters(institution);
    return HoldsAny(folded, kCardWords) && !HoldsAny(folded, kNotCardWords)
               ? AccountKind::kCreditCard
               : AccountKind::kBank;
}

// An institution without a name needs one here, since Check refuses a row whose institution is
// empty.
std::string_view TableName(std::string_view institution) {
    return institution.empty() ? kNoInstitutionName : institution;
}

std::string DefaultAccountId(std::string_view institution,
                             const std::function<bool(std::string_view)>& taken) {
    // Two names that decode alike (bytes that do not decode, say) must still be two accounts.
    for (unsigned variant = 0;; ++variant) {
        // Variant 0 is tried first, so a name that clashes with nothing keeps its plain
        // identifier. The loop ends only when taken answers false.
        std::string id = AccountId(institution, variant);
        if (!taken(id)) {
            return id;
        }
    }
}

AccountTable AccountTable::Read(std::string_view bytes) {
    const LineList lines = LineList::FromText(TableText(bytes));
    // A header saved with its cells quoted is the same header.
    if (lines.empty() || Cells(lines[0]) != Cells(kAccountTableHeader)) {
        Fail(Problem::kNotATable, 1);
    }
    AccountTable table;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::vector<std::string> cells = Cells(lines[index]);
        const std::uint64_t line = index + 1;
        // A row such as ,,,, is skipped before the cells are counted, so a blank row may have any
        // number of them.
        if (std::all_of(cells.begin(), cells.end(),
                        [](const auto& cell) { return cell.empty(); })) {
            continue;
        }
        if (cells.size() != kColumns) {
            Fail(Problem::kNotATable, line);
        }
        AccountRow row{cells[0], KindOfText(cells[1]), cells[2], cells[3], cells[4], line};
        // An empty kind is allowed and stays unset, which leaves the choice to DefaultKind; only a
        // word that is no kind is refused.
        if (!row.kind && !cells[1].empty()) {
            Fail(Problem::kKind, line, cells[1]);
        }
        table.Add(std::move(row));
    }
    return table;
}

// Judges the row by itself; whether its name is already in the table is left to Add and Put. The
// institution is checked first because the later failures name it.
void AccountTable::Check(const AccountRow& row) {
    if (row.institution.empty()) {
        Fail(Problem::kNoInstitution, row.line);
    }
    if (!IsIdentifier(row.account_id, kMostAccountIdBytes)) {
        FailRow(Problem::kAccountNumber, row, row.account_id);
    }
    if (!IsIdentifier(row.bank_id, kMostBankIdBytes)) {
        FailRow(Problem::kBankCode, row, row.bank_id);
    }
    if (!IsIdentifier(row.branch_id, kMostBranchIdBytes)) {
        FailRow(Problem::kBranchNumber, row, row.branch_id);
    }
}

// Refuses a second row for an institution. Both checks come before the push, so a failure leaves
// the table as it was.
void AccountTable::Add(AccountRow row) {
    Check(row);
    if (Find(row.institution) != nullptr) {
        FailRow(Problem::kNamedTwice, row, row.institution);
    }
    rows_.push_back(std::move(row));
}

// Where Add would refuse a known name, this replaces its row and keeps its position. A row that
// fails Check changes nothing.
void AccountTable::Put(AccountRow row) {
    Check(row);
    const auto named = std::find_if(rows_.begin(), rows_.end(), [&row](const AccountRow& other) {
        return other.institution == row.institution;
    });
    if (named == rows_.end()) {
        rows_.push_back(std::move(row));
    } else {
        *named = std::move(row);
    }
}

// Compares names byte for byte. The pointer leads into rows_, so it must not be kept across a
// later Add or Put.
const AccountRow* AccountTable::Find(std::string_view institution) const {
    const auto named = std::find_if(rows_.begin(), rows_.end(), [institution](const auto& row) {
        return row.institution == institution;
    });
    return named == rows_.end() ? nullptr : &*named;
}

// Starts with the byte-order mark, by which TableText knows the text as UTF-8 when it is read
// again.
std::string AccountTable::Text() const {
    std::string text(kUtf8ByteOrderMark);
    text.append(kAccountTableHeader).append("\r\n");
    for (const AccountRow& row : rows_) {
        AppendCell(row.institution, text);
        // An unset kind is written as an empty cell and so is read back as unset.
        text.append(",").append(row.kind ? KindText(*row.kind) : "").append(",");
        AppendCell(row.bank_id, text);
        text.push_back(',');
        AppendCell(row.branch_id, text);
        text.push_back(',');
        AppendCell(row.account_id, text);
        text.append("\r\n");
    }
    return text;
}

std::vector<std::string> TableNames(const std::vector<ExportInstitution>& institutions) {
    std::vector<std::string> names;
    names.reserve(institutions.size());
    std::unordered_set<std::string> taken;
    for (const ExportInstitution& institution : institutions) {
        const std::string_view name = TableName(institution.name);
        std::string unique(name);
        // Counts up until the name is free, even against names that already end in a number: A, A,
        // A (2) become A, A (2), A (2) (2). The result keeps the order of institutions, which
        // ArrangeAccounts relies on.
        for (unsigned number = 2; taken.contains(unique); ++number) {
            unique = std::string(name) + " (" + std::to_string(number) + ")";
        }
        taken.insert(unique);
        names.push_back(std::move(unique));
    }
    return names;
}

std::vector<StatementAccount> ArrangeAccounts(const std::vector<ExportInstitution>& institutions,
                                              const AccountTable& table) {
    std::vector<std::string> names = TableNames(institutions);
    std::vector<StatementAccount> accounts;
    accounts.reserve(institutions.size());
    for (std::size_t number = 0; number < institutions.size(); ++number) {
        const ExportInstitution& institution = institutions[number];
        StatementAccount account{number,
                                 std::move(names[number]),
                                 DefaultKind(institution.name),
                                 std::string(kDefaultBankId),
                                 std::string(),
                                 institution.default_id,
                                 0};
        // Looked up by the name TableNames made unique, so two institutions of the same name can
        // each have a row.
        if (const AccountRow* row = table.Find(account.name)) {
            account.kind = row->kind.value_or(account.kind);
            // An empty bank code or account number keeps the default; a row giving only an account
            // number changes only that. The branch has no default and is taken as it stands.
            account.bank_id = row->bank_id.empty() ? account.bank_id : row->bank_id;
            account.branch_id = row->branch_id;
            account.account_id = row->account_id.empty() ? account.account_id : row->account_id;
            account.line = row->line;
        }
        // Comes after the row is applied, since the row may be what makes this a card; a bank or
        // branch given for it is dropped.
        if (account.kind == AccountKind::kCreditCard) {
            account.bank_id.clear();
            account.branch_id.clear();
        }
        accounts.push_back(std::move(account));
    }
    // From here on an account's position no longer matches institutions; its institution member
    // still tells which one it came from.
    std::sort(accounts.begin(), accounts.end(), [](const auto& one, const auto& other) {
        return std::tie(one.kind, one.name, one.institution) <
               std::tie(other.kind, other.name, other.institution);
    });
    return accounts;
}

void CheckAccountsApart(const std::vector<StatementAccount>& accounts) {
    for (auto one = accounts.begin(); one != accounts.end(); ++one) {
        for (auto other = one + 1; other != accounts.end(); ++other) {
            if (AccountKey(*one) == AccountKey(*other)) {
                throw AccountTableError(
                    AccountTableMessage(Problem::kSameAccount, one->name, other->name),
                    Problem::kSameAccount, std::max(one->line, other->line),
                    {one->name, other->name});
            }
        }
    }
}

std::vector<StatementAccount> ResolveAccounts(const std::vector<ExportInstitution>& institutions,
                                              const AccountTable& table) {
    std::vector<StatementAccount> accounts = ArrangeAccounts(institutions, table);
    // ArrangeAccounts by itself also returns accounts that clash; here a clash throws instead.
    CheckAccountsApart(accounts);
    return accounts;
}

AccountTable TableOfAccounts(const std::vector<StatementAccount>& accounts) {
    AccountTable table;
    for (const StatementAccount& account : accounts) {
        // The rows hold the settled values, defaults included. Put lets a repeated name replace
        // the earlier row where Add would throw, but an identifier that fails Check still throws.
        table.Put({account.name, account.kind, account.bank_id, account.branch_id,
                   account.account_id, account.line});
    }
    return table;
}

}  // namespace tallyport::books
