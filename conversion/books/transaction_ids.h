// The identifiers a money program files statements and transactions by, made so that the same
// account and the same transaction get the same identifier in every export: the account's from
// the institution's name, the transaction's from the export's own ID or from what a user does
// not edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyport::books {

// The account identifier (ACCTID) of an institution, from its name (decoded, as in the export)
// alone: 20 decimal digits, as an account number looks. variant 0 is the institution's own;
// another variant serves where two names of one export would share one.
std::string AccountId(std::string_view institution, unsigned variant = 0);

// Whether text holds nothing but what a money program takes in an identifier: ASCII letters,
// digits, `-` and `_`, and `.` where dots are taken.
enum class IdentifierDots : bool { kRefused, kTaken };
bool HoldsIdentifierBytesOnly(std::string_view text, IdentifierDots dots);

// Whether an export's ID serves as a transaction's identifier as it stands: 1 to 255 bytes that
// an identifier holds, dots refused, and not "0". Identifiers made here hold a `.`, which no ID
// used as it stands does, so the two kinds never meet.
bool IsUsableExportId(std::string_view id);

// What a transaction's identifier is made from when its ID cannot serve.
struct TransactionKey {
    std::string_view institution;
    // The day as YYYYMMDD.
    std::uint32_t date = 0;
    std::int64_t amount = 0;
    // The 内容, decoded and trimmed, whole.
    std::string_view description;
};

// Where the export IDs already given as identifiers can be read back: the set of IDs given keeps
// only a hash of each and where it was written, and reads an ID back only when a hash matches,
// so that two IDs with the same hash are still told apart.
class GivenIdText {
  public:
    // Whether what was written at where for the account begins with id, as an identifier given
    // there does; true also when it cannot be read back, so that an ID is never given twice.
    virtual bool MayHold(std::size_t account, std::uint64_t where, std::string_view id) = 0;

  protected:
    ~GivenIdText() = default;
};

// Hands out the identifiers of one export's transactions (an OFX FITID, a QIF record's
// identity), unique within each account.
// - A usable export ID not yet given in its account is the identifier.
// - Otherwise the identifier is YYYYMMDD, a dot and 16 letters and digits from the key and the
//   transaction's rank among those of its account and day with the same key, in the export's
//   order: re-categorising, editing a memo, or a new transaction on the same day with another
//   key changes no identifier.
// Ranks are counted for the day under way in each account, as Money Forward writes every day's
// transactions together. An account that comes back to a day it has left (a file sorted by
// another column) counts that day's ranks anew, and its made identifiers there carry the count of
// returns, so that they stay unique. The IDs given are remembered exactly, whatever their hashes,
// in at most 14.2 bytes each beside 14 KiB for each account: bits of a hash of the ID beside where
// the caller wrote it, the ID read back from there when another's hash matches. Growing copies a
// 64th of the table (all of it when every hash falls in one part), so up to twice that is held
// for a moment.
class TransactionIds {
  public:
    // The hash the IDs given are kept by. Any will do: hashes that crowd together (a weak hash, or
    // IDs found to crowd it) cost time, more reading back and look-ups that walk the crowd, never
    // memory.
    using IdHash = std::uint64_t (*)(std::string_view export_id);
    static std::uint64_t QuickIdHash(std::string_view export_id);

    explicit TransactionIds(IdHash hash = QuickIdHash);
    ~TransactionIds();
    TransactionIds(const TransactionIds&) = delete;
    TransactionIds& operator=(const TransactionIds&) = delete;

    // An export ID as Next takes it: its hash computed, and the memory it is looked up in on its
    // way to the cache while the caller goes on.
    struct IdLookUp {
        // The caller's bytes, for Next to take while they last; empty for an ID that cannot
        // serve (IsUsableExportId).
        std::string_view export_id;
        std::uint64_t hash = 0;
    };
    IdLookUp LookUp(std::size_t account, std::string_view export_id);

    // The identifier of the next transaction of account (numbered from 0), into id, its export
    // ID as LookUp took it for the account. where tells given where the caller writes the ID
    // should it become the identifier: an ID given before in the account is read back from there.
    void Next(const IdLookUp& look_up, std::size_t account, const TransactionKey& key,
              std::uint64_t where, GivenIdText& given, std::string& id);

    // The bytes the IDs given are kept in, in all accounts.
    std::size_t GivenIdBytes() const;

  private:
    struct AccountDay;
    class GivenIds;
    // The identifier made from the key and its rank, into id.
    void Make(std::size_t account, const TransactionKey& key, std::string& id);

    IdHash hash_;
    std::vector<AccountDay> days_;
    std::vector<GivenIds> given_;
};

}  // namespace tallyport::books
