/*
 * Makes the hidden names that a save uses beside its target, and recognises them again later. The
 * maker and the check both build the fixed part with FreshNameStart, so a change there reaches
 * both, but names already on disk in the old form are then no longer recognised.
 */
#include "conversion/files/fresh_names.h"

#include <algorithm>
#include <random>

#include "conversion/base/stable_hash.h"
#include "conversion/text/utf8_walk.h"

namespace tallyport {
namespace {

// The longest name is 1 + 200 + 11 + 16 + 1 + 16 + 4 = 249 bytes.
constexpr std::size_t kMostNameBytes = 200;
constexpr std::string_view kMarker = ".tallyport-";
constexpr std::size_t kHexDigits = 16;
constexpr std::string_view kHexDigitSet = "0123456789abcdef";
constexpr std::string_view kEnd = ".tmp";

// The start of a name, whole characters, of at most kMostNameBytes bytes.
std::string_view NameStart(std::string_view name) {
    std::size_t at = 0;
    while (at < name.size()) {
        // Counting at least 1 keeps the loop moving over a byte that starts no character.
        const std::size_t size = std::max<std::size_t>(WellFormedCharacterSize(name, at), 1);
        if (at + size > kMostNameBytes) {
            break;
        }
        at += size;
    }
    return name.substr(0, at);
}

void AppendHex(std::uint64_t value, std::string& out) {
    // Goes from the highest digit down and keeps leading zeros: 255 becomes fourteen zeros and
    // "ff".
    for (std::size_t digit = kHexDigits; digit-- > 0;) {
        out.push_back(kHexDigitSet[(value >> (4 * digit)) & 15]);
    }
}

// Everything before the random part: ".NAME.tallyport-HASH-".
std::string FreshNameStart(std::string_view target_name) {
    std::string start = ".";
    start.append(NameStart(target_name)).append(kMarker);
    // Hashes the uncut name, so long names that share their first 200 bytes still differ.
    AppendHex(StableHash().Add(target_name).Value().low, start);
    start.push_back('-');
    return start;
}

}  // namespace

std::string FreshNameFor(std::string_view target_name, std::uint64_t random) {
    std::string name = FreshNameStart(target_name);
    AppendHex(random, name);
    name.append(kEnd);
    return name;
}

bool IsFreshNameFor(std::string_view target_name, std::string_view name) {
    const std::string start = FreshNameStart(target_name);
    // The exact length leaves just 16 characters between start and end.
    return name.size() == start.size() + kHexDigits + kEnd.size() && name.starts_with(start) &&
           name.ends_with(kEnd) &&
           name.substr(start.size(), kHexDigits).find_first_not_of(kHexDigitSet) ==
               std::string_view::npos;
}

std::uint64_t FreshRandom() {
    std::random_device random;
    return (std::uint64_t{random()} << 32) ^ random();
}

}  // namespace tallyport
