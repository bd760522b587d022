// Converted lines kept as a road hands them on, for the tests and the fuzzer that hold the two
// roads to handing on the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/roads/converted_line.h"

namespace tallyport::testing {

struct HandedLine {
    std::uint64_t line_number;
    std::uint64_t field_count;
    std::string institution;
    // The line's own text, then its cells and line break.
    std::string head;
    std::string tail;
    bool operator==(const HandedLine&) const = default;
};

inline ConvertedLineSink KeepLines(std::vector<HandedLine>& handed) {
    return [&handed](const ConvertedLine& line) {
        handed.push_back({line.line_number, line.field_count, std::string(line.institution_field),
                          std::string(line.head), std::string(line.tail)});
    };
}

}  // namespace tallyport::testing
