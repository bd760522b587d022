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

// What ConvertExport gives: what the file showed of itself (lastFieldCount, whether its header
// was converted already, whether it is text at all), and its converted lines.
struct ConversionResult : ExportVerdict {
    // The input lines, each followed by its two cells; lines after the header that hold no data
    // (HoldsNoData) are left out.
    ExtendedLineList lines;
};

// Converts every line, leaving out those that hold no data; throws ConversionError at the first
// line that cannot be converted. A file whose first bytes show it is no CSV text (NonTextOf) is
// not read at all.
ConversionResult ConvertExport(LineList OpenList);

// Hands every converted line on in order, the header first, as the streaming converter hands on
// the lines of an export dealt into one file per institution.
void HandOnLines(const ConversionResult& converted, const ConvertedLineSink& take);

}  // namespace tallyport
