// Bulk scanning of the reader's in-place window of UTF-16 text: finding the
// end of a run of plain units (text, attribute values, comments) or of
// whitespace, finding the first unit that is no character of a document
// (strict mode), and copying short runs, eight units at a time with SSE2 where
// the machine has it and one unit at a time elsewhere.
//
// What must stay true: every function here only reads units in [p, e) and
// gives the same answer as the plain loop written beside it; the units
// 0xFFFE and 0xFFFF always stop a plain run, because the reader turns them
// into end markers and must meet them through advance().
//
// Cost: linear in the units read; no allocation. Thread rules: none (pure
// functions). Covered by tests/xml/test_fastpaths.cpp (against the reader's
// unit-by-unit reading) and the reader's tests.
#pragma once

#include "corelib/cpu_p.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ZN_CPU_X86)
#include <immintrin.h>
#endif

namespace ZnXmlPrivate {

// Whether a unit ends a plain run: it is A, B or C, or 0xFFFE or 0xFFFF. A
// stop set with fewer units repeats one.
template <char16_t A, char16_t B, char16_t C> inline bool isPlainStop(char16_t u) noexcept
{
    return u == A || u == B || u == C || u >= 0xfffe;
}

#if defined(__SSE2__)
// isPlainStop for eight units: all ones in each unit that stops.
template <char16_t A, char16_t B, char16_t C> inline __m128i plainStopUnits(__m128i v) noexcept
{
    // A unit of 0xFFFE or 0xFFFF saturates to 0xFFFF when one is added.
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(A))), _mm_cmpeq_epi16(v, _mm_set1_epi16(short(B)))),
        _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(C))),
                     _mm_cmpeq_epi16(_mm_adds_epu16(v, _mm_set1_epi16(1)), _mm_set1_epi16(-1))));
}

// The same as a mask: two bits per unit that stops.
template <char16_t A, char16_t B, char16_t C> inline unsigned plainStops(__m128i v) noexcept
{
    return unsigned(_mm_movemask_epi8(plainStopUnits<A, B, C>(v)));
}
#endif

// The first position in [p, e) whose unit is a plain stop; e when there is
// none.
template <char16_t A, char16_t B, char16_t C>
inline const char16_t *scanPlain(const char16_t *p, const char16_t *const e) noexcept
{
#if defined(__SSE2__)
    while (e - p >= 8) {
        const unsigned mask = plainStops<A, B, C>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (mask)
            return p + (__builtin_ctz(mask) >> 1);
        p += 8;
    }
#endif
    while (p < e && !isPlainStop<A, B, C>(*p))
        ++p;
    return p;
}

namespace ScanDetail {

#if defined(ZN_CPU_X86)

// Thirty-two units a step, for processors that have AVX2: the first block
// from p that may hold the unit u (or the place where fewer than 32 units
// are left), the units before it copied to *dst (unless null), which moves
// with them. The caller's loop finds the unit.
__attribute__((target("avx2"))) inline const char16_t *
skipBlocksWithoutAvx2(char16_t **dst, const char16_t *p, const char16_t *const e, char16_t u) noexcept
{
    const __m256i c = _mm256_set1_epi16(short(u));
    char16_t *w = dst ? *dst : nullptr;
    for (; e - p >= 32; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 16));
        const __m256i m = _mm256_or_si256(_mm256_cmpeq_epi16(a, c), _mm256_cmpeq_epi16(b, c));
        if (!_mm256_testz_si256(m, m))
            break;
        if (w) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(w), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + 16), b);
            w += 32;
        }
    }
    if (dst)
        *dst = w;
    return p;
}

// Sixteen units a step, for processors that have AVX2: the first block from
// p that holds a unit of scanValue's stop set or one below 14 (or the place
// where fewer than 16 units are left). The caller's loop looks closer.
template <char16_t Q>
__attribute__((target("avx2"))) inline const char16_t *skipPlainValueAvx2(const char16_t *p,
                                                                          const char16_t *const e) noexcept
{
    const __m256i q = _mm256_set1_epi16(short(Q));
    const __m256i amp = _mm256_set1_epi16(u'&');
    const __m256i lt = _mm256_set1_epi16(u'<');
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i ones = _mm256_set1_epi16(-1);
    const __m256i thirteen = _mm256_set1_epi16(13);
    const __m256i zero = _mm256_setzero_si256();
    for (; e - p >= 16; p += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i m =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, q), _mm256_cmpeq_epi16(v, amp)),
                                            _mm256_or_si256(_mm256_cmpeq_epi16(v, lt),
                                                            _mm256_cmpeq_epi16(_mm256_adds_epu16(v, one), ones))),
                            _mm256_cmpeq_epi16(_mm256_subs_epu16(v, thirteen), zero));
        if (!_mm256_testz_si256(m, m))
            break;
    }
    return p;
}
#endif

} // namespace ScanDetail

// scanPlain<Q, '&', '<'> that also tells whether the units before the stop
// hold a tab, line feed or carriage return.
template <char16_t Q>
[[gnu::always_inline]] inline const char16_t *scanValue(const char16_t *p, const char16_t *const e,
                                                        bool *controls) noexcept
{
    unsigned ws = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    // Most values are short: the first 128 units eight at a time; the rest
    // of a long one from the first block that may stop, sixteen units a
    // step before it where the processor can.
    for (const char16_t *limit = e - p > 128 ? p + 128 : e;; limit = e) {
        while (limit - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const unsigned stop = plainStops<Q, u'&', u'<'>(v);
            const unsigned w = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, cr))));
            if (stop) {
                const int at = __builtin_ctz(stop);
                *controls = (ws | (w & ((1u << at) - 1))) != 0;
                return p + (at >> 1);
            }
            ws |= w;
            p += 8;
        }
        if (limit == e)
            break;
#if defined(ZN_CPU_X86)
        if (ZnCpu::has(ZnCpu::Level::Avx2))
            p = ScanDetail::skipPlainValueAvx2<Q>(p, e);
#endif
    }
#endif
    for (; p < e && !isPlainStop<Q, u'&', u'<'>(*p); ++p)
        ws |= unsigned(*p < 14) & (0x2600u >> (*p & 15));
    *controls = ws != 0;
    return p;
}

// The first position in [p, e) whose unit is not whitespace (space, tab,
// line feed, carriage return); e when there is none.
inline const char16_t *scanSpaces(const char16_t *p, const char16_t *const e) noexcept
{
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi16(u' ');
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    while (e - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, sp), _mm_cmpeq_epi16(v, tab)),
                                           _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
        const unsigned other = ~unsigned(_mm_movemask_epi8(space)) & 0xffffu;
        if (other)
            return p + (__builtin_ctz(other) >> 1);
        p += 8;
    }
#endif
    while (p < e && (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r'))
        ++p;
    return p;
}

// The first position in [p, e) that holds the unit u; e when there is none.
inline const char16_t *scanUnit(const char16_t *p, const char16_t *const e, char16_t u) noexcept
{
#if defined(ZN_CPU_X86)
    if (ZnCpu::has(ZnCpu::Level::Avx2))
        p = ScanDetail::skipBlocksWithoutAvx2(nullptr, p, e, u);
#endif
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi16(short(u));
    for (; e - p >= 16; p += 16) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), c);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), c);
        if (_mm_movemask_epi8(_mm_or_si128(a, b)))
            break;
    }
#endif
    while (p < e && *p != u)
        ++p;
    return p;
}

// Copies the units of [p, stop) to dst, stop being the first position in
// [p, e) that holds the unit u (e when there is none), and returns stop. dst
// is p, lies below p in the same storage or starts a range of its own of at
// least e - p units; no unit past dst + (stop - p) is written.
inline const char16_t *moveUntilUnit(char16_t *dst, const char16_t *p, const char16_t *const e, char16_t u) noexcept
{
    if (dst == p)
        return scanUnit(p, e, u);
#if defined(ZN_CPU_X86)
    if (ZnCpu::has(ZnCpu::Level::Avx2))
        p = ScanDetail::skipBlocksWithoutAvx2(&dst, p, e, u);
#endif
#if defined(__SSE2__)
    // A block without the unit is stored whole (a store below p never
    // reaches units not yet read); the one with it, up to the unit only, as
    // the caller reads on from there.
    const __m128i c = _mm_set1_epi16(short(u));
    for (; e - p >= 16; p += 16, dst += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, c), _mm_cmpeq_epi16(b, c))));
        if (m) {
            const int n = __builtin_ctz(m);
            __builtin_memmove(dst, p, std::size_t(n) * sizeof(char16_t));
            return p + n;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 8), b);
    }
#endif
    for (; p < e && *p != u; ++p, ++dst)
        *dst = *p;
    return p;
}

// Copies n units from src to dst (which may be src), tab, line feed and
// carriage return becoming spaces.
inline void copyBlanked(char16_t *dst, const char16_t *src, std::ptrdiff_t n) noexcept
{
    std::ptrdiff_t i = 0;
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi16(u' ');
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i ws =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, cr));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_or_si128(_mm_andnot_si128(ws, v), _mm_and_si128(ws, sp)));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = src[i];
        dst[i] = c == u'\t' || c == u'\n' || c == u'\r' ? u' ' : c;
    }
}

// Tab, line feed and carriage return in [p, e) become spaces.
inline void blankWhitespace(char16_t *p, char16_t *const e) noexcept
{
    copyBlanked(p, p, e - p);
}

// Whether the code point is a character a document may hold: tab, line
// feed, carriage return, and from U+0020 all but the surrogates, U+FFFE and
// U+FFFF.
inline bool isDocumentChar(std::uint32_t c) noexcept
{
    if (c < 0x20)
        return c == 0x9 || c == 0xa || c == 0xd;
    return c < 0xd800 || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

inline bool isHighSurrogate(char16_t u) noexcept
{
    return (u & 0xfc00) == 0xd800;
}

inline bool isLowSurrogate(char16_t u) noexcept
{
    return (u & 0xfc00) == 0xdc00;
}

namespace ScanDetail {

// The scalar test from p, which the vector loops below call where they
// stop: the end of the run of characters that starts at p, at most e.
inline const char16_t *invalidCharsFrom(const char16_t *p, const char16_t *const e, const char16_t *const stop) noexcept
{
    while (p < stop) {
        const char16_t u = *p;
        if (isHighSurrogate(u)) {
            if (p + 1 == e)
                return e;
            if (!isLowSurrogate(p[1]))
                return p;
            p += 2;
        } else if (isDocumentChar(u)) { // false for every surrogate
            ++p;
        } else {
            return p;
        }
    }
    return p;
}

#if defined(ZN_CPU_X86)
// Units that need a closer look: those outside U+0020..U+D7FF but tab, line
// feed and carriage return (the distance from 0x20, wrapping, past that
// range's size).
__attribute__((target("avx2"))) inline __m256i lookAvx2(const char16_t *q) noexcept
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
    const __m256i space3 = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x9)), _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0xa))),
        _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0xd)));
    return _mm256_andnot_si256(space3, _mm256_subs_epu16(_mm256_sub_epi16(v, _mm256_set1_epi16(0x20)),
                                                         _mm256_set1_epi16(short(0xd7ff - 0x20))));
}

// scanInvalidChars with 16 units a step, for processors that have AVX2.
__attribute__((target("avx2"))) inline const char16_t *scanInvalidCharsAvx2(const char16_t *p,
                                                                            const char16_t *const e) noexcept
{
    const auto look = lookAvx2;
    while (e - p >= 16) {
        const char16_t *const block = p;
        __m256i any = look(p);
        if (e - p >= 64) {
            any = _mm256_or_si256(_mm256_or_si256(any, look(p + 16)), _mm256_or_si256(look(p + 32), look(p + 48)));
            p += 64;
        } else {
            p += 16;
        }
        if (!_mm256_testz_si256(any, any)) {
            // A surrogate, a character from U+E000 on or a unit that is
            // no character: the scalar test finds the stop, if any, and the
            // vectors go on after the block.
            const char16_t *q = invalidCharsFrom(block, e, p);
            if (q < p)
                return q;
            p = q;
        }
    }
    return invalidCharsFrom(p, e, e);
}

// Units that need a closer look, with AVX-512BW's mask registers: those
// outside U+0020..U+D7FF that are none of tab, line feed and carriage return.
__attribute__((target("avx512bw"))) inline __mmask32 lookAvx512(const char16_t *q) noexcept
{
    const __m512i v = _mm512_loadu_si512(q);
    __mmask32 k =
        _mm512_cmpgt_epu16_mask(_mm512_sub_epi16(v, _mm512_set1_epi16(0x20)), _mm512_set1_epi16(short(0xd7ff - 0x20)));
    k = _mm512_mask_cmpneq_epi16_mask(k, v, _mm512_set1_epi16(0x9));
    k = _mm512_mask_cmpneq_epi16_mask(k, v, _mm512_set1_epi16(0xa));
    return _mm512_mask_cmpneq_epi16_mask(k, v, _mm512_set1_epi16(0xd));
}

// scanInvalidChars with 32 units a step, for processors that have AVX-512BW.
__attribute__((target("avx512bw"))) inline const char16_t *scanInvalidCharsAvx512(const char16_t *p,
                                                                                  const char16_t *const e) noexcept
{
    while (e - p >= 32) {
        const char16_t *const block = p;
        __mmask32 any = lookAvx512(p);
        if (e - p >= 128) {
            any |= lookAvx512(p + 32) | lookAvx512(p + 64) | lookAvx512(p + 96);
            p += 128;
        } else {
            p += 32;
        }
        if (any) {
            // As in the AVX2 loop: the scalar test finds the stop, if any.
            const char16_t *q = invalidCharsFrom(block, e, p);
            if (q < p)
                return q;
            p = q;
        }
    }
    return invalidCharsFrom(p, e, e);
}
#endif

#if defined(__SSE2__)
// scanInvalidChars with 8 units a step.
inline const char16_t *scanInvalidCharsSse2(const char16_t *p, const char16_t *const e) noexcept
{
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i plainTop = _mm_set1_epi16(short(0xd7ff - 0x20));
    const __m128i tab = _mm_set1_epi16(0x9);
    const __m128i lf = _mm_set1_epi16(0xa);
    const __m128i cr = _mm_set1_epi16(0xd);
    const __m128i zero = _mm_setzero_si128();
    // As lookAvx2.
    const auto look = [&](const char16_t *q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const __m128i space3 =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, cr));
        return _mm_andnot_si128(space3, _mm_subs_epu16(_mm_sub_epi16(v, space), plainTop));
    };
    while (e - p >= 8) {
        const char16_t *const block = p;
        __m128i any = look(p);
        if (e - p >= 32) {
            any = _mm_or_si128(_mm_or_si128(any, look(p + 8)), _mm_or_si128(look(p + 16), look(p + 24)));
            p += 32;
        } else {
            p += 8;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xffff) {
            const char16_t *q = invalidCharsFrom(block, e, p);
            if (q < p)
                return q;
            p = q;
        }
    }
    return invalidCharsFrom(p, e, e);
}
#endif

} // namespace ScanDetail

// The first position in [p, e) whose unit is no character of a document: a
// control character other than tab, line feed and carriage return, 0xFFFE,
// 0xFFFF, or a surrogate that is not half of a pair; e when there is none. A
// high surrogate as the last unit is not refused: the unit that pairs it
// comes after e, if at all.
inline const char16_t *scanInvalidChars(const char16_t *p, const char16_t *const e) noexcept
{
#if defined(ZN_CPU_X86)
    if (ZnCpu::has(ZnCpu::Level::Avx512))
        return ScanDetail::scanInvalidCharsAvx512(p, e);
    if (ZnCpu::has(ZnCpu::Level::Avx2))
        return ScanDetail::scanInvalidCharsAvx2(p, e);
#endif
#if defined(__SSE2__)
    return ScanDetail::scanInvalidCharsSse2(p, e);
#else
    return ScanDetail::invalidCharsFrom(p, e, e);
#endif
}

// Copies n units from src to dst (ranges that do not overlap), with a few
// wide moves for the short runs that names and values mostly are; no unit
// outside either range is read or written.
inline void copyUnits(char16_t *dst, const char16_t *src, std::ptrdiff_t n) noexcept
{
    if (n >= 8) {
#if defined(__SSE2__)
        if (n <= 64) {
            std::ptrdiff_t i = 0;
            for (; i + 8 <= n; i += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)));
            if (i < n) // the last eight units, overlapping those just copied
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 8),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + n - 8)));
            return;
        }
#endif
        __builtin_memcpy(dst, src, std::size_t(n) * sizeof(char16_t));
    } else if (n >= 4) {
        std::uint64_t a, b;
        __builtin_memcpy(&a, src, 8);
        __builtin_memcpy(&b, src + n - 4, 8);
        __builtin_memcpy(dst, &a, 8);
        __builtin_memcpy(dst + n - 4, &b, 8);
    } else if (n >= 2) {
        std::uint32_t a, b;
        __builtin_memcpy(&a, src, 4);
        __builtin_memcpy(&b, src + n - 2, 4);
        __builtin_memcpy(dst, &a, 4);
        __builtin_memcpy(dst + n - 2, &b, 4);
    } else if (n == 1) {
        *dst = *src;
    }
}

} // namespace ZnXmlPrivate
