// The record of the transactions saved as QIF before, which QIF cannot keep itself: it has no
// transaction ID, and money programs import a transaction they were given before a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/chunk_write.h"

namespace tallyport::qif {

// The first line of a record, which tells it from any other file.
inline constexpr std::string_view kRecordHeader = "tallyport saved transactions 1";

// The identities of the transactions saved, one a line after the header: a transaction's ID as
// the export gives it, or, where it gives none that may serve, one made from what a user does
// not edit (see QifFile). Kept as the record's own text with a table of where each line starts:
// an identity costs its bytes, its line break and at most 32 bytes of the table.
class SavedTransactions {
  public:
    // Reads a record as Text wrote it; an empty file is an empty record. Throws Failure
    // ("Not a record of saved transactions") for anything else.
    static SavedTransactions Read(std::string_view bytes);

    bool Contains(std::string_view identity) const;
    // Adds identities new to the record, given as lines each ended by CR LF.
    void AddLines(std::string_view lines);
    std::size_t size() const { return count_; }

    // Writes the record as it is saved: the header, then each identity in the order added, CR LF
    // after each line. Returns false where write refused a piece.
    bool Write(const ChunkWrite& write) const;

  private:
    // Adds an identity (a line's text, not empty) unless it is there already.
    void Add(std::string_view identity);
    // The slot holding identity, whose hash is hash, or the empty slot where it would go.
    std::size_t SlotOf(std::string_view identity, std::uint64_t hash) const;
    std::string_view LineAt(std::uint64_t slot) const;
    // Spreads the identities over this many slots, a power of two no fewer than before.
    void SpreadOver(std::size_t slots);

    // Every identity added, each followed by CR LF.
    std::string text_;
    // Open addressing: where each identity starts in text_, plus one, with bits of its hash;
    // 0 for an empty slot.
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(64);
    std::size_t count_ = 0;
};

}  // namespace tallyport::qif
