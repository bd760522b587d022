#include "conversion/ofx/statement_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/rules/export_rules.h"

namespace tallyport::ofx {
namespace {

// The header Microsoft Money's Japanese edition asks for: OFX 1.0.2 in UTF-8.
constexpr std::string_view kFileHeader =
    "OFXHEADER:100\r\n"
    "DATA:OFXSGML\r\n"
    "VERSION:102\r\n"
    "SECURITY:NONE\r\n"
    "ENCODING:UTF-8\r\n"
    "CHARSET:CSUNICODE\r\n"
    "COMPRESSION:NONE\r\n"
    "OLDFILEUID:NONE\r\n"
    "NEWFILEUID:NONE\r\n"
    "\r\n";

constexpr std::string_view kStatus = "<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n";

}  // namespace

void StatementFile::AddLine(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = institutions_.AddLine(line);
    // The first line holds no transaction. The encoding is asked for only after the institutions
    // have taken this line.
    if (line.line_number == 1) {
        statements_.emplace(institutions_.utf8_export(), books::TransactionIds::QuickIdHash,
                            payee_);
        return;
    }
    fields_.Take(line);
    // Past the most institutions nothing more is written, but every date is still checked, as
    // every amount is.
    const std::uint32_t date = DayNumber(ReadDate(fields_[kDateField], line.line_number));
    if (!piece) {
        accounts_ = 0;
        return;
    }
    std::int64_t amount = 0;
    ParseAmount(AmountText(fields_[kAmountField]), amount);
    // Accounts are numbered in order of appearance: with 2 known, number 2 is new and makes the
    // count 3, while 0 and 1 are known. The institution is passed on only for a new one.
    const bool new_account = *piece == accounts_;
    accounts_ += new_account ? 1 : 0;
    statements_->Add({*piece, date, amount,
                      new_account ? &institutions_.institutions()[*piece] : nullptr,
                      fields_[kDescriptionField], fields_[kMajorCategoryField],
                      fields_[kMinorCategoryField], fields_[kMemoField], fields_[kIdField]});
}

bool StatementFile::Write(const ChunkWrite& write) {
    // This also spools the transaction still waiting, so it must come before any spool is handed
    // on.
    const auto& statements = statements_->Settled();
    // The server date is the latest transaction date of all accounts, not the clock's, so it
    // depends on the export alone.
    std::uint32_t server_date = 0;
    for (const auto& statement : statements) {
        server_date = std::max(server_date, statement->last_date);
    }
    const std::vector<books::StatementAccount> accounts =
        books::ResolveAccounts(institutions_.institutions(), table_);
    std::string text(kFileHeader);
    text.append("<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n").append(kStatus);
    text.append("<DTSERVER>");
    AppendDateTime(server_date, text);
    text.append("\r\n<LANGUAGE>JPN\r\n<FI><ORG>").append(kOrganisation);
    text.append("</FI>\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n");
    bool spooled = true;
    // Money takes credit-card statements only after every bank statement.
    for (const books::AccountKind kind :
         {books::AccountKind::kBank, books::AccountKind::kCreditCard}) {
        const bool bank = kind == books::AccountKind::kBank;
        // Accounts of one kind must stand side by side in the list, as the loop below stops at the
        // first of another kind. A kind with no account gets no message set at all.
        const auto first =
            std::find_if(accounts.begin(), accounts.end(),
                         [kind](const auto& account) { return account.kind == kind; });
        if (first == accounts.end()) {
            continue;
        }
        text.append(bank ? "<BANKMSGSRSV1>\r\n" : "<CREDITCARDMSGSRSV1>\r\n");
        for (auto account = first; account != accounts.end() && account->kind == kind; ++account) {
            // The call stands left of the && so that it runs even after an earlier spool failed;
            // the failure still sticks in the result.
            spooled =
                WriteStatement(*statements[account->institution], *account, text, write) && spooled;
        }
        text.append(bank ? "</BANKMSGSRSV1>\r\n" : "</CREDITCARDMSGSRSV1>\r\n");
    }
    text.append("</OFX>\r\n");
    // Holds whatever followed the last spool, or the whole file when there is no account.
    write(text);
    return spooled;
}

// On entry text holds what is not yet written, such as the file header or the end of the statement
// before. On return it holds this statement's end, which the caller adds to and must pass on or
// write.
bool StatementFile::WriteStatement(AccountStatement& statement,
                                   const books::StatementAccount& account, std::string& text,
                                   const ChunkWrite& write) {
    const bool bank = account.kind == books::AccountKind::kBank;
    text.append(bank ? "<STMTTRNRS>" : "<CCSTMTTRNRS>").append("\r\n<TRNUID>0\r\n");
    text.append(kStatus).append(bank ? "<STMTRS>" : "<CCSTMTRS>").append("\r\n<CURDEF>JPY\r\n");
    if (bank) {
        text.append("<BANKACCTFROM><BANKID>").append(account.bank_id);
        if (!account.branch_id.empty()) {
            text.append("<BRANCHID>").append(account.branch_id);
        }
        text.append("<ACCTID>").append(account.account_id);
        text.append("<ACCTTYPE>SAVINGS</BANKACCTFROM>\r\n");
    } else {
        text.append("<CCACCTFROM><ACCTID>").append(account.account_id);
        text.append("</CCACCTFROM>\r\n");
    }
    text.append("<BANKTRANLIST>\r\n<DTSTART>");
    AppendDateTime(statement.first_date, text);
    text.append("\r\n<DTEND>");
    AppendDateTime(statement.last_date, text);
    text.append("\r\n");
    // Everything gathered so far has to go out before the spool, whose transactions belong right
    // after these tags.
    write(text);
    // A failure is only reported at the end, so the closing tags are still added and the elements
    // stay balanced.
    const bool spooled = statement.transactions.HandOn(write);
    // The export holds no balance: the statement's is what its transactions add up to, so that a
    // program that opens the account at this balance less its transactions opens it at 0.
    text.assign("</BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>");
    // Deposits of 5000 and a debit of 1200 give 3800, dated to the account's last transaction.
    AppendAmount(statement.balance, text);
    text.append("<DTASOF>");
    AppendDateTime(statement.last_date, text);
    text.append("</LEDGERBAL>\r\n")
        .append(bank ? "</STMTRS>\r\n</STMTTRNRS>\r\n" : "</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n");
    return spooled;
}

}  // namespace tallyport::ofx
