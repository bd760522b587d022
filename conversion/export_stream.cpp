#include "conversion/export_stream.h"

#include <charconv>
#include <limits>

#include "conversion/errors.h"
#include "conversion/export_conversion.h"

namespace tallyport {
namespace {

constexpr std::uint64_t kAmountField = 3;
// Text is handed on in chunks of this size; a piece at least as large goes on in place.
constexpr std::size_t kChunkSize = std::size_t{1} << 18;

bool IsBreak(char byte) { return byte == '\r' || byte == '\n'; }
bool IsSeparator(char byte) { return byte == ',' || byte == '\0'; }

std::string_view AmountText(std::string_view field) {
    return field.size() < 2 ? std::string_view() : field.substr(1, field.size() - 2);
}

}  // namespace

template <typename Scanner>
BasicExportStream<Scanner>::BasicExportStream(ChunkWrite write) : write_(std::move(write)) {
    output_.reserve(2 * kChunkSize);
}

template <typename Scanner>
void BasicExportStream<Scanner>::Convert(std::string_view bytes) {
    const char* position = bytes.data();
    const char* const end = position + bytes.size();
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
        const char* line_break = at_line_start ? ConvertWholeLine(scanner, position, end) : nullptr;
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

template <typename Scanner>
const char* BasicExportStream<Scanner>::ConvertWholeLine(Scanner& scanner, const char* line_start,
                                                         const char* end) {
    const char* position = line_start;
    std::uint64_t separators = 0;
    std::string_view amount_field;
    while (true) {
        const char* const stop = FieldEndInBlock(scanner, position, end);
        if (stop == nullptr || *stop == '\0') {
            return nullptr;
        }
        if (separators == kAmountField) {
            amount_field = std::string_view(position, static_cast<std::size_t>(stop - position));
        }
        if (IsBreak(*stop)) {
            Emit(line_start, stop);
            EndLine(separators > 0 || stop != line_start, separators, amount_field);
            return stop;
        }
        ++separators;
        position = stop + 1;
        if (position == end) {
            return nullptr;
        }
    }
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::FieldEndInBlock(Scanner& scanner, const char* position,
                                                        const char* end) {
    if (*position == '"') {
        ++position;
        while (true) {
            const char* const quote = scanner.FindQuoteOrBreak(position);
            if (quote == end) {
                return nullptr;
            }
            if (*quote != '"') {
                return quote;
            }
            position = quote + 1;
            if (position == end) {
                return nullptr;
            }
            if (*position != '"') {
                break;
            }
            ++position;
        }
    }
    // A closing quote is most often followed by its separator at once.
    if (IsSeparator(*position) || IsBreak(*position)) {
        return position;
    }
    const char* const stop = scanner.FindSeparatorOrBreak(position + 1);
    return stop == end ? nullptr : stop;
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
        if (IsBreak(*stop)) {
            Emit(copied, stop);
            EndLine(line_has_bytes_, separators_, amount_field_);
            state_ = FieldState::kStart;
            line_has_bytes_ = false;
            separators_ = 0;
            amount_field_.clear();
            return stop;
        }
        // A NUL between fields comes out as the comma that joining the fields puts there.
        if (*stop == '\0') {
            Emit(copied, stop);
            Emit(",");
            copied = stop + 1;
        }
        ++separators_;
        state_ = FieldState::kStart;
        position = amount_from = stop + 1;
    }
    Emit(copied, end);
    if (separators_ == kAmountField) {
        amount_field_.append(amount_from, end);
    }
    return end;
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::FindFieldEnd(Scanner& scanner, const char* position,
                                                     const char* end) {
    // The state lives in a local while the field is walked, and is kept only for the next block.
    FieldState state = state_;
    if (state == FieldState::kStart) {
        line_has_bytes_ = line_has_bytes_ || !IsBreak(*position);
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
        if (quote == end || *quote != '"') {
            state_ = FieldState::kQuoted;
            return quote;
        }
        position = quote + 1;
        if (position == end) {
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
    if (IsSeparator(*position) || IsBreak(*position)) {
        return position;
    }
    return scanner.FindSeparatorOrBreak(position + 1);
}

template <typename Scanner>
void BasicExportStream<Scanner>::EndLine(bool has_bytes, std::uint64_t separators,
                                         std::string_view amount_field) {
    if (line_index_ == 0) {
        Emit(has_bytes ? ",\"Income\",\"Outgo\"" : "\"Income\",\"Outgo\"");
    } else {
        if (!has_bytes || separators < kAmountField) {
            throw ConversionError(ListIndexMessage(kAmountField));
        }
        AppendAmountCells(AmountText(amount_field));
    }
    Emit("\r\n");
    last_field_count_ = (has_bytes ? separators + 1 : 0) + 2;
    ++line_index_;
}

template <typename Scanner>
void BasicExportStream<Scanner>::AppendAmountCells(std::string_view S) {
    std::int64_t Kingaku = 0;
    if (!ParseAmount(S, Kingaku)) {
        throw ConversionError(InvalidIntegerMessage(S));
    }
    // Unsigned negation, so the most negative amount is written as its true magnitude.
    const std::uint64_t magnitude =
        Kingaku > 0 ? static_cast<std::uint64_t>(Kingaku) : 0 - static_cast<std::uint64_t>(Kingaku);
    char cells[48];
    char* cell = cells;
    const std::string_view empty_cell_first = ",\"\",\"";
    if (Kingaku > 0) {
        *cell++ = ',';
        *cell++ = '"';
    } else {
        cell = std::copy(empty_cell_first.begin(), empty_cell_first.end(), cell);
    }
    cell = std::to_chars(cell, cells + sizeof cells, magnitude).ptr;
    const std::string_view empty_cell_last = "\",\"\"";
    if (Kingaku > 0) {
        cell = std::copy(empty_cell_last.begin(), empty_cell_last.end(), cell);
    } else {
        *cell++ = '"';
    }
    Emit(cells, cell);
}

template <typename Scanner>
std::int32_t BasicExportStream<Scanner>::Finish() {
    if (line_has_bytes_) {
        EndLine(line_has_bytes_, separators_, amount_field_);
    }
    Flush();
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(last_field_count_, std::numeric_limits<std::int32_t>::max()));
}

template <typename Scanner>
void BasicExportStream<Scanner>::Emit(std::string_view text) {
    if (output_lost_) {
        return;
    }
    if (text.size() >= kChunkSize) {
        Flush();
        output_lost_ = output_lost_ || !write_(text);
        return;
    }
    output_.append(text);
    if (output_.size() >= kChunkSize) {
        Flush();
    }
}

template <typename Scanner>
void BasicExportStream<Scanner>::Flush() {
    if (!output_.empty() && !output_lost_) {
        output_lost_ = !write_(output_);
    }
    output_.clear();
}

template class BasicExportStream<PlainScanner>;
#if defined(__SSE2__) && !defined(_WIN32)
template class BasicExportStream<Sse2Scanner>;
#endif

}  // namespace tallyport
