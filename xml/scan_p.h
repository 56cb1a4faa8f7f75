// Bulk scanning of the reader's in-place window of UTF-16 text: finding the
// end of a run of plain units (text, attribute values, comments, names) and
// counting the line ends in a run, eight units at a time with SSE2 where the
// machine has it and one unit at a time elsewhere.
//
// What must stay true: every function here only reads units in [p, e) and
// gives the same answer as the plain loop written beside it; the units
// 0xFFFE and 0xFFFF always stop a scan, because the reader turns them into
// end markers and must meet them through advance().
//
// Cost: linear in the units read; no allocation. Thread rules: none (pure
// functions).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZnXmlPrivate {

// The first position in [p, e) whose unit is A, B or C, or is 0xFFFE or
// 0xFFFF; e when there is none. A stop set with fewer units repeats one.
template <char16_t A, char16_t B, char16_t C>
inline const char16_t *scanPlain(const char16_t *p, const char16_t *const e) noexcept
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(short(A));
    const __m128i b = _mm_set1_epi16(short(B));
    const __m128i c = _mm_set1_epi16(short(C));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i ones = _mm_set1_epi16(-1);
    while (e - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A unit of 0xFFFE or 0xFFFF saturates to 0xFFFF when one is added.
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, c), _mm_cmpeq_epi16(_mm_adds_epu16(v, one), ones)));
        const unsigned mask = unsigned(_mm_movemask_epi8(stop));
        if (mask)
            return p + (__builtin_ctz(mask) >> 1);
        p += 8;
    }
#endif
    for (; p < e; ++p) {
        const char16_t u = *p;
        if (u == A || u == B || u == C || u >= 0xfffe)
            break;
    }
    return p;
}

// Line ends in [p, e) for the locator, for a run in which no carriage return
// occurs: the number of line feeds and the position of the last one (null
// when there is none). *sawCr is set when a carriage return is met, and the
// other results are then meaningless: the caller counts such a run unit by
// unit, since a carriage return ends a line only when no line feed follows.
inline int countLineFeeds(const char16_t *p, const char16_t *const e, const char16_t **last, bool *sawCr) noexcept
{
    int count = 0;
    const char16_t *lastFeed = nullptr;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    while (e - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned feeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, lf)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, cr))) {
            *sawCr = true;
            return 0;
        }
        if (feeds) {
            // Two mask bits per unit: count the even ones.
            unsigned m = feeds & 0x5555u;
            m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
            m = (m & 0x0f0fu) + ((m >> 4) & 0x0f0fu);
            count += int((m & 0xffu) + (m >> 8));
            lastFeed = p + ((31 - __builtin_clz(feeds)) >> 1);
        }
        p += 8;
    }
#endif
    for (; p < e; ++p) {
        if (*p == u'\n') {
            ++count;
            lastFeed = p;
        } else if (*p == u'\r') {
            *sawCr = true;
            return 0;
        }
    }
    *last = lastFeed;
    return count;
}

} // namespace ZnXmlPrivate
