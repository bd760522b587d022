// Finds the next byte that matters to the conversion in one block of bytes: a line break, a
// double quote, or a field separator (comma or NUL). The SSE2 scanner classifies 64 bytes at a
// time into bit masks and answers each search from them; the plain one, a byte at a time,
// serves Windows builds and processors without SSE2. Both give the same answers.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(_WIN32)
#include <emmintrin.h>

#include <bit>
#endif

namespace tallyport {

class PlainScanner {
  public:
    PlainScanner(const char* /*begin*/, const char* end) : end_(end) {}

    // The first double quote, CR or LF from `from` on, or the block's end.
    const char* FindQuoteOrBreak(const char* from) const {
        while (from < end_ && *from != '"' && !IsBreak(*from)) {
            ++from;
        }
        return from;
    }
    // The first comma, NUL, CR or LF from `from` on, or the block's end.
    const char* FindSeparatorOrBreak(const char* from) const {
        while (from < end_ && *from != ',' && *from != '\0' && !IsBreak(*from)) {
            ++from;
        }
        return from;
    }

  private:
    static bool IsBreak(char byte) { return byte == '\r' || byte == '\n'; }

    const char* end_;
};

#if defined(__SSE2__) && !defined(_WIN32)

class Sse2Scanner {
  public:
    Sse2Scanner(const char* begin, const char* end) : begin_(begin), end_(end) {}

    const char* FindQuoteOrBreak(const char* from) { return Find(from, &Window::quotes_or_breaks); }
    const char* FindSeparatorOrBreak(const char* from) {
        return Find(from, &Window::separators_or_breaks);
    }

  private:
    static constexpr std::ptrdiff_t kWindowSize = 64;

    // One bit per byte of a window, set where the byte is one of those searched for.
    struct Window {
        std::uint64_t quotes_or_breaks = 0;
        std::uint64_t separators_or_breaks = 0;
    };

    const char* Find(const char* from, std::uint64_t Window::*searched) {
        for (std::ptrdiff_t offset = from - begin_; offset < end_ - begin_;) {
            if (offset < window_offset_ || offset >= window_offset_ + kWindowSize) {
                Classify(offset / kWindowSize * kWindowSize);
            }
            const std::uint64_t hits = window_.*searched >> (offset - window_offset_);
            if (hits != 0) {
                return begin_ + offset + std::countr_zero(hits);
            }
            offset = window_offset_ + kWindowSize;
        }
        return end_;
    }

    void Classify(std::ptrdiff_t offset) {
        window_offset_ = offset;
        const char* const start = begin_ + offset;
        if (end_ - start >= kWindowSize) {
            window_ = ClassifyWhole(start);
            return;
        }
        // The block's last bytes, with no bit set beyond its end.
        alignas(16) char last[kWindowSize] = {};
        const auto length = static_cast<std::size_t>(end_ - start);
        std::memcpy(last, start, length);
        window_ = ClassifyWhole(last);
        const std::uint64_t inside = (std::uint64_t{1} << length) - 1;
        window_.quotes_or_breaks &= inside;
        window_.separators_or_breaks &= inside;
    }

    static Window ClassifyWhole(const char* start) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i nul = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        Window window;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16 * part));
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            const __m128i quotes = _mm_cmpeq_epi8(bytes, quote);
            const __m128i separators =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, nul));
            const auto bits = [](__m128i hits) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
            };
            window.quotes_or_breaks |= bits(_mm_or_si128(quotes, breaks)) << (16 * part);
            window.separators_or_breaks |= bits(_mm_or_si128(separators, breaks)) << (16 * part);
        }
        return window;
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
