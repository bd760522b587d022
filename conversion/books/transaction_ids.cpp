#include "conversion/books/transaction_ids.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "conversion/base/stable_hash.h"
#include "conversion/rules/export_rules.h"

namespace tallyport::books {
namespace {

// Letters and digits that no one misreads for another (Crockford's base 32).
constexpr std::string_view kDigits32 = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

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

bool HoldsIdentifierBytesOnly(std::string_view text, IdentifierDots dots) {
    // Each byte's kind: 1 a letter, a digit, `-` or `_`; 2 a dot; 0 anything else.
    static constexpr auto kKinds = [] {
        std::array<std::uint8_t, 256> kinds{};
        for (int byte = 0; byte < 256; ++byte) {
            const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                               (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_';
            kinds[byte] = plain ? 1 : byte == '.' ? 2 : 0;
        }
        return kinds;
    }();
    const std::uint8_t taken = dots == IdentifierDots::kTaken ? 3 : 1;
    // Every byte looked at, without a branch for each.
    bool only = true;
    for (const char byte : text) {
        only &= (kKinds[static_cast<unsigned char>(byte)] & taken) != 0;
    }
    return only;
}

bool IsUsableExportId(std::string_view id) {
    return !id.empty() && id.size() <= 255 && id != "0" &&
           HoldsIdentifierBytesOnly(id, IdentifierDots::kRefused);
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

// The export IDs an account has given, as a hash table of 8-byte slots in 64 parts chosen by
// the hash's top bits, each grown apart from the others, so that growing copies one part at a
// time. A slot holds the hash's bits below the part's (its fingerprint) over where the ID was
// written, plus one; nothing, an empty slot. Within a part the slots are in order of their values
// (ordered linear probing): each sits at or after its home, with no empty slot between, so a
// look-up stops at the first greater fingerprint, and growing walks the old slots once, in order.
// Slots pushed past the last home go on into an overflow, grown by an eighth when they fill it;
// the homes grow by half again when 85 % of them are taken, the overflow not counted, so hashes
// that crowd the end of a part lengthen the overflow alone. A part has fewer homes than 1.5 / 0.85
// times its taken ones plus one (or 4), and an overflow of at most 9/8 of the slots in it plus
// kOverflow: at most 8 * 1.5 / 0.85 = 14.2 bytes an ID, beside 64 * (8 * (4 + 16) + 48) bytes
// (13 KiB) for each account.
class TransactionIds::GivenIds {
  public:
    // Starts bringing the slots an ID with this hash is looked up in into the cache.
    void Prefetch(std::uint64_t hash) const {
#if defined(__GNUC__)
        if (!parts_.empty()) {
            const Part& part = parts_[hash >> (64 - kPartBits)];
            __builtin_prefetch(part.slots.data() + part.Home(hash << kPartBits));
        }
#else
        static_cast<void>(hash);
#endif
    }

    // Whether the ID with this hash was given before (read back through given on a match of
    // fingerprints); otherwise notes it as given at where.
    bool GivenBefore(std::uint64_t hash, std::string_view id, std::size_t account,
                     std::uint64_t where, GivenIdText& given) {
        if (parts_.empty()) {
            parts_.resize(kParts);
        }
        Part& part = parts_[hash >> (64 - kPartBits)];
        const std::uint64_t key = hash << kPartBits;
        if (where + 1 >= std::uint64_t{1} << part.where_bits) {
            // Room for the spool to grow sixteen times before the slots are spread again.
            const int bits = std::max(static_cast<int>(std::bit_width(where + 1)) + 4, 24);
            part.Rebuild(part.homes, std::min(bits, 64 - kPartBits));
        }
        for (;;) {
            const std::uint64_t where_mask = part.WhereMask();
            const std::uint64_t fingerprint = key & ~where_mask;
            const std::uint64_t* const slots = part.slots.data();
            const std::size_t size = part.slots.size();
            std::size_t at = part.Home(fingerprint);
            for (; at < size && slots[at] != 0; ++at) {
                const std::uint64_t held = slots[at] & ~where_mask;
                if (held > fingerprint) {
                    break;
                }
                if (held == fingerprint &&
                    given.MayHold(account, (slots[at] & where_mask) - 1, id)) {
                    return true;
                }
            }
            if ((part.taken_homes + 1) * 20 <= part.homes * 17) {
                part.Insert(at, fingerprint | (where + 1));
                return false;
            }
            part.Rebuild(part.homes + part.homes / 2, part.where_bits);
        }
    }

    // The bytes the parts and their slots take.
    std::size_t Bytes() const {
        std::size_t bytes = parts_.capacity() * sizeof(Part);
        for (const Part& part : parts_) {
            bytes += part.slots.capacity() * sizeof(std::uint64_t);
        }
        return bytes;
    }

  private:
    static constexpr int kPartBits = 6;
    static constexpr std::size_t kParts = std::size_t{1} << kPartBits;
    static constexpr std::size_t kLeastHomes = 4;
    // The least overflow, and the least it grows by.
    static constexpr std::size_t kOverflow = 16;

    struct Part {
        // The homes, then the overflow.
        std::vector<std::uint64_t> slots;
        std::size_t homes = 0;
        // Slots taken among the homes.
        std::size_t taken_homes = 0;
        int where_bits = 0;

        std::uint64_t WhereMask() const { return (std::uint64_t{1} << where_bits) - 1; }
        std::size_t Home(std::uint64_t fingerprint) const {
            // The fingerprint's top 32 bits scaled to the homes: in order of the fingerprints.
            return static_cast<std::size_t>(((fingerprint >> 32) * homes) >> 32);
        }
        // Puts value at at, pushing the slots from there on one place on, the overflow grown
        // when they would run past its end.
        void Insert(std::size_t at, std::uint64_t value) {
            std::size_t empty = static_cast<std::size_t>(
                std::find(slots.begin() + static_cast<std::ptrdiff_t>(at), slots.end(), 0) -
                slots.begin());
            if (empty == slots.size()) {
                GrowOverflow();
            }
            std::uint64_t* const first = slots.data() + at;
            std::copy_backward(first, slots.data() + empty, slots.data() + empty + 1);
            *first = value;
            taken_homes += empty < homes ? 1 : 0;
        }
        // Lengthens the overflow by an eighth, or kOverflow slots if more.
        void GrowOverflow() {
            const std::size_t overflow = slots.size() - homes;
            const std::size_t size = slots.size() + std::max(kOverflow, overflow / 8);
            // Exactly this many: a vector's own growth could double the part.
            std::vector<std::uint64_t> grown;
            grown.reserve(size);
            grown.assign(slots.begin(), slots.end());
            grown.resize(size, 0);
            slots = std::move(grown);
        }
        // Spreads the slots over a new number of homes, no fewer than before, each where over
        // new_where_bits, no fewer either: every home is then as far on from the last or
        // further, so no slot goes further past the last home than it was and the old overflow
        // holds them; an overflow longer than they need is cut to kOverflow past them.
        void Rebuild(std::size_t new_homes, int new_where_bits) {
            const std::uint64_t old_where = WhereMask();
            const std::size_t overflow = std::max(slots.size() - homes, kOverflow);
            homes = std::max(new_homes, kLeastHomes);
            where_bits = new_where_bits;
            const std::uint64_t kept = ~WhereMask();
            taken_homes = 0;
            std::size_t next = 0;
            {
                // Gone before the overflow is cut, so that two copies at most are held.
                const std::vector<std::uint64_t> old = std::move(slots);
                slots.assign(homes + overflow, 0);
                for (const std::uint64_t value : old) {
                    if (value == 0) {
                        continue;
                    }
                    const std::size_t at = std::max(next, Home(value & kept));
                    slots[at] = (value & kept) | (value & old_where);
                    taken_homes += at < homes ? 1 : 0;
                    next = at + 1;
                }
            }
            const std::size_t needed = std::max(next, homes) + kOverflow;
            if (needed < slots.size()) {
                slots = std::vector<std::uint64_t>(
                    slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(needed));
            }
        }
    };

    std::vector<Part> parts_;
};

TransactionIds::TransactionIds(IdHash hash) : hash_(hash) {}
TransactionIds::~TransactionIds() = default;

// Kept nowhere beyond one save, so it need not be the same from release to release: a word at a
// time, mixed, then every bit spread over the top ones, which choose the part and the home.
std::uint64_t TransactionIds::QuickIdHash(std::string_view export_id) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ export_id.size();
    for (std::size_t at = 0; at < export_id.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, export_id.data() + at, std::min<std::size_t>(8, export_id.size() - at));
        hash = std::rotl((hash ^ word) * 0xBF58476D1CE4E5B9ULL, 31);
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    return hash ^ (hash >> 29);
}

TransactionIds::IdLookUp TransactionIds::LookUp(std::size_t account, std::string_view export_id) {
    if (!IsUsableExportId(export_id)) {
        return {};
    }
    if (account >= given_.size()) {
        given_.resize(account + 1);
    }
    const std::uint64_t hash = hash_(export_id);
    given_[account].Prefetch(hash);
    return {export_id, hash};
}

void TransactionIds::Next(const IdLookUp& look_up, std::size_t account, const TransactionKey& key,
                          std::uint64_t where, GivenIdText& given, std::string& id) {
    id.clear();
    if (!look_up.export_id.empty() &&
        !given_[account].GivenBefore(look_up.hash, look_up.export_id, account, where, given)) {
        id.append(look_up.export_id);
        return;
    }
    Make(account, key, id);
}

std::size_t TransactionIds::GivenIdBytes() const {
    std::size_t bytes = given_.capacity() * sizeof(GivenIds);
    for (const GivenIds& account : given_) {
        bytes += account.Bytes();
    }
    return bytes;
}

void TransactionIds::Make(std::size_t account, const TransactionKey& key, std::string& id) {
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

}  // namespace tallyport::books
