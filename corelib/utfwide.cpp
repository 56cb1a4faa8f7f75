// The UTF-16 and UTF-32 converters: fixed-width units in either byte order,
// with byte-order detection, held partial units and surrogate checking.
// Covered by tests/core/test_utf.cpp; measured by bench/codecs/bench_utf.cpp.

#include <zntext/core/stringconverter.h>

#include "corelib/utf_p.h"

#include <cstring>
#include <emmintrin.h>

using namespace ZnCorePrivate;
using Endian = ZnStringConverterBase::DataEndianness;

namespace ZnCorePrivate {

int resolveDecoderOrder(State *state, Endian order, int unit, const unsigned char *head, ZnSizeType available,
                        bool *bigEndian) noexcept
{
    if (order != ZnStringConverterBase::DetectEndianness) {
        *bigEndian = order == ZnStringConverterBase::BigEndianness;
        return 0;
    }
    if (state && (state->internalState & DetectedBig)) {
        *bigEndian = true;
        return 0;
    }
    if (state && (state->internalState & DetectedLittle)) {
        *bigEndian = false;
        return 0;
    }
    if (available < unit && mayHoldInput(state))
        return -1;
    int skip = 0;
    *bigEndian = true; // unmarked text is big-endian
    if (available >= unit) {
        if (unit == 2 && head[0] == 0xfe && head[1] == 0xff) {
            skip = 2;
        } else if (unit == 2 && head[0] == 0xff && head[1] == 0xfe) {
            *bigEndian = false;
            skip = 2;
        } else if (unit == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xfe && head[3] == 0xff) {
            skip = 4;
        } else if (unit == 4 && head[0] == 0xff && head[1] == 0xfe && head[2] == 0 && head[3] == 0) {
            *bigEndian = false;
            skip = 4;
        }
    }
    if (state) {
        state->internalState |= (*bigEndian ? DetectedBig : DetectedLittle);
        if (skip)
            state->internalState |= HeaderDone;
    }
    return skip;
}

bool encoderWritesMark(State *state, Endian order, bool hasInput) noexcept
{
    if (!hasInput || headerDone(state))
        return false;
    markHeaderDone(state);
    return order == ZnStringConverterBase::DetectEndianness ||
           (state && state->flags.testFlag(ZnStringConverterBase::WriteByteOrderMark));
}

} // namespace ZnCorePrivate

namespace {

using uchar = unsigned char;

// Collects the held bytes of `state` followed by up to `want` new ones.
struct Head {
    uchar bytes[8];
    int held = 0;
    int total = 0;
};

Head peekHead(const State *state, const uchar *p, const uchar *end, int want)
{
    Head h;
    if (state) {
        const int held = int(state->pendingCount) - ((state->internalState & HeldSurrogate) ? 2 : 0);
        for (; h.held < held && h.held < 3; ++h.held)
            h.bytes[h.held] = uchar(state->stateData[h.held]);
    }
    h.total = h.held;
    for (const uchar *q = p; q < end && h.total < want; ++q)
        h.bytes[h.total++] = *q;
    return h;
}

// Keeps the last n bytes of a partial unit; a held surrogate counts two more.
void holdTail(State *state, const uchar *p, int n)
{
    for (int i = 0; i < 3; ++i)
        state->stateData[i] = i < n ? p[i] : 0;
    state->pendingCount = n + ((state->internalState & HeldSurrogate) ? 2 : 0);
}

// Drops a mark at the start of a fixed-order stream when asked to.
char16_t *consumeLeadingMark(State *state, char16_t *start, char16_t *o) noexcept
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

// The start of a UTF-16 or UTF-32 decoding call (`unit` bytes a unit): the
// bytes held from the previous call, the byte order, and a byte-order mark
// skipped, from the held bytes first and then from p (which moves past it).
// ready is false when a detecting decoder needs more bytes to decide; they
// are then held.
struct DecodeStart {
    Head head;
    bool big = true;
    bool ready = true;
    int heldAt = 0;   // the first held byte still to decode
    int heldLeft = 0; // how many held bytes are still to decode
};

DecodeStart startDecoding(State *state, Endian order, int unit, const uchar *&p, const uchar *end)
{
    DecodeStart st;
    st.head = peekHead(state, p, end, unit);
    const int skip = resolveDecoderOrder(state, order, unit, st.head.bytes, st.head.total, &st.big);
    if (skip < 0) {
        holdTail(state, st.head.bytes, st.head.total);
        st.ready = false;
        return st;
    }
    st.heldLeft = st.head.held;
    if (skip) {
        const int fromHeld = skip < st.heldLeft ? skip : st.heldLeft;
        st.heldAt = fromHeld;
        st.heldLeft -= fromHeld;
        p += skip - fromHeld;
    }
    return st;
}

// Whether any of the 8 * blocks units at p is a surrogate.
inline bool anySurrogate(const char16_t *p, int blocks = 1) noexcept
{
    __m128i found = _mm_setzero_si128();
    for (int k = 0; k < blocks; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8 * k));
        const __m128i top = _mm_and_si128(v, _mm_set1_epi16(short(0xf800)));
        found = _mm_or_si128(found, _mm_cmpeq_epi16(top, _mm_set1_epi16(short(0xd800))));
    }
    return _mm_movemask_epi8(found) != 0;
}

// Whether any surrogate of the eight units at r is lone, its neighbours
// r[-1] and r[8] included in the look. Which units hold surrogates is no
// question to branch on: in text of many scripts the answer changes too
// often. A step that takes the eight may end between the halves of a pair;
// the next step sees the high half as r[-1].
inline bool anyLoneSurrogate(const char16_t *r) noexcept
{
    const __m128i kind = _mm_set1_epi16(short(0xfc00));
    auto isHalf = [&kind](const char16_t *at, short half) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_cmpeq_epi16(_mm_and_si128(v, kind), _mm_set1_epi16(half));
    };
    const __m128i high = isHalf(r, short(0xd800)), low = isHalf(r, short(0xdc00));
    const __m128i afterHigh = isHalf(r - 1, short(0xd800)), beforeLow = isHalf(r + 1, short(0xdc00));
    return _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(beforeLow, high), _mm_andnot_si128(afterHigh, low)));
}

// Checks surrogate pairing of freshly decoded units in [from, o). When the
// previous call held a high surrogate, the caller left start[0] free and
// decoded from start + 1; the held unit goes there. Lone surrogates are
// replaced in place (a pair or a replacement never changes the length); a
// high surrogate at the very end waits in the state when `mayHold`, and the
// returned end then excludes it.
char16_t *checkSurrogates(State *state, char16_t *start, char16_t *from, char16_t *o, bool mayHold,
                          char16_t replacement, ZnSizeType &invalid)
{
    char16_t *r = from;
    if (state && (state->internalState & HeldSurrogate)) {
        start[0] = char16_t(state->stateData[3]);
        r = start;
        state->internalState &= ~std::uint32_t(HeldSurrogate);
        state->stateData[3] = 0;
    }
    while (r < o) {
        // Sixteen units without surrogates at a time, or eight without lone ones.
        if (o - r >= 16 && !anySurrogate(r, 2)) {
            r += 16;
            continue;
        }
        if (o - r >= 9 && r > start ? !anyLoneSurrogate(r) : o - r >= 8 && !anySurrogate(r)) {
            r += 8;
            continue;
        }
        const char16_t u = *r;
        if (!ZnChar::isSurrogate(u)) {
            ++r;
        } else if (ZnChar::isHighSurrogate(u) && r + 1 < o && ZnChar::isLowSurrogate(r[1])) {
            r += 2;
        } else if (ZnChar::isLowSurrogate(u) && r > start && ZnChar::isHighSurrogate(r[-1])) {
            ++r; // the rest of a pair the step before took half of
        } else if (ZnChar::isHighSurrogate(u) && r + 1 == o && mayHold && state) {
            state->internalState |= HeldSurrogate;
            state->stateData[3] = u;
            return r;
        } else {
            *r++ = replacement;
            ++invalid;
        }
    }
    return o;
}

// The code points of UTF-16 encoder input, one at a time: pairs combine,
// lone surrogates become `replacement` and are counted, and a high surrogate
// at the very end waits in the state (held is then true and nothing is
// given). resumeHeld finishes a surrogate the previous call held.
struct CodePointReader {
    const char16_t *p;
    const char16_t *end;
    State *state;
    char32_t replacement;
    ZnSizeType invalid = 0;

    bool resumeHeld(char32_t *c) noexcept
    {
        if (!state || state->pendingCount == 0 || p == end)
            return false;
        const char16_t high = char16_t(state->stateData[0]);
        state->pendingCount = 0;
        state->stateData[0] = 0;
        if (ZnChar::isLowSurrogate(*p)) {
            *c = ZnChar::surrogateToUcs4(high, *p++);
        } else {
            *c = replacement;
            ++invalid;
        }
        return true;
    }

    bool next(char32_t *c) noexcept
    {
        const char16_t u = *p++;
        if (!ZnChar::isSurrogate(u)) {
            *c = u;
        } else if (ZnChar::isHighSurrogate(u) && p < end && ZnChar::isLowSurrogate(*p)) {
            *c = ZnChar::surrogateToUcs4(u, *p++);
        } else if (ZnChar::isHighSurrogate(u) && p == end && mayHoldInput(state)) {
            state->pendingCount = 1;
            state->stateData[0] = u;
            return false;
        } else {
            *c = replacement;
            ++invalid;
        }
        return true;
    }
};

// Copies n units from bytes in the given order.
void unitsFromBytes(char16_t *o, const uchar *p, ZnSizeType n, bool big) noexcept
{
    if (!big) {
        std::memcpy(o, p, std::size_t(n) * 2);
        return;
    }
    ZnSizeType i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    for (; i < n; ++i)
        o[i] = char16_t((p[2 * i] << 8) | p[2 * i + 1]);
}

} // namespace

// ---- UTF-16 ----------------------------------------------------------------

ZnString ZnUtf16::convertToUnicode(ZnByteArrayView in, State *state, DataEndianness order)
{
    if (in.isNull())
        return ZnString();
    const uchar *p = reinterpret_cast<const uchar *>(in.data());
    const uchar *const end = p + in.size();
    const char16_t replacement = replacementUnit(state);
    const bool hold = mayHoldInput(state);
    ZnSizeType invalid = 0;

    const DecodeStart st = startDecoding(state, order, 2, p, end);
    if (!st.ready)
        return ZnString::fromUtf16(u"", 0);
    const Head &head = st.head;
    const bool big = st.big;
    int heldLeft = st.heldLeft;
    const int heldAt = st.heldAt;

    // Room for a held surrogate in front, a held byte's unit and two replacements.
    ZnString result = ZnString::uninitialized(in.size() / 2 + 3);
    char16_t *const start = reinterpret_cast<char16_t *>(result.data());
    char16_t *const units = state && (state->internalState & HeldSurrogate) ? start + 1 : start;
    char16_t *o = units;
    auto unitOf = [big](uchar a, uchar b) { return big ? char16_t((a << 8) | b) : char16_t((b << 8) | a); };

    if (heldLeft > 0 && p < end) {
        *o++ = unitOf(head.bytes[heldAt], *p++);
        heldLeft = 0;
    }
    if (heldLeft == 0) {
        const ZnSizeType count = (end - p) / 2;
        unitsFromBytes(o, p, count, big);
        o += count;
        p += count * 2;
    }
    const int tailBytes = heldLeft > 0 ? heldLeft : int(end - p);
    const uchar *tail = heldLeft > 0 ? head.bytes + heldAt : p;

    o = checkSurrogates(state, start, units, o, hold, replacement, invalid);
    if (tailBytes > 0) {
        if (hold) {
            // The surrogate check held nothing beyond a whole unit; an odd
            // byte after a held surrogate waits with it.
            holdTail(state, tail, tailBytes);
        } else {
            if (state && (state->internalState & HeldSurrogate)) {
                state->internalState &= ~std::uint32_t(HeldSurrogate);
                *o++ = replacement;
                ++invalid;
            }
            *o++ = replacement;
            ++invalid;
        }
    } else if (state) {
        holdTail(state, tail, 0);
    }
    if (order != ZnStringConverterBase::DetectEndianness)
        o = consumeLeadingMark(state, start, o);
    else
        markHeaderDone(state);
    addInvalid(state, invalid);
    result.truncate(o - start);
    return result;
}

ZnByteArray ZnUtf16::convertFromUnicode(ZnStringView in, State *state, DataEndianness order)
{
    if (in.isNull())
        return ZnByteArray();
    const bool big = order != ZnStringConverterBase::LittleEndianness;
    CodePointReader reader{in.utf16(), in.utf16() + in.size(), state, replacementUnit(state)};

    // Detect and prevent integer overflow: two bytes per unit plus a mark and a held unit.
    ZnByteArray result = ZnByteArray::uninitialized(in.size() * 2 + 4);
    uchar *o = reinterpret_cast<uchar *>(result.data());
    auto putUnit = [&](char16_t u) {
        *o++ = uchar(big ? u >> 8 : u);
        *o++ = uchar(big ? u : u >> 8);
    };
    auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            putUnit(ZnChar::highSurrogate(c));
            putUnit(ZnChar::lowSurrogate(c));
        } else {
            putUnit(char16_t(c));
        }
    };
    if (encoderWritesMark(state, order, reader.p != reader.end))
        putUnit(0xfeff);
    char32_t c;
    if (reader.resumeHeld(&c))
        put(c);
    while (reader.p < reader.end) {
        // Sixteen units without surrogates at a time, or eight without lone ones.
        const ZnSizeType left = reader.end - reader.p;
        if (left >= 16 && !anySurrogate(reader.p, 2)) {
            for (int k = 0; k < 2; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(reader.p + 8 * k));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16 * k),
                                 big ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v);
            }
            o += 32;
            reader.p += 16;
            continue;
        }
        if (left >= 9 && reader.p > in.utf16() ? !anyLoneSurrogate(reader.p) : left >= 8 && !anySurrogate(reader.p)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(reader.p));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                             big ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v);
            o += 16;
            reader.p += 8;
            continue;
        }
        if (reader.p > in.utf16() && ZnChar::isLowSurrogate(*reader.p) && ZnChar::isHighSurrogate(reader.p[-1])) {
            putUnit(*reader.p++); // the rest of a pair the step before took half of
            continue;
        }
        if (reader.next(&c))
            put(c);
    }
    addInvalid(state, reader.invalid);
    result.truncate(reinterpret_cast<char *>(o) - result.constData());
    return result;
}

// ---- UTF-32 ----------------------------------------------------------------

ZnString ZnUtf32::convertToUnicode(ZnByteArrayView in, State *state, DataEndianness order)
{
    if (in.isNull())
        return ZnString();
    const uchar *p = reinterpret_cast<const uchar *>(in.data());
    const uchar *const end = p + in.size();
    const char16_t replacement = replacementUnit(state);
    const bool hold = mayHoldInput(state);
    ZnSizeType invalid = 0;

    const DecodeStart st = startDecoding(state, order, 4, p, end);
    if (!st.ready)
        return ZnString::fromUtf16(u"", 0);
    const Head &head = st.head;
    const bool big = st.big;
    const int heldLeft = st.heldLeft;
    const int heldAt = st.heldAt;

    ZnString result = ZnString::uninitialized(((end - p) / 4 + 2) * 2);
    char16_t *const start = reinterpret_cast<char16_t *>(result.data());
    char16_t *o = start;
    auto emit = [&](char32_t c) {
        if (c > 0x10ffff || ZnChar::isSurrogate(c)) {
            *o++ = replacement;
            ++invalid;
        } else if (c >= 0x10000) {
            *o++ = ZnChar::highSurrogate(c);
            *o++ = ZnChar::lowSurrogate(c);
        } else {
            *o++ = char16_t(c);
        }
    };
    auto valueOf = [big](const uchar *b) {
        return big ? (char32_t(b[0]) << 24) | (char32_t(b[1]) << 16) | (char32_t(b[2]) << 8) | b[3]
                   : (char32_t(b[3]) << 24) | (char32_t(b[2]) << 16) | (char32_t(b[1]) << 8) | b[0];
    };

    uchar first[4];
    int firstCount = 0;
    for (int i = 0; i < heldLeft; ++i)
        first[firstCount++] = head.bytes[heldAt + i];
    if (firstCount > 0) {
        while (firstCount < 4 && p < end)
            first[firstCount++] = *p++;
    }
    const uchar *tail = nullptr;
    int tailBytes = 0;
    if (firstCount == 4) {
        emit(valueOf(first));
    } else if (firstCount > 0) {
        tail = first;
        tailBytes = firstCount;
    }
    if (!tail) {
        while (end - p >= 4) {
            emit(valueOf(p));
            p += 4;
        }
        tail = p;
        tailBytes = int(end - p);
    }
    if (tailBytes > 0) {
        if (hold) {
            holdTail(state, tail, tailBytes);
        } else {
            *o++ = replacement;
            ++invalid;
        }
    } else if (state) {
        holdTail(state, tail, 0);
    }
    if (order != ZnStringConverterBase::DetectEndianness)
        o = consumeLeadingMark(state, start, o);
    else
        markHeaderDone(state);
    addInvalid(state, invalid);
    result.truncate(o - start);
    return result;
}

ZnByteArray ZnUtf32::convertFromUnicode(ZnStringView in, State *state, DataEndianness order)
{
    if (in.isNull())
        return ZnByteArray();
    const bool big = order != ZnStringConverterBase::LittleEndianness;
    CodePointReader reader{in.utf16(), in.utf16() + in.size(), state, replacementUnit(state)};

    // Detect and prevent integer overflow: four bytes per unit plus a mark and a held pair.
    ZnByteArray result = ZnByteArray::uninitialized(in.size() * 4 + 8);
    uchar *o = reinterpret_cast<uchar *>(result.data());
    auto put = [&](char32_t c) {
        for (int i = 0; i < 4; ++i)
            *o++ = uchar(c >> (big ? 24 - 8 * i : 8 * i));
    };
    if (encoderWritesMark(state, order, reader.p != reader.end))
        put(0xfeff);
    char32_t c;
    if (reader.resumeHeld(&c))
        put(c);
    while (reader.p < reader.end)
        if (reader.next(&c))
            put(c);
    addInvalid(state, reader.invalid);
    result.truncate(reinterpret_cast<char *>(o) - result.constData());
    return result;
}
