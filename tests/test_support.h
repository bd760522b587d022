// Helpers shared by the conversion tests.
#pragma once

#include <string>
#include <vector>

#include "conversion/csv/lines.h"

namespace tallyport::testing {

inline std::vector<std::string> ToStrings(const LineList& lines) {
    std::vector<std::string> strings;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        strings.emplace_back(lines[index]);
    }
    return strings;
}

inline std::vector<std::string> ToStrings(const ExtendedLineList& lines) {
    std::vector<std::string> strings;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        strings.push_back(lines[index]);
    }
    return strings;
}

inline std::vector<std::string> ToStrings(const FieldList& fields) {
    return std::vector<std::string>(fields.begin(), fields.end());
}

inline LineList MakeLines(const std::vector<std::string>& strings) {
    LineList lines;
    for (const std::string& line : strings) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tallyport::testing
