#include "conversion/qif/qif_file.h"

#include <algorithm>
#include <cstring>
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

// A hash of a text's length and its first bytes, enough to spread a few hundred categories.
std::size_t QuickHash(std::string_view text) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), std::min<std::size_t>(sizeof word, text.size()));
    return static_cast<std::size_t>((word ^ text.size()) * 0x9E3779B97F4A7C15ULL >> 32);
}

std::string_view TypeOf(books::AccountKind kind) {
    return kind == books::AccountKind::kCreditCard ? "CCard" : "Bank";
}

void AppendAccount(std::string_view name, books::AccountKind kind, std::string& text) {
    text.append("!Account").append(kLineEnd).append("N");
    AppendText(name, TextPlace::kName, text);
    text.append(kLineEnd).append("T").append(TypeOf(kind)).append(kLineEnd).append(kRecordEnd);
}

}  // namespace

void QifFile::AddLine(const ConvertedLine& line) {
    const std::optional<std::size_t> piece = institutions_.AddLine(line);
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
            return;
        }
        if (keep_identities_) {
            new_identities_.append(identity_).append(kLineEnd);
        }
    }
    ++new_transactions_;
    MakeRecord(date, amount, description, memos_->Read(fields_[kMemoField]));
    if (CellText(fields_[kTransferField], transfer_cell_) == kTransferMark) {
        AddTransfer(*piece, date, amount);
        return;
    }
    category_.clear();
    AppendCategory(major_categories_->Read(fields_[kMajorCategoryField]),
                   minor_categories_->Read(fields_[kMinorCategoryField]));
    Finish(*piece, record_, category_);
}

void QifFile::AddInstitution() {
    const std::vector<std::string> names = books::TableNames(institutions_.institutions());
    accounts_.push_back({names.back(), Spool(), false});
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
    identity_.append(accounts_[account].name).append("\t").append(made_id_);
}

void QifFile::MakeRecord(std::uint32_t date, std::int64_t amount,
                         const books::ElementText& description, const books::ElementText& memo) {
    record_.clear();
    record_.push_back('D');
    AppendDate(date, record_);
    record_.append(kLineEnd).append("T");
    AppendAmount(amount, record_);
    record_.append(kLineEnd);
    if (!description.text.empty()) {
        record_.append("P");
        AppendText(description.text, TextPlace::kText, record_);
        record_.append(kLineEnd);
    }
    if (!memo.text.empty()) {
        record_.append("M");
        AppendText(memo.text, TextPlace::kText, record_);
        record_.append(kLineEnd);
    }
}

void QifFile::AppendCategory(const books::ElementText& major, const books::ElementText& minor) {
    // An export names its few categories line after line: one found among those made lately
    // costs two comparisons.
    CategoryMade& made = categories_made_[(QuickHash(major.text) * 31 + QuickHash(minor.text)) %
                                          categories_made_.size()];
    if (made.used && made.major == major.text && made.minor == minor.text) {
        category_.append(made.category);
        return;
    }
    MakeCategory(major, minor);
    made = {std::string(major.text), std::string(minor.text), category_, true};
}

void QifFile::MakeCategory(const books::ElementText& major, const books::ElementText& minor) {
    const bool income = major.text == kIncomeMajorCategory;
    const std::string& parent = income ? parents_.income : parents_.expense;
    const std::size_t start = category_.size();
    std::size_t parts = 0;
    for (const std::string_view part : {std::string_view(parent), major.text, minor.text}) {
        if (part.empty()) {
            continue;
        }
        if (parts++ > 0) {
            category_.push_back(':');
        }
        AppendText(part, TextPlace::kName, category_);
    }
    const std::string_view category = std::string_view(category_).substr(start);
    if (major.text.empty() && minor.text.empty()) {
        category_.resize(start);
        return;
    }
    if (categories_.size() >= kMostListedCategories ||
        categories_.find(category) != categories_.end()) {
        return;
    }
    categories_.try_emplace(std::string(category), income);
    // A sub-category is listed after its parent, which a reader may need to know first.
    if (!minor.text.empty() && !major.text.empty()) {
        categories_.try_emplace(std::string(category.substr(0, category.rfind(':'))), income);
    }
}

void QifFile::AddTransfer(std::size_t account, std::uint32_t date, std::int64_t amount) {
    // The lowest amount has no opposite an export can hold.
    const auto other_side = amount == std::numeric_limits<std::int64_t>::min()
                                ? waiting_.end()
                                : waiting_.find({date, -amount});
    if (other_side != waiting_.end()) {
        std::vector<WaitingTransfer>& rows = other_side->second;
        const auto first = std::find_if(rows.begin(), rows.end(), [account](const auto& row) {
            return row.account != account;
        });
        if (first != rows.end()) {
            WaitingTransfer paired = std::move(*first);
            rows.erase(first);
            if (rows.empty()) {
                waiting_.erase(other_side);
            }
            category_.clear();
            category_.push_back('[');
            AppendText(accounts_[account].name, TextPlace::kName, category_);
            category_.push_back(']');
            accounts_[account].named = true;
            Finish(paired.account, paired.record, category_);
            return;
        }
    }
    waiting_[{date, amount}].push_back({account, record_});
}

void QifFile::Finish(std::size_t account, std::string& record, std::string_view category) {
    if (!category.empty()) {
        record.append("L").append(category).append(kLineEnd);
    }
    record.append(kRecordEnd);
    accounts_[account].named = true;
    accounts_[account].records.Write(record);
}

bool QifFile::Write(const ChunkWrite& write) {
    const std::vector<books::StatementAccount> accounts =
        books::ResolveAccounts(institutions_.institutions(), table_);
    // The rows still waiting have no other side among those written.
    std::string category;
    AppendText(kTransferCategory, TextPlace::kName, category);
    for (auto& [key, rows] : waiting_) {
        for (WaitingTransfer& row : rows) {
            Finish(row.account, row.record, category);
        }
    }
    waiting_.clear();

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
        if (!account.named) {
            continue;
        }
        AppendAccount(account.name, statement.kind, text);
        text.append("!Type:").append(TypeOf(statement.kind)).append(kLineEnd);
        write(text);
        text.clear();
        spooled = account.records.HandOn(write) && spooled;
    }
    write(text);
    return spooled;
}

}  // namespace tallyport::qif
