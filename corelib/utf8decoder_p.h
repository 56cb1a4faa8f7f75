// The UTF-8 decoding loop, shared by the plain build (utf8.cpp) and the one
// compiled for SSSE3 (utf8_ssse3.cpp). Everything here has internal linkage,
// so each translation unit keeps the code its own target options produced.
// ASCII runs go through SSE2 sixteen bytes at a time; VectorStep::run, when
// enabled, converts runs of short sequences several code points at a time;
// everything else goes through a byte-exact decoder that follows the
// Unicode standard's table of well-formed sequences and replaces each
// maximal ill-formed subpart with one replacement character.
#pragma once

#include <zntext/core/stringconverter.h>

#include "corelib/utf_p.h"

#include <cstring>
#include <emmintrin.h>

namespace {

using namespace ZnCorePrivate;

using uchar = unsigned char;

// Length of the sequence a lead byte starts; 0 for a byte that starts none.
inline int sequenceLength(uchar lead) noexcept
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2)
        return 0;
    if (lead < 0xe0)
        return 2;
    if (lead < 0xf0)
        return 3;
    if (lead < 0xf5)
        return 4;
    return 0;
}

// Whether seq[i] may follow seq[0..i) in a well-formed sequence. The second
// byte's range depends on the lead (no overlongs, no surrogates, nothing
// above U+10FFFF); later bytes are plain continuation bytes.
inline bool continuationOk(const uchar *seq, int i) noexcept
{
    const uchar b = seq[i];
    if (i == 1) {
        switch (seq[0]) {
        case 0xe0:
            return b >= 0xa0 && b <= 0xbf;
        case 0xed:
            return b >= 0x80 && b <= 0x9f;
        case 0xf0:
            return b >= 0x90 && b <= 0xbf;
        case 0xf4:
            return b >= 0x80 && b <= 0x8f;
        default:
            break;
        }
    }
    return (b & 0xc0) == 0x80;
}

// Decodes the sequence at p (*p >= 0x80). Returns false, leaving p alone,
// when the input ends inside a sequence that is well-formed so far.
inline bool decodeSequence(const uchar *&p, const uchar *end, char16_t *&o, char16_t replacement,
                           ZnSizeType &invalid) noexcept
{
    const uchar b0 = p[0];
    // The two common cases first: two- and three-byte sequences wholly present.
    if (b0 >= 0xc2 && b0 < 0xe0 && end - p >= 2 && (p[1] & 0xc0) == 0x80) {
        *o++ = char16_t(((b0 & 0x1f) << 6) | (p[1] & 0x3f));
        p += 2;
        return true;
    }
    const int len = sequenceLength(b0);
    if (len == 0) {
        *o++ = replacement;
        ++invalid;
        ++p;
        return true;
    }
    for (int i = 1; i < len; ++i) {
        if (p + i >= end)
            return false;
        if (!continuationOk(p, i)) {
            *o++ = replacement;
            ++invalid;
            p += i;
            return true;
        }
    }
    if (len == 2) {
        *o++ = char16_t(((b0 & 0x1f) << 6) | (p[1] & 0x3f));
    } else if (len == 3) {
        *o++ = char16_t(((b0 & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f));
    } else {
        const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3f) << 12) | (char32_t(p[2] & 0x3f) << 6) |
                           char32_t(p[3] & 0x3f);
        *o++ = ZnChar::highSurrogate(c);
        *o++ = ZnChar::lowSurrogate(c);
    }
    p += len;
    return true;
}

void holdBytes(State *state, const uchar *p, int n) noexcept
{
    for (int i = 0; i < 4; ++i)
        state->stateData[i] = i < n ? p[i] : 0;
    state->pendingCount = n;
}

// Drops a byte-order mark at the start of the stream when the flags ask for it.
char16_t *finishHeader(State *state, char16_t *start, char16_t *o) noexcept
{
    if (!state || (state->internalState & HeaderDone) || o == start)
        return o;
    state->internalState |= HeaderDone;
    if (state->flags.testFlag(ZnStringConverterBase::ConsumeByteOrderMark) && start[0] == 0xfeff) {
        std::memmove(start, start + 1, std::size_t(o - start - 1) * sizeof(char16_t));
        --o;
    }
    return o;
}

// No vector step: the plain decoder.
struct NoVectorStep {
    static constexpr bool enabled = false;
    static int runBlock(const unsigned char *, char16_t *, int *) noexcept { return 0; }
};

// Decodes `in` to `out`, which has room for in.size() + 1 units, finishing
// a sequence held in the state first and holding an incomplete tail.
template <typename VectorStep> inline ZnChar *decodeUtf8(ZnChar *out, ZnByteArrayView in, State *state) noexcept
{
    char16_t *const start = reinterpret_cast<char16_t *>(out);
    char16_t *o = start;
    const uchar *p = reinterpret_cast<const uchar *>(in.data());
    const uchar *const end = p ? p + in.size() : p;
    const char16_t replacement = replacementUnit(state);
    ZnSizeType invalid = 0;

    if (state && state->pendingCount > 0) {
        // Finish the sequence the previous call ended in.
        uchar buf[4] = {};
        int n = int(state->pendingCount);
        for (int i = 0; i < n; ++i)
            buf[i] = uchar(state->stateData[i]);
        const int len = sequenceLength(buf[0]);
        bool broken = false;
        while (n < len && p < end) {
            buf[n] = *p;
            if (!continuationOk(buf, n)) {
                broken = true;
                break;
            }
            ++n;
            ++p;
        }
        if (broken) {
            *o++ = replacement;
            ++invalid;
            holdBytes(state, buf, 0);
        } else if (n < len) {
            holdBytes(state, buf, n);
            state->invalidCount += invalid;
            return out;
        } else {
            const uchar *q = buf;
            decodeSequence(q, buf + len, o, replacement, invalid);
            holdBytes(state, buf, 0);
        }
    }

    const __m128i zero = _mm_setzero_si128();
    // After a block declined at once (a four-byte sequence or bad input),
    // the next bytes go the scalar way before blocks are tried again; the
    // distance doubles while blocks keep declining (text full of emoji).
    const uchar *scalarUntil = p;
    ZnSizeType scalarRun = 16;
    while (p < end) {
        if (end - p >= 16) {
            // Sixteen bytes at a time; the output always has room for the
            // whole block (it is sized for one unit per input byte plus one).
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int mask = _mm_movemask_epi8(v);
            if (!mask) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, zero));
                p += 16;
                o += 16;
                continue;
            }
            if (VectorStep::enabled && p >= scalarUntil && end - p >= 64) {
                // Runs of short sequences, ASCII among them, in 64-byte blocks.
                int produced = 0;
                if (const int consumed = VectorStep::runBlock(p, o, &produced)) {
                    p += consumed;
                    o += produced;
                    scalarRun = 16;
                    continue;
                }
                scalarUntil = p + scalarRun;
                scalarRun = scalarRun < 512 ? scalarRun * 2 : scalarRun;
            }
            if (*p < 0x80) {
                const int k = __builtin_ctz(unsigned(mask));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, zero));
                p += k;
                o += k;
            }
        }
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        // Whole two-, three- and four-byte sequences: assemble first, then
        // check the continuation bytes and the range in one go (this rejects
        // overlongs, surrogates and values above U+10FFFF).
        const uchar b0 = *p;
        if (b0 >= 0xc2 && b0 < 0xe0 && end - p >= 2 && (p[1] & 0xc0) == 0x80) {
            *o++ = char16_t(((b0 & 0x1f) << 6) | (p[1] & 0x3f));
            p += 2;
            continue;
        }
        if ((b0 & 0xf0) == 0xe0 && end - p >= 3) {
            const uchar b1 = p[1], b2 = p[2];
            const char16_t c = char16_t(((b0 & 0x0f) << 12) | ((b1 & 0x3f) << 6) | (b2 & 0x3f));
            if (((b1 & 0xc0) | ((b2 & 0xc0) >> 2)) == 0xa0 && c >= 0x800 && !ZnChar::isSurrogate(c)) {
                *o++ = c;
                p += 3;
                continue;
            }
        } else if (b0 >= 0xf0 && b0 < 0xf5 && end - p >= 4) {
            const uchar b1 = p[1], b2 = p[2], b3 = p[3];
            const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(b1 & 0x3f) << 12) | (char32_t(b2 & 0x3f) << 6) |
                               char32_t(b3 & 0x3f);
            if (((b1 & 0xc0) | ((b2 & 0xc0) >> 2) | ((b3 & 0xc0) >> 4)) == 0xa8 && c >= 0x10000 && c <= 0x10ffff) {
                *o++ = ZnChar::highSurrogate(c);
                *o++ = ZnChar::lowSurrogate(c);
                p += 4;
                continue;
            }
        }
        // Everything else, byte-exact: ill-formed input and sequences cut
        // off by the end of the input.
        if (!decodeSequence(p, end, o, replacement, invalid)) {
            if (mayHoldInput(state)) {
                holdBytes(state, p, int(end - p));
            } else {
                *o++ = replacement;
                ++invalid;
            }
            break;
        }
    }

    o = finishHeader(state, start, o);
    addInvalid(state, invalid);
    return reinterpret_cast<ZnChar *>(o);
}

} // namespace
