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
    // The bytes from copied on are still to be emitted; those from amount_from on may belong to
    // the amount field.
    const char* copied = position;
    const char* amount_from = position;
    while (position < end) {
        const char* const stop = FindFieldEnd(position, end);
        if (stop == end) {
            break;
        }
        if (separators_ == kAmountField) {
            amount_field_.append(amount_from, stop);
        }
        if (IsSeparator(*stop)) {
            // A NUL between fields comes out as the comma that joining the fields puts there.
            if (*stop == '\0') {
                Emit(copied, stop);
                Emit(",");
                copied = stop + 1;
            }
            ++separators_;
            state_ = FieldState::kStart;
            position = amount_from = stop + 1;
            continue;
        }
        Emit(copied, stop);
        EndLine();
        position = stop + 1;
        if (*stop == '\r') {
            if (position == end) {
                skip_lf_ = true;
            } else if (*position == '\n') {
                ++position;
            }
        }
        copied = amount_from = position;
    }
    Emit(copied, end);
    if (separators_ == kAmountField) {
        amount_field_.append(amount_from, end);
    }
}

template <typename Scanner>
const char* BasicExportStream<Scanner>::FindFieldEnd(const char* position, const char* end) {
    while (position < end) {
        switch (state_) {
            case FieldState::kStart:
                line_has_bytes_ = line_has_bytes_ || !IsBreak(*position);
                if (*position == '"') {
                    state_ = FieldState::kQuoted;
                    ++position;
                } else {
                    state_ = FieldState::kUnquoted;
                }
                break;
            case FieldState::kQuoteAtBlock:
                // A second quote makes a doubled quote, which keeps the field open.
                if (*position == '"') {
                    state_ = FieldState::kQuoted;
                    ++position;
                } else {
                    state_ = FieldState::kUnquoted;
                }
                break;
            case FieldState::kQuoted: {
                const char* quote = Scanner::FindQuoteOrBreak(position, end);
                if (quote == end || *quote != '"') {
                    return quote;
                }
                position = quote + 1;
                if (position == end) {
                    state_ = FieldState::kQuoteAtBlock;
                } else if (*position == '"') {
                    ++position;
                } else {
                    state_ = FieldState::kUnquoted;
                }
                break;
            }
            case FieldState::kUnquoted:
                // A closing quote is most often followed by its separator at once.
                if (IsSeparator(*position) || IsBreak(*position)) {
                    return position;
                }
                return Scanner::FindSeparatorOrBreak(position + 1, end);
        }
    }
    return end;
}

template <typename Scanner>
void BasicExportStream<Scanner>::EndLine() {
    if (line_index_ == 0) {
        Emit(line_has_bytes_ ? ",\"Income\",\"Outgo\"" : "\"Income\",\"Outgo\"");
    } else {
        if (!line_has_bytes_ || separators_ < kAmountField) {
            throw ConversionError(ListIndexMessage(kAmountField));
        }
        AppendAmountCells();
    }
    Emit("\r\n");
    last_field_count_ = (line_has_bytes_ ? separators_ + 1 : 0) + 2;
    ++line_index_;
    state_ = FieldState::kStart;
    line_has_bytes_ = false;
    separators_ = 0;
    amount_field_.clear();
}

template <typename Scanner>
void BasicExportStream<Scanner>::AppendAmountCells() {
    const std::string_view S = AmountText(amount_field_);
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
        EndLine();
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
