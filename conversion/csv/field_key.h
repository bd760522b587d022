// A field's bytes as the key of a table looked up line after line: its length and its first and
// last eight bytes, which tell fields apart about as well as all their bytes do, at a fraction of
// the cost to hash, and which are compared before the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallyport {

class FieldKey {
  public:
    FieldKey() = default;
    explicit FieldKey(std::string_view field) : size_(field.size()) {
        if (field.size() >= sizeof first_) {
            first_ = WordAt(field, 0);
            last_ = WordAt(field, field.size() - sizeof last_);
        } else {
            for (const char byte : field) {
                first_ = (first_ << 8) | static_cast<unsigned char>(byte);
            }
        }
    }

    std::uint64_t Hash() const {
        const std::uint64_t hash = (first_ ^ (last_ * 0x9E3779B97F4A7C15ULL)) + size_;
        return (hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9ULL;
    }

    // Whether stored, the field this key was made from, holds the same bytes as field, whose key
    // is other. Compared a word at a time rather than by memcmp, whose way through depends on the
    // length, which changes from line to line.
    bool Same(std::string_view stored, std::string_view field, const FieldKey& other) const {
        if (size_ != other.size_ || first_ != other.first_ || last_ != other.last_) {
            return false;
        }
        for (std::size_t at = sizeof first_; at + sizeof first_ < field.size();
             at += sizeof first_) {
            if (WordAt(stored, at) != WordAt(field, at)) {
                return false;
            }
        }
        return true;
    }

  private:
    static std::uint64_t WordAt(std::string_view bytes, std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        return word;
    }

    // A field shorter than eight bytes has them all in first_.
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tallyport
