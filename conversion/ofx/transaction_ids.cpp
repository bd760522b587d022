#include "conversion/ofx/transaction_ids.h"

#include <array>

#include "conversion/ofx/stable_hash.h"
#include "conversion/rules/export_rules.h"

namespace tallyport::ofx {
namespace {

// Letters and digits that no one misreads for another (Crockford's base 32).
constexpr std::string_view kDigits32 = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Of the filter's bits (a megabyte of them), each ID sets this many within a block of 512.
constexpr std::size_t kFilterBits = std::size_t{1} << 23;
constexpr std::size_t kBlockBits = 512;
constexpr int kFilterHashes = 4;

void AppendDate(std::uint32_t date, std::string& out) {
    char digits[kDayNumberDigits];
    out.append(digits, WriteDayNumber(date, digits));
}

}  // namespace

std::string AccountId(std::string_view institution, unsigned variant) {
    StableHash hash;
    hash.Add("account").Add(institution);
    if (variant != 0) {
        hash.Add(std::uint64_t{variant});
    }
    std::uint64_t number = hash.Value().high;
    std::string digits(20, '0');
    for (std::size_t at = digits.size(); at > 0 && number != 0; --at, number /= 10) {
        digits[at - 1] = static_cast<char>('0' + number % 10);
    }
    return digits;
}

bool IsUsableExportId(std::string_view id) {
    static constexpr auto kUsable = [] {
        std::array<bool, 256> usable{};
        for (int byte = 0; byte < 256; ++byte) {
            usable[byte] = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_';
        }
        return usable;
    }();
    if (id.empty() || id.size() > 255 || id == "0") {
        return false;
    }
    for (const char byte : id) {
        if (!kUsable[static_cast<unsigned char>(byte)]) {
            return false;
        }
    }
    return true;
}

struct TransactionIds::AccountDay {
    std::uint32_t date = 0;
    // How many times the account had come to this day before.
    std::uint32_t returns = 0;
    // The transactions of the day so far, by their key's hash.
    std::unordered_map<std::uint64_t, std::uint32_t> same_key;
    // How many times the account has come to each day.
    std::unordered_map<std::uint32_t, std::uint32_t> visits;
};

TransactionIds::TransactionIds() = default;
TransactionIds::~TransactionIds() = default;

TransactionIds::ExpectedId TransactionIds::Expect(std::size_t account, std::string_view export_id) {
    if (!IsUsableExportId(export_id)) {
        return {};
    }
    if (given_filter_.empty()) {
        given_filter_.resize(kFilterBits / 64);
    }
    // Every bit of one ID in one block of the filter, so that an ID costs one cache miss.
    const Hash128 hash = StableHash().Add(std::uint64_t{account}).Add(export_id).Value();
    std::uint64_t* const block =
        &given_filter_[hash.high % (kFilterBits / kBlockBits) * (kBlockBits / 64)];
#if defined(__GNUC__)
    __builtin_prefetch(block, 1);
#endif
    return {block, hash.low};
}

bool TransactionIds::MaybeGiven(const ExpectedId& expected) {
    bool all_set = true;
    for (int round = 0; round < kFilterHashes; ++round) {
        const std::uint64_t bit = (expected.bits >> (9 * round)) % kBlockBits;
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        std::uint64_t& word = expected.block[bit / 64];
        all_set = all_set && (word & mask) != 0;
        word |= mask;
    }
    return all_set;
}

void TransactionIds::Next(const ExpectedId& expected, std::size_t account,
                          const TransactionKey& key, std::string_view export_id, std::string& id) {
    id.clear();
    if (expected.block != nullptr && !MaybeGiven(expected)) {
        id.append(export_id);
        return;
    }
    if (account >= days_.size()) {
        days_.resize(account + 1);
    }
    AccountDay& day = days_[account];
    if (day.date != key.date) {
        day.date = key.date;
        day.returns = day.visits[key.date]++;
        day.same_key.clear();
    }
    const Hash128 key_hash = StableHash()
                                 .Add(key.institution)
                                 .Add(std::uint64_t{key.date})
                                 .Add(static_cast<std::uint64_t>(key.amount))
                                 .Add(key.description)
                                 .Value();
    const std::uint32_t rank = day.same_key[key_hash.high ^ key_hash.low]++;
    const Hash128 made = StableHash()
                             .Add("transaction")
                             .Add(key_hash.high)
                             .Add(key_hash.low)
                             .Add(std::uint64_t{rank})
                             .Add(std::uint64_t{day.returns})
                             .Value();
    AppendDate(key.date, id);
    id.push_back('.');
    // 80 bits: the high word whole, then 16 bits of the low one.
    for (int shift = 59; shift >= 0; shift -= 5) {
        id.push_back(kDigits32[(made.high >> shift) & 31]);
    }
    id.push_back(kDigits32[((made.high & 15) << 1) | (made.low >> 63)]);
    for (int shift = 58; shift >= 48; shift -= 5) {
        id.push_back(kDigits32[(made.low >> shift) & 31]);
    }
}

}  // namespace tallyport::ofx
