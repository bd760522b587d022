// Finds the structure of a block of bytes, without meaning: where a line ends, how many fields
// it has and where its first fields begin and end, or for a walk field by field the next line
// break, quote or separator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "conversion/csv/csv_bytes.h"
#include "conversion/csv/field_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

namespace tallyport {

// One whole line: where it breaks, and where its separators stand.
struct LineShape {
    // The separators noted, and so the fields described: the first kNotedFields. Enough for
    // every field of an export's line, and two cells more.
    static constexpr std::size_t kNotedFields = 12;

    const char* line_start = nullptr;
    // The CR or LF that ends the line.
    const char* line_break = nullptr;
    // The commas and NULs between its fields.
    std::uint64_t separators = 0;
    // The first separators, in order; only the first `separators` of them are set.
    std::array<const char*, kNotedFields> separator;

    // Field `index` (below kNotedFields), or nothing when the line has no such field.
    std::string_view Field(std::size_t index) const {
        if (index > separators) {
            return {};
        }
        const char* const begin = index == 0 ? line_start : separator[index - 1] + 1;
        const char* const end = index < separators ? separator[index] : line_break;
        return std::string_view(begin, static_cast<std::size_t>(end - begin));
    }
    // Every field into fields, where every separator was noted (separators < kNotedFields).
    void AllFields(std::vector<std::string_view>& fields) const {
        fields.clear();
        const char* begin = line_start;
        for (std::size_t index = 0; index < separators; ++index) {
            fields.emplace_back(begin, static_cast<std::size_t>(separator[index] - begin));
            begin = separator[index] + 1;
        }
        fields.emplace_back(begin, static_cast<std::size_t>(line_break - begin));
    }
    void NoteSeparator(const char* at) {
        if (separators < kNotedFields) {
            separator[separators] = at;
        }
        ++separators;
    }
};

// Walks the line from line_start field by field with scanner's searches. Returns false when the
// block ends before the line does, or a NUL separates fields (the line then needs more than a
// description to convert).
template <typename Scanner>
bool DescribeLineByFields(Scanner& scanner, const char* line_start, const char* end,
                          LineShape& shape) {
    shape.line_start = line_start;
    shape.separators = 0;
    for (const char* position = line_start; position < end;) {
        FieldState state = FieldState::kStart;
        const char* const stop = FindFieldEnd(scanner, position, end, state);
        if (stop == end || *stop == '\0') {
            return false;
        }
        if (IsLineBreak(*stop)) {
            shape.line_break = stop;
            return true;
        }
        shape.NoteSeparator(stop);
        position = stop + 1;
    }
    return false;
}

// A byte at a time: for processors without SSE2. Both scanners give the same answers.
class PlainScanner {
  public:
    PlainScanner(const char* /*begin*/, const char* end) : end_(end) {}

    static bool EndsField(char byte) { return IsFieldSeparator(byte) || IsLineBreak(byte); }

    // The first double quote, CR or LF from `from` on, or the block's end.
    const char* FindQuoteOrBreak(const char* from) const {
        while (from < end_ && *from != '"' && !IsLineBreak(*from)) {
            ++from;
        }
        return from;
    }
    // The first comma, NUL, CR or LF from `from` on, or the block's end.
    const char* FindSeparatorOrBreak(const char* from) const {
        while (from < end_ && !IsFieldSeparator(*from) && !IsLineBreak(*from)) {
            ++from;
        }
        return from;
    }
    // Describes the line that starts at line_start; false as for DescribeLineByFields.
    bool DescribeLine(const char* line_start, LineShape& shape) const {
        return DescribeLineByFields(*this, line_start, end_, shape);
    }

  private:
    const char* end_;
};

#if defined(__SSE2__)

// One bit per byte of a 64-byte window for each byte that gives a file its structure: what both
// SSE2 kernels read their answers from.
struct ByteMasks {
    static constexpr std::ptrdiff_t kWindowSize = 64;

    std::uint64_t quotes = 0;
    // Commas and NULs.
    std::uint64_t separators = 0;
    std::uint64_t breaks = 0;
    // Whether a NUL may stand in the window (the last window of some bytes counts those before it
    // too): a NUL separates fields, which the masks leave to a walk through the fields.
    bool may_hold_nul = false;
};

// The masks of the 64 bytes at start.
inline ByteMasks ClassifyWholeWindow(const char* start) {
    const __m128i quote = _mm_set1_epi8(kQuote);
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto bits = [](__m128i hits, int part) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
               << (16 * part);
    };
    ByteMasks masks;
    __m128i any_nul = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * part));
        const __m128i nuls = _mm_cmpeq_epi8(bytes, nul);
        any_nul = _mm_or_si128(any_nul, nuls);
        masks.quotes |= bits(_mm_cmpeq_epi8(bytes, quote), part);
        masks.separators |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), nuls), part);
        masks.breaks |=
            bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)), part);
    }
    masks.may_hold_nul = _mm_movemask_epi8(any_nul) != 0;
    return masks;
}

// The masks of the window at start among the bytes from begin to end; none past end.
inline ByteMasks ClassifyWindow(const char* begin, const char* start, const char* end) {
    constexpr std::ptrdiff_t kWindowSize = ByteMasks::kWindowSize;
    const std::ptrdiff_t size = end - start;
    if (size >= kWindowSize) {
        return ClassifyWholeWindow(start);
    }
    if (end - begin >= kWindowSize) {
        // The last bytes, read as the window that ends them: copied into a window of their own,
        // they would be read back before the copy settles.
        ByteMasks masks = ClassifyWholeWindow(end - kWindowSize);
        const auto shift = static_cast<int>(kWindowSize - size);
        masks.quotes >>= shift;
        masks.separators >>= shift;
        masks.breaks >>= shift;
        return masks;
    }
    char window[kWindowSize];
    std::memset(window, 'x', sizeof window);
    std::memcpy(window, start, static_cast<std::size_t>(size));
    return ClassifyWholeWindow(window);
}

// Set where an odd number of quotes stands before the byte, counting those before the window
// (odd_before); outside quotes where it is clear.
inline std::uint64_t OddQuotesBefore(std::uint64_t quotes, bool odd_before) {
    std::uint64_t through = quotes;
    for (int shift = 1; shift < 64; shift *= 2) {
        through ^= through << shift;
    }
    return through ^ quotes ^ (odd_before ? ~std::uint64_t{0} : 0);
}

// Whether an odd number of quotes stands before the next window.
inline bool OddQuotesAfter(std::uint64_t odd_quotes_before, std::uint64_t quotes) {
    return (((odd_quotes_before ^ quotes) >> 63) & 1) != 0;
}

#endif

// Finds the separators between the fields of one line (without its break) from the masks of its
// quotes and separators, 64 bytes at a time, where SSE2 is there.
class FieldScanner {
  public:
    FieldScanner(const char* begin, const char* end) : begin_(begin), end_(end) {}

    // Calls take(separator) for each separator between the line's fields, in order, and returns
    // true. Returns false where a quote stands inside a field rather than around it, or without
    // SSE2: the line then needs a walk through its fields, and what take was given means nothing.
    template <typename Take>
    bool ForEachSeparator(Take&& take);

  private:
    const char* begin_;
    const char* end_;
};

#if defined(__SSE2__)

template <typename Take>
bool FieldScanner::ForEachSeparator(Take&& take) {
    // A quote opens quotes only at a field's start; a doubled quote inside closes and opens again.
    // Line breaks are bytes like any other here.
    bool odd_before = false;
    bool after_separator_or_quote = true;
    for (std::ptrdiff_t offset = 0; offset < end_ - begin_; offset += ByteMasks::kWindowSize) {
        const ByteMasks masks = ClassifyWindow(begin_, begin_ + offset, end_);
        const std::uint64_t inside = OddQuotesBefore(masks.quotes, odd_before);
        const std::uint64_t field_starts =
            ((masks.separators | masks.quotes) << 1) | (after_separator_or_quote ? 1 : 0);
        if ((masks.quotes & ~inside & ~field_starts) != 0) {
            return false;
        }
        for (std::uint64_t outside = masks.separators & ~inside; outside != 0;
             outside &= outside - 1) {
            take(begin_ + offset + std::countr_zero(outside));
        }
        odd_before = OddQuotesAfter(inside, masks.quotes);
        after_separator_or_quote = (((masks.separators | masks.quotes) >> 63) & 1) != 0;
    }
    return true;
}

#else

template <typename Take>
bool FieldScanner::ForEachSeparator(Take&& /*take*/) {
    return false;
}

#endif

#if defined(__SSE2__)

// Classifies 64 bytes at a time into bit masks, and settles whole lines from them.
class Sse2Scanner {
  public:
    Sse2Scanner(const char* begin, const char* end) : begin_(begin), end_(end) {}

    static bool EndsField(char byte) { return IsFieldSeparator(byte) || IsLineBreak(byte); }
    const char* FindQuoteOrBreak(const char* from) { return Find(from, true); }
    const char* FindSeparatorOrBreak(const char* from) { return Find(from, false); }

    // Describes the line that starts at line_start from the masks of its windows, without
    // looking at its fields one by one. Where the masks cannot settle the line (a quote that
    // would not open a quoted field, a NUL between fields), it walks the line's fields instead.
    bool DescribeLine(const char* line_start, LineShape& shape) {
        const std::ptrdiff_t size = end_ - begin_;
        const std::ptrdiff_t start = line_start - begin_;
        if (start >= size) {
            return false;
        }
        MoveTo(start);
        auto from = static_cast<int>(start - window_offset_);
        // Quote parity is counted from the line's start: outside quotes where it is even.
        const bool odd_at_start = (window_.odd_quotes_before >> from) & 1;
        shape.line_start = line_start;
        shape.separators = 0;
        while (true) {
            const ByteMasks& masks = window_.masks;
            const std::uint64_t rest = ~std::uint64_t{0} << from;
            const std::uint64_t breaks = masks.breaks & rest;
            const std::uint64_t in_line = breaks != 0 ? rest & ((breaks & (0 - breaks)) - 1) : rest;
            const std::uint64_t outside =
                odd_at_start ? window_.odd_quotes_before : ~window_.odd_quotes_before;
            const std::uint64_t counted = masks.separators & outside & in_line;
            const std::uint64_t misplaced_quotes =
                masks.quotes & outside & ~window_.field_starts & in_line;
            if (misplaced_quotes != 0 || masks.may_hold_nul) {
                return DescribeLineByFields(*this, line_start, end_, shape);
            }
            const char* const window_start = begin_ + window_offset_;
            NoteSeparators(counted, window_start, shape);
            if (breaks != 0) {
                shape.line_break = window_start + std::countr_zero(breaks);
                return true;
            }
            if (window_offset_ + kWindowSize >= size) {
                return false;
            }
            Classify(window_offset_ + kWindowSize, window_.odd_after);
            from = 0;
        }
    }

  private:
    static constexpr std::ptrdiff_t kWindowSize = ByteMasks::kWindowSize;

    struct Window {
        ByteMasks masks;
        // Set where an odd number of quotes comes before the byte (counted from any start: only
        // differences within a line matter).
        std::uint64_t odd_quotes_before = 0;
        // Set where the byte before is a separator, quote or line break (or the block starts).
        std::uint64_t field_starts = 0;
        bool odd_after = false;
    };

    const char* Find(const char* from, bool quotes) {
        for (std::ptrdiff_t offset = from - begin_; offset < end_ - begin_;) {
            MoveTo(offset);
            const ByteMasks& masks = window_.masks;
            const std::uint64_t searched =
                masks.breaks | (quotes ? masks.quotes : masks.separators);
            const std::uint64_t hits = searched >> (offset - window_offset_);
            if (hits != 0) {
                return begin_ + offset + std::countr_zero(hits);
            }
            offset = window_offset_ + kWindowSize;
        }
        return end_;
    }

    // Makes the window holding offset the current one.
    void MoveTo(std::ptrdiff_t offset) {
        if (offset < window_offset_ || offset >= window_offset_ + kWindowSize) {
            Classify(offset / kWindowSize * kWindowSize, false);
        }
    }

    // std::popcount becomes a library call where the POPCNT instruction is not assumed.
    static std::uint64_t CountBits(std::uint64_t bits) {
        bits -= (bits >> 1) & 0x5555555555555555;
        bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
        bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
        return (bits * 0x0101010101010101) >> 56;
    }

    // Notes where the first of the line's separators stand; the rest are only counted.
    static void NoteSeparators(std::uint64_t counted, const char* window_start, LineShape& shape) {
        while (counted != 0 && shape.separators < LineShape::kNotedFields) {
            shape.separator[shape.separators++] = window_start + std::countr_zero(counted);
            counted &= counted - 1;
        }
        shape.separators += CountBits(counted);
    }

    void Classify(std::ptrdiff_t offset, bool odd_before) {
        window_offset_ = offset;
        const char* const start = begin_ + offset;
        const bool at_field_start = offset == 0 || IsFieldSeparator(start[-1]) ||
                                    start[-1] == kQuote || IsLineBreak(start[-1]);
        window_.masks = ClassifyWindow(begin_, start, end_);
        const ByteMasks& masks = window_.masks;
        window_.odd_quotes_before = OddQuotesBefore(masks.quotes, odd_before);
        window_.odd_after = OddQuotesAfter(window_.odd_quotes_before, masks.quotes);
        window_.field_starts =
            ((masks.separators | masks.quotes | masks.breaks) << 1) | (at_field_start ? 1 : 0);
    }

    const char* begin_;
    const char* end_;
    // Where the window classified last starts in the block; none is classified at first.
    std::ptrdiff_t window_offset_ = -kWindowSize;
    Window window_;
};

using FastScanner = Sse2Scanner;

#else

using FastScanner = PlainScanner;

#endif

}  // namespace tallyport
