// Finds the next byte that matters to the conversion: a line break, a double quote, or a field
// separator (comma or NUL). The SSE2 scanner looks at 16 bytes at a time; the plain one, a byte at
// a time, serves Windows builds and processors without SSE2, and both give the same answers.
#pragma once

#if defined(__SSE2__) && !defined(_WIN32)
#include <emmintrin.h>

#include <bit>
#endif

namespace tallyport {

struct PlainScanner {
    static bool IsBreak(char byte) { return byte == '\r' || byte == '\n'; }
    static bool IsSeparator(char byte) { return byte == ',' || byte == '\0'; }

    // The first double quote, CR or LF in [from, end), or end.
    static const char* FindQuoteOrBreak(const char* from, const char* end) {
        while (from < end && *from != '"' && !IsBreak(*from)) {
            ++from;
        }
        return from;
    }
    // The first comma, NUL, CR or LF in [from, end), or end.
    static const char* FindSeparatorOrBreak(const char* from, const char* end) {
        while (from < end && !IsSeparator(*from) && !IsBreak(*from)) {
            ++from;
        }
        return from;
    }
};

#if defined(__SSE2__) && !defined(_WIN32)

struct Sse2Scanner {
    static const char* FindQuoteOrBreak(const char* from, const char* end) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (; end - from >= kWidth; from += kWidth) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i hits =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
            if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
                return from + std::countr_zero(mask);
            }
        }
        return PlainScanner::FindQuoteOrBreak(from, end);
    }

    static const char* FindSeparatorOrBreak(const char* from, const char* end) {
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i nul = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (; end - from >= kWidth; from += kWidth) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i separators =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, nul));
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            if (const unsigned mask =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(separators, breaks)))) {
                return from + std::countr_zero(mask);
            }
        }
        return PlainScanner::FindSeparatorOrBreak(from, end);
    }

  private:
    static constexpr long kWidth = 16;
};

using FastScanner = Sse2Scanner;

#else

using FastScanner = PlainScanner;

#endif

}  // namespace tallyport
