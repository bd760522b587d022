/*
 * Splits raw text into lines and lines into fields, and joins fields again, working on bytes
 * alone. A line list stores offsets into its own buffer, whereas split fields are views into the
 * caller's line, which must outlive them unchanged.
 */
#include "conversion/lines.h"

#include <cstring>

namespace tallyport {

LineList LineList::FromText(std::string text) {
    LineList lines;
    lines.text_ = std::move(text);
    const char* const begin = lines.text_.data();
    const char* const end = begin + lines.text_.size();
    const char* position = begin;
    while (position < end) {
        const char* line_end = position;
        while (line_end < end && *line_end != '\r' && *line_end != '\n') {
            ++line_end;
        }
        // A blank line gets a span of length 0: "a\r\n\nb" gives offset and length (0,1), (3,0)
        // and (4,1).
        lines.spans_.push_back({static_cast<std::size_t>(position - begin),
                                static_cast<std::size_t>(line_end - position)});
        position = line_end;
        if (position < end && *position == '\r') {
            ++position;
        }
        if (position < end && *position == '\n') {
            ++position;
        }
    }
    return lines;
}

void LineList::push_back(std::string_view line) {
    // The offset is the buffer's size before the append, so this must come first.
    spans_.push_back({text_.size(), line.size()});
    text_.append(line);
}

void LineList::reserve(std::size_t lines, std::size_t bytes) {
    spans_.reserve(lines);
    text_.reserve(bytes);
}

std::size_t LineList::byte_count() const {
    std::size_t total = 0;
    for (const Span& span : spans_) {
        total += span.length;
    }
    return total;
}

void SplitFields(std::string_view line, FieldList& fields) {
    fields.clear();
    if (line.empty()) {
        return;
    }
    const std::size_t size = line.size();
    std::size_t field_start = 0;
    std::size_t position = 0;
    while (true) {
        // A quote opens only as a field's first byte; in a"b,c it is plain text and the comma
        // still splits.
        if (position == field_start && position < size && line[position] == '"') {
            // Skip to the closing quote; a doubled quote is an escaped one and does not close.
            ++position;
            while (position < size) {
                if (line[position] == '"') {
                    if (position + 1 < size && line[position + 1] == '"') {
                        position += 2;
                        continue;
                    }
                    ++position;
                    break;
                }
                ++position;
            }
        }
        // Bytes after a closing quote stay in the field: "a"b,c gives "a"b and c. An unclosed
        // quote has already run to the line's end.
        while (position < size && line[position] != ',' && line[position] != '\0') {
            ++position;
        }
        fields.push_back(line.substr(field_start, position - field_start));
        // Tested after the push, so that "a," yields a second, empty field.
        if (position == size) {
            return;
        }
        ++position;
        field_start = position;
    }
}

FieldList SplitFields(std::string_view line) {
    FieldList fields;
    SplitFields(line, fields);
    return fields;
}

// The line is cleared first, so no field may view it.
void JoinFields(const FieldList& fields, std::string& line) {
    line.clear();
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) {
            line.push_back(',');
        }
        line.append(fields[index]);
    }
}

std::string JoinFields(const FieldList& fields) {
    std::string line;
    JoinFields(fields, line);
    return line;
}

}  // namespace tallyport
