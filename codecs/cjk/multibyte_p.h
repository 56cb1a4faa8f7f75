// Helpers shared by the Chinese and Korean double-byte codecs (gb18030.cpp,
// big5.cpp, korean.cpp): the replacement values a state asks for, the vector
// copies of ASCII, which are the hot path of mixed text (markup, digits,
// Latin words between the ideographs), and the decoding and encoding loops of
// the codecs whose codes are one or two bytes long.
//
// The ASCII block copies read and write a whole vector whatever they copy:
// callers call them only where 16 bytes (8 units) are left to read and as
// many units (bytes) fit in the output. The loops never read past the input
// and size their output for the worst case. Internal; not installed.
#pragma once

#include <zntext/codecs.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Copies the ASCII bytes at the start of the 16 bytes at `in` (1 to 16 of
// them; in[0] must be ASCII), widened; returns the first byte not copied.
// Reads 16 bytes and writes 16 units whatever it copies: the caller
// guarantees both fit.
inline const unsigned char *copyAsciiBlock(const unsigned char *in, char16_t *&out) noexcept
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const unsigned high = unsigned(_mm_movemask_epi8(bytes)) | 0x10000u;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const int n = __builtin_ctz(high);
    out += n;
    return in + n;
#else
    int n = 0;
    while (n < 16 && in[n] < 0x80) {
        out[n] = in[n];
        ++n;
    }
    out += n;
    return in + n;
#endif
}

// Copies the units below 0x80 at the start of the 8 units at `in` (1 to 8;
// in[0] must be below 0x80) as bytes; returns the first unit not copied.
// Reads 8 units and writes 8 bytes whatever it copies: the caller
// guarantees both fit.
inline const char16_t *copyAsciiBlock(const char16_t *in, unsigned char *&out) noexcept
{
#if defined(__SSE2__)
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
    const unsigned notAscii = (~unsigned(_mm_movemask_epi8(ascii)) & 0xFFFFu) | 0x10000u;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
    const int n = __builtin_ctz(notAscii) / 2;
    out += n;
    return in + n;
#else
    int n = 0;
    while (n < 8 && in[n] < 0x80) {
        out[n] = static_cast<unsigned char>(in[n]);
        ++n;
    }
    out += n;
    return in + n;
#endif
}

// Copies the ASCII at `p` (p[0] must be ASCII) to `out`: a block where a
// whole one is left to read before `end`, else the one character; returns
// the first byte (unit) not copied. The output must have room for as many
// units (bytes) as are left to read.
inline const unsigned char *copyAscii(const unsigned char *p, const unsigned char *end, char16_t *&out) noexcept
{
    if (end - p >= 16)
        return copyAsciiBlock(p, out);
    *out++ = char16_t(*p);
    return p + 1;
}

inline const char16_t *copyAscii(const char16_t *p, const char16_t *end, unsigned char *&out) noexcept
{
    if (end - p >= 8)
        return copyAsciiBlock(p, out);
    *out++ = static_cast<unsigned char>(*p);
    return p + 1;
}

// Writes a two-byte code (lead byte in the high half) in one store.
inline void putCode(unsigned code, unsigned char *&out) noexcept
{
    const std::uint16_t bytes = std::uint16_t(code << 8 | code >> 8);
    std::memcpy(out, &bytes, 2);
    out += 2;
}

// What a double-byte rule set answers for a lead and the byte after it:
// a UTF-16 unit, or InvalidPair for a replacement that counts as invalid
// input. A second byte below 0x80 that gives no character is read again as
// ASCII; any other goes with the lead.
constexpr std::uint32_t InvalidPair = 0x10000;

// Whether a pair's answer is a replacement: InvalidPair, or U+FFFD from a
// table's empty cell (no double-byte code stands for U+FFFD).
inline bool isReplacedPair(std::uint32_t r) noexcept
{
    return r >= InvalidPair || r == 0xFFFD;
}

// The decoding loop of the double-byte codecs (Big5, EUC-KR, CP949). `Rules`
// gives `static bool isLead(unsigned byte)` and `static std::uint32_t
// pair(unsigned lead, unsigned trail)`; bytes below 0x80 are ASCII and any
// other non-lead byte is one replacement. With a state, a lead byte at the end
// waits in stateData[0] (pendingCount 1) and stateData[1] keeps the last
// second byte seen; without one, it is replaced.
template <class Rules> ZnString decodeDoubleByte(const char *data, int length, ZnStringConverterBase::State *state)
{
    if (!data || length < 0)
        length = 0;
    const char16_t replacement = decodeReplacement(state);
    ZnString result = ZnString::uninitialized(ZnSizeType(length) + 2);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    ZnSizeType invalid = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *const end = p + length;

    unsigned lastTrail = state ? state->stateData[1] & 0xFF : 0;
    bool holding = false;
    unsigned lead = 0;
    if (state && state->pendingCount == 1 && Rules::isLead(state->stateData[0]) && p < end) {
        lastTrail = *p;
        const std::uint32_t r = Rules::pair(state->stateData[0], lastTrail);
        const bool replaced = isReplacedPair(r);
        *out++ = replaced ? replacement : char16_t(r);
        invalid += replaced;
        p += replaced && lastTrail < 0x80 ? 0 : 1;
    } else if (state && state->pendingCount == 1 && Rules::isLead(state->stateData[0])) {
        lead = state->stateData[0];
        holding = true;
    }
    // Whole codes while two bytes are left; the last byte alone after that.
    while (end - p >= 2) {
        const unsigned c = p[0];
        if (c < 0x80) {
            // Output never runs ahead of input by more than the held byte.
            p = copyAscii(p, end, out);
            continue;
        }
        if (Rules::isLead(c)) {
            lastTrail = p[1];
            const std::uint32_t r = Rules::pair(c, lastTrail);
            if (!isReplacedPair(r)) {
                p += 2;
                *out++ = char16_t(r);
                continue;
            }
            p += lastTrail < 0x80 ? 1 : 2;
        } else {
            ++p;
        }
        *out++ = replacement;
        ++invalid;
    }
    if (p < end) {
        const unsigned c = *p++;
        if (c < 0x80) {
            *out++ = char16_t(c);
        } else if (Rules::isLead(c)) {
            lead = c;
            holding = true;
        } else {
            *out++ = replacement;
            ++invalid;
        }
    }

    if (state) {
        state->pendingCount = holding ? 1 : 0;
        state->stateData[0] = holding ? lead : 0;
        state->stateData[1] = lastTrail;
        state->invalidCount += invalid;
    } else if (holding) {
        *out++ = replacement; // a self-contained call: nothing can complete the lead byte
    }
    result.truncate(out - begin);
    return result;
}

// The encoding loop of the double-byte codecs. `Rules` gives `static unsigned
// code(unsigned unit)` for units of 0x80 and above: the two-byte code (lead in
// the high half), or 0 for none. Keeps no state.
template <class Rules> ZnByteArray encodeDoubleByte(const ZnChar *data, int length, ZnStringConverterBase::State *state)
{
    if (!data || length < 0)
        length = 0;
    const unsigned char replacement = encodeReplacement(state);
    ZnByteArray result = ZnByteArray::uninitialized(ZnSizeType(length) * 2 + 1);
    unsigned char *const begin = reinterpret_cast<unsigned char *>(result.data());
    unsigned char *out = begin;
    ZnSizeType invalid = 0;
    const char16_t *p = reinterpret_cast<const char16_t *>(data);
    const char16_t *const end = p + length;
    while (p < end) {
        const unsigned u = *p;
        if (u < 0x80) {
            p = copyAscii(p, end, out); // two bytes of room per unit left
            continue;
        }
        ++p;
        const unsigned code = Rules::code(u);
        if (code == 0) {
            *out++ = replacement;
            ++invalid;
            continue;
        }
        putCode(code, out);
    }
    if (state)
        state->invalidCount += invalid;
    result.truncate(out - begin);
    return result;
}

} // namespace ZnTextCodecPrivate
