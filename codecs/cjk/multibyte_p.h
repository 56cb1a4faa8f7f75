// Helpers shared by the Chinese and Korean double-byte codecs (gb18030.cpp,
// big5.cpp, korean.cpp): the replacement values a state asks for, and the
// vector loops that copy runs of ASCII, which are the hot path of mixed text
// (markup, digits, Latin words between the ideographs).
//
// The run copiers touch only what they copy: they stop at the first byte or
// unit of 0x80 and above and never read past `end`. Internal; not installed.
#pragma once

#include <zntext/codecs.h>

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZnTextCodecPrivate {

// U+FFFD, or U+0000 under InvalidAsNull.
inline char16_t decodeReplacement(const ZnStringConverterBase::State *state) noexcept
{
    return state && state->flags.testFlag(ZnStringConverterBase::InvalidAsNull) ? u'\0' : u'\xFFFD';
}

// "?", or byte 0 under InvalidAsNull.
inline unsigned char encodeReplacement(const ZnStringConverterBase::State *state) noexcept
{
    return state && state->flags.testFlag(ZnStringConverterBase::InvalidAsNull) ? 0 : '?';
}

// Copies the ASCII bytes from `in` up to the first byte >= 0x80 or `end`,
// widened to UTF-16; returns the first byte not copied.
inline const unsigned char *copyAsciiRun(const unsigned char *in, const unsigned char *end, char16_t *&out) noexcept
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const int high = _mm_movemask_epi8(bytes);
        if (high != 0) {
            const int n = __builtin_ctz(unsigned(high));
            for (int k = 0; k < n; ++k)
                out[k] = in[k];
            out += n;
            return in + n;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        in += 16;
        out += 16;
    }
#endif
    while (in < end && *in < 0x80)
        *out++ = *in++;
    return in;
}

// Copies the units below 0x80 from `in` up to the first unit >= 0x80 or
// `end`, as bytes; returns the first unit not copied.
inline const char16_t *copyAsciiRun(const char16_t *in, const char16_t *end, unsigned char *&out) noexcept
{
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    while (end - in >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
        in += 8;
        out += 8;
    }
#endif
    while (in < end && *in < 0x80)
        *out++ = static_cast<unsigned char>(*in++);
    return in;
}

} // namespace ZnTextCodecPrivate
