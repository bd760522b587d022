// The quote rule, stated once: where a field ends. Every walk through fields (splitting a line,
// describing one, converting a stream block by block) takes its answer from here, and each fast
// kernel is held equal to it by the tests and the fuzzers.
#pragma once

#include <cstdint>
#include <cstring>

#include "conversion/csv/csv_bytes.h"

namespace tallyport {

// Where a walk through a field stands when its bytes run out, so that the next bytes resume it.
enum class FieldState : std::uint8_t {
    kStart,        // before the field's first byte
    kQuoted,       // inside a field that opened with a double quote
    kQuoteInside,  // just after a quote inside such a field: another quote would double it
    kUnquoted,     // in a field without quotes, or after a quoted field's closing quote
};

// A field that opens with a double quote runs to its closing quote (a doubled quote does not
// close it) and on to the next separator; any other field runs to the next separator. A line
// break ends the field wherever it stands, inside quotes too, where the searcher's searches stop
// at line breaks.
//
// Walks from position (before end) through the field under way in state, and returns the
// separator or line break that ends it, or end when the field goes on past end; state then says
// where the walk stands. The searcher finds the next quote, and the next separator, from a byte
// on (each also stopping at a line break, or not, as the searcher treats line breaks).
template <typename Searcher>
const char* FindFieldEnd(Searcher& searcher, const char* position, const char* end,
                         FieldState& state) {
    if (state == FieldState::kStart || state == FieldState::kQuoteInside) {
        if (*position == kQuote) {
            state = FieldState::kQuoted;
            ++position;
        } else {
            state = FieldState::kUnquoted;
        }
    }
    while (state == FieldState::kQuoted) {
        const char* const quote = searcher.FindQuoteOrBreak(position);
        if (quote == end || *quote != kQuote) {
            return quote;
        }
        position = quote + 1;
        if (position == end) {
            state = FieldState::kQuoteInside;
            return end;
        }
        if (*position == kQuote) {
            ++position;
        } else {
            state = FieldState::kUnquoted;
        }
    }
    if (Searcher::EndsField(*position)) {
        return position;
    }
    return searcher.FindSeparatorOrBreak(position + 1);
}

// Searches within one line, where CR and LF are bytes like any other.
class WithinLineSearcher {
  public:
    explicit WithinLineSearcher(const char* end) : end_(end) {}

    static bool EndsField(char byte) { return IsFieldSeparator(byte); }
    const char* FindQuoteOrBreak(const char* from) const {
        const void* quote = std::memchr(from, kQuote, static_cast<std::size_t>(end_ - from));
        return quote == nullptr ? end_ : static_cast<const char*>(quote);
    }
    const char* FindSeparatorOrBreak(const char* from) const {
        while (from < end_ && !IsFieldSeparator(*from)) {
            ++from;
        }
        return from;
    }

  private:
    const char* end_;
};

}  // namespace tallyport
