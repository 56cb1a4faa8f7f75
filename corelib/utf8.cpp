// The UTF-8 converter. Decoding runs the loop of utf8decoder_p.h, in its
// SSSE3 build where the processor has SSSE3 (utf8_ssse3.cpp); encoding packs
// ASCII runs with SSE2 sixteen units at a time.
// Covered by tests/core/test_utf.cpp; measured by bench/codecs/bench_utf.cpp.

#include "corelib/utf8_ssse3_p.h"
#include "corelib/utf8decoder_p.h"

// Converts between UTF-8 and UTF-16 and checks UTF-8 for well-formedness. The overloads that take
// an output pointer do the work and return the end of what they wrote; the others allocate for the
// worst case, call them and truncate to that end. A State carries a split character and the header
// flag between calls, so the pieces of one stream must go in order through the same State.
// isValidUtf8 keeps no state and uses the decoder's lead and continuation checks.
ZnChar *ZnUtf8::convertToUnicode(ZnChar *out, ZnByteArrayView in, State *state)
{
    if (haveSsse3())
        return decodeUtf8Ssse3(out, in, state);
    return decodeUtf8<NoVectorStep>(out, in, state);
}

ZnString ZnUtf8::convertToUnicode(ZnByteArrayView in, State *state)
{
    if (in.isNull())
        return ZnString();
    // One unit per byte, plus one because a held sequence can add a unit: with E2 held, the byte
    // 41 gives a replacement and then 'A'.
    ZnString result = ZnString::uninitialized(in.size() + 1);
    ZnChar *begin = result.data();
    ZnChar *end = convertToUnicode(begin, in, state);
    result.truncate(end - begin);
    return result;
}

ZnString ZnUtf8::convertToUnicode(ZnByteArrayView in)
{
    return convertToUnicode(in, nullptr);
}

// The caller must provide three bytes per unit plus four; no write here is checked against a
// limit.
char *ZnUtf8::convertFromUnicode(char *out, ZnStringView in, State *state)
{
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

    // Waiting for a first unit means an empty call neither writes the mark nor uses up the header.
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
            // p stays put, so the unit that failed to complete the pair is still converted by the
            // loop below.
            putReplacement();
        }
        state->pendingCount = 0;
        state->stateData[0] = 0;
    }

    const __m128i nonAscii = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    while (p < end) {
        // Sixteen ASCII units at a time, packed to sixteen bytes.
        while (end - p >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
            const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xffff)
                break;
            // Each unit is below 0x80 here, so the saturation of the pack cannot alter a value.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(a, b));
            p += 16;
            o += 16;
        }
        // Then one unit at a time until the next ASCII block may start.
        const char16_t *stop = end - p > 16 ? p + 16 : end;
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
                // For example, D83D DE00 gives U+1F600, written as F0 9F 98 80.
                putFour(ZnChar::surrogateToUcs4(u, *p));
                ++p;
                if (p > stop)
                    stop = p;
            } else if (ZnChar::isHighSurrogate(u) && p == end && mayHoldInput(state)) {
                // A pair may be split between calls, so a high surrogate in last place is held;
                // the next call with input completes or replaces it before its main loop.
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

ZnByteArray ZnUtf8::convertFromUnicode(ZnStringView in, State *state)
{
    // Returns before the state is touched, so a mark still waits for the next call.
    if (in.isNull())
        return ZnByteArray();
    // Detect and prevent integer overflow: three bytes per unit plus a mark and a held pair.
    ZnByteArray result = ZnByteArray::uninitialized(in.size() * 3 + 4);
    char *begin = result.data();
    char *end = convertFromUnicode(begin, in, state);
    result.truncate(end - begin);
    return result;
}

ZnByteArray ZnUtf8::convertFromUnicode(ZnStringView in)
{
    return convertFromUnicode(in, nullptr);
}

bool ZnUtf8::isValidUtf8(ZnByteArrayView in) noexcept
{
    const uchar *p = reinterpret_cast<const uchar *>(in.data());
    const uchar *end = p ? p + in.size() : p;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = sequenceLength(*p);
        // The length is checked before further bytes are read, and a sequence cut off at the end
        // counts as invalid. ED admits only 80 to 9F next, so ED A0 80, an encoded surrogate,
        // fails in the loop below.
        if (len == 0 || end - p < len)
            return false;
        for (int i = 1; i < len; ++i)
            if (!continuationOk(p, i))
                return false;
        p += len;
    }
    return true;
}
