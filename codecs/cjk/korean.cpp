// EUC-KR and windows-949 (see korean.h).
// Covered by tests/codecs/test_korean.cpp (behaviour, states, round trips,
// table regeneration) and tests/codecs/test_cn_kr_sources.cpp (every code
// against a second source).
#include "codecs/cjk/korean.h"

#include "codecs/cjk/multibyte_p.h"

#include <cstdint>

namespace ZnTextCodecPrivate {
namespace {

#include "codecs/cjk/tables/ksx1001_tables.inc"

constexpr unsigned extensionCount = 8822;
constexpr unsigned extensionFirstGroup = 5696; // lead bytes 81-A0, 178 trails each; then A1-C6, 84 each

inline bool isKsHigh(unsigned c) noexcept
{
    return c - 0xA1u < 0x5Eu; // A1-FE
}

// The KS X 1001 character of lead and trail A1-FE; U+FFFD for an empty cell,
// which is not an error of the input.
inline char16_t ksUnit(unsigned lead, unsigned trail) noexcept
{
    return ksDecode[(lead - 0xA1) * 94 + (trail - 0xA1)];
}

// The position of a CP949 trail byte in its group (A-Z, a-z, then 81-FE), or
// -1 for a byte that is no trail.
inline int extensionTrail(unsigned trail) noexcept
{
    if (trail - 0x41u < 26u)
        return int(trail - 0x41);
    if (trail - 0x61u < 26u)
        return int(trail - 0x61 + 26);
    if (trail - 0x81u < 0x7Eu)
        return int(trail - 0x81 + 52);
    return -1;
}

// A Hangul syllable's code: its KS X 1001 code, or with `extended` its CP949
// extension code (whose lead or trail byte is below A1); 0 for none.
inline unsigned syllableCode(unsigned u, bool extended) noexcept
{
    const unsigned code = ksSyllableCode[u - 0xAC00];
    return extended || (isKsHigh(code >> 8) && isKsHigh(code & 0xFF)) ? code : 0;
}

inline unsigned ksCode(unsigned u) noexcept
{
    return ksReverse[(unsigned(ksReverseBlock[u >> ksReverseBlockBits]) << ksReverseBlockBits) |
                     (u & ((1u << ksReverseBlockBits) - 1))];
}

struct EucKrDecodeRules {
    static bool isLead(unsigned c) noexcept { return isKsHigh(c); }
    static bool isTrail(unsigned c) noexcept { return isKsHigh(c); }
    static std::uint32_t pair(unsigned lead, unsigned trail) noexcept
    {
        return isKsHigh(trail) ? std::uint32_t(ksUnit(lead, trail)) : InvalidPair;
    }
};

struct Cp949DecodeRules {
    static bool isLead(unsigned c) noexcept { return c - 0x81u < 0x7Eu; } // 81-FE
    static bool isTrail(unsigned c) noexcept { return isKsHigh(c) || extensionTrail(c) >= 0; }
    static std::uint32_t pair(unsigned lead, unsigned trail) noexcept
    {
        if (isKsHigh(trail) && isKsHigh(lead))
            return ksUnit(lead, trail);
        const int t = extensionTrail(trail);
        if (t < 0)
            return InvalidPair;
        const unsigned e =
            lead <= 0xA0 ? (lead - 0x81) * 178 + unsigned(t) : extensionFirstGroup + (lead - 0xA1) * 84 + unsigned(t);
        return e < extensionCount ? std::uint32_t(cp949Extension[e]) : InvalidPair;
    }
};

template <bool Extended> struct KoreanEncodeRules {
    static unsigned code(unsigned u) noexcept
    {
        if (u - 0xAC00u < 11172u)
            return syllableCode(u, Extended);
        return ksCode(u);
    }
};

} // namespace
} // namespace ZnTextCodecPrivate

using namespace ZnTextCodecPrivate;

ZnByteArray ZnEucKrCodec::codecName() const
{
    return ZnByteArray("EUC-KR");
}

ZnList<ZnByteArray> ZnEucKrCodec::aliases() const
{
    return {};
}

int ZnEucKrCodec::mibNumber() const
{
    return 38;
}

ZnString ZnEucKrCodec::decodeBytes(const char *in, int length, State *state) const
{
    return decodeDoubleByte<EucKrDecodeRules>(in, length, state);
}

ZnByteArray ZnEucKrCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return encodeDoubleByte<KoreanEncodeRules<false>>(in, length, state);
}

ZnByteArray ZnCP949Codec::codecName() const
{
    return ZnByteArray("windows-949");
}

ZnList<ZnByteArray> ZnCP949Codec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("CP949"));
    return list;
}

int ZnCP949Codec::mibNumber() const
{
    return -949;
}

ZnString ZnCP949Codec::decodeBytes(const char *in, int length, State *state) const
{
    return decodeDoubleByte<Cp949DecodeRules>(in, length, state);
}

ZnByteArray ZnCP949Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return encodeDoubleByte<KoreanEncodeRules<true>>(in, length, state);
}
