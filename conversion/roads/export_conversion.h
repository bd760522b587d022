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
    // The input lines, each followed by its two cells; lines after the header that hold no data
    // (HoldsNoData) are left out.
    ExtendedLineList lines;
    // Fields of the last output line (its own fields plus the two cells); 0 for no lines.
    std::int32_t lastFieldCount = 0;
    // The header ends with the cells a conversion adds.
    bool convertedHeader = false;
    // What the file's first bytes show, when they show it is no CSV text: then no line was read.
    NonText nonText = NonText::kNone;
};

// Converts every line, leaving out those that hold no data; throws ConversionError at the first
// line that cannot be converted. A file whose first bytes show it is no CSV text (NonTextOf) is
// not read at all.
ConversionResult ConvertExport(LineList OpenList);

// What the converted file showed of itself.
ExportVerdict VerdictOf(const ConversionResult& result);

// Whether the converted file was a Money Forward export (nine or ten columns on its last line).
bool IsConvertibleExport(const ConversionResult& result);

// Hands every converted line on in order, the header first, as the streaming converter hands on
// the lines of an export dealt into one file per institution.
void HandOnLines(const ConversionResult& converted, const ConvertedLineSink& take);

}  // namespace tallyport
