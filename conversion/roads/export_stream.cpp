/*
 * Turns blocks of bytes, cut anywhere, into converted lines. Once enough first bytes have shown
 * the input to be text, blocks run through ConvertText and ConvertLines. A line starting in the
 * current block is taken whole if the scanner can describe it; otherwise it goes field by field,
 * with its state kept in members from one block to the next. Both ways meet in EndLine, which adds
 * the cells and sends them to the chunked writer or, with the held or in-place line, to the line
 * sink. Finish has to follow the last block, to end a line without a break and flush the rest.
 */
#include "conversion/roads/export_stream.h"

#include <algorithm>

#include "conversion/base/errors.h"
#include "conversion/csv/lines.h"
#include "conversion/rules/export_rules.h"

namespace tallyport {

static_assert(kAmountField < LineShape::kNotedFields && kInstitutionField < LineShape::kNotedFields,
              "a line's description reaches every field the rules read");

template <typename Scanner>
BasicExportStream<Scanner>::BasicExportStream(ChunkWrite write) : write_(std::move(write)) {}

// With a sink, the output buffer gathers a single line until HandOnLine passes it on, and Flush
// does nothing.
template <typename Scanner>
BasicExportStream<Scanner>::BasicExportStream(ConvertedLineSink sink)
    : line_sink_(std::move(sink)), whole_lines_(true) {}

template <typename Scanner>
void BasicExportStream<Scanner>::Convert(std::string_view bytes) {
    if (intake_ != Intake::kText) [[unlikely]] {
        TakeFirstBytes(bytes, false);
        return;
    }
    ConvertText(bytes);
}

template <typename Scanner>
void BasicExportStream<Scanner>::TakeFirstBytes(std::string_view bytes, bool at_end) {
    if (intake_ == Intake::kIgnored) {
        return;
    }
    // The signature may be spread over several short blocks, so no more is taken than it still
    // needs; the rest of this block is converted after it.
    const std::string_view taken = bytes.substr(0, kSignatureBytes - first_bytes_.size());
    first_bytes_.append(taken);
    if (first_bytes_.size() < kSignatureBytes && !at_end) {
        return;
    }
    non_text_ = NonTextOf(first_bytes_);
    if (non_text_ != NonText::kNone) {
        intake_ = Intake::kIgnored;
        return;
    }
    intake_ = Intake::kText;
    // The gathered bytes are converted as a block of their own. A line running on into the rest of
    // the caller's block is then carried by the members, like a line cut by a block's end.
    const std::string first = std::move(first_bytes_);
    ConvertText(first);
    ConvertText(bytes.substr(taken.size()));
}

template <typename Scanner>
void BasicExportStream<Scanner>::ConvertText(std::string_view bytes) {
    try {
        ConvertLines(bytes);
    } catch (ConversionError& failure) {
        NoteOpenQuoteBefore(failure);
        throw;
    }
    // The block's bytes go once this returns: what its last whole line says is kept.
    if (described_line_.data() != nullptr) {
        settled_open_quote_ = EndsInsideQuotes(described_line_);
        described_line_ = {};
    }
}

// A line taken whole is searched for an open quote only on an error or at the block's end, not
// once per line. Where no such line is at hand, the answer settled earlier serves.
template <typename Scanner>
void BasicExportStream<Scanner>::NoteOpenQuoteBefore(ConversionError& failure) const {
    failure.NoteFollowsOpenQuote(described_line_.data() != nullptr
                                     ? EndsInsideQuotes(described_line_)
                                     : settled_open_quote_);
}

template <typename Scanner>
void BasicExportStream<Scanner>::ConvertLines(std::string_view bytes) {
    const char* position = bytes.data();
    const char* const end = position + bytes.size();
    if (position == end) {
        return;
    }
    // A CR that ended the last block has already ended its line: "a\r" followed by "\nb" is one
    // break, not an empty line between two.
    if (skip_lf_ && *position == '\n') {
        ++position;
    }
    skip_lf_ = false;
    Scanner scanner(position, end);
    while (position < end) {
        // The start state also holds after a separator, so it alone does not mark a line's start.
        // A line begun in an earlier block cannot be described whole, as its first bytes are gone.
        const bool at_line_start =
            state_ == FieldState::kStart && separators_ == 0 && !line_has_bytes_;
        const char* line_break = at_line_start ? ConvertWholeLine(scanner, position) : nullptr;
        if (line_break == nullptr) {
            line_break = ConvertByFields(scanner, position, end);
        }
        if (line_break == end) {
            return;
        }
        position = line_break + 1;
        if (*line_break == '\r') {
            if (position == end) {
                skip_lf_ = true;
            } else if (*position == '\n') {
                ++position;
            }
        }
    }
}

// Returns the line's break, or nullptr with nothing emitted, so that ConvertByFields can begin
// again at the same byte. The header is never held or left out, even when empty.
template <typename Scanner>
const char* BasicExportStream<Scanner>::ConvertWholeLine(Scanner& scanner, const char* line_start) {
    LineShape line;
    if (!scanner.DescribeLine(line_start, line)) {
        // The line goes field by field, its bytes held until it shows data.
        holding_line_ = line_index_ > 0;
        return nullptr;
    }
    const bool has_bytes = line.separators > 0 || line.line_break != line_start;
    const std::string_view bytes(line_start,
                                 static_cast<std::size_t>(line.line_break - line_start));
    if (HoldsNoData(bytes, line.separators) && line_index_ > 0) [[unlikely]] {
        LeaveOutLine();
        return line.line_break;
    }
    if (whole_lines_ && line_index_ > 0) {
        // A taker reads more fields than the rules: those described go on with the line.
        const bool described = line.separators < LineShape::kNotedFields;
        // A line with as many separators as there are noted fields has one field too many to be
        // described in full; its taker gets nullptr and the bytes alone.
        if (described) {
            line.AllFields(whole_line_fields_);
        }
        EndLine(has_bytes, line.separators, line.Field(kAmountField), line.Field(kInstitutionField),
                bytes, described ? &whole_line_fields_ : nullptr);
    } else {
        EmitLineBytes(bytes);
        EndLine(has_bytes, line.separators, line.Field(kAmountField), {});
    }
    // Set only after EndLine: an error thrown there must tell of the quotes in the line before,
    // not in this one.
    described_line_ = bytes;
    return line.line_break;
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::ConvertByFields(Scanner& scanner, const char* position,
                                                        const char* end) {
    // The bytes from copied on are still to be emitted; those from amount_from on may belong to
    // the amount field.
    const char* copied = position;
    const char* amount_from = position;
    while (position < end) {
        const char* const stop = FindFieldEnd(scanner, position, end);
        if (stop == end) {
            break;
        }
        KeepReadField(amount_from, stop);
        if (holding_line_) [[unlikely]] {
            // None of the line's bytes were emitted: what is held stands for those up to stop.
            copied = HoldFieldBytes(amount_from, stop) ? stop : amount_from;
            // Bytes that could still become an empty cell while the field was under way need not
            // be one at its end. If they are not, the line holds data and what was held goes out.
            if (holding_line_ && !IsEmptyCell(held_cell_)) {
                ReleaseHeldLine();
            }
            // Every field up to the break was empty, and none of the line's bytes has been
            // emitted, so it can be dropped without a trace in the output.
            if (holding_line_ && IsLineBreak(*stop)) {
                LeaveOutLine();
                ClearLineUnderWay();
                return stop;
            }
            // The separator is passed over too, because HoldEmptyField writes a comma of its own
            // for it; the NUL step below is therefore for lines not held.
            if (holding_line_) {
                HoldEmptyField();
                copied = stop + 1;
            }
        }
        if (IsLineBreak(*stop)) {
            // Read before ClearLineUnderWay resets the state, but stored only after EndLine, whose
            // error must still speak of the line before.
            const bool open_quote = state_ == FieldState::kQuoted;
            EmitLineBytes(copied, stop);
            EndLine(line_has_bytes_, separators_, amount_field_, institution_field_);
            settled_open_quote_ = open_quote;
            described_line_ = {};
            ClearLineUnderWay();
            return stop;
        }
        // A NUL between fields comes out as the comma that joining the fields puts there.
        if (*stop == '\0' && !holding_line_) {
            EmitLineBytes(copied, stop);
            EmitLineBytes(",");
            copied = stop + 1;
        }
        ++separators_;
        state_ = FieldState::kStart;
        position = amount_from = stop + 1;
    }
    // Tried before the check below, since it may release the line: the bytes of the field under
    // way must then be emitted with this block.
    if (holding_line_ && !HoldFieldBytes(amount_from, end)) [[unlikely]] {
        copied = amount_from;
    }
    if (!holding_line_) {
        EmitLineBytes(copied, end);
    }
    KeepReadField(amount_from, end);
    return end;
}

// Returns true when the bytes were added to the held cell. Otherwise the addition is undone before
// the release, so that only earlier bytes go out here and the caller emits these once.
template <typename Scanner>
bool BasicExportStream<Scanner>::HoldFieldBytes(const char* from, const char* to) {
    const std::size_t held = held_cell_.size();
    if (held + static_cast<std::size_t>(to - from) <= kEmptyQuotedCell.size()) {
        held_cell_.append(from, to);
        if (MayBeEmptyCell(held_cell_)) {
            return true;
        }
        held_cell_.resize(held);
    }
    ReleaseHeldLine();
    return false;
}

// Runs before the separator is counted, so separators_ + 1 is the number of empty cells so far: 1
// at the line's first field.
template <typename Scanner>
void BasicExportStream<Scanner>::HoldEmptyField() {
    // Past the fields a line that converts may begin with empty, the line's bytes are never
    // output: held no further, a line of any number of empty fields holds a few bytes.
    if (MayConvertAfterEmptyCells(separators_ + 1)) {
        held_fields_.append(held_cell_).push_back(',');
    }
    held_cell_.clear();
}

template <typename Scanner>
void BasicExportStream<Scanner>::ReleaseHeldLine() {
    holding_line_ = false;
    Emit(held_fields_);
    held_fields_.clear();
    Emit(held_cell_);
    held_cell_.clear();
}

// Comes after EndLine, which is given views of the two fields cleared here.
template <typename Scanner>
void BasicExportStream<Scanner>::ClearLineUnderWay() {
    state_ = FieldState::kStart;
    line_has_bytes_ = false;
    separators_ = 0;
    amount_field_.clear();
    institution_field_.clear();
}

// The line still counts, so later lines keep their numbers in the input; last_field_count_ stays
// that of the last line kept.
template <typename Scanner>
void BasicExportStream<Scanner>::LeaveOutLine() {
    ++line_index_;
    holding_line_ = false;
    held_fields_.clear();
    held_cell_.clear();
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::FindFieldEnd(Scanner& scanner, const char* position,
                                                     const char* end) {
    // A separator counts as a byte of the line: "," has two empty fields, while a line that is
    // only its break has none.
    if (state_ == FieldState::kStart) {
        line_has_bytes_ = line_has_bytes_ || !IsLineBreak(*position);
    }
    // The state lives in a local while the field is walked, and is kept only for the next block.
    FieldState state = state_;
    const char* const stop = tallyport::FindFieldEnd(scanner, position, end, state);
    state_ = state;
    return stop;
}

// separators_ is the index of the field under way. A field cut by a block's end arrives in parts:
// "-12" and then "00" add up to "-1200".
template <typename Scanner>
void BasicExportStream<Scanner>::KeepReadField(const char* from, const char* to) {
    if (separators_ == kAmountField) {
        amount_field_.append(from, to);
    } else if (separators_ == kInstitutionField && whole_lines_ && line_index_ > 0) {
        institution_field_.append(from, to);
    }
}

template <typename Scanner>
void BasicExportStream<Scanner>::EndLine(bool has_bytes, std::uint64_t separators,
                                         std::string_view amount_field,
                                         std::string_view institution_field,
                                         std::string_view in_place, const FieldList* fields) {
    const std::uint64_t field_count = has_bytes ? separators + 1 : 0;
    // The cells and the line break in one piece.
    char line_end[kMostTransactionCellBytes + kLineBreak.size()];
    char* end = line_end;
    if (line_index_ == 0) {
        // A header that ended before its need for a byte-order mark was decided is still held, and
        // has to go out before its cells.
        if (holding_header_) {
            ReleaseHeader();
        }
        in_header_ = false;
        converted_header_ = IsConvertedHeader(header_end_);
        std::string().swap(header_end_);
        end = cells::Put(HeaderCells(has_bytes), end);
    } else {
        end = WriteTransactionCells(field_count, amount_field, line_index_ + 1, end);
    }
    end = cells::Put(kLineBreak, end);
    const std::string_view cells(line_end, static_cast<std::size_t>(end - line_end));
    last_field_count_ = ConvertedFieldCount(field_count);
    if (whole_lines_) {
        HandOnLine(field_count, institution_field, in_place, cells, fields);
    } else {
        Emit(cells);
    }
    ++line_index_;
}

template <typename Scanner>
void BasicExportStream<Scanner>::HandOnLine(std::uint64_t field_count,
                                            std::string_view institution_field,
                                            std::string_view in_place, std::string_view cells,
                                            const FieldList* fields) {
    std::string_view head = in_place;
    std::string_view tail = cells;
    // Anything in the buffer is this line's own text, copied because it went field by field or is
    // the header. An empty buffer means the line stands in the block, or is empty.
    if (output_size_ > 0) {
        // The line was held: its cells follow it in the same buffer.
        const std::size_t line_size = output_size_;
        Emit(cells);
        // Taken only after Emit, which may move the buffer to a larger one. Both views last only
        // for the sink's call, as the next line overwrites them.
        head = std::string_view(output_.get(), line_size);
        tail = std::string_view(output_.get() + line_size, cells.size());
    }
    line_sink_(ConvertedLine{line_index_ + 1, field_count, institution_field, head, tail, fields});
    output_size_ = 0;
    room_ = output_capacity_;
}

template <typename Scanner>
std::int32_t BasicExportStream<Scanner>::Finish() {
    if (intake_ == Intake::kFirstBytes) {
        TakeFirstBytes({}, true);
    }
    // The last field met no separator or break, so the empty-cell check is made here instead.
    // Input ending in a line break leaves no bytes under way and adds no line.
    if (line_has_bytes_ && holding_line_ && IsEmptyCell(held_cell_)) {
        LeaveOutLine();
    } else if (line_has_bytes_) {
        if (holding_line_) {
            ReleaseHeldLine();
        }
        try {
            EndLine(line_has_bytes_, separators_, amount_field_, institution_field_);
        } catch (ConversionError& failure) {
            NoteOpenQuoteBefore(failure);
            throw;
        }
    }
    Flush();
    return last_field_count_;
}

template <typename Scanner>
void BasicExportStream<Scanner>::TakeHeaderBytes(std::string_view bytes) {
    header_end_.append(bytes);
    // Cutting only past twice the length needed keeps long headers cheap: each cut drops more
    // bytes than it moves, and the end that IsConvertedHeader reads is kept.
    if (header_end_.size() > 2 * kConvertedHeaderEndBytes) {
        header_end_.erase(0, header_end_.size() - kConvertedHeaderEndBytes);
    }
    if (holding_header_) {
        HoldHeader(bytes);
        return;
    }
    Emit(bytes);
}

// A byte-order mark must precede the header's first byte, so the header waits until header_mark_
// has seen enough to decide.
template <typename Scanner>
void BasicExportStream<Scanner>::HoldHeader(std::string_view bytes) {
    held_header_.append(bytes);
    if (header_mark_.Take(bytes)) {
        ReleaseHeader();
    }
}

template <typename Scanner>
void BasicExportStream<Scanner>::ReleaseHeader() {
    holding_header_ = false;
    if (header_mark_.Needed()) {
        Emit(kUtf8ByteOrderMark);
    }
    Emit(held_header_);
    std::string().swap(held_header_);
}

template <typename Scanner>
void BasicExportStream<Scanner>::EmitAndFlush(std::string_view text) {
    if (text.empty()) {
        return;
    }
    // A long text skips the buffer, after what already waits there so that the order holds. Once a
    // write has failed, no further one is tried.
    if (text.size() >= kChunkSize && !whole_lines_) {
        Flush();
        output_lost_ = output_lost_ || !write_(text);
        return;
    }
    const std::size_t needed = output_size_ + text.size();
    if (needed > output_capacity_) {
        // A line handed on whole is held whole, however long.
        const std::size_t most = whole_lines_ ? needed : 2 * kChunkSize;
        // When writing in chunks, a full 4096-byte buffer that needs 5000 grows to 8192, unless
        // twice kChunkSize is less.
        const std::size_t capacity =
            std::min(most, std::max({needed, 2 * output_capacity_, std::size_t{4096}}));
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (output_size_ > 0) {
            std::memcpy(grown.get(), output_.get(), output_size_);
        }
        output_ = std::move(grown);
        output_capacity_ = capacity;
    }
    std::memcpy(output_.get() + output_size_, text.data(), text.size());
    output_size_ = needed;
    if (whole_lines_) {
        room_ = output_capacity_ - output_size_;
        return;
    }
    if (output_size_ >= kChunkSize) {
        Flush();
    }
    room_ = std::min(output_capacity_, kChunkSize) - output_size_;
}

// After a failed write the bytes are dropped all the same, so the buffer does not grow for output
// that is lost.
template <typename Scanner>
void BasicExportStream<Scanner>::Flush() {
    if (whole_lines_) {
        return;
    }
    if (output_size_ > 0 && !output_lost_) {
        output_lost_ = !write_(std::string_view(output_.get(), output_size_));
    }
    output_size_ = 0;
    room_ = std::min(output_capacity_, kChunkSize);
}

// The member functions are defined in this source file, so a scanner used elsewhere has to be
// instantiated here, or linking fails.
template class BasicExportStream<PlainScanner>;
#if defined(__SSE2__)
template class BasicExportStream<Sse2Scanner>;
#endif

}  // namespace tallyport
