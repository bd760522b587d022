// The one form of the names a save gives the files only it uses beside a target (its staged text,
// and the target's old file while a set is renamed), the same on every system, so that the next
// save of that target removes what a power cut left and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyport {

// ".NAME.tallyport-HASH-RANDOM.tmp": NAME the target's name cut to at most 200 bytes at a whole
// character, HASH the StableHash of the whole name and RANDOM random, each as 16 lower-case
// hexadecimal digits; at most 249 bytes, within every system's limit on a name. Names are UTF-8
// (on POSIX systems, the name's own bytes, a byte that is no part of a character counting as one).
std::string FreshNameFor(std::string_view target_name, std::uint64_t random);

// Whether name is one FreshNameFor gives for target_name, whatever the random part.
bool IsFreshNameFor(std::string_view target_name, std::string_view name);

// A value for the random part, from the system's source of randomness.
std::uint64_t FreshRandom();

}  // namespace tallyport
