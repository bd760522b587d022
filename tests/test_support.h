// Helpers shared by the conversion tests.
#pragma once

#include <string>
#include <vector>

#include "conversion/csv/lines.h"

namespace tallyport::testing {

// The header of a nine-column export as Money Forward writes it, in CP932:
// "計算対象","日付","内容","金額（円）","保有金融機関","大項目","中項目","メモ","振替".
inline const std::string kMoneyForwardHeader9 =
    "\"\x8c\x76\x8e\x5a\x91\xce\x8f\xdb\",\"\x93\xfa\x95\x74\",\"\x93\xe0\x97\x65\","
    "\"\x8b\xe0\x8a\x7a\x81\x69\x89\x7e\x81\x6a\",\"\x95\xdb\x97\x4c\x8b\xe0\x97\x5a"
    "\x8b\x40\x8a\xd6\",\"\x91\xe5\x8d\x80\x96\xda\",\"\x92\x86\x8d\x80\x96\xda\","
    "\"\x83\x81\x83\x82\",\"\x90\x55\x91\xd6\"";
// Today's ten-column export, which ends with an ID column.
inline const std::string kMoneyForwardHeader10 = kMoneyForwardHeader9 + ",\"ID\"";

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
