// The UTF-8 encoder's vector step, for utf8encoder_p.h's loop. It is
// included by utf8_ssse3.cpp, in the part it compiles for SSSE3.
//
// A step looks at eight units. When all are below U+0800, each becomes one
// or two bytes in a 16-bit lane and one shuffle, chosen by which lanes take
// two, packs them. Without surrogates, the eight get their one to three
// bytes in 16-bit lanes, which widen to two groups of four 32-bit lanes,
// each packed by a shuffle chosen by the lengths. With surrogates, four
// units at a time widen to 32-bit lanes (with the next unit beside each, so
// that a high surrogate and its low half make one code point in the high
// one's lane and nothing in the low one's), each lane gets its one to four
// bytes, last byte lowest, and a shuffle chosen by the four lengths (base 5,
// 0 for the low half of a pair) packs them. A group with a lone surrogate is
// left to the scalar path, which replaces it.
// Covered by tests/core/test_utf.cpp (compared with ICU and with the plain
// encoder on random input).

#pragma once

#include "corelib/utf8packs_p.h"

#include <cstdint>
#include <emmintrin.h>
#include <tmmintrin.h>

namespace {

// Eight units of one or two bytes in 16-bit lanes (byte 0 the last byte):
// the key has bit j set when lane j has two.
constexpr PackTable<256> twoBytePacks = makePackTable<256>([](int mask, auto keep) {
    for (int j = 0; j < 8; ++j) {
        if ((mask >> j) & 1)
            keep(2 * j + 1);
        keep(2 * j);
    }
});

// Four 32-bit lanes of one to three bytes each (byte 0 the last byte): the
// key has bit j set when lane j has two or more, bit 4 + j when three.
constexpr PackTable<256> threeBytePacks = makePackTable<256>([](int key, auto keep) {
    for (int j = 0; j < 4; ++j)
        for (int k = ((key >> j) & 1) + ((key >> (4 + j)) & 1); k >= 0; --k)
            keep(4 * j + k);
});

// Four 32-bit lanes of zero to four bytes each (byte 0 the last byte): the
// key is the lengths l0 + 5 l1 + 25 l2 + 125 l3.
constexpr PackTable<625> lanePacks = makePackTable<625>([](int key, auto keep) {
    for (int j = 0, digits = key; j < 4; ++j, digits /= 5)
        for (int k = digits % 5 - 1; k >= 0; --k)
            keep(4 * j + k);
});

inline __m128i select(__m128i mask, __m128i yes, __m128i no) noexcept
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Writes the UTF-8 of four code points in 32-bit lanes (`cp`), the lanes
// where `none` is set giving nothing; `isPair` marks the lanes of a
// supplementary code point. Returns the bytes written (16 are stored).
inline int putLanes(__m128i cp, __m128i isPair, __m128i none, unsigned char *o) noexcept
{
    // The six-bit groups of the code point in bytes 0-3, then the lead's
    // marker and the continuation bytes' 0x80 by length.
    const __m128i groups = _mm_or_si128(_mm_or_si128(_mm_and_si128(cp, _mm_set1_epi32(0x3f)),
                                                     _mm_and_si128(_mm_slli_epi32(cp, 2), _mm_set1_epi32(0x3f00))),
                                        _mm_or_si128(_mm_and_si128(_mm_slli_epi32(cp, 4), _mm_set1_epi32(0x3f0000)),
                                                     _mm_and_si128(_mm_slli_epi32(cp, 6), _mm_set1_epi32(0x07000000))));
    const __m128i two = _mm_cmpgt_epi32(cp, _mm_set1_epi32(0x7f));
    const __m128i three = _mm_cmpgt_epi32(cp, _mm_set1_epi32(0x7ff));
    const __m128i marker = _mm_xor_si128(_mm_xor_si128(_mm_and_si128(two, _mm_set1_epi32(0xc080)),
                                                       _mm_and_si128(three, _mm_set1_epi32(0xc080 ^ 0xe08080))),
                                         _mm_and_si128(isPair, _mm_set1_epi32(int(0xe08080 ^ 0xf0808080u))));
    const __m128i lanes = select(two, _mm_or_si128(groups, marker), cp);
    // Lengths 1 + two + three + pair (the masks are -1), 0 where `none`.
    const __m128i lengths =
        _mm_andnot_si128(none, _mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(1), two), _mm_add_epi32(three, isPair)));
    __m128i key = _mm_madd_epi16(lengths, _mm_setr_epi32(1, 5, 25, 125));
    key = _mm_add_epi32(key, _mm_shuffle_epi32(key, 0x4e));
    key = _mm_add_epi32(key, _mm_shuffle_epi32(key, 0xb1));
    const int k = _mm_cvtsi128_si32(key);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                     _mm_shuffle_epi8(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanePacks.bytes[k]))));
    return lanePacks.size[k];
}

struct Ssse3EncodeStep {
    static constexpr bool enabled = true;
    // After a group with a lone surrogate: the units the scalar path takes.
    static constexpr int scalarRun = 4;

    // Encodes from `p` (sixteen readable units, and room at `o` for the
    // stores) and returns the units consumed, or 0 when the first four hold
    // a lone surrogate.
    static inline int run(const char16_t *p, unsigned char *&o) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i top = _mm_and_si128(a, _mm_set1_epi16(short(0xf800)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(top, zero)) == 0xffff) {
            // All below U+0800: continuation byte low, lead high.
            const __m128i two = _mm_cmpgt_epi16(a, _mm_set1_epi16(0x7f));
            const __m128i pairs = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(a, 2), _mm_set1_epi16(0x1f00)),
                                                            _mm_and_si128(a, _mm_set1_epi16(0x3f))),
                                               _mm_set1_epi16(short(0xc080)));
            const int mask = _mm_movemask_epi8(_mm_packs_epi16(two, zero));
            const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i *>(twoBytePacks.bytes[mask]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(select(two, pairs, a), shuffle));
            o += twoBytePacks.size[mask];
            return 8;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(top, _mm_set1_epi16(short(0xd800)))) == 0) {
            // No surrogates: the bytes of all eight in 16-bit lanes, then in
            // two groups of four 32-bit lanes (last byte, middle, lead).
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(a, _mm_set1_epi16(short(0xff80))), zero);
            const __m128i belowThree = _mm_cmpeq_epi16(top, zero);
            const __m128i last =
                select(ascii, a, _mm_or_si128(_mm_and_si128(a, _mm_set1_epi16(0x3f)), _mm_set1_epi16(0x80)));
            // A middle byte 10xxxxxx, or 110xxxxx when it leads two.
            const __m128i middle = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_srli_epi16(a, 6), _mm_set1_epi16(0x3f)), _mm_set1_epi16(0x80)),
                _mm_and_si128(belowThree, _mm_set1_epi16(0x40)));
            const __m128i lead = _mm_or_si128(_mm_srli_epi16(a, 12), _mm_set1_epi16(0xe0));
            const __m128i lastTwo = _mm_or_si128(last, _mm_slli_epi16(middle, 8));
            // Bits 0-7: one byte; 8-15: at most two.
            const unsigned shorter = unsigned(_mm_movemask_epi8(_mm_packs_epi16(ascii, belowThree)));
            const unsigned longer = ~shorter; // bit j: unit j takes two bytes or more; bit 8 + j: three
            const unsigned low = (longer & 0xf) | ((longer >> 4) & 0xf0),
                           high = ((longer >> 4) & 0xf) | ((longer >> 8) & 0xf0);
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(o),
                _mm_shuffle_epi8(_mm_unpacklo_epi16(lastTwo, lead),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(threeBytePacks.bytes[low]))));
            o += threeBytePacks.size[low];
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(o),
                _mm_shuffle_epi8(_mm_unpackhi_epi16(lastTwo, lead),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(threeBytePacks.bytes[high]))));
            o += threeBytePacks.size[high];
            return 8;
        }
        // Surrogates: two groups of four code units, the second where the first ends.
        const int used = withPairs(a, o);
        if (!used)
            return 0;
        return used + withPairs(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + used)), o);
    }

    // Encodes four units, the first four of `a` (the fifth is there too), and
    // returns how many it took (a pair in the last lane takes the fifth), or
    // 0 when they hold a lone surrogate.
    static inline int withPairs(__m128i a, unsigned char *&o) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        // Four units beside the ones after and before them.
        const __m128i units = _mm_unpacklo_epi16(a, zero);
        const __m128i next = _mm_unpacklo_epi16(_mm_srli_si128(a, 2), zero);
        const __m128i kind = _mm_set1_epi32(0xfc00);
        const __m128i isHigh = _mm_cmpeq_epi32(_mm_and_si128(units, kind), _mm_set1_epi32(0xd800));
        const __m128i isLow = _mm_cmpeq_epi32(_mm_and_si128(units, kind), _mm_set1_epi32(0xdc00));
        const __m128i nextLow = _mm_cmpeq_epi32(_mm_and_si128(next, kind), _mm_set1_epi32(0xdc00));
        const __m128i afterHigh = _mm_slli_si128(isHigh, 4);
        const __m128i lone = _mm_or_si128(_mm_andnot_si128(nextLow, isHigh), _mm_andnot_si128(afterHigh, isLow));
        if (_mm_movemask_epi8(lone))
            return 0;
        const __m128i combined = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(units, 10), next),
                                               _mm_set1_epi32(0x10000 - (0xd800 << 10) - 0xdc00));
        const __m128i cp = select(isHigh, combined, units);
        o += putLanes(cp, isHigh, isLow, o);
        // A pair in the last lane takes the fifth unit too.
        return 4 + ((_mm_movemask_ps(_mm_castsi128_ps(isHigh)) >> 3) & 1);
    }
};

} // namespace
