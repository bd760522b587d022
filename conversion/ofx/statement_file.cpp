#include "conversion/ofx/statement_file.h"

#include <algorithm>
#include <charconv>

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

std::uint32_t DateNumber(const CalendarDay& day) {
    return static_cast<std::uint32_t>(day.year * 10000 + day.month * 100 + day.day);
}

// A day at noon GMT, which Money shows on the same day for a user in any zone from UTC-11 to
// UTC+11, and libofx reads as that day's noon.
void AppendDateTime(std::uint32_t date, std::string& out) {
    char digits[8];
    for (int at = 7; at >= 0; --at) {
        digits[at] = static_cast<char>('0' + date % 10);
        date /= 10;
    }
    out.append(digits, sizeof digits).append("120000");
}

void AppendNumber(std::int64_t number, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

std::string_view TransactionType(std::int64_t amount) {
    return amount > 0 ? "DEP" : amount < 0 ? "DEBIT" : "OTHER";
}

void AppendPiece(std::string_view piece, std::string& joined) {
    if (piece.empty()) {
        return;
    }
    if (!joined.empty()) {
        joined.push_back(' ');
    }
    joined.append(piece);
}

}  // namespace

struct StatementFile::Account {
    // The institution's name, decoded.
    std::string institution;
    std::string id;
    std::uint32_t first_date = 0;
    std::uint32_t last_date = 0;
    Spool transactions;
};

StatementFile::StatementFile() = default;
StatementFile::~StatementFile() = default;

void StatementFile::AddLine(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = dealer_.Deal(line);
    if (line.line_number == 1) {
        reader_.emplace(dealer_.utf8_export());
        return;
    }
    SplitFields(line.head, fields_);
    // Past the most institutions nothing more is written, but every date is still checked, as
    // every amount is.
    const std::uint32_t date = DateNumber(ReadDate(Field(kDateField), line.line_number));
    if (!piece) {
        accounts_.clear();
        return;
    }
    if (*piece == accounts_.size()) {
        AddAccount(line.institution_field);
    }
    AddTransaction(*piece, date);
}

void StatementFile::AddAccount(std::string_view institution_field) {
    auto account = std::make_unique<Account>();
    account->institution = reader_->Read(institution_field, description_);
    // Two names that decode alike (bytes that do not decode, say) must still be two accounts.
    for (unsigned variant = 0;; ++variant) {
        account->id = AccountId(account->institution, variant);
        const bool taken = std::any_of(accounts_.begin(), accounts_.end(),
                                       [&](const auto& other) { return other->id == account->id; });
        if (!taken) {
            break;
        }
    }
    accounts_.push_back(std::move(account));
}

void StatementFile::AddTransaction(std::size_t account_index, std::uint32_t date) {
    Account& account = *accounts_[account_index];
    const std::string_view export_id = CellText(Field(kIdField), export_id_);
    ids_.Expect(account_index, export_id);
    std::int64_t amount = 0;
    ParseAmount(AmountText(Field(kAmountField)), amount);

    const std::string_view description =
        TrimSpaces(reader_->Read(Field(kDescriptionField), description_));
    bool name_cut = false;
    const std::string_view name = CutToCharacters(description, kMostNameCharacters, name_cut);
    joined_memo_.clear();
    if (name_cut) {
        AppendPiece(description, joined_memo_);
    }
    AppendPiece(TrimSpaces(reader_->Read(Field(kMajorCategoryField), major_)), joined_memo_);
    AppendPiece(TrimSpaces(reader_->Read(Field(kMinorCategoryField), minor_)), joined_memo_);
    AppendPiece(TrimSpaces(reader_->Read(Field(kMemoField), memo_)), joined_memo_);
    bool memo_cut = false;
    const std::string_view memo = CutToCharacters(joined_memo_, kMostMemoCharacters, memo_cut);

    ids_.Next(account_index, TransactionKey{account.institution, date, amount, description},
              export_id, id_);

    account.first_date = account.first_date == 0 ? date : std::min(account.first_date, date);
    account.last_date = std::max(account.last_date, date);

    transaction_.clear();
    transaction_.append("<STMTTRN><TRNTYPE>").append(TransactionType(amount));
    transaction_.append("<DTPOSTED>");
    AppendDateTime(date, transaction_);
    transaction_.append("<TRNAMT>");
    AppendNumber(amount, transaction_);
    transaction_.append("<FITID>").append(id_);
    if (!name.empty()) {
        transaction_.append("<NAME>");
        AppendEscaped(name, transaction_);
    }
    if (!memo.empty()) {
        transaction_.append("<MEMO>");
        AppendEscaped(memo, transaction_);
    }
    transaction_.append("</STMTTRN>\r\n");
    account.transactions.Write(transaction_);
}

bool StatementFile::Write(const ChunkWrite& write) {
    std::uint32_t server_date = 0;
    for (const auto& account : accounts_) {
        server_date = std::max(server_date, account->last_date);
    }
    std::string text(kFileHeader);
    text.append("<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n").append(kStatus);
    text.append("<DTSERVER>");
    AppendDateTime(server_date, text);
    text.append("\r\n<LANGUAGE>JPN\r\n<FI><ORG>").append(kOrganisation);
    text.append("</FI>\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n");
    bool spooled = true;
    for (const auto& account : accounts_) {
        text.append("<STMTTRNRS>\r\n<TRNUID>0\r\n").append(kStatus);
        text.append("<STMTRS>\r\n<CURDEF>JPY\r\n<BANKACCTFROM><BANKID>").append(kBankId);
        text.append("<ACCTID>").append(account->id).append("<ACCTTYPE>SAVINGS</BANKACCTFROM>\r\n");
        text.append("<BANKTRANLIST>\r\n<DTSTART>");
        AppendDateTime(account->first_date, text);
        text.append("\r\n<DTEND>");
        AppendDateTime(account->last_date, text);
        text.append("\r\n");
        write(text);
        spooled = account->transactions.HandOn(write) && spooled;
        text.assign("</BANKTRANLIST>\r\n<LEDGERBAL><BALAMT>0<DTASOF>");
        AppendDateTime(account->last_date, text);
        text.append("</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n");
    }
    text.append("</BANKMSGSRSV1>\r\n</OFX>\r\n");
    write(text);
    return spooled;
}

}  // namespace tallyport::ofx
