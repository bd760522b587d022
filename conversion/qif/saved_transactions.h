// The record of the transactions saved as QIF before, which QIF cannot keep itself: it has no
// transaction ID, and money programs import a transaction they were given before a second time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tallyport::qif {

// The first line of a record, which tells it from any other file.
inline constexpr std::string_view kRecordHeader = "tallyport saved transactions 1";

// The identities of the transactions saved, one a line after the header: a transaction's ID as
// the export gives it, or, where it gives none that may serve, one made from what a user does
// not edit (see QifFile).
class SavedTransactions {
  public:
    // Reads a record as Text wrote it; an empty file is an empty record. Throws Failure
    // ("Not a record of saved transactions") for anything else.
    static SavedTransactions Read(std::string_view bytes);

    bool Contains(std::string_view identity) const { return identities_.contains(identity); }
    // Adds identities (new to the record).
    void Add(const std::vector<std::string>& identities);
    std::size_t size() const { return identities_.size(); }

    // The record as it is saved: the header, then each identity, CR LF after each line.
    std::string Text() const;

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> identities_;
    // In the order they came, so that a record is saved as it grew.
    std::vector<const std::string*> order_;
};

}  // namespace tallyport::qif
