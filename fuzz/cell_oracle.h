// The cells a transaction line gains, read by the fuzzers on their own.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "fuzz/property.h"

namespace tallyport::fuzzing {

// The number in a quoted decimal cell; nothing for the empty cell. Aborts on any other cell.
inline std::optional<std::uint64_t> CellNumber(std::string_view cell) {
    Require(cell.size() >= 2 && cell.front() == '"' && cell.back() == '"', "a cell is quoted");
    const std::string_view digits = cell.substr(1, cell.size() - 2);
    if (digits.empty()) {
        return std::nullopt;
    }
    Require(digits == "0" || digits.front() != '0', "a decimal has no leading zeros");
    std::uint64_t number = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    Require(error == std::errc{} && stop == end, "a cell holds digits only");
    return number;
}

}  // namespace tallyport::fuzzing
