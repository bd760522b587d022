#include "conversion/qif/saved_transactions.h"

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"

namespace tallyport::qif {

SavedTransactions SavedTransactions::Read(std::string_view bytes) {
    SavedTransactions record;
    if (bytes.empty()) {
        return record;
    }
    const LineList lines = LineList::FromText(std::string(bytes));
    if (lines.empty() || lines[0] != kRecordHeader) {
        throw Failure(std::string(kNotARecordMessage));
    }
    std::vector<std::string> identities;
    identities.reserve(lines.size() - 1);
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (!lines[index].empty()) {
            identities.emplace_back(lines[index]);
        }
    }
    record.Add(identities);
    return record;
}

void SavedTransactions::Add(const std::vector<std::string>& identities) {
    for (const std::string& identity : identities) {
        const auto [added, is_new] = identities_.insert(identity);
        if (is_new) {
            order_.push_back(&*added);
        }
    }
}

std::string SavedTransactions::Text() const {
    std::string text(kRecordHeader);
    text.append("\r\n");
    for (const std::string* identity : order_) {
        text.append(*identity).append("\r\n");
    }
    return text;
}

}  // namespace tallyport::qif
