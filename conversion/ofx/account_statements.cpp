#include "conversion/ofx/account_statements.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "conversion/csv/cells.h"

namespace tallyport::ofx {
namespace {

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

char* Put(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* PutDateTime(std::uint32_t date, char* out) {
    for (int at = 7; at >= 0; --at) {
        out[at] = static_cast<char>('0' + date % 10);
        date /= 10;
    }
    return Put("120000", out + 8);
}

}  // namespace

void AppendDateTime(std::uint32_t date, std::string& out) {
    char text[14];
    out.append(text, PutDateTime(date, text));
}

void AccountStatements::Add(const TransactionFields& transaction) {
    if (transaction.account == accounts_.size()) {
        AddAccount(transaction.institution);
    }
    AccountStatement& account = *accounts_[transaction.account];
    const std::string_view export_id = CellText(transaction.id, export_id_);
    ids_.Expect(transaction.account, export_id);

    const std::string_view description =
        TrimSpaces(reader_.Read(transaction.description, description_));
    bool name_cut = false;
    const std::string_view name = CutToCharacters(description, kMostNameCharacters, name_cut);
    joined_memo_.clear();
    if (name_cut) {
        AppendPiece(description, joined_memo_);
    }
    AppendPiece(TrimSpaces(reader_.Read(transaction.major_category, major_)), joined_memo_);
    AppendPiece(TrimSpaces(reader_.Read(transaction.minor_category, minor_)), joined_memo_);
    AppendPiece(TrimSpaces(reader_.Read(transaction.memo, memo_)), joined_memo_);
    bool memo_cut = false;
    const std::string_view memo = CutToCharacters(joined_memo_, kMostMemoCharacters, memo_cut);

    ids_.Next(
        transaction.account,
        TransactionKey{account.institution, transaction.date, transaction.amount, description},
        export_id, id_);

    account.first_date =
        account.first_date == 0 ? transaction.date : std::min(account.first_date, transaction.date);
    account.last_date = std::max(account.last_date, transaction.date);
    account.transactions.Write(TransactionText(transaction, name, memo));
}

void AccountStatements::AddAccount(std::string_view institution_field) {
    auto account = std::make_unique<AccountStatement>();
    account->institution = reader_.Read(institution_field, description_);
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

std::string_view AccountStatements::TransactionText(const TransactionFields& transaction,
                                                    std::string_view name, std::string_view memo) {
    // transaction_ only ever lengthens, so that it is filled without a check per piece. The
    // longest the text can be: its tags and numbers, and every byte of NAME and MEMO escaped.
    constexpr std::size_t kMostFixedBytes = 160;
    const std::size_t most =
        kMostFixedBytes + id_.size() + kMostEscapedBytes * (name.size() + memo.size());
    if (transaction_.size() < most) {
        transaction_.resize(std::max(most, 2 * transaction_.size()));
    }
    char* out = transaction_.data();
    out = Put("<STMTTRN><TRNTYPE>", out);
    out = Put(TransactionType(transaction.amount), out);
    out = Put("<DTPOSTED>", out);
    out = PutDateTime(transaction.date, out);
    out = Put("<TRNAMT>", out);
    out = std::to_chars(out, out + 24, transaction.amount).ptr;
    out = Put("<FITID>", out);
    out = Put(id_, out);
    if (!name.empty()) {
        out = WriteEscaped(name, Put("<NAME>", out));
    }
    if (!memo.empty()) {
        out = WriteEscaped(memo, Put("<MEMO>", out));
    }
    out = Put("</STMTTRN>\r\n", out);
    return std::string_view(transaction_.data(),
                            static_cast<std::size_t>(out - transaction_.data()));
}

}  // namespace tallyport::ofx
