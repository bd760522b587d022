/*
 * Builds the STMTTRN text of each transaction and files it in its account's spool, running one
 * transaction behind the input. Add looks up the export's ID, chooses the payee, cuts the NAME,
 * gathers the MEMO and makes the text with a provisional FITID; it then settles the transaction
 * before, which fixes that one's FITID and spools it. Settled has to be called after the last Add,
 * or the last transaction stays out of its spool. Two slots take turns holding made transactions,
 * while the memo and category buffers are overwritten by later calls.
 */
#include "conversion/ofx/account_statements.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "conversion/csv/cells.h"
#include "conversion/ofx/escaped_text.h"
#include "conversion/rules/export_rules.h"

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

// Checks no bounds: the caller makes room beforehand and passes text that views real memory, even
// when empty.
char* Put(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Text known to hold no markup is copied straight, which spares the search for characters to
// escape.
char* PutElement(const books::ElementText& element, char* out) {
    return element.markup ? WriteEscaped(element.text, out) : Put(element.text, out);
}

char* PutDateTime(std::uint32_t date, char* out) {
    return Put("120000", WriteDayNumber(date, out));
}

}  // namespace

void AppendAmount(AmountSum amount, std::string& out) {
    __extension__ typedef unsigned __int128 Magnitude;
    char digits[40];
    char* start = digits + sizeof digits;
    // Negated as an unsigned number, so that the lowest value, which has no positive counterpart,
    // comes out right. Its 39 digits and the sign fill the 40 bytes exactly.
    Magnitude left =
        amount < 0 ? Magnitude{0} - static_cast<Magnitude>(amount) : static_cast<Magnitude>(amount);
    // The body runs at least once, so that zero is written as "0".
    do {
        *--start = static_cast<char>('0' + static_cast<int>(left % 10));
        left /= 10;
    } while (left != 0);
    if (amount < 0) {
        *--start = '-';
    }
    out.append(start, digits + sizeof digits);
}

void AppendDateTime(std::uint32_t date, std::string& out) {
    // Eight digits of the day and six of the time, with no terminator.
    char text[14];
    out.append(text, PutDateTime(date, text));
}

void AccountStatements::Add(const TransactionFields& transaction) {
    // An account number equal to the count so far is a new account, and only then is the
    // institution pointer followed, so it must be set.
    if (transaction.account == accounts_.size()) {
        AddAccount(*transaction.institution);
    }
    MadeTransaction& made = made_[next_made_];
    made.account = transaction.account;
    made.key.institution = accounts_[transaction.account]->institution;
    made.key.date = transaction.date;
    made.key.amount = transaction.amount;
    // No usable ID holds a quote, so the quotes of an ID need no undoing. The ID is looked up
    // while the text is made and the transaction before is settled.
    const books::TransactionIds::IdLookUp look_up =
        ids_.LookUp(transaction.account, WithoutQuotes(transaction.id));
    const books::ElementText description = descriptions_.Read(transaction.description);
    made.description.assign(description.text);
    made.key.description = made.description;
    const books::ElementText payee = PayeeText(transaction, description);
    books::ElementText name = payee;
    bool name_cut = false;
    // A payee of 40 units leaves at most 32 in the NAME, and the uncut payee goes on to the MEMO.
    // The markup flag stays the payee's: if the cut removed the markup, escaping merely copies the
    // rest.
    if (payee.units > kMostNameUnits) {
        const books::CutText cut = books::CutToUtf16Units(payee.text, kMostNameUnits);
        name.text = cut.text;
        name.units = cut.units;
        name_cut = cut.cut;
    }
    GatherMemo(transaction, description, payee, name_cut);
    MakeText(made, name, look_up.export_id);
    // Taken only once the text is made, since making it may move its buffer. The slot is not
    // filled again before it is settled, so the view holds until then.
    made.look_up = {std::string_view(made.text).substr(made.id_at, made.id_end - made.id_at),
                    look_up.hash};

    AccountStatement& account = *accounts_[transaction.account];
    // A first date of 0 stands for no transaction yet; taking the minimum with it would keep it at
    // 0 for good.
    account.first_date =
        account.first_date == 0 ? transaction.date : std::min(account.first_date, transaction.date);
    account.last_date = std::max(account.last_date, transaction.date);
    account.balance += transaction.amount;

    // The first transaction goes to slot 0 and the second to slot 1, after which slot 0 is settled
    // and free for the third. Settling in this order also keeps each spool in the order of the
    // input.
    next_made_ = 1 - next_made_;
    if (made_[next_made_].waiting) {
        Settle(made_[next_made_]);
    }
    made.waiting = true;
}

const std::vector<std::unique_ptr<AccountStatement>>& AccountStatements::Settled() {
    // The slot filled last is the one not due next. Once it is settled it no longer waits, so a
    // second call writes nothing twice.
    const std::size_t before = 1 - next_made_;
    if (made_[before].waiting) {
        Settle(made_[before]);
    }
    return accounts_;
}

void AccountStatements::Settle(MadeTransaction& made) {
    Spool& spool = accounts_[made.account]->transactions;
    const std::string_view text(made.text.data(), made.text_size);
    const std::string_view export_id = text.substr(made.id_at, made.id_end - made.id_at);
    // The ID's place is worked out before anything is written: with 1000 bytes in the spool and
    // the ID 70 bytes into the text, it will stand at 1070. The ID to use comes back in id_.
    ids_.Next(made.look_up, made.account, made.key, spool.size() + made.id_at, spooled_ids_, id_);
    made.waiting = false;
    if (id_ == export_id) {
        spool.Write(text);
        return;
    }
    // A different ID is spliced in between the text before and after the provisional one, which
    // may be empty. The text in the slot itself is left as made.
    spool.Write(text.substr(0, made.id_at));
    spool.Write(id_);
    spool.Write(text.substr(made.id_end));
}

// An ID given as a FITID is followed in its text by the next element's '<', which no ID holds.
bool AccountStatements::SpooledIds::MayHold(std::size_t account, std::uint64_t where,
                                            std::string_view id) {
    // A failed read counts as a possible match.
    if (!accounts_[account]->transactions.ReadBack(where, id.size() + 1, read_)) {
        return true;
    }
    // The extra byte tells an ID from a longer one that starts alike: for A1, "A1<" matches but
    // "A12" does not.
    return read_.size() == id.size() + 1 && read_.starts_with(id) && read_.back() == '<';
}

books::ElementText AccountStatements::PayeeText(const TransactionFields& transaction,
                                                const books::ElementText& description) {
    if (payee_ == Payee::kDescription) {
        return description;
    }
    const books::ElementText major = major_categories_.Read(transaction.major_category);
    const books::ElementText minor = minor_categories_.Read(transaction.minor_category);
    category_.assign(major.text);
    if (!major.text.empty() && !minor.text.empty()) {
        category_.push_back('/');
    }
    category_.append(minor.text);
    // The text views category_, so it holds only until the next category is built. The slash
    // counts as one unit: parts of 2 and 3 units make 6.
    return {category_,
            major.units + minor.units +
                (category_.size() > major.text.size() + minor.text.size() ? 1 : 0),
            major.markup || minor.markup};
}

void AccountStatements::GatherMemo(const TransactionFields& transaction,
                                   const books::ElementText& description,
                                   const books::ElementText& payee, bool name_cut) {
    memo_.clear();
    if (name_cut) {
        memo_.push_back(payee);
    }
    const auto gather = [this](const books::ElementText& piece) {
        if (!piece.text.empty()) {
            memo_.push_back(piece);
        }
    };
    // The MEMO takes the columns that the NAME did not use, so nothing appears in both unless the
    // NAME was cut.
    if (payee_ == Payee::kCategory) {
        gather(description);
    } else {
        gather(major_categories_.Read(transaction.major_category));
        gather(minor_categories_.Read(transaction.minor_category));
    }
    gather(memos_.Read(transaction.memo));
    // One space between neighbours: pieces of 10, 5 and 20 units come to 37. The pieces are joined
    // into one string only if this total is over the limit.
    std::size_t units = memo_.empty() ? 0 : memo_.size() - 1;
    for (const books::ElementText& piece : memo_) {
        units += piece.units;
    }
    if (units <= kMostMemoUnits) {
        return;
    }
    cut_memo_.clear();
    for (const books::ElementText& piece : memo_) {
        AppendPiece(piece.text, cut_memo_);
    }
    const books::CutText memo = books::CutToUtf16Units(cut_memo_, kMostMemoUnits);
    // Markup is looked for afresh, because the cut may have dropped the piece that held it. The
    // single piece left views cut_memo_, which must stay as it is until the text is made.
    memo_.assign(1, books::ElementText{memo.text, memo.units, books::HoldsMarkup(memo.text)});
}

void AccountStatements::AddAccount(const books::ExportInstitution& institution) {
    auto account = std::make_unique<AccountStatement>();
    // The buffer size is chosen from the number of accounts already open, so this comes before the
    // new one is added.
    account->transactions = Spool(SpoolBufferSize(accounts_.size()));
    account->institution = institution.name;
    account->id = institution.default_id;
    accounts_.push_back(std::move(account));
}

void AccountStatements::MakeText(MadeTransaction& transaction, const books::ElementText& name,
                                 std::string_view export_id) {
    // Starts at one byte per piece, which covers the spaces between them.
    std::size_t memo_bytes = memo_.size();
    for (const books::ElementText& piece : memo_) {
        memo_bytes += piece.text.size();
    }
    // The text only ever lengthens, so that it is filled without a check per piece. The longest
    // it can be: its tags and numbers, and every byte of NAME and MEMO escaped.
    constexpr std::size_t kMostFixedBytes = 160;
    // With an ID of 10 bytes, a NAME of 20 and one MEMO piece of 30, this is 160 + 10 + 5 * (20 +
    // 31) = 425. A new element or longer tag must still fit within the fixed part.
    const std::size_t most =
        kMostFixedBytes + export_id.size() + kMostEscapedBytes * (name.text.size() + memo_bytes);
    std::string& text = transaction.text;
    if (text.size() < most) {
        text.resize(std::max(most, 2 * text.size()));
    }
    char* out = text.data();
    out = Put("<STMTTRN><TRNTYPE>", out);
    out = Put(TransactionType(transaction.key.amount), out);
    out = Put("<DTPOSTED>", out);
    out = PutDateTime(transaction.key.date, out);
    out = Put("<TRNAMT>", out);
    // A 64-bit amount takes at most 20 characters with its sign, so 24 always suffice and the
    // result needs no check.
    out = std::to_chars(out, out + 24, transaction.key.amount).ptr;
    out = Put("<FITID>", out);
    // Until the transaction is settled its FITID is the export's ID where that may serve.
    transaction.id_at = static_cast<std::size_t>(out - text.data());
    // An ID that cannot serve is written as none, and may view nothing at all (an export without
    // an ID column), which memcpy may not be given.
    if (!export_id.empty()) {
        out = Put(export_id, out);
    }
    transaction.id_end = static_cast<std::size_t>(out - text.data());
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
    // The string may be longer than this and end in bytes of an earlier transaction, so readers
    // must stop at text_size.
    transaction.text_size = static_cast<std::size_t>(out - text.data());
}

}  // namespace tallyport::ofx
