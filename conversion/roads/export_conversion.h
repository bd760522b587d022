// Turns the lines of a Money Forward export into lines FeliCa2Money can import: every line
// keeps its fields and gains an income cell and an outgo cell (the column names on the header).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/csv/lines.h"
#include "conversion/roads/converted_line.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

struct ConversionResult {
    // The input lines, each followed by its two cells.
    ExtendedLineList lines;
    // Fields of the last output line (its own fields plus the two cells); 0 for no lines.
    std::int32_t lastFieldCount = 0;
};

// Converts every line; throws ConversionError at the first line that cannot be converted.
ConversionResult ConvertExport(LineList OpenList);

// Whether the converted file was a Money Forward export (nine or ten columns on its last line).
bool IsConvertibleExport(const ConversionResult& result);

// Hands every converted line on in order, the header first, as the streaming converter hands on
// the lines of an export dealt into one file per institution.
void HandOnLines(const ConversionResult& converted, const ConvertedLineSink& take);

}  // namespace tallyport
