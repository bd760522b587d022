// The identifiers a money program files statements and transactions by, made so that the same
// account and the same transaction get the same identifier in every export: the account's from
// the institution's name, the transaction's from the export's own ID or from what a user does
// not edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyport::ofx {

// The account identifier (ACCTID) of an institution, from its name (decoded, as in the export)
// alone: 20 decimal digits, as an account number looks. variant 0 is the institution's own;
// another variant serves where two names of one export would share one.
std::string AccountId(std::string_view institution, unsigned variant = 0);

// Whether an export's ID serves as a transaction's identifier as it stands: 1 to 255 ASCII
// letters, digits, `-` and `_`, and not "0". Identifiers made here hold a `.`, which no ID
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

// Hands out the identifiers (FITID) of one export's transactions, unique within each account.
// - A usable export ID not yet given in its account is the identifier.
// - Otherwise the identifier is YYYYMMDD, a dot and 16 letters and digits from the key and the
//   transaction's rank among those of its account and day with the same key, in the export's
//   order: re-categorising, editing a memo, or a new transaction on the same day with another
//   key changes no identifier.
// Memory does not grow with the export: ranks are counted for the day under way in each
// account, as Money Forward writes every day's transactions together; the IDs given are
// remembered in a fixed-size filter that may rarely take a new ID for one already given (the
// transaction then gets a made identifier, still unique). An account that comes back to a day
// it has left (a file sorted by another column) counts that day's ranks anew, and its made
// identifiers there carry the count of returns, so that they stay unique.
class TransactionIds {
  public:
    TransactionIds();
    ~TransactionIds();
    TransactionIds(const TransactionIds&) = delete;
    TransactionIds& operator=(const TransactionIds&) = delete;

    // Where the filter keeps an export ID, looked up ahead of Next: the look-up is a cache miss
    // in a large filter, which is best left to arrive while other work goes on.
    struct ExpectedId {
        // Nothing for an ID that cannot serve (IsUsableExportId).
        std::uint64_t* block = nullptr;
        std::uint64_t bits = 0;
    };

    // Starts looking up a transaction's ID, which Next then takes. Expect may run ahead of the
    // Next of transactions before it: identifiers are given in the order of the Nexts.
    ExpectedId Expect(std::size_t account, std::string_view export_id);
    // The identifier of the next transaction of account (numbered from 0), into id; export_id
    // and account as given to Expect.
    void Next(const ExpectedId& expected, std::size_t account, const TransactionKey& key,
              std::string_view export_id, std::string& id);

  private:
    struct AccountDay;
    // Whether the expected ID may have been given before; notes it as given.
    static bool MaybeGiven(const ExpectedId& expected);

    std::vector<AccountDay> days_;
    // One bit set per hash of each ID given, with its account.
    std::vector<std::uint64_t> given_filter_;
};

}  // namespace tallyport::ofx
