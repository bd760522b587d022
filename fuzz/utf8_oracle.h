// UTF-8's structure read by the fuzzers on their own, apart from the core's reading, to hold the
// core's output to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tallyport::fuzzing {

// The length of the well-formed UTF-8 sequence at text's start, or nothing when no
// well-formed sequence starts there. With `cut`, a sequence the text's end cuts short counts.
inline std::optional<std::size_t> SequenceLength(std::string_view text, bool cut) {
    const auto byte = [&text](std::size_t index) {
        return static_cast<unsigned char>(text[index]);
    };
    const unsigned char lead = byte(0);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC0 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF8 ? 4
                                             : 0;
    if (length == 0) {
        return std::nullopt;
    }
    std::uint32_t code_point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= text.size()) {
            // Cut short: well-formed if some continuation could still complete it.
            return cut ? std::optional<std::size_t>(text.size()) : std::nullopt;
        }
        if ((byte(index) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code_point = (code_point << 6) | (byte(index) & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return std::nullopt;
    }
    return length;
}

inline bool WellFormedUtf8(std::string_view text, bool cut) {
    while (!text.empty()) {
        const std::optional<std::size_t> length = SequenceLength(text, cut);
        if (!length) {
            return false;
        }
        text.remove_prefix(*length);
    }
    return true;
}

}  // namespace tallyport::fuzzing
