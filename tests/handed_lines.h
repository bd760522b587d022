// Converted lines kept as a road hands them on, for the tests and the fuzzer that hold the two
// roads to handing on the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/csv/lines.h"
#include "conversion/roads/converted_line.h"

namespace tallyport::testing {

struct HandedLine {
    std::uint64_t line_number;
    std::uint64_t field_count;
    std::string institution;
    // The line's own text, then its cells and line break.
    std::string head;
    std::string tail;
    // The fields a taker reads of a transaction line: those handed with it, or its head's split.
    // (No taker reads the header's, which one road splits with its byte-order mark.)
    std::vector<std::string> fields;
    bool operator==(const HandedLine&) const = default;
};

inline ConvertedLineSink KeepLines(std::vector<HandedLine>& handed) {
    return [&handed](const ConvertedLine& line) {
        FieldList fields;
        if (line.line_number > 1) {
            fields = line.fields != nullptr ? *line.fields : SplitFields(line.head);
        }
        handed.push_back({line.line_number, line.field_count, std::string(line.institution_field),
                          std::string(line.head), std::string(line.tail),
                          std::vector<std::string>(fields.begin(), fields.end())});
    };
}

}  // namespace tallyport::testing
