#include "conversion/qif/saved_transactions.h"

#include <functional>

#include "conversion/base/errors.h"

namespace tallyport::qif {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::uint64_t HashOf(std::string_view identity) { return std::hash<std::string_view>{}(identity); }

// A slot holds where its line starts in the text, plus one, in its low bits, and the top bits of
// its identity's hash above them, which a look-up compares before it reads the line.
constexpr int kWhereBits = 40;
constexpr std::uint64_t kWhereMask = (std::uint64_t{1} << kWhereBits) - 1;

std::uint64_t TagOf(std::uint64_t hash) { return hash & ~kWhereMask; }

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
    const auto start = static_cast<std::size_t>((slot & kWhereMask) - 1);
    return std::string_view(text_).substr(start, text_.find(kLineEnd, start) - start);
}

std::size_t SavedTransactions::SlotOf(std::string_view identity, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = TagOf(hash);
    auto at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at] != 0 && (TagOf(slots_[at]) != tag || LineAt(slots_[at]) != identity)) {
        at = (at + 1) & mask;
    }
    return at;
}

bool SavedTransactions::Contains(std::string_view identity) const {
    return slots_[SlotOf(identity, HashOf(identity))] != 0;
}

void SavedTransactions::AddLines(std::string_view lines) {
    // Room for them all made at once, rather than the table spread again at every doubling.
    std::size_t count = 0;
    for (std::size_t at = lines.find(kLineEnd); at != lines.npos;
         at = lines.find(kLineEnd, at + 1)) {
        ++count;
    }
    text_.reserve(text_.size() + lines.size());
    std::size_t slots = slots_.size();
    while ((count_ + count) * 2 > slots) {
        slots *= 2;
    }
    SpreadOver(slots);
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
    const std::uint64_t hash = HashOf(identity);
    std::size_t slot = SlotOf(identity, hash);
    if (slots_[slot] != 0) {
        // Written once: the text keeps each identity a single time.
        return;
    }
    if ((count_ + 1) * 2 > slots_.size()) {
        SpreadOver(slots_.size() * 2);
        slot = SlotOf(identity, hash);
    }
    slots_[slot] = TagOf(hash) | (text_.size() + 1);
    text_.append(identity).append(kLineEnd);
    ++count_;
}

void SavedTransactions::SpreadOver(std::size_t slots) {
    if (slots == slots_.size()) {
        return;
    }
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(slots, 0);
    for (const std::uint64_t slot : old) {
        if (slot != 0) {
            const std::string_view identity = LineAt(slot);
            slots_[SlotOf(identity, HashOf(identity))] = slot;
        }
    }
}

bool SavedTransactions::Write(const ChunkWrite& write) const {
    return write(kRecordHeader) && write(kLineEnd) && write(text_);
}

}  // namespace tallyport::qif
