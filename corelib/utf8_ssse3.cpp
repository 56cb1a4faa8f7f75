// The SSSE3 build of the UTF-8 decoder (see utf8_ssse3_p.h).
//
// The decoder works through 64-byte blocks of window steps. A step looks at
// a 16-byte window. Its first 12 bytes are described by a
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
#include <cstdlib>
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
                for (int k = 0; k < length; ++k)
                    t.bytes[id][4 * j + k] = static_cast<unsigned char>(start + length - 1 - k);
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
// where `pairs` (bit j) says: the shuffle that packs them.
struct PairPacks {
    unsigned char bytes[16][16];
};

constexpr PairPacks makePairPacks()
{
    PairPacks t{};
    for (int pairs = 0; pairs < 16; ++pairs) {
        for (int k = 0; k < 16; ++k)
            t.bytes[pairs][k] = 0x80;
        int o = 0;
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < ((pairs >> j) & 1 ? 4 : 2); ++k)
                t.bytes[pairs][o++] = static_cast<unsigned char>(4 * j + k);
    }
    return t;
}

constexpr PairPacks pairPacks = makePairPacks();

// Four code points of one to three bytes in 32-bit lanes: b0 | b1 << 8 |
// b2 << 16, byte 0 the last. Writes their units (eight are stored) and
// returns whether every lane is well-formed.
inline bool convertFourShort(__m128i lanes, char16_t *out) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i b1 = _mm_and_si128(_mm_srli_epi32(lanes, 8), _mm_set1_epi32(0xff));
    const __m128i b2 = _mm_srli_epi32(lanes, 16);
    const __m128i value = _mm_or_si128(_mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(0x7f)),
                                                    _mm_slli_epi32(_mm_and_si128(b1, _mm_set1_epi32(0x3f)), 6)),
                                       _mm_slli_epi32(_mm_and_si128(b2, _mm_set1_epi32(0x0f)), 12));
    const __m128i isThree = _mm_cmpgt_epi32(b2, zero);
    const __m128i isTwo = _mm_andnot_si128(isThree, _mm_cmpgt_epi32(b1, zero));
    const __m128i isOne = _mm_cmpeq_epi32(_mm_or_si128(b1, b2), zero);
    const __m128i ok1 = _mm_and_si128(isOne, _mm_cmplt_epi32(lanes, _mm_set1_epi32(0x80)));
    const __m128i ok2 = _mm_and_si128(
        isTwo, _mm_and_si128(_mm_cmpgt_epi32(b1, _mm_set1_epi32(0xc1)), _mm_cmplt_epi32(b1, _mm_set1_epi32(0xe0))));
    const __m128i leadOk3 =
        _mm_and_si128(_mm_cmpgt_epi32(b2, _mm_set1_epi32(0xdf)), _mm_cmplt_epi32(b2, _mm_set1_epi32(0xf0)));
    const __m128i notOverlong = _mm_cmpgt_epi32(value, _mm_set1_epi32(0x7ff));
    const __m128i surrogate = _mm_cmpeq_epi32(_mm_srli_epi32(value, 11), _mm_set1_epi32(0xd800 >> 11));
    const __m128i ok3 = _mm_andnot_si128(surrogate, _mm_and_si128(isThree, _mm_and_si128(leadOk3, notOverlong)));
    if (_mm_movemask_epi8(_mm_or_si128(ok1, _mm_or_si128(ok2, ok3))) != 0xffff)
        return false;
    const __m128i pack = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(value, pack));
    return true;
}

// Four code points of one to four bytes in 32-bit lanes (a lane past the
// window's code points is zero): b0 | b1 << 8 | b2 << 16 | b3 << 24, byte 0
// the last. Writes their units (the pairs packed in; eight are stored) and
// returns how many pairs there are, or -1 when a lane is ill-formed.
inline int convertLanes(__m128i lanes, char16_t *out) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i b0 = _mm_and_si128(lanes, low);
    const __m128i b1 = _mm_and_si128(_mm_srli_epi32(lanes, 8), low);
    const __m128i b2 = _mm_and_si128(_mm_srli_epi32(lanes, 16), low);
    const __m128i b3 = _mm_srli_epi32(lanes, 24);
    // Bytes after the lead are continuation bytes (never zero), so the
    // highest nonzero byte is the lead and tells the length.
    const __m128i isFour = _mm_cmpgt_epi32(b3, zero);
    const __m128i isThree = _mm_andnot_si128(isFour, _mm_cmpgt_epi32(b2, zero));
    const __m128i isOne = _mm_cmpeq_epi32(_mm_srli_epi32(lanes, 8), zero);
    const __m128i isTwo = _mm_andnot_si128(_mm_or_si128(isOne, _mm_or_si128(isThree, isFour)), _mm_set1_epi32(-1));
    // The lead keeps 7, 5, 4 or 3 bits; b2 is a lead (4 bits) or a continuation byte (6).
    const __m128i b2Bits = _mm_or_si128(_mm_set1_epi32(0x0f), _mm_and_si128(isFour, _mm_set1_epi32(0x30)));
    const __m128i value = _mm_or_si128(_mm_or_si128(_mm_and_si128(b0, _mm_set1_epi32(0x7f)),
                                                    _mm_slli_epi32(_mm_and_si128(b1, _mm_set1_epi32(0x3f)), 6)),
                                       _mm_or_si128(_mm_slli_epi32(_mm_and_si128(b2, b2Bits), 12),
                                                    _mm_slli_epi32(_mm_and_si128(b3, _mm_set1_epi32(0x07)), 18)));
    const __m128i ok1 = _mm_and_si128(isOne, _mm_cmplt_epi32(b0, _mm_set1_epi32(0x80)));
    const __m128i ok2 = _mm_and_si128(
        isTwo, _mm_and_si128(_mm_cmpgt_epi32(b1, _mm_set1_epi32(0xc1)), _mm_cmplt_epi32(b1, _mm_set1_epi32(0xe0))));
    const __m128i leadOk3 =
        _mm_and_si128(_mm_cmpgt_epi32(b2, _mm_set1_epi32(0xdf)), _mm_cmplt_epi32(b2, _mm_set1_epi32(0xf0)));
    const __m128i surrogate = _mm_cmpeq_epi32(_mm_srli_epi32(value, 11), _mm_set1_epi32(0xd800 >> 11));
    const __m128i ok3 = _mm_andnot_si128(
        surrogate, _mm_and_si128(isThree, _mm_and_si128(leadOk3, _mm_cmpgt_epi32(value, _mm_set1_epi32(0x7ff)))));
    // A lead of F0-F4 and a value in U+10000-U+10FFFF.
    const __m128i leadOk4 =
        _mm_and_si128(_mm_cmpgt_epi32(b3, _mm_set1_epi32(0xef)), _mm_cmplt_epi32(b3, _mm_set1_epi32(0xf5)));
    const __m128i inRange4 =
        _mm_and_si128(_mm_cmpgt_epi32(value, _mm_set1_epi32(0xffff)), _mm_cmplt_epi32(value, _mm_set1_epi32(0x110000)));
    const __m128i ok4 = _mm_and_si128(isFour, _mm_and_si128(leadOk4, inRange4));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ok1, ok2), _mm_or_si128(ok3, ok4))) != 0xffff)
        return -1;
    // Surrogate pairs: high | low << 16.
    const __m128i offset = _mm_sub_epi32(value, _mm_set1_epi32(0x10000));
    const __m128i pair = _mm_or_si128(
        _mm_add_epi32(_mm_srli_epi32(offset, 10), _mm_set1_epi32(0xd800)),
        _mm_slli_epi32(_mm_or_si128(_mm_and_si128(offset, _mm_set1_epi32(0x3ff)), _mm_set1_epi32(0xdc00)), 16));
    const __m128i units = _mm_or_si128(_mm_and_si128(isFour, pair), _mm_andnot_si128(isFour, value));
    const int pairs = _mm_movemask_ps(_mm_castsi128_ps(isFour));
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out),
        _mm_shuffle_epi8(units, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pairPacks.bytes[pairs]))));
    return int((0x4332322132212110ull >> (4 * pairs)) & 0xf); // the bits of `pairs`
}

// Converts one window at `in` (16 readable bytes) whose code points end
// where `ends` (bit i: byte i ends one) says. Returns the units written
// (three to eight; eight are stored) and sets *consumed, or returns 0.
// Without `Four` (no byte of the block is F0 or above, so no four-byte
// sequence is well-formed), a window of four code points takes the shorter
// path and one with a longer sequence declines.
template <bool Four>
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

    if (!Four) {
        if (id >= threeAnyShuffles || !convertFourShort(lanes, out))
            return 0;
        *consumed = int((entry >> 8) & 0xf);
        return 4;
    }
    const int pairs = convertLanes(lanes, out);
    if (pairs < 0)
        return 0;
    *consumed = int((entry >> 8) & 0xf);
    return int(entry >> 12) + pairs;
}

// Sixteen candidate units in 16-bit lanes, eight at a time: for each mask of
// the lanes kept, the shuffle that packs them and how many there are.
struct UnitPacks {
    unsigned char bytes[256][16];
    unsigned char count[256];
};

constexpr UnitPacks makeUnitPacks()
{
    UnitPacks t{};
    for (int mask = 0; mask < 256; ++mask) {
        for (int k = 0; k < 16; ++k)
            t.bytes[mask][k] = 0x80;
        int o = 0;
        for (int j = 0; j < 8; ++j) {
            if ((mask >> j) & 1) {
                t.bytes[mask][o++] = static_cast<unsigned char>(2 * j);
                t.bytes[mask][o++] = static_cast<unsigned char>(2 * j + 1);
            }
        }
        t.count[mask] = static_cast<unsigned char>(o / 2);
    }
    return t;
}

constexpr UnitPacks unitPacks = makeUnitPacks();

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
    const int lowCount = unitPacks.count[lowKeep];
    _mm_storeu_si128(
        reinterpret_cast<__m128i *>(out + lowCount),
        _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i *>(unitPacks.bytes[highKeep]))));
    return lowCount + unitPacks.count[highKeep];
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
        __m128i leads = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k));
            leads = _mm_max_epu8(leads, v);
            nonAscii |= std::uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * k);
            // Bytes E0 and above: leads of three- and four-byte sequences, and bytes that are never valid.
            wide |= std::uint64_t(
                        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(char(0xe0))), v))))
                    << (16 * k);
            // Continuation bytes are 10xxxxxx: as signed bytes, below -64 (0xC0).
            continuation |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(char(0xc0))))))
                            << (16 * k);
        }
        // Whether any byte is F0 or above.
        const bool fourLeads =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(leads, _mm_set1_epi8(char(0xf0))), leads)) != 0;
        return fourLeads ? runWindows<true>(in, nonAscii, continuation, wide, out, produced)
                         : runWindows<false>(in, nonAscii, continuation, wide, out, produced);
    }

    template <bool Four>
    static inline int runWindows(const unsigned char *in, std::uint64_t nonAscii, std::uint64_t continuation,
                                 std::uint64_t wide, char16_t *out, int *produced) noexcept
    {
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
            const int units = convertWindow<Four>(in + pos, ends >> pos, o, &consumed);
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

} // namespace ZnCorePrivate

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace ZnCorePrivate {

bool haveSsse3() noexcept
{
    // ZNTEXT_DISABLE_SSSE3 lets the tests run the plain decoder on any machine.
    static const bool have = __builtin_cpu_supports("ssse3") && !std::getenv("ZNTEXT_DISABLE_SSSE3");
    return have;
}

} // namespace ZnCorePrivate
