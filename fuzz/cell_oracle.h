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

// The amount a converted transaction line's two cells carry (the tail the line gains): income, or
// minus the outgo as the amount was read, the largest outgo (2^63) included.
inline std::int64_t AmountOfCells(std::string_view tail) {
    const std::string_view cells = tail.substr(0, tail.find_first_of("\r\n"));
    Require(!cells.empty() && cells.front() == ',', "the cells follow the line after a comma");
    const std::size_t between = cells.find(',', 1);
    Require(between != std::string_view::npos, "two cells follow the line");
    const std::optional<std::uint64_t> income = CellNumber(cells.substr(1, between - 1));
    const std::optional<std::uint64_t> outgo = CellNumber(cells.substr(between + 1));
    return income ? static_cast<std::int64_t>(*income)
                  : static_cast<std::int64_t>(std::uint64_t{0} - *outgo);
}

}  // namespace tallyport::fuzzing
