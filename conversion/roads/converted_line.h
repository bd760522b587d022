// One converted line as a road hands it on, for whoever deals lines out (one file per
// institution): its text and what is read of the line before conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "conversion/csv/lines.h"

namespace tallyport {

struct ConvertedLine {
    // Counted from 1, the header being line 1.
    std::uint64_t line_number;
    // The line's fields before conversion (0 for an empty line).
    std::uint64_t field_count;
    // The field naming the line's institution as its bytes stand in the line (empty for the
    // header).
    std::string_view institution_field;
    // The converted text with its line break, in two pieces, the second following the first:
    // the line's own text (a NUL between fields already a comma), then the cells it gains and
    // its line break.
    std::string_view head;
    std::string_view tail;
    // The line's fields where the road has split it already, or nullptr: a taker that reads more
    // than the institution then splits the head itself.
    const FieldList* fields = nullptr;
};

using ConvertedLineSink = std::function<void(const ConvertedLine&)>;

}  // namespace tallyport
