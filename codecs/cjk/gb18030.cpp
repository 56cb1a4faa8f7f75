// GB18030, GBK and GB2312 (see gb18030.h).
// Covered by tests/codecs/test_chinese.cpp (behaviour, states, round trips,
// table regeneration) and tests/codecs/test_cn_kr_sources.cpp (every code
// against a second source).
#include "codecs/cjk/gb18030.h"

#include "codecs/cjk/multibyte_p.h"

#include <cstdint>

namespace ZnTextCodecPrivate {
namespace {

#include "codecs/cjk/tables/gb18030_tables.inc"

constexpr unsigned gbFourByteRunCount = sizeof(gbFourByteRunLinear) / sizeof(gbFourByteRunLinear[0]);
constexpr unsigned gbFourByteBmpCount = 39420;     // linear 0 to 39419: BMP code points by table
constexpr unsigned gbSupplementaryLinear = 189000; // linear of U+10000 (90 30 81 30)

enum class Gb { Gb18030, Gbk, Gb2312 };

inline bool isGbLead(unsigned c) noexcept
{
    return c - 0x81u < 0x7Eu; // 81-FE
}
inline bool isGbTrail(unsigned c) noexcept
{
    return c - 0x40u < 0x3Fu || c - 0x80u < 0x7Fu; // 40-7E, 80-FE
}
inline bool isGbDigit(unsigned c) noexcept
{
    return c - 0x30u < 10u;
}
inline bool isGbHigh(unsigned c) noexcept
{
    return c - 0xA1u < 0x5Eu; // A1-FE, the only lead and trail bytes of GB2312
}

template <Gb V> inline bool isLeadOf(unsigned c) noexcept
{
    return V == Gb::Gb2312 ? isGbHigh(c) : isGbLead(c);
}
template <Gb V> inline bool isTrailOf(unsigned c) noexcept
{
    return V == Gb::Gb2312 ? isGbHigh(c) : isGbTrail(c);
}

// The character of a two-byte code (lead 81-FE, trail 40-7E or 80-FE); the
// mapping is total. The user-defined areas are computed.
inline char16_t twoByteUnit(unsigned lead, unsigned trail) noexcept
{
    const unsigned t = trail - 0x40 - (trail >= 0x80 ? 1 : 0);
    if (trail >= 0xA1) {
        if (lead - 0xAAu < 6u) // user-defined area 1: AA-AF x A1-FE
            return char16_t(0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1));
        if (lead >= 0xF8) // user-defined area 2: F8-FE x A1-FE
            return char16_t(0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1));
    } else if (lead - 0xA1u < 7u) { // user-defined area 3: A1-A7 x 40-A0
        return char16_t(0xE4C6 + (lead - 0xA1) * 96 + t);
    }
    return gbTwoByte[gbTwoByteRowBase[lead - 0x81] + t];
}

// Per byte value: `row`, for a lead byte of a row without user-defined
// cells, the start of its row in gbTwoByte (-1 for any other byte); `trail`,
// for a two-byte trail, its position t (-1 for any other byte). With both,
// the common two-byte code costs one test in the decoding loop.
struct GbByteTables {
    std::int16_t row[256];
    std::int16_t trail[256];
};

constexpr GbByteTables makeGbByteTables()
{
    GbByteTables t{};
    for (int b = 0; b < 256; ++b) {
        t.row[b] = -1;
        t.trail[b] = -1;
    }
    int base = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        const bool udaHigh = (lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8; // areas 1 and 2: trails A1-FE
        const bool udaLow = lead >= 0xA1 && lead <= 0xA7;                    // area 3: trails 40-A0
        if (!udaHigh && !udaLow)
            t.row[lead] = std::int16_t(base);
        base += udaHigh ? 96 : udaLow ? 94 : 190;
    }
    for (int b = 0x40; b <= 0xFE; ++b)
        if (b != 0x7F)
            t.trail[b] = std::int16_t(b - 0x40 - (b >= 0x80 ? 1 : 0));
    return t;
}

constexpr GbByteTables gbBytes = makeGbByteTables();

// Writes the character of a four-byte code; false for a linear index in
// neither valid range.
inline bool fourByteUnits(unsigned linear, char16_t *&out) noexcept
{
    if (linear < gbFourByteBmpCount) {
        unsigned r = gbFourByteBlockRun[linear >> 8];
        while (r + 1 < gbFourByteRunCount && gbFourByteRunLinear[r + 1] <= linear)
            ++r;
        *out++ = char16_t(gbFourByteRunUnit[r] + (linear - gbFourByteRunLinear[r]));
        return true;
    }
    if (linear - gbSupplementaryLinear < 0x100000u) {
        const unsigned offset = linear - gbSupplementaryLinear; // code point - 0x10000
        *out++ = char16_t(0xD800 + (offset >> 10));
        *out++ = char16_t(0xDC00 + (offset & 0x3FF));
        return true;
    }
    return false;
}

inline unsigned fourByteLinear(unsigned b0, unsigned b1, unsigned b2, unsigned b3) noexcept
{
    return (b0 - 0x81) * 12600 + (b1 - 0x30) * 1260 + (b2 - 0x81) * 10 + (b3 - 0x30);
}

// Decodes whole sequences from `p` while at least `longest` bytes are left
// (four for GB18030, whose codes may be four bytes long), so no sequence is
// cut; returns where it stopped. Kept apart from the byte-by-byte machine so
// that its few variables stay in registers.
template <Gb V>
inline const unsigned char *gbDecodeRun(const unsigned char *p, const unsigned char *end, char16_t *&outRef,
                                        ZnSizeType &invalidRef, char16_t replacement) noexcept
{
    constexpr std::ptrdiff_t longest = V == Gb::Gb18030 ? 4 : 2;
    char16_t *out = outRef;
    ZnSizeType invalid = 0;
    while (end - p >= longest) {
        const unsigned c = p[0];
        if (V != Gb::Gb2312) {
            const int row = gbBytes.row[c], t = gbBytes.trail[p[1]];
            if ((row | t) >= 0) {
                *out++ = gbTwoByte[row + t];
                p += 2;
                continue;
            }
        }
        if (c < 0x80) {
            // Output never runs ahead of input by more than the three held bytes.
            p = copyAscii(p, end, out);
            continue;
        }
        if (isLeadOf<V>(c)) {
            const unsigned t = p[1];
            if (isTrailOf<V>(t)) {
                *out++ = twoByteUnit(c, t);
                p += 2;
                continue;
            }
            // A sequence broken by a byte that cannot continue it is one
            // replacement; the bytes after its first are read again when the
            // breaking byte is ASCII (a digit is), else the second goes with it.
            if (V == Gb::Gb18030 && isGbDigit(t)) {
                const unsigned b2 = p[2], b3 = p[3];
                if (isGbLead(b2) && isGbDigit(b3)) {
                    p += 4;
                    if (fourByteUnits(fourByteLinear(c, t, b2, b3), out))
                        continue;
                } else {
                    p += 1;
                }
            } else {
                p += t < 0x80 ? 1 : 2;
            }
        } else {
            ++p;
        }
        *out++ = replacement;
        ++invalid;
    }
    outRef = out;
    invalidRef += invalid;
    return p;
}

// Decoding, byte by byte in principle: `n` bytes of a sequence are held in
// `held`. The inner loop takes whole sequences while enough input is left
// for the longest one; near the end, and for a sequence begun in an earlier
// call, the bytes go one at a time through the same rules.
template <Gb V> ZnString gbDecode(const char *data, int length, ZnStringConverterBase::State *state)
{
    constexpr unsigned maxHeld = V == Gb::Gb18030 ? 3 : 1;
    if (!data || length < 0)
        length = 0;
    const char16_t replacement = decodeReplacement(state);

    unsigned n = 0;
    unsigned held[3] = {0, 0, 0};
    if (state && state->pendingCount > 0 && state->pendingCount <= ZnSizeType(maxHeld)) {
        // The held bytes are trusted only as far as they form a valid prefix.
        const std::uint32_t word = state->stateData[0];
        const unsigned want = unsigned(state->pendingCount);
        if (V == Gb::Gb18030) {
            for (unsigned k = 0; k < want; ++k)
                held[k] = (word >> (24 - 8 * k)) & 0xFF;
        } else {
            held[0] = word & 0xFF;
        }
        const bool valid = isLeadOf<V>(held[0]) && (want < 2 || isGbDigit(held[1])) && (want < 3 || isGbLead(held[2]));
        n = valid ? want : 0;
    }

    ZnString result = ZnString::uninitialized(ZnSizeType(length) + 4);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    ZnSizeType invalid = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *const end = p + length;

    // Bytes to read again before the input goes on: those after the first of
    // a broken sequence, when the byte that broke it is ASCII.
    unsigned again[3];
    unsigned againCount = 0;
    for (;;) {
        if (n == 0 && againCount == 0)
            p = gbDecodeRun<V>(p, end, out, invalid, replacement);
        unsigned c;
        if (againCount > 0) {
            c = again[0];
            for (unsigned k = 1; k < againCount; ++k)
                again[k - 1] = again[k];
            --againCount;
        } else if (p < end) {
            c = *p++;
        } else {
            break;
        }
        // The bytes that break a sequence, at its position `n`: the held
        // ones after the first, then `c`; all read again when `c` is ASCII.
        unsigned broken[3];
        unsigned brokenCount = 0;
        bool bad = false;
        switch (n) {
        case 0:
            if (c < 0x80)
                *out++ = char16_t(c);
            else if (isLeadOf<V>(c))
                held[n++] = c;
            else
                bad = true;
            break;
        case 1:
            if (isTrailOf<V>(c)) {
                *out++ = twoByteUnit(held[0], c);
                n = 0;
            } else if (V == Gb::Gb18030 && isGbDigit(c)) {
                held[n++] = c;
            } else {
                bad = true;
                if (c < 0x80)
                    broken[brokenCount++] = c;
                n = 0;
            }
            break;
        case 2:
            if (isGbLead(c)) {
                held[n++] = c;
            } else {
                bad = true;
                broken[brokenCount++] = held[1];
                broken[brokenCount++] = c;
                n = 0;
            }
            break;
        default:
            if (!isGbDigit(c)) {
                broken[brokenCount++] = held[1];
                broken[brokenCount++] = held[2];
                broken[brokenCount++] = c;
                bad = true;
            } else {
                bad = !fourByteUnits(fourByteLinear(held[0], held[1], held[2], c), out);
            }
            n = 0;
            break;
        }
        if (bad) {
            *out++ = replacement;
            ++invalid;
            // In front of what was still waiting to be read again.
            for (unsigned k = againCount; k-- > 0;)
                again[k + brokenCount] = again[k];
            for (unsigned k = 0; k < brokenCount; ++k)
                again[k] = broken[k];
            againCount += brokenCount;
        }
    }

    if (state) {
        state->pendingCount = n;
        if (V == Gb::Gb18030)
            state->stateData[0] = n ? (held[0] << 24 | (n > 1 ? held[1] << 16 : 0) | (n > 2 ? held[2] << 8 : 0)) : 0;
        else
            state->stateData[0] = n ? held[0] : 0;
        state->stateData[1] = 0;
        state->invalidCount += invalid;
    } else if (n) {
        *out++ = replacement; // a self-contained call: the cut-off sequence is an error, not a wait
    }
    result.truncate(out - begin);
    return result;
}

inline void putFourBytes(unsigned linear, unsigned char *&out) noexcept
{
    out[0] = static_cast<unsigned char>(0x81 + linear / 12600);
    out[1] = static_cast<unsigned char>(0x30 + (linear / 1260) % 10);
    out[2] = static_cast<unsigned char>(0x81 + (linear / 10) % 126);
    out[3] = static_cast<unsigned char>(0x30 + linear % 10);
    out += 4;
}

// The two-byte code of a user-defined image U+E000-U+E765.
inline unsigned udaCode(unsigned u) noexcept
{
    unsigned d = u - 0xE000;
    if (d < 564)
        return (0xAA + d / 94) << 8 | (0xA1 + d % 94);
    d -= 564;
    if (d < 658)
        return (0xF8 + d / 94) << 8 | (0xA1 + d % 94);
    d -= 658;
    const unsigned t = d % 96; // trails 40-7E then 80-A0: 0x7F is skipped
    return (0xA1 + d / 96) << 8 | (0x40 + t + (t >= 0x3F ? 1 : 0));
}

template <Gb V> ZnByteArray gbEncode(const ZnChar *data, int length, ZnStringConverterBase::State *state)
{
    if (!data || length < 0)
        length = 0;
    const unsigned char replacement = encodeReplacement(state);
    long high = -1;
    if (V == Gb::Gb18030 && state && state->pendingCount > 0 && state->stateData[0] - 0xD800u < 0x400u)
        high = long(state->stateData[0]);

    ZnByteArray result = ZnByteArray::uninitialized(ZnSizeType(length) * (V == Gb::Gb18030 ? 4 : 2) + 2);
    unsigned char *const begin = reinterpret_cast<unsigned char *>(result.data());
    unsigned char *out = begin;
    ZnSizeType invalid = 0;
    const char16_t *p = reinterpret_cast<const char16_t *>(data);
    const char16_t *const end = p + length;

    // A high surrogate held from the previous call pairs with the first unit.
    if (V == Gb::Gb18030 && high >= 0 && p < end) {
        if (*p - 0xDC00u < 0x400u) {
            putFourBytes(((unsigned(high) - 0xD800) << 10 | (*p - 0xDC00u)) + gbSupplementaryLinear, out);
            ++p;
        } else {
            *out++ = replacement; // the high surrogate had no low half
            ++invalid;
        }
        high = -1;
    }
    while (p < end) {
        const unsigned u = *p++;
        if (u < 0x80) {
            p = copyAscii(p - 1, end, out); // at least two bytes of room per unit left
            continue;
        }
        unsigned code;
        if (u - 0xD800u < 0xE766u - 0xD800u) {
            // Surrogates and the user-defined images, which lie next to each other.
            if (u >= 0xE000) {
                code = udaCode(u);
            } else {
                if (V == Gb::Gb18030 && u < 0xDC00) {
                    if (p == end) {
                        high = long(u); // waits for the next call, or is replaced below
                        break;
                    }
                    if (*p - 0xDC00u < 0x400u) {
                        putFourBytes(((u - 0xD800) << 10 | (*p - 0xDC00u)) + gbSupplementaryLinear, out);
                        ++p;
                        continue;
                    }
                }
                *out++ = replacement;
                ++invalid;
                continue;
            }
        } else {
            const unsigned block = u >> gbReverseBlockBits;
            const unsigned v = gbReverse[(unsigned(gbReverseBlock[block]) << gbReverseBlockBits) |
                                         (u & ((1u << gbReverseBlockBits) - 1))];
            if (v < 0x8000) {
                if (V == Gb::Gb18030) {
                    putFourBytes(gbReverseLinearBase[block] + v, out);
                } else {
                    *out++ = replacement;
                    ++invalid;
                }
                continue;
            }
            code = v;
        }
        if (V == Gb::Gb2312 && !((code >> 8) > 0xA0 && (code & 0xFF) > 0xA0)) {
            *out++ = replacement;
            ++invalid;
            continue;
        }
        putCode(code, out);
    }

    if (V == Gb::Gb18030 && high >= 0 && !state) {
        *out++ = replacement; // a self-contained call: nothing can complete the surrogate
        high = -1;
    }
    if (state) {
        state->invalidCount += invalid;
        if (V == Gb::Gb18030) {
            state->pendingCount = high >= 0 ? 1 : 0;
            state->stateData[0] = high >= 0 ? std::uint32_t(high) : 0xFFFFFFFFu;
        }
    }
    result.truncate(reinterpret_cast<char *>(out) - result.constData());
    return result;
}

} // namespace
} // namespace ZnTextCodecPrivate

using ZnTextCodecPrivate::Gb;

ZnByteArray ZnGb18030Codec::codecName() const
{
    return ZnByteArray("GB18030");
}

ZnList<ZnByteArray> ZnGb18030Codec::aliases() const
{
    return {};
}

int ZnGb18030Codec::mibNumber() const
{
    return 114;
}

ZnString ZnGb18030Codec::decodeBytes(const char *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbDecode<Gb::Gb18030>(in, length, state);
}

ZnByteArray ZnGb18030Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbEncode<Gb::Gb18030>(in, length, state);
}

ZnByteArray ZnGbkCodec::codecName() const
{
    return ZnByteArray("GBK");
}

ZnList<ZnByteArray> ZnGbkCodec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("CP936"));
    list.append(ZnByteArray("MS936"));
    list.append(ZnByteArray("windows-936"));
    return list;
}

int ZnGbkCodec::mibNumber() const
{
    return 113;
}

ZnString ZnGbkCodec::decodeBytes(const char *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbDecode<Gb::Gbk>(in, length, state);
}

ZnByteArray ZnGbkCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbEncode<Gb::Gbk>(in, length, state);
}

ZnByteArray ZnGb2312Codec::codecName() const
{
    return ZnByteArray("GB2312");
}

ZnList<ZnByteArray> ZnGb2312Codec::aliases() const
{
    return {};
}

int ZnGb2312Codec::mibNumber() const
{
    return 2025;
}

ZnString ZnGb2312Codec::decodeBytes(const char *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbDecode<Gb::Gb2312>(in, length, state);
}

ZnByteArray ZnGb2312Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return ZnTextCodecPrivate::gbEncode<Gb::Gb2312>(in, length, state);
}
