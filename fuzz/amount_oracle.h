// A second reading of the amount rule for the fuzz targets to hold the core's reader to:
// optional spaces and tabs, an optional sign, decimal digits and nothing else, within the
// signed 64-bit range. It leans on std::from_chars, which shares no code with the core's loop.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tallyport::fuzzing {

inline std::optional<std::int64_t> AmountByFromChars(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view number = text.substr(first);
    // from_chars takes a minus sign but no plus sign.
    if (number.front() == '+') {
        number.remove_prefix(1);
        if (number.empty() || number.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* const end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value, 10);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The two cells for an amount, written with std::to_string: a positive amount goes to the
// income cell, zero and below to the outgo cell without the minus sign.
struct ExpectedCells {
    std::string income;
    std::string outgo;
};

inline ExpectedCells CellsFor(std::int64_t amount) {
    const std::string decimal = std::to_string(amount);
    if (amount > 0) {
        return {"\"" + decimal + "\"", "\"\""};
    }
    const std::string magnitude = decimal.front() == '-' ? decimal.substr(1) : decimal;
    return {"\"\"", "\"" + magnitude + "\""};
}

}  // namespace tallyport::fuzzing
