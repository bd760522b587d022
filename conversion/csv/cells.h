// A field's quotes: whether a field is a quoted cell, and the text it stands for. Money Forward
// quotes every cell; a spreadsheet that saved the file again writes most of them bare.
#pragma once

#include <string>
#include <string_view>

#include "conversion/csv/csv_bytes.h"

namespace tallyport {

// A field of at least two bytes that starts and ends with a double quote.
inline bool IsQuotedCell(std::string_view field) {
    return field.size() >= 2 && field.front() == kQuote && field.back() == kQuote;
}

// The field without its enclosing quotes when it is quoted, else the field as it stands. A
// doubled quote inside stays doubled.
inline std::string_view WithoutQuotes(std::string_view field) {
    return IsQuotedCell(field) ? field.substr(1, field.size() - 2) : field;
}

// The text a field stands for: its enclosing quotes dropped and each `""` inside read as `"`.
inline std::string CellText(std::string_view field) {
    if (!IsQuotedCell(field)) {
        return std::string(field);
    }
    const std::string_view inside = WithoutQuotes(field);
    std::string text;
    text.reserve(inside.size());
    for (std::size_t at = 0; at < inside.size(); ++at) {
        text.push_back(inside[at]);
        if (inside[at] == kQuote && at + 1 < inside.size() && inside[at + 1] == kQuote) {
            ++at;
        }
    }
    return text;
}

}  // namespace tallyport
