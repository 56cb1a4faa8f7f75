// The SSSE3 build of the UTF-8 converters (see utf8_ssse3_p.h): the
// decoder's vector step here, the encoder's in utf8encoder_ssse3_p.h.
//
// The decoder works through 64-byte blocks of steps. Sixteen bytes that are
// all ASCII, or all one- and two-byte sequences, convert at once. Otherwise
// a step looks at a 16-byte window. Its first 12 bytes are described by a
// 12-bit mask with bit i set when byte i ends a code point (byte i + 1 is
// not a continuation byte). When the first six code points take at most two
// bytes each, one shuffle gathers each into a 16-bit lane; when the first
// four take at most three, or else the first three at most four, into a
// 32-bit lane. The lanes are then checked for well-formed lead bytes,
// overlongs, surrogates and values above U+10FFFF; a window that fails is
// left to the scalar path, which replaces exactly what is ill-formed.
// Covered by tests/core/test_utf.cpp (compared with ICU and with the plain
// decoder on random input).

#include "corelib/utf8_ssse3_p.h"

#include <zntext/core/stringconverter.h>

#include "corelib/utf_p.h"

#include <array>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

// Everything below, and only that, is compiled for SSSE3: the shared headers
// above keep the plain build of their inline functions.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

#include "corelib/utf8decoder_p.h"
#include "corelib/utf8encoder_p.h"
#include "corelib/utf8encoder_ssse3_p.h"
#include "corelib/utf8packs_p.h"

namespace {

// The shuffles: 64 for six code points of one or two bytes (bit j set when
// code point j has two), then 81 for four code points of one to three bytes
// (base-3 digits, length - 1), then 64 for three code points of one to four
// bytes (base-4 digits, length - 1). 209 entries of 16 bytes.
constexpr int sixShortShuffles = 64;
constexpr int threeAnyShuffles = 64 + 81;
constexpr int shuffleCount = 64 + 81 + 64;

struct Shuffles {
    unsigned char bytes[shuffleCount][16];
    // For the 32-bit lanes: the marker bits of each byte (the lead's length
    // marker, C0 for a continuation byte, 0 for none), which must read
    // `marks << 1`, and the smallest value of each lane's length.
    unsigned char marks[shuffleCount][16];
    std::uint32_t minimum[shuffleCount][4];
};

constexpr Shuffles makeShuffles()
{
    Shuffles t{};
    for (int id = 0; id < shuffleCount; ++id) {
        for (int k = 0; k < 16; ++k)
            t.bytes[id][k] = 0x80; // pshufb writes zero
        int start = 0;
        if (id < sixShortShuffles) {
            for (int j = 0; j < 6; ++j) {
                const int length = (id >> j) & 1 ? 2 : 1;
                // Low byte: the last byte; high byte: the lead of a pair.
                t.bytes[id][2 * j] = static_cast<unsigned char>(start + length - 1);
                if (length == 2)
                    t.bytes[id][2 * j + 1] = static_cast<unsigned char>(start);
                start += length;
            }
        } else {
            const bool three = id >= threeAnyShuffles;
            const int base = three ? 4 : 3;
            int digits = id - (three ? threeAnyShuffles : sixShortShuffles);
            for (int j = 0; j < (three ? 3 : 4); ++j) {
                const int length = digits % base + 1;
                digits /= base;
                // Byte 0: the last byte, byte 1 the one before, and so on to the lead.
                constexpr unsigned char leadMarks[] = {0x80, 0xe0, 0xf0, 0xf8};
                constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
                for (int k = 0; k < length; ++k) {
                    t.bytes[id][4 * j + k] = static_cast<unsigned char>(start + length - 1 - k);
                    t.marks[id][4 * j + k] = k == length - 1 ? leadMarks[length - 1] : 0xc0;
                }
                t.minimum[id][j] = smallest[length - 1];
                start += length;
            }
        }
    }
    return t;
}

// For each 12-bit end mask: the shuffle (bits 0-7, 0xff when the step
// declines), the bytes it consumes (bits 8-11) and, for the 32-bit lanes,
// the code points (bits 12-14). 4096 entries of 2 bytes.
constexpr std::array<std::uint16_t, 4096> makeStepIndex()
{
    std::array<std::uint16_t, 4096> index{};
    for (unsigned mask = 0; mask < 4096; ++mask) {
        int lengths[12] = {};
        int count = 0, start = 0;
        for (int i = 0; i < 12; ++i) {
            if (mask & (1u << i)) {
                lengths[count++] = i - start + 1;
                start = i + 1;
            }
        }
        bool sixShort = count >= 6, fourMid = count >= 4, threeAny = count >= 3;
        int id6 = 0, id4 = 0, id3 = 0, used6 = 0, used4 = 0, used3 = 0;
        for (int j = 0, weight3 = 1, weight4 = 1; j < 6 && j < count; ++j) {
            sixShort = sixShort && lengths[j] <= 2;
            id6 |= (lengths[j] == 2 ? 1 : 0) << j;
            used6 += lengths[j];
            if (j < 4) {
                fourMid = fourMid && lengths[j] <= 3;
                id4 += (lengths[j] - 1) * weight3;
                weight3 *= 3;
                used4 += lengths[j];
            }
            if (j < 3) {
                threeAny = threeAny && lengths[j] <= 4;
                id3 += (lengths[j] - 1) * weight4;
                weight4 *= 4;
                used3 += lengths[j];
            }
        }
        if (sixShort)
            index[mask] = std::uint16_t(id6 | (used6 << 8));
        else if (fourMid)
            index[mask] = std::uint16_t((sixShortShuffles + id4) | (used4 << 8) | (4 << 12));
        else if (threeAny)
            index[mask] = std::uint16_t((threeAnyShuffles + id3) | (used3 << 8) | (3 << 12));
        else
            index[mask] = 0xff;
    }
    return index;
}

constexpr Shuffles shuffles = makeShuffles();
constexpr std::array<std::uint16_t, 4096> stepIndex = makeStepIndex();

// The units of four code points in 32-bit lanes that hold a surrogate pair
// where the key (bit j) says: two bytes a lane, four for a pair.
constexpr PackTable<16> pairPacks = makePackTable<16>([](int pairs, auto keep) {
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < ((pairs >> j) & 1 ? 4 : 2); ++k)
            keep(4 * j + k);
});

// Four code points of one to four bytes in 32-bit lanes (a lane past the
// window's code points is zero), byte 0 the last, gathered by shuffle `id`.
// Writes their units (the pairs packed in; eight are stored) and returns how
// many pairs there are, or -1 when a lane is ill-formed.
inline int convertLanes(__m128i lanes, unsigned id, char16_t *out) noexcept
{
    const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i *>(shuffles.marks[id]));
    const __m128i minimum = _mm_loadu_si128(reinterpret_cast<const __m128i *>(shuffles.minimum[id]));
    // Leads of the right length, continuation bytes where they belong.
    const __m128i wellMarked = _mm_cmpeq_epi8(_mm_and_si128(lanes, marks), _mm_add_epi8(marks, marks));
    // The payload bits, six a byte but the lead's: b0 + 64 b1 + 4096 b2 + 262144 b3.
    const __m128i bits = _mm_andnot_si128(marks, lanes);
    const __m128i value = _mm_madd_epi16(_mm_maddubs_epi16(bits, _mm_set1_epi16(0x4001)), _mm_set1_epi32(0x10000001));
    // No overlongs, surrogates or values above U+10FFFF.
    const __m128i bad =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(minimum, value), _mm_cmpgt_epi32(value, _mm_set1_epi32(0x10ffff))),
                     _mm_cmpeq_epi32(_mm_and_si128(value, _mm_set1_epi32(~0x7ff)), _mm_set1_epi32(0xd800)));
    if (_mm_movemask_epi8(_mm_andnot_si128(bad, wellMarked)) != 0xffff)
        return -1;
    // Surrogate pairs: high | low << 16.
    const __m128i isPair = _mm_cmpgt_epi32(value, _mm_set1_epi32(0xffff));
    const __m128i offset = _mm_sub_epi32(value, _mm_set1_epi32(0x10000));
    const __m128i pair = _mm_or_si128(
        _mm_add_epi32(_mm_srli_epi32(offset, 10), _mm_set1_epi32(0xd800)),
        _mm_slli_epi32(_mm_or_si128(_mm_and_si128(offset, _mm_set1_epi32(0x3ff)), _mm_set1_epi32(0xdc00)), 16));
    const __m128i units = _mm_or_si128(_mm_and_si128(isPair, pair), _mm_andnot_si128(isPair, value));
    const int pairs = _mm_movemask_ps(_mm_castsi128_ps(isPair));
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out),
        _mm_shuffle_epi8(units, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairPacks.bytes[pairs]))));
    return int((0x4332322132212110ull >> (4 * pairs)) & 0xf); // the bits of `pairs`
}

// Converts one window at `in` (16 readable bytes) whose code points end
// where `ends` (bit i: byte i ends one) says. Returns the units written
// (three to eight; eight are stored) and sets *consumed, or returns 0.
inline int convertWindow(const unsigned char *in, std::uint64_t ends, char16_t *out, int *consumed) noexcept
{
    const unsigned entry = stepIndex[ends & 0xfff];
    const unsigned id = entry & 0xff;
    if (id == 0xff)
        return 0;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i lanes = _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(shuffles.bytes[id])));

    if (id < sixShortShuffles) {
        const __m128i hi = _mm_srli_epi16(lanes, 8);
        const __m128i single =
            _mm_and_si128(_mm_cmpeq_epi16(hi, _mm_setzero_si128()), _mm_cmplt_epi16(lanes, _mm_set1_epi16(0x80)));
        const __m128i pair =
            _mm_and_si128(_mm_cmpgt_epi16(hi, _mm_set1_epi16(0xc1)), _mm_cmplt_epi16(hi, _mm_set1_epi16(0xe0)));
        // Lanes 6 and 7 are zero, which passes as a one-byte code point.
        if (_mm_movemask_epi8(_mm_or_si128(single, pair)) != 0xffff)
            return 0;
        const __m128i value = _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi16(0x7f)),
                                           _mm_srli_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0x1f00)), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), value);
        *consumed = int((entry >> 8) & 0xf);
        return 6;
    }

    const int pairs = convertLanes(lanes, id, out);
    if (pairs < 0)
        return 0;
    *consumed = int((entry >> 8) & 0xf);
    return int(entry >> 12) + pairs;
}

// Eight candidate units in 16-bit lanes: the ones the key (bit j) keeps.
constexpr PackTable<256> unitPacks = makePackTable<256>([](int mask, auto keep) {
    for (int j = 0; j < 8; ++j) {
        if ((mask >> j) & 1) {
            keep(2 * j);
            keep(2 * j + 1);
        }
    }
});

// Sixteen bytes at `in` of one- and two-byte sequences only (no byte is E0
// or above), at once: every byte but a continuation byte gives a unit, from
// itself and the byte after it. `lastIsLead` (0 or 1) tells whether the last
// byte is a lead, which waits for the next step: the caller knows it from
// its masks, so that the next position does not wait for this load. Returns
// the units written (sixteen are stored), or -1 when a lead is C0 or C1 or
// the continuation bytes do not follow the leads exactly.
inline int convertSixteenShort(const unsigned char *in, int lastIsLead, char16_t *out) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i continuation = _mm_cmplt_epi8(v, _mm_set1_epi8(char(0xc0)));
    const __m128i lead = _mm_andnot_si128(continuation, _mm_cmplt_epi8(v, zero));
    const __m128i overlong = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xfe))), _mm_set1_epi8(char(0xc0)));
    // Byte i + 1 is a continuation byte exactly when byte i is a lead; the
    // last byte's continuation is outside.
    const __m128i misplaced = _mm_xor_si128(continuation, _mm_slli_si128(lead, 1));
    if (_mm_movemask_epi8(_mm_or_si128(misplaced, overlong)))
        return -1;
    const unsigned keep = ~unsigned(_mm_movemask_epi8(continuation)) & (0xffffu >> lastIsLead);
    // Lane i: byte i high, byte i + 1 low.
    const __m128i next = _mm_srli_si128(v, 1);
    auto units = [](__m128i pairs) {
        const __m128i two = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(pairs, 2), _mm_set1_epi16(0x07c0)),
                                         _mm_and_si128(pairs, _mm_set1_epi16(0x3f)));
        const __m128i isTwo = _mm_cmplt_epi16(pairs, _mm_setzero_si128());
        return _mm_or_si128(_mm_and_si128(isTwo, two), _mm_andnot_si128(isTwo, _mm_srli_epi16(pairs, 8)));
    };
    const __m128i low = units(_mm_unpacklo_epi8(next, v));
    const __m128i high = units(_mm_unpackhi_epi8(next, v));
    const unsigned lowKeep = keep & 0xff, highKeep = keep >> 8;
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out),
        _mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i *>(unitPacks.bytes[lowKeep]))));
    const int lowCount = unitPacks.size[lowKeep] / 2;
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out + lowCount),
        _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i *>(unitPacks.bytes[highKeep]))));
    return lowCount + unitPacks.size[highKeep] / 2;
}

struct Ssse3Step {
    static constexpr bool enabled = true;

    // Converts from the start of the 64 readable bytes at `in` until a
    // window declines or the block is used up. The masks of the whole block
    // are computed once, so that the next window's position is the only
    // thing each step waits for. Returns the bytes consumed (0 when the
    // first window declines) and sets *produced.
    static inline int runBlock(const unsigned char *in, char16_t *out, int *produced) noexcept
    {
        std::uint64_t nonAscii = 0, continuation = 0, wide = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k));
            nonAscii |= std::uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * k);
            // Bytes E0 and above: leads of three- and four-byte sequences, and bytes that are never valid.
            wide |= std::uint64_t(
                        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xe0))), v))))
                    << (16 * k);
            // Continuation bytes are 10xxxxxx: as signed bytes, below -64 (0xC0).
            continuation |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xc0))))))
                            << (16 * k);
        }
        const std::uint64_t ends = ~(continuation >> 1);
        const __m128i zero = _mm_setzero_si128();
        char16_t *o = out;
        int pos = 0;
        while (pos <= 48) {
            if (((nonAscii >> pos) & 0xffff) == 0) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + pos));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, zero));
                pos += 16;
                o += 16;
                continue;
            }
            int consumed = 0;
            if (((wide >> pos) & 0xffff) == 0) {
                // Byte 15 is a lead when it is neither ASCII nor a continuation byte.
                const int lastIsLead = int((nonAscii >> (pos + 15)) & ~(continuation >> (pos + 15)) & 1);
                const int units = convertSixteenShort(in + pos, lastIsLead, o);
                if (units >= 0) {
                    pos += 16 - lastIsLead;
                    o += units;
                    continue;
                }
            }
            const int units = convertWindow(in + pos, ends >> pos, o, &consumed);
            if (!units)
                break;
            pos += consumed;
            o += units;
        }
        *produced = int(o - out);
        return pos;
    }
};

} // namespace

namespace ZnCorePrivate {

ZnChar *decodeUtf8Ssse3(ZnChar *out, ZnByteArrayView in, ZnStringConverterBase::State *state) noexcept
{
    return decodeUtf8<Ssse3Step>(out, in, state);
}

char *encodeUtf8Ssse3(char *out, ZnStringView in, ZnStringConverterBase::State *state) noexcept
{
    return encodeUtf8<Ssse3EncodeStep>(out, in, state);
}

} // namespace ZnCorePrivate

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
