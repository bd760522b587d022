/*
 * Converts an export while it arrives in blocks of any size, copying its lines and adding two
 * cells to the end of each. Convert tries to take a line in one step and otherwise walks it field
 * by field; both ways meet in EndLine, which writes the titles or the amount cells. What a block
 * leaves unfinished (field state, separator count, amount text, a pending line feed) stays in
 * members for the next call. Output is buffered and written in chunks, so Finish has to follow the
 * last block.
 */
#include "conversion/export_stream.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "conversion/errors.h"
#include "conversion/export_conversion.h"
#include "conversion/export_rules.h"

namespace tallyport {
namespace {

// Counted from zero, so it equals the number of separators before the field: in a,b,c,-500 three
// commas come before -500.
constexpr std::uint64_t kAmountField = 3;

// Digits as a cell writes them: no sign, no leading zero, and few enough that any value fits.
bool IsPlainDecimal(std::string_view digits) {
    // The largest value of 18 digits, 999999999999999999, is below the int64 limit of about
    // 9.22e18, whereas 19 digits may pass it.
    constexpr std::size_t kMostDigits = 18;
    if (digits.empty() || digits.size() > kMostDigits || (digits[0] == '0' && digits.size() > 1)) {
        return false;
    }
    for (const char byte : digits) {
        if (static_cast<unsigned char>(byte - '0') > 9) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <typename Scanner>
BasicExportStream<Scanner>::BasicExportStream(ChunkWrite write) : write_(std::move(write)) {}

template <typename Scanner>
void BasicExportStream<Scanner>::Convert(std::string_view bytes) {
    const char* position = bytes.data();
    const char* const end = position + bytes.size();
    // An empty block must leave skip_lf_ as it is, since the byte it waits for has not come yet.
    if (position == end) {
        return;
    }
    if (skip_lf_ && *position == '\n') {
        ++position;
    }
    skip_lf_ = false;
    Scanner scanner(position, end);
    while (position < end) {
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
                // The line feed of this pair may open the next block; without the flag it would
                // count as an empty line, which is an error anywhere after the header.
                skip_lf_ = true;
            } else if (*position == '\n') {
                ++position;
            }
        }
    }
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::ConvertWholeLine(Scanner& scanner, const char* line_start) {
    LineShape line;
    if (!scanner.DescribeLine(line_start, line)) {
        return nullptr;
    }
    EmitLineBytes(line_start, line.line_break);
    EndLine(line.separators > 0 || line.line_break != line_start, line.separators,
            line.amount_field);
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
        if (separators_ == kAmountField) {
            amount_field_.append(amount_from, stop);
        }
        if (IsLineBreak(*stop)) {
            EmitLineBytes(copied, stop);
            EndLine(line_has_bytes_, separators_, amount_field_);
            state_ = FieldState::kStart;
            line_has_bytes_ = false;
            separators_ = 0;
            amount_field_.clear();
            return stop;
        }
        // A NUL between fields comes out as the comma that joining the fields puts there.
        if (*stop == '\0') {
            EmitLineBytes(copied, stop);
            EmitLineBytes(",");
            copied = stop + 1;
        }
        ++separators_;
        state_ = FieldState::kStart;
        position = amount_from = stop + 1;
    }
    // The block ends inside a line: its bytes go out now, and the part of an amount seen so far is
    // copied, as the next call brings other bytes.
    EmitLineBytes(copied, end);
    if (separators_ == kAmountField) {
        amount_field_.append(amount_from, end);
    }
    return end;
}

// Returns the separator or line break that ends the field, or end if the block runs out first.
// Position must be before end, since that byte is read at once. In "a""b", the walk skips the
// doubled quote, finds the quote after b and stops at the comma.
template <typename Scanner>
const char* BasicExportStream<Scanner>::FindFieldEnd(Scanner& scanner, const char* position,
                                                     const char* end) {
    // The state lives in a local while the field is walked, and is kept only for the next block.
    FieldState state = state_;
    if (state == FieldState::kStart) {
        line_has_bytes_ = line_has_bytes_ || !IsLineBreak(*position);
    }
    if (state == FieldState::kStart || state == FieldState::kQuoteAtBlock) {
        // After a quote inside a quoted field, a second quote makes a doubled quote, which
        // keeps the field open.
        if (*position == '"') {
            state = FieldState::kQuoted;
            ++position;
        } else {
            state = FieldState::kUnquoted;
        }
    }
    while (state == FieldState::kQuoted) {
        const char* const quote = scanner.FindQuoteOrBreak(position);
        // A line break ends the line even inside quotes; the caller then resets the state, so an
        // unclosed quote does not reach into the next line.
        if (quote == end || *quote != '"') {
            state_ = FieldState::kQuoted;
            return quote;
        }
        position = quote + 1;
        if (position == end) {
            // Whether this quote closes the field or is half of a pair depends on the next block's
            // first byte.
            state_ = FieldState::kQuoteAtBlock;
            return end;
        }
        if (*position == '"') {
            ++position;
        } else {
            state = FieldState::kUnquoted;
        }
    }
    state_ = FieldState::kUnquoted;
    if (IsFieldSeparator(*position) || IsLineBreak(*position)) {
        return position;
    }
    return scanner.FindSeparatorOrBreak(position + 1);
}

template <typename Scanner>
void BasicExportStream<Scanner>::EndLine(bool has_bytes, std::uint64_t separators,
                                         std::string_view amount_field) {
    if (line_index_ == 0) {
        // A header shorter than the look limit may still be held; its end settles the question,
        // and it has to go out before the titles that follow it.
        if (holding_header_) {
            ReleaseHeader();
        }
        Emit(has_bytes ? ",\"Income\",\"Outgo\"\r\n" : "\"Income\",\"Outgo\"\r\n");
    } else {
        // A row needs at least three separators to have an amount; fewer, or an empty line, stops
        // the conversion with the line number counted from one.
        if (!has_bytes || separators < kAmountField) {
            throw ConversionError(ListIndexMessage(kAmountField), line_index_ + 1);
        }
        AppendAmountCells(AmountText(amount_field));
    }
    // Two cells were appended: a row with three separators has four fields and comes to six.
    last_field_count_ = (has_bytes ? separators + 1 : 0) + 2;
    ++line_index_;
}

// Splits the amount by sign: 1200 becomes an income cell, -500 an outgo cell of 500, and 0 or -0
// an outgo cell of 0. Text that is not plain digits after an optional minus, such as 007, goes
// through ParseAmount, and its failure ends the conversion.
template <typename Scanner>
void BasicExportStream<Scanner>::AppendAmountCells(std::string_view S) {
    std::string_view magnitude = S;
    const bool negative = !S.empty() && S.front() == '-';
    if (negative) {
        magnitude.remove_prefix(1);
    }
    // Most amounts are written as the cell writes them: then the digits are copied as they are.
    if (!IsPlainDecimal(magnitude)) {
        std::int64_t Kingaku = 0;
        if (!ParseAmount(S, Kingaku)) {
            throw ConversionError(InvalidIntegerMessage(S), line_index_ + 1);
        }
        char digits[24];
        const std::to_chars_result written = std::to_chars(
            digits, digits + sizeof digits,
            Kingaku > 0 ? static_cast<std::uint64_t>(Kingaku)
                        // Unsigned negation, so the most negative amount keeps its magnitude.
                        : 0 - static_cast<std::uint64_t>(Kingaku));
        AppendCells(Kingaku > 0,
                    std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
        return;
    }
    AppendCells(!negative && magnitude != "0", magnitude);
}

template <typename Scanner>
void BasicExportStream<Scanner>::AppendCells(bool income, std::string_view digits) {
    // The cells and the line break in one piece: at most 20 digits and 9 other bytes.
    char line_end[32];
    char* end = line_end;
    const auto put = [&end](std::string_view text) {
        end = std::copy(text.begin(), text.end(), end);
    };
    put(income ? ",\"" : ",\"\",\"");
    put(digits);
    put(income ? "\",\"\"\r\n" : "\"\r\n");
    Emit(line_end, end);
}

template <typename Scanner>
std::int32_t BasicExportStream<Scanner>::Finish() {
    // The last line may lack a line break; after a break the flag is false, so no extra row is
    // made.
    if (line_has_bytes_) {
        EndLine(line_has_bytes_, separators_, amount_field_);
    }
    Flush();
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(last_field_count_, std::numeric_limits<std::int32_t>::max()));
}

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
    if (text.size() >= kChunkSize) {
        // Buffered text comes earlier in the output, so it has to leave before this large piece is
        // passed straight on.
        Flush();
        output_lost_ = output_lost_ || !write_(text);
        return;
    }
    const std::size_t needed = output_size_ + text.size();
    if (needed > output_capacity_) {
        // Doubling keeps regrowth rare. The text is shorter than one chunk here, so the cap of two
        // chunks holds it together with up to a full chunk already buffered.
        const std::size_t capacity =
            std::min(2 * kChunkSize, std::max({needed, 2 * output_capacity_, std::size_t{4096}}));
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (output_size_ > 0) {
            std::memcpy(grown.get(), output_.get(), output_size_);
        }
        output_ = std::move(grown);
        output_capacity_ = capacity;
    }
    std::memcpy(output_.get() + output_size_, text.data(), text.size());
    output_size_ = needed;
    if (output_size_ >= kChunkSize) {
        Flush();
    }
    room_ = std::min(output_capacity_, kChunkSize) - output_size_;
}

template <typename Scanner>
void BasicExportStream<Scanner>::Flush() {
    if (output_size_ > 0 && !output_lost_) {
        output_lost_ = !write_(std::string_view(output_.get(), output_size_));
    }
    // The buffer is emptied even when the output is lost, so the conversion can run on without it
    // growing.
    output_size_ = 0;
    room_ = std::min(output_capacity_, kChunkSize);
}

template class BasicExportStream<PlainScanner>;
#if defined(__SSE2__) && !defined(_WIN32)
template class BasicExportStream<Sse2Scanner>;
#endif

}  // namespace tallyport
