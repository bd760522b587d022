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

char* PutElement(const ElementText& element, char* out) {
    return element.markup ? WriteEscaped(element.text, out) : Put(element.text, out);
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
    // No usable ID holds a quote, so the quotes of an ID need no undoing.
    const std::string_view export_id = WithoutQuotes(transaction.id);
    ids_.Expect(transaction.account, export_id);

    const ElementText description = descriptions_.Read(transaction.description);
    ElementText name = description;
    bool name_cut = false;
    if (description.units > kMostNameCharacters) {
        name.text = CutToCharacters(description.text, kMostNameCharacters, name_cut);
    }
    GatherMemo(transaction, description, name_cut);

    ids_.Next(
        transaction.account,
        TransactionKey{account.institution, transaction.date, transaction.amount, description.text},
        export_id, id_);

    account.first_date =
        account.first_date == 0 ? transaction.date : std::min(account.first_date, transaction.date);
    account.last_date = std::max(account.last_date, transaction.date);
    account.transactions.Write(TransactionText(transaction, name));
}

void AccountStatements::GatherMemo(const TransactionFields& transaction,
                                   const ElementText& description, bool name_cut) {
    memo_.clear();
    if (name_cut) {
        memo_.push_back(description);
    }
    for (const ElementText& piece :
         {major_categories_.Read(transaction.major_category),
          minor_categories_.Read(transaction.minor_category), memos_.Read(transaction.memo)}) {
        if (!piece.text.empty()) {
            memo_.push_back(piece);
        }
    }
    std::size_t units = memo_.empty() ? 0 : memo_.size() - 1;
    for (const ElementText& piece : memo_) {
        units += piece.units;
    }
    if (units <= kMostMemoCharacters) {
        return;
    }
    cut_memo_.clear();
    for (const ElementText& piece : memo_) {
        AppendPiece(piece.text, cut_memo_);
    }
    bool cut = false;
    const std::string_view memo = CutToCharacters(cut_memo_, kMostMemoCharacters, cut);
    memo_.assign(1, ElementText{memo, CharacterUnits(memo), HoldsMarkup(memo)});
}

void AccountStatements::AddAccount(std::string_view institution_field) {
    auto account = std::make_unique<AccountStatement>();
    account->institution = reader_.Read(institution_field, institution_);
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
                                                    const ElementText& name) {
    std::size_t memo_bytes = memo_.size();
    for (const ElementText& piece : memo_) {
        memo_bytes += piece.text.size();
    }
    // transaction_ only ever lengthens, so that it is filled without a check per piece. The
    // longest the text can be: its tags and numbers, and every byte of NAME and MEMO escaped.
    constexpr std::size_t kMostFixedBytes = 160;
    const std::size_t most =
        kMostFixedBytes + id_.size() + kMostEscapedBytes * (name.text.size() + memo_bytes);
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
    if (!name.text.empty()) {
        out = PutElement(name, Put("<NAME>", out));
    }
    if (!memo_.empty()) {
        out = Put("<MEMO>", out);
        for (std::size_t piece = 0; piece < memo_.size(); ++piece) {
            if (piece > 0) {
                *out++ = ' ';
            }
            out = PutElement(memo_[piece], out);
        }
    }
    out = Put("</STMTTRN>\r\n", out);
    return std::string_view(transaction_.data(),
                            static_cast<std::size_t>(out - transaction_.data()));
}

}  // namespace tallyport::ofx
