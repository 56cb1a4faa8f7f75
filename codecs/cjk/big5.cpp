// Big5 and Big5-HKSCS (see big5.h).
// Covered by tests/codecs/test_big5.cpp (behaviour, states, round trips, table
// regeneration) and tests/codecs/test_cn_kr_sources.cpp (every code against a
// second source).
#include "codecs/cjk/big5.h"

#include "codecs/cjk/multibyte_p.h"

#include <cstdint>

namespace ZnTextCodecPrivate {
namespace {

#include "codecs/cjk/tables/big5_tables.inc"

inline bool isBig5Lead(unsigned c) noexcept
{
    return c - 0x81u < 0x7Eu; // 81-FE
}

// The position of a trail byte among the 157 (40-7E, A1-FE), or -1.
struct Big5TrailTable {
    std::int16_t position[256];
};

constexpr Big5TrailTable makeBig5TrailTable()
{
    Big5TrailTable t{};
    for (int b = 0; b < 256; ++b)
        t.position[b] = std::int16_t(b >= 0x40 && b <= 0x7E ? b - 0x40 : b >= 0xA1 && b <= 0xFE ? b - 0x62 : -1);
    return t;
}

constexpr Big5TrailTable big5Trail = makeBig5TrailTable();

// The index of a code in the decoding table, or -1 for a byte that is no trail.
inline int big5Index(unsigned lead, unsigned trail) noexcept
{
    const int t = big5Trail.position[trail];
    return t < 0 ? -1 : int(lead - 0x81) * 157 + t;
}

// The Private Use Area images of plain Big5's user-defined areas, in the
// order of the decoding index: 81 40-8D FE -> U+EEB8-U+F6B0, 8E 40-A0 FE ->
// U+E311-U+EEB7, C6 A1-C8 FE -> U+F6B1-U+F848, F9 FE -> U+2593 and
// FA 40-FE FE -> U+E000-U+E310.
constexpr int udaIndex8E = (0x8E - 0x81) * 157;
constexpr int udaIndexC6A1 = (0xC6 - 0x81) * 157 + (0xA1 - 0x62);
constexpr int udaIndexC8FE = (0xC8 - 0x81) * 157 + (0xFE - 0x62);
constexpr int udaIndexF9FE = (0xF9 - 0x81) * 157 + (0xFE - 0x62);
constexpr int udaIndexFA = (0xFA - 0x81) * 157;

inline bool big5UserDefined(unsigned lead, int index, char16_t &unit) noexcept
{
    if (lead <= 0xA0) {
        unit = char16_t(index < udaIndex8E ? 0xEEB8 + index : 0xE311 + (index - udaIndex8E));
        return true;
    }
    if (lead >= 0xFA) {
        unit = char16_t(0xE000 + (index - udaIndexFA));
        return true;
    }
    if (index >= udaIndexC6A1 && index <= udaIndexC8FE) {
        unit = char16_t(0xF6B1 + (index - udaIndexC6A1));
        return true;
    }
    if (index == udaIndexF9FE) {
        unit = 0x2593;
        return true;
    }
    return false;
}

struct HkscsDecodeRules {
    static bool isLead(unsigned c) noexcept { return isBig5Lead(c); }
    static std::uint32_t pair(unsigned lead, unsigned trail) noexcept
    {
        const int index = big5Index(lead, trail);
        if (index < 0)
            return InvalidPair;
        const char16_t unit = big5Decode[index];
        return unit == 0xFFFD ? InvalidPair : unit;
    }
};

struct Big5DecodeRules {
    static bool isLead(unsigned c) noexcept { return isBig5Lead(c); }
    static std::uint32_t pair(unsigned lead, unsigned trail) noexcept
    {
        const int index = big5Index(lead, trail);
        if (index < 0)
            return InvalidPair;
        char16_t unit;
        // Leads A1-C5 and C9-F8 hold no user-defined codes.
        if ((lead - 0xA1u >= 0x58u || lead - 0xC6u < 3u) && big5UserDefined(lead, index, unit))
            return unit;
        unit = big5Decode[index];
        return unit == 0xFFFD ? InvalidPair : unit;
    }
};

inline unsigned hkscsCode(unsigned u) noexcept
{
    return big5Encode[(unsigned(big5EncodeBlock[u >> big5EncodeBlockBits]) << big5EncodeBlockBits) |
                      (u & ((1u << big5EncodeBlockBits) - 1))];
}

struct HkscsEncodeRules {
    static unsigned code(unsigned u) noexcept { return hkscsCode(u); }
};

struct Big5EncodeRules {
    static unsigned code(unsigned u) noexcept
    {
        unsigned code;
        if (u - 0xE000u <= 0xF848u - 0xE000u) {
            // The user-defined images go back to the codes they are read from
            // (big5UserDefined), so that user-defined text survives a round trip.
            if (u < 0xF6B1) {
                const int index = u >= 0xEEB8   ? int(u - 0xEEB8)
                                  : u >= 0xE311 ? udaIndex8E + int(u - 0xE311)
                                                : udaIndexFA + int(u - 0xE000);
                const unsigned t = unsigned(index % 157);
                return (0x81 + unsigned(index / 157)) << 8 | (t < 63 ? 0x40 + t : 0x62 + t);
            }
            const unsigned d = u - 0xF6B1;
            if (d < 94)
                return 0xC6A1 + d;
            const unsigned lead = 0xC7 + (d - 94) / 157, t = (d - 94) % 157;
            return lead << 8 | (t < 63 ? 0x40 + t : 0x62 + t);
        }
        if (u - 0x2550u <= 0x20u) {
            // Box drawing that Big5 has twice: Big5 writes the A2 codes, HKSCS the F9 ones.
            switch (u) {
            case 0x2550:
                return 0xA2A4;
            case 0x255E:
                return 0xA2A5;
            case 0x2561:
                return 0xA2A7;
            case 0x256A:
                return 0xA2A6;
            case 0x256D:
                return 0xA27E;
            case 0x256E:
                return 0xA2A1;
            case 0x256F:
                return 0xA2A3;
            case 0x2570:
                return 0xA2A2;
            default:
                break;
            }
        }
        if (u == 0x2593)
            return 0xF9FE;
        code = hkscsCode(u);
        return (code >> 8) - 0xA1u < 0x59u ? code : 0; // lead A1-F9 only
    }
};

} // namespace
} // namespace ZnTextCodecPrivate

using namespace ZnTextCodecPrivate;

ZnByteArray ZnBig5Codec::codecName() const
{
    return ZnByteArray("Big5");
}

ZnList<ZnByteArray> ZnBig5Codec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("Big5-ETen"));
    list.append(ZnByteArray("CP950"));
    return list;
}

int ZnBig5Codec::mibNumber() const
{
    return 2026;
}

ZnString ZnBig5Codec::decodeBytes(const char *in, int length, State *state) const
{
    return decodeDoubleByte<Big5DecodeRules>(in, length, state);
}

ZnByteArray ZnBig5Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return encodeDoubleByte<Big5EncodeRules>(in, length, state);
}

ZnByteArray ZnBig5hkscsCodec::codecName() const
{
    return ZnByteArray("Big5-HKSCS");
}

ZnList<ZnByteArray> ZnBig5hkscsCodec::aliases() const
{
    return {};
}

int ZnBig5hkscsCodec::mibNumber() const
{
    return 2101;
}

ZnString ZnBig5hkscsCodec::decodeBytes(const char *in, int length, State *state) const
{
    return decodeDoubleByte<HkscsDecodeRules>(in, length, state);
}

ZnByteArray ZnBig5hkscsCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return encodeDoubleByte<HkscsEncodeRules>(in, length, state);
}
