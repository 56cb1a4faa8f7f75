// The UTF-16 to UTF-8 encoding loop, shared by the plain build (utf8.cpp)
// and the one compiled for SSSE3 (utf8encoder_ssse3.cpp). Everything here
// has internal linkage, so each translation unit keeps the code its own
// target options produced. ASCII runs are packed with SSE2 sixteen units at
// a time; VectorStep::run, when enabled, converts and checks mixed units
// several at a time; everything else goes one code point at a time, which
// replaces each lone surrogate and holds a high surrogate at the end.
#pragma once

#include <zntext/core/stringconverter.h>

#include "corelib/utf_p.h"

#include <emmintrin.h>

namespace {

using namespace ZnCorePrivate;

// No vector step: the plain encoder, which goes unit by unit for sixteen
// units after a block that is not all ASCII.
struct NoEncodeStep {
    static constexpr bool enabled = false;
    static constexpr int scalarRun = 16;
    static int run(const char16_t *, unsigned char *&) noexcept { return 0; }
};

// Encodes `in` to `out`, which has room for 3 * in.size() + 4 bytes,
// finishing a surrogate pair held in the state first.
template <typename VectorStep> inline char *encodeUtf8(char *out, ZnStringView in, State *state) noexcept
{
    using uchar = unsigned char;
    uchar *o = reinterpret_cast<uchar *>(out);
    const char16_t *p = in.utf16();
    const char16_t *const end = p ? p + in.size() : p;
    const bool asNull = state && state->flags.testFlag(ZnStringConverterBase::InvalidAsNull);
    ZnSizeType invalid = 0;

    auto putReplacement = [&]() {
        if (asNull) {
            *o++ = 0;
        } else {
            *o++ = 0xef;
            *o++ = 0xbf;
            *o++ = 0xbd;
        }
        ++invalid;
    };
    auto putFour = [&](char32_t c) {
        *o++ = uchar(0xf0 | (c >> 18));
        *o++ = uchar(0x80 | ((c >> 12) & 0x3f));
        *o++ = uchar(0x80 | ((c >> 6) & 0x3f));
        *o++ = uchar(0x80 | (c & 0x3f));
    };

    if (state && !(state->internalState & HeaderDone) && p != end) {
        if (state->flags.testFlag(ZnStringConverterBase::WriteByteOrderMark)) {
            *o++ = 0xef;
            *o++ = 0xbb;
            *o++ = 0xbf;
        }
        state->internalState |= HeaderDone;
    }
    if (state && state->pendingCount > 0 && p != end) {
        const char16_t high = char16_t(state->stateData[0]);
        if (ZnChar::isLowSurrogate(*p)) {
            putFour(ZnChar::surrogateToUcs4(high, *p));
            ++p;
        } else {
            putReplacement();
        }
        state->pendingCount = 0;
        state->stateData[0] = 0;
    }

    const __m128i nonAscii = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    while (p < end) {
        // Sixteen ASCII units at a time, packed to sixteen bytes; with sixteen
        // units left, the output has room for any vector step's stores.
        while (end - p >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(a, b));
                p += 16;
                o += 16;
                continue;
            }
            const int used = VectorStep::enabled ? VectorStep::run(p, o) : 0;
            if (!used)
                break;
            p += used;
        }
        // Then one unit at a time until the next block may start.
        const char16_t *stop = end - p > VectorStep::scalarRun ? p + VectorStep::scalarRun : end;
        while (p < stop) {
            const char16_t u = *p++;
            if (u < 0x80) {
                *o++ = uchar(u);
            } else if (u < 0x800) {
                *o++ = uchar(0xc0 | (u >> 6));
                *o++ = uchar(0x80 | (u & 0x3f));
            } else if (!ZnChar::isSurrogate(u)) {
                *o++ = uchar(0xe0 | (u >> 12));
                *o++ = uchar(0x80 | ((u >> 6) & 0x3f));
                *o++ = uchar(0x80 | (u & 0x3f));
            } else if (ZnChar::isHighSurrogate(u) && p < end && ZnChar::isLowSurrogate(*p)) {
                putFour(ZnChar::surrogateToUcs4(u, *p));
                ++p;
                if (p > stop)
                    stop = p;
            } else if (ZnChar::isHighSurrogate(u) && p == end && mayHoldInput(state)) {
                state->pendingCount = 1;
                state->stateData[0] = u;
            } else {
                putReplacement();
            }
        }
    }
    addInvalid(state, invalid);
    return reinterpret_cast<char *>(o);
}

} // namespace
