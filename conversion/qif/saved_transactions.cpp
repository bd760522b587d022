#include "conversion/qif/saved_transactions.h"

#include <functional>

#include "conversion/base/errors.h"

namespace tallyport::qif {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::size_t HashOf(std::string_view identity) { return std::hash<std::string_view>{}(identity); }

}  // namespace

SavedTransactions SavedTransactions::Read(std::string_view bytes) {
    SavedTransactions record;
    if (bytes.empty()) {
        return record;
    }
    const std::size_t header_end = bytes.find_first_of("\r\n");
    if (bytes.substr(0, header_end) != kRecordHeader) {
        throw Failure(std::string(kNotARecordMessage));
    }
    // Lines end in CR LF as written, or in LF where an editor saved the record again.
    for (std::size_t at = header_end; at < bytes.size();) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
        record.Add(bytes.substr(at, end - at));
        at = end + 1;
    }
    return record;
}

std::string_view SavedTransactions::LineAt(std::uint64_t slot) const {
    const std::size_t start = static_cast<std::size_t>(slot - 1);
    return std::string_view(text_).substr(start, text_.find(kLineEnd, start) - start);
}

std::size_t SavedTransactions::SlotOf(std::string_view identity) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = HashOf(identity) & mask;
    while (slots_[at] != 0 && LineAt(slots_[at]) != identity) {
        at = (at + 1) & mask;
    }
    return at;
}

bool SavedTransactions::Contains(std::string_view identity) const {
    return slots_[SlotOf(identity)] != 0;
}

void SavedTransactions::AddLines(std::string_view lines) {
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = std::min(lines.find(kLineEnd, at), lines.size());
        Add(lines.substr(at, end - at));
        at = end + kLineEnd.size();
    }
}

void SavedTransactions::Add(std::string_view identity) {
    if (identity.empty()) {
        return;
    }
    std::size_t slot = SlotOf(identity);
    if (slots_[slot] != 0) {
        // Written once: the text keeps each identity a single time.
        return;
    }
    if ((count_ + 1) * 2 > slots_.size()) {
        Grow();
        slot = SlotOf(identity);
    }
    slots_[slot] = text_.size() + 1;
    text_.append(identity).append(kLineEnd);
    ++count_;
}

void SavedTransactions::Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    for (const std::uint64_t slot : old) {
        if (slot != 0) {
            slots_[SlotOf(LineAt(slot))] = slot;
        }
    }
}

bool SavedTransactions::Write(const ChunkWrite& write) const {
    return write(kRecordHeader) && write(kLineEnd) && write(text_);
}

}  // namespace tallyport::qif
