/*
 * Breaks bytes into lines and lines into fields, and joins fields back into a line. A LineList
 * keeps offsets into one block of bytes; an ExtendedLineList lies over it and stores the bytes
 * added to its lines. Extend, Replace and LeaveOut each use up the next base line, so they must be
 * called in base order. Splitting tries a scanner first and falls back to the walk through
 * FindFieldEnd.
 */
#include "conversion/csv/lines.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "conversion/csv/byte_scanner.h"
#include "conversion/csv/csv_bytes.h"
#include "conversion/csv/field_walk.h"

namespace tallyport {

LineList LineList::FromText(std::string text) {
    LineList lines;
    lines.own_text_ = std::make_shared<std::string>(std::move(text));
    // The view points into a heap string held by shared pointer, so moving or copying the list
    // leaves it valid.
    lines.bytes_ = *lines.own_text_;
    lines.BreakIntoLines();
    return lines;
}

LineList LineList::FromBytes(std::shared_ptr<const void> owner, std::string_view bytes) {
    LineList lines;
    lines.owner_ = std::move(owner);
    lines.bytes_ = bytes;
    lines.BreakIntoLines();
    return lines;
}

void LineList::BreakIntoLines() {
    if (bytes_.empty()) {
        return;
    }
    // Reserving is only address space until used, so room for short lines costs nothing for
    // long ones, and the index is never copied while it grows for an ordinary export.
    spans_.reserve(bytes_.size() / 32 + 1);
    const char* const begin = bytes_.data();
    const char* const end = begin + bytes_.size();
    const auto find_lf = [end](const char* from) {
        const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        return lf == nullptr ? end : static_cast<const char*>(lf);
    };
    const char* position = begin;
    // Most files end lines with LF or CR LF: find the LF first, then any CR before it. The LF
    // found is kept while lone CRs end the lines before it, so no byte is scanned twice.
    const char* next_lf = find_lf(begin);
    // For "a\r\nb\rc" the spans are (0,1), (3,1) and (5,1): the LF at 2 is looked up again once
    // position reaches 3, and the lone CR at 4 ends the second line.
    while (position < end) {
        if (next_lf < position) {
            next_lf = find_lf(position);
        }
        const char* line_end = next_lf;
        if (const void* cr = std::memchr(position, '\r', line_end - position)) {
            line_end = static_cast<const char*>(cr);
        }
        spans_.push_back({static_cast<std::size_t>(position - begin),
                          static_cast<std::size_t>(line_end - position)});
        position = line_end;
        if (position < end && *position == '\r') {
            ++position;
        }
        if (position < end && *position == '\n') {
            ++position;
        }
    }
}

void LineList::push_back(std::string_view line) {
    // A copy of this list shares the string and views it, so growing it in place could leave that
    // copy's view dangling.
    if (!own_text_ || own_text_.use_count() > 1) {
        // A list over borrowed or shared bytes takes a copy of them before it grows.
        own_text_ = std::make_shared<std::string>(bytes_);
        owner_.reset();
    }
    spans_.push_back({own_text_->size(), line.size()});
    own_text_->append(line);
    // Appending may move the bytes, so the view is taken anew; the spans are offsets and stay
    // right.
    bytes_ = *own_text_;
}

ExtendedLineList::ExtendedLineList(LineList base) : base_(std::move(base)) {}

LinePieces ExtendedLineList::pieces(std::size_t index) const {
    const std::size_t tail_start = index == 0 ? 0 : tail_ends_[index - 1];
    const std::string_view tail =
        std::string_view(tails_).substr(tail_start, tail_ends_[index] - tail_start);
    // Replace records rising line numbers, so a binary search works.
    const auto replaced = std::lower_bound(
        replacements_.begin(), replacements_.end(), index,
        [](const Replaced& line, std::size_t wanted) { return line.line < wanted; });
    if (replaced != replacements_.end() && replaced->line == index) {
        return {tail.substr(0, replaced->own_bytes), tail.substr(replaced->own_bytes)};
    }
    return {base_[base_index(index)], tail};
}

std::size_t ExtendedLineList::LeftOutBefore(std::size_t index) const {
    const auto after = std::upper_bound(
        left_out_.begin(), left_out_.end(), index,
        [](std::size_t line, const LeftOut& run) { return line < run.first_line; });
    return after == left_out_.begin() ? 0 : std::prev(after)->base_lines_before;
}

std::string ExtendedLineList::operator[](std::size_t index) const {
    const LinePieces line = pieces(index);
    std::string text;
    text.reserve(line.head.size() + line.tail.size());
    text.append(line.head).append(line.tail);
    return text;
}

void ExtendedLineList::Extend(std::initializer_list<std::string_view> tail_pieces) {
    for (const std::string_view piece : tail_pieces) {
        tails_.append(piece);
    }
    tail_ends_.push_back(tails_.size());
}

void ExtendedLineList::Replace(std::string_view line, std::string_view tail) {
    // size() is this line's own index until its end is pushed below, so this must come first.
    replacements_.push_back({size(), line.size()});
    tails_.append(line).append(tail);
    tail_ends_.push_back(tails_.size());
}

void ExtendedLineList::LeaveOut() {
    // No line was added since the last call, so this base line joins the same run.
    if (!left_out_.empty() && left_out_.back().first_line == size()) {
        ++left_out_.back().base_lines_before;
        return;
    }
    const std::size_t before = left_out_.empty() ? 0 : left_out_.back().base_lines_before;
    left_out_.push_back({size(), before + 1});
}

void ExtendedLineList::reserve(std::size_t lines, std::size_t tail_bytes) {
    tails_.reserve(tail_bytes);
    tail_ends_.reserve(lines);
}

const char* FieldEndInLine(const char* field_start, const char* end, bool& open) {
    // FindFieldEnd reads the byte it starts at, so an empty field at the end is answered here.
    if (field_start == end) {
        open = false;
        return end;
    }
    const WithinLineSearcher searcher(end);
    FieldState state = FieldState::kStart;
    const char* const stop = FindFieldEnd(searcher, field_start, end, state);
    // A quote as the very last byte leaves kQuoteInside, which counts as closed: "a" is closed,
    // while "a without its second quote is open.
    open = state == FieldState::kQuoted;
    return stop;
}

void SplitFields(std::string_view line, FieldList& fields) {
    fields.clear();
    if (line.empty()) {
        return;
    }
    const char* const end = line.data() + line.size();
    const char* field_start = line.data();
    const bool found = FieldScanner(line.data(), end).ForEachSeparator([&](const char* separator) {
        fields.emplace_back(field_start, static_cast<std::size_t>(separator - field_start));
        field_start = separator + 1;
    });
    if (found) {
        fields.emplace_back(field_start, static_cast<std::size_t>(end - field_start));
        return;
    }
    // Fields gathered before the scanner gave up are dropped, and the whole line is walked again.
    fields.clear();
    field_start = line.data();
    bool open = false;
    while (true) {
        const char* const position = FieldEndInLine(field_start, end, open);
        fields.emplace_back(field_start, static_cast<std::size_t>(position - field_start));
        // After a trailing separator the next start is end itself, so "a," still gets its empty
        // second field.
        if (position == end) {
            return;
        }
        field_start = position + 1;
    }
}

bool EndsInsideQuotes(std::string_view line) {
    const char* const end = line.data() + line.size();
    const char* field_start = line.data();
    bool open = false;
    while (!line.empty()) {
        const char* const position = FieldEndInLine(field_start, end, open);
        if (position == end) {
            break;
        }
        field_start = position + 1;
    }
    // Each field overwrites open, so the last one decides; an empty line gives false.
    return open;
}

FieldList SplitFields(std::string_view line) {
    FieldList fields;
    SplitFields(line, fields);
    return fields;
}

void JoinFields(const FieldList& fields, std::string& line) {
    // The fields must not view line itself, as its bytes are overwritten here.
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
