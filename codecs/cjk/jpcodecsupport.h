// What the EUC-JP, ISO-2022-JP and Shift_JIS codecs share: the input-length
// convention, the replacements, and vector loops over runs of ASCII.
//
// The run functions copy a maximal run of ASCII from the start of their input
// and return its length; they read nothing past `end` and write exactly as
// many units or bytes as they return. They are exact: the tests compare the
// codecs that use them with byte-by-byte references.
//
// Thread rules: stateless. Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

#include <cstring>
#include <emmintrin.h>

namespace ZnJpPrivate {

// Null input decodes nothing; a negative length means "up to the NUL".
inline int inputLength(const char *in, int length)
{
    if (!in)
        return 0;
    return length < 0 ? int(std::strlen(in)) : length;
}

inline char16_t decodeReplacement(const ZnTextCodec::State *state)
{
    return state && state->flags.testFlag(ZnTextCodec::InvalidAsNull) ? 0 : 0xFFFD;
}

inline unsigned char encodeReplacement(const ZnTextCodec::State *state)
{
    return state && state->flags.testFlag(ZnTextCodec::InvalidAsNull) ? 0 : '?';
}

// A conversion that finds no mapping for a well-formed code gives U+FFFD
// whatever the flags say, and that does not count as invalid input.
inline char16_t mappedOrFffd(unsigned int u)
{
    return u ? char16_t(u) : char16_t(0xFFFD);
}

// Widens the bytes below 0x80 at the start of [p, end) (and, with
// `stopAtNul`, above 0x00) to units at out; returns how many it took.
template <bool stopAtNul>
inline std::size_t widenAsciiRun(const unsigned char *p, const unsigned char *end, char16_t *out)
{
    const unsigned char *const start = p;
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        unsigned int stop = unsigned(_mm_movemask_epi8(v));
        if (stopAtNul)
            stop |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (stop) {
            const unsigned int n = unsigned(__builtin_ctz(stop));
            for (unsigned int i = 0; i < n; ++i)
                out[i] = p[i];
            return std::size_t(p - start) + n;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        p += 16;
        out += 16;
    }
    while (p < end && *p < 0x80 && (!stopAtNul || *p != 0))
        *out++ = *p++;
    return std::size_t(p - start);
}

// Narrows the units below 0x80 at the start of [p, end) to bytes at out;
// returns how many it took.
inline std::size_t narrowAsciiRun(const char16_t *p, const char16_t *end, unsigned char *out)
{
    const char16_t *const start = p;
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned int ascii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)));
        if (ascii != 0xFFFF) {
            const unsigned int n = unsigned(__builtin_ctz(~ascii)) / 2;
            for (unsigned int i = 0; i < n; ++i)
                out[i] = static_cast<unsigned char>(p[i]);
            return std::size_t(p - start) + n;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        p += 8;
        out += 8;
    }
    while (p < end && *p < 0x80)
        *out++ = static_cast<unsigned char>(*p++);
    return std::size_t(p - start);
}

} // namespace ZnJpPrivate
