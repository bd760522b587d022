// A 128-bit hash that gives the same value for the same bytes on every system and in every
// release, for what outlives a run: identifiers a money program keeps from one import to the
// next, and the names of files a save leaves, which a later release must know. Not for secrets.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallyport {

struct Hash128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// Takes bytes piece by piece; pieces are told apart by their lengths, so ("ab", "c") and
// ("a", "bc") hash differently.
class StableHash {
  public:
    StableHash& Add(std::string_view bytes) {
        AddWord(bytes.size());
        std::size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            AddWord(LittleEndianWord(bytes.substr(at, 8)));
        }
        if (at < bytes.size()) {
            AddWord(LittleEndianWord(bytes.substr(at)));
        }
        return *this;
    }
    StableHash& Add(std::uint64_t number) {
        AddWord(8);
        AddWord(number);
        return *this;
    }
    Hash128 Value() const { return {Finish(first_ ^ second_), Finish(second_ + first_)}; }

  private:
    static std::uint64_t LittleEndianWord(std::string_view bytes) {
        if constexpr (std::endian::native == std::endian::little) {
            if (bytes.size() == 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes.data(), sizeof word);
                return word;
            }
        }
        std::uint64_t word = 0;
        for (std::size_t at = bytes.size(); at > 0; --at) {
            word = (word << 8) | static_cast<unsigned char>(bytes[at - 1]);
        }
        return word;
    }
    // MurmurHash3's finalizer: every input bit reaches every output bit.
    static std::uint64_t Finish(std::uint64_t value) {
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdULL;
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ULL;
        return value ^ (value >> 33);
    }
    void AddWord(std::uint64_t word) {
        first_ = Rotate((first_ ^ word) * 0x9E3779B97F4A7C15ULL, 29) + 0x632BE59BD9B4E019ULL;
        second_ = Rotate((second_ + word) * 0xD6E8FEB86659FD93ULL, 31) ^ first_;
    }
    static std::uint64_t Rotate(std::uint64_t value, int bits) {
        return (value << bits) | (value >> (64 - bits));
    }

    std::uint64_t first_ = 0x243F6A8885A308D3ULL;
    std::uint64_t second_ = 0x13198A2E03707344ULL;
};

}  // namespace tallyport
