/*
 * Turns converted lines, added one at a time, into a QIF text. AddLine makes a record of each new
 * row and spools it under its institution's account, except that rows marked as transfers wait for
 * a row of the opposite amount, on the same date, in another account. Write then puts out the
 * categories, the accounts and each account's records. The header line has to come first, as it
 * creates the readers, and Write last, as it closes the rows still waiting. Piece numbers from
 * institutions_ index accounts_, which grows in step with them.
 */
#include "conversion/qif/qif_file.h"

#include <algorithm>
#include <limits>

#include "conversion/csv/cells.h"
#include "conversion/qif/qif_text.h"
#include "conversion/rules/export_rules.h"

namespace tallyport::qif {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRecordEnd = "^\r\n";
// What the 振替 cell of a row marked as a transfer holds.
constexpr std::string_view kTransferMark = "1";

// Only made identifiers are asked for, which read nothing back.
class NoIdsGiven final : public books::GivenIdText {
  public:
    bool MayHold(std::size_t, std::uint64_t, std::string_view) override { return true; }
};

std::string_view TypeOf(books::AccountKind kind) {
    return kind == books::AccountKind::kCreditCard ? "CCard" : "Bank";
}

// Writes an account header: for a bank account the lines are !Account, N with the name, TBank and
// ^. Write uses it both in the list of accounts and ahead of each account's records.
void AppendAccount(std::string_view name, books::AccountKind kind, std::string& text) {
    text.append("!Account").append(kLineEnd).append("N");
    AppendName(name, text);
    text.append(kLineEnd).append("T").append(TypeOf(kind)).append(kLineEnd).append(kRecordEnd);
}

}  // namespace

void QifFile::AddLine(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = institutions_.AddLine(line);
    // The cell readers depend on whether the export is UTF-8, which is known only once
    // institutions_ has seen the header.
    if (line.line_number == 1) {
        reader_.emplace(institutions_.utf8_export());
        descriptions_.emplace(*reader_);
        major_categories_.emplace(*reader_);
        minor_categories_.emplace(*reader_);
        memos_.emplace(*reader_);
        return;
    }
    fields_.Take(line);
    // Past the most institutions nothing is written, but every date is still checked.
    const std::uint32_t date = DayNumber(ReadDate(fields_[kDateField], line.line_number));
    if (!piece) {
        return;
    }
    // The first row of an institution carries the next unused number, so one account is added at a
    // time.
    if (*piece == accounts_.size()) {
        AddInstitution();
    }
    ++transactions_;
    std::int64_t amount = 0;
    ParseAmount(AmountText(fields_[kAmountField]), amount);
    const books::ElementText description = descriptions_->Read(fields_[kDescriptionField]);
    if (keep_identities_ || saved_ != nullptr) {
        Identify(*piece, date, amount, description.text, fields_[kIdField]);
        if (saved_ != nullptr && saved_->Contains(identity_)) {
            // A row saved before takes no part in the pairing of transfers either, so a new row
            // cannot be matched with it.
            return;
        }
        if (keep_identities_) {
            new_identities_.append(identity_).append(kLineEnd);
        }
    }
    ++new_transactions_;
    const books::ElementText memo = memos_->Read(fields_[kMemoField]);
    if (CellText(fields_[kTransferField], transfer_cell_) == kTransferMark) {
        // Without a category the record is left open, with no L line and no ^, because its
        // category depends on whether the other side turns up.
        MakeRecord(date, amount, description, memo, std::nullopt);
        AddTransfer(*piece, date, amount);
        return;
    }
    MakeRecord(date, amount, description, memo,
               CategoryOf(fields_[kMajorCategoryField], fields_[kMinorCategoryField]));
    accounts_[*piece].named = true;
    accounts_[*piece].records.Write(record_);
}

void QifFile::AddInstitution() {
    // Names are worked out for all institutions but only the newest is taken: earlier accounts
    // keep theirs, which spooled transfers may already mention.
    const std::vector<std::string> names = books::TableNames(institutions_.institutions());
    accounts_.push_back({names.back(), Spool(SpoolBufferSize(accounts_.size())), false});
}

void QifFile::Identify(std::size_t account, std::uint32_t date, std::int64_t amount,
                       std::string_view description, std::string_view id_field) {
    identity_.clear();
    // No usable ID holds a quote, so the quotes of an ID need no undoing.
    const std::string_view export_id = WithoutQuotes(id_field);
    if (books::IsUsableExportId(export_id)) {
        identity_.append(export_id);
        return;
    }
    const books::TransactionKey key{institutions_.institutions()[account].name, date, amount,
                                    description};
    NoIdsGiven none;
    ids_.Next(books::TransactionIds::IdLookUp{}, account, key, 0, none, made_id_);
    // The account's name keeps equal made identifiers of two accounts apart; an identifier from
    // the export stands alone.
    identity_.append(accounts_[account].name).append("\t").append(made_id_);
}

void QifFile::MakeRecord(std::uint32_t date, std::int64_t amount,
                         const books::ElementText& description, const books::ElementText& memo,
                         std::optional<std::string_view> category) {
    // Each line is its letter, its value and its end.
    constexpr std::size_t kLine = 1 + kLineEnd.size();
    // An upper bound, so that the writes below need no checks: five lines of letter and line end
    // (D, T, P, M, L), their values and the closing ^. It relies on WriteText putting out no more
    // bytes than it is given. A new kind of line has to be added here too.
    const std::size_t most = 2 * kLine + kDateBytes + kMostAmountBytes + kLine +
                             description.text.size() + kLine + memo.text.size() + kLine +
                             category.value_or("").size() + kRecordEnd.size();
    if (record_buffer_.size() < most) {
        record_buffer_.resize(std::max(most, 2 * record_buffer_.size()));
    }
    char* const start = record_buffer_.data();
    char* out = start;
    *out++ = 'D';
    out = cells::Put(kLineEnd, WriteDate(date, out));
    *out++ = 'T';
    out = cells::Put(kLineEnd, WriteAmount(amount, out));
    if (!description.text.empty()) {
        *out++ = 'P';
        out = cells::Put(kLineEnd, WriteText(description.text, out));
    }
    if (!memo.text.empty()) {
        *out++ = 'M';
        out = cells::Put(kLineEnd, WriteText(memo.text, out));
    }
    // Three cases: no value leaves the record open for Finish, an empty category closes it without
    // an L line, and any other is written before the close.
    if (category) {
        // Its parts were written by AppendName as it was made.
        if (!category->empty()) {
            *out++ = 'L';
            out = cells::Put(kLineEnd, cells::Put(*category, out));
        }
        out = cells::Put(kRecordEnd, out);
    }
    // A view into record_buffer_, valid only until the next MakeRecord; a row that waits is
    // therefore copied.
    record_ = std::string_view(start, static_cast<std::size_t>(out - start));
}

// The view returned points into category_ or a remembered place, either of which a later call may
// overwrite, so it is to be used at once. Cells over 256 bytes are not remembered, which keeps the
// places small.
std::string_view QifFile::CategoryOf(std::string_view major_field, std::string_view minor_field) {
    // An export names its few categories line after line: one found among those made lately
    // costs a comparison of its cells' bytes, decoding nothing.
    constexpr std::size_t kMostRememberedBytes = 256;
    if (major_field.size() > kMostRememberedBytes || minor_field.size() > kMostRememberedBytes) {
        MakeCategory(major_categories_->Read(major_field), minor_categories_->Read(minor_field));
        return category_;
    }
    const FieldKey major_key(major_field);
    const FieldKey minor_key(minor_field);
    // Each pair of cells has two places, so that two pairs whose hashes meet do not take turns
    // pushing each other out.
    const std::size_t first_place =
        ((major_key.Hash() ^ (minor_key.Hash() >> 7)) >> 32) % categories_made_.size() &
        ~std::size_t{1};
    // Clearing the lowest bit makes first_place even: a remainder of 13 becomes 12, and places 12
    // and 13 are searched. This needs an even number of places, or the second could lie past the
    // end. A match skips MakeCategory, which already saw this pair when the place was filled.
    for (std::size_t place = first_place; place < first_place + 2; ++place) {
        const CategoryMade& made = categories_made_[place];
        if (made.used && made.major_key.Same(made.major_field, major_field, major_key) &&
            made.minor_key.Same(made.minor_field, minor_field, minor_key)) {
            return made.category;
        }
    }
    // The first place, once filled, is kept for good; later pairs that land here overwrite the
    // second.
    CategoryMade& made =
        categories_made_[first_place + (categories_made_[first_place].used ? 1 : 0)];
    MakeCategory(major_categories_->Read(major_field), minor_categories_->Read(minor_field));
    made.major_field.assign(major_field);
    made.minor_field.assign(minor_field);
    made.major_key = major_key;
    made.minor_key = minor_key;
    made.category.assign(category_);
    made.used = true;
    return made.category;
}

void QifFile::MakeCategory(const books::ElementText& major, const books::ElementText& minor) {
    const bool income = major.text == kIncomeMajorCategory;
    const std::string& parent = income ? parents_.income : parents_.expense;
    category_.clear();
    std::size_t parts = 0;
    // Parent Out, major Food and minor Rice give Out:Food:Rice, if AppendName leaves the names as
    // they are. An empty part takes no colon with it, so without a parent the result is Food:Rice.
    for (const std::string_view part : {std::string_view(parent), major.text, minor.text}) {
        if (part.empty()) {
            continue;
        }
        if (parts++ > 0) {
            category_.push_back(':');
        }
        AppendName(part, category_);
    }
    // A parent alone is no category: a row with neither cell filled gets no L line.
    if (major.text.empty() && minor.text.empty()) {
        category_.clear();
        return;
    }
    const std::string_view category = category_;
    // A category past the limit is still written in its records and is only left out of the list.
    if (categories_.size() >= kMostListedCategories ||
        categories_.find(category) != categories_.end()) {
        return;
    }
    categories_.try_emplace(std::string(category), income);
    // A sub-category is listed after its parent, which a reader may need to know first.
    if (!minor.text.empty() && !major.text.empty()) {
        // Cuts off the last part, so Out:Food:Rice also lists Out:Food. This counts on AppendName
        // leaving no colon inside a part.
        categories_.try_emplace(std::string(category.substr(0, category.rfind(':'))), income);
    }
}

// Pairs the row just made with a waiting one, or lets it wait. If -5000 in account 0 is waiting,
// +5000 of the same date in account 1 looks up -5000 and finds it; a second row of account 0 would
// not match, as both sides must lie in different accounts.
void QifFile::AddTransfer(std::size_t account, std::uint32_t date, std::int64_t amount) {
    // The lowest amount has no opposite an export can hold.
    if (amount != std::numeric_limits<std::int64_t>::min()) {
        const auto [first, last] = waiting_.equal_range({date, -amount});
        const auto other_side = std::find_if(first, last, [account](const auto& waiting) {
            return waiting.second.account != account;
        });
        if (other_side != last) {
            // Copied, because erasing the entry destroys the original.
            const WaitingTransfer paired = other_side->second;
            waiting_.erase(other_side);
            // Only the earlier row is written, with this account's name in brackets as its
            // category; the record of the present row is dropped, the bracketed name standing for
            // it.
            category_.clear();
            category_.push_back('[');
            AppendName(accounts_[account].name, category_);
            category_.push_back(']');
            // This account may have no record of its own, yet it has to be listed because the
            // other one refers to it.
            accounts_[account].named = true;
            Finish(paired.account,
                   std::string_view(waiting_records_).substr(paired.at, paired.size), category_);
            // Comes after Finish, whose view into waiting_records_ would dangle if the text were
            // compacted first.
            ForgetWaiting(paired);
            return;
        }
    }
    // After the rows of the same key: the earliest is paired first.
    waiting_.insert({{date, amount}, {account, waiting_records_.size(), record_.size()}});
    // The entry above took the size before this append as the record's offset, so the two steps
    // cannot be swapped.
    waiting_records_.append(record_);
}

// The row must already be erased from waiting_, or compaction would copy it again as one still
// waiting.
void QifFile::ForgetWaiting(const WaitingTransfer& row) {
    paired_bytes_ += row.size;
    // Compacted once half is paired rows', so that memory follows the rows still waiting, each
    // record moved no more often, on average, than once.
    constexpr std::size_t kLeastCompacted = std::size_t{1} << 16;
    // With 200,000 bytes held, 90,000 paired ones are left in place; at 100,000 the other 100,000
    // are copied and the old text is freed. Below 65,536 paired bytes nothing is moved.
    if (paired_bytes_ < kLeastCompacted || 2 * paired_bytes_ < waiting_records_.size()) {
        return;
    }
    std::string kept;
    kept.reserve(waiting_records_.size() - paired_bytes_);
    for (auto& [key, waiting] : waiting_) {
        const std::size_t at = kept.size();
        // Records end up in the order of waiting_ and not of arrival, which does not matter as
        // each is found through its own offset.
        kept.append(waiting_records_, waiting.at, waiting.size);
        waiting.at = at;
    }
    waiting_records_.swap(kept);
    paired_bytes_ = 0;
}

// Closes a record that MakeRecord left open. The category must already have been through
// AppendName, since it is written as it is.
void QifFile::Finish(std::size_t account, std::string_view record, std::string_view category) {
    category_line_.clear();
    if (!category.empty()) {
        category_line_.append("L").append(category).append(kLineEnd);
    }
    category_line_.append(kRecordEnd);
    accounts_[account].named = true;
    accounts_[account].records.Write(record);
    accounts_[account].records.Write(category_line_);
}

bool QifFile::Write(const ChunkWrite& write) {
    const std::vector<books::StatementAccount> accounts =
        books::ResolveAccounts(institutions_.institutions(), table_);
    // The rows still waiting have no other side among those written.
    std::string category;
    AppendName(kTransferCategory, category);
    // Done before the accounts are listed, because Finish marks accounts as named and the list
    // below holds only those.
    for (const auto& [key, row] : waiting_) {
        Finish(row.account, std::string_view(waiting_records_).substr(row.at, row.size), category);
    }
    waiting_.clear();
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(waiting_records_);

    std::string text;
    if (!categories_.empty()) {
        text.append("!Type:Cat").append(kLineEnd);
        for (const auto& [name, income] : categories_) {
            text.append("N").append(name).append(kLineEnd);
            text.append(income ? "I" : "E").append(kLineEnd).append(kRecordEnd);
        }
    }
    for (const books::StatementAccount& statement : accounts) {
        if (accounts_[statement.institution].named) {
            AppendAccount(accounts_[statement.institution].name, statement.kind, text);
        }
    }
    bool spooled = true;
    for (const books::StatementAccount& statement : accounts) {
        Account& account = accounts_[statement.institution];
        // An account stays unnamed when none of its rows was written and no transfer refers to it,
        // for example when all its rows were saved before.
        if (!account.named) {
            continue;
        }
        AppendAccount(account.name, statement.kind, text);
        text.append("!Type:").append(TypeOf(statement.kind)).append(kLineEnd);
        // The heading has to go out before the spooled records. For the first account this text
        // also carries the lists of categories and accounts.
        write(text);
        text.clear();
        // HandOn stands first so that it runs for every account, even after an earlier one failed.
        spooled = account.records.HandOn(write) && spooled;
    }
    write(text);
    return spooled;
}

}  // namespace tallyport::qif
