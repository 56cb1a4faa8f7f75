// The Shift_JIS codec (see sjis.h).
// Covered by tests/codecs/test_jpcodecs.cpp.

#include "codecs/cjk/sjis.h"

#include "codecs/cjk/jpcodecsupport.h"
#include "codecs/cjk/jpunicodeconv.h"

namespace {

using ZnJpPrivate::decodeReplacement;

inline bool isLeadByte(unsigned int b)
{
    return b - 0x81u <= 0x9Fu - 0x81u || b - 0xE0u <= 0xFCu - 0xE0u;
}

inline bool isTrailByte(unsigned int b)
{
    return b - 0x40u <= 0xFCu - 0x40u && b != 0x7F;
}

// A complete two-byte code: the vendor rows first, then the JIS X 0208
// arithmetic. Whatever maps nowhere gives U+FFFD, which the decoder replaces
// and counts.
template <class Conv> inline char16_t decodePair(const Conv &conv, unsigned int lead, unsigned int trail)
{
    unsigned int u = conv.fromSjisIbmVdc(lead, trail);
    if (!u)
        u = conv.fromSjisNecVdc(lead, trail);
    if (!u && lead < 0xF0)
        u = ZnJpPrivate::fromSjis(conv, lead, trail);
    return ZnJpPrivate::mappedOrFffd(u);
}

// The 60 lead bytes 0x81-0x9F and 0xE0-0xFC, numbered 0-59; 0xFF for any other byte.
struct LeadIndex {
    unsigned char of[256];
    constexpr LeadIndex() : of()
    {
        for (int b = 0; b < 256; ++b)
            of[b] = b >= 0x81 && b <= 0x9F ? b - 0x81 : b >= 0xE0 && b <= 0xFC ? b - 0xC1 : 0xFF;
    }
};
constexpr LeadIndex leadIndex;
constexpr std::size_t pairTableSize = 60 * 189; // leads by trails 0x40-0xFC

// What decodePair gives for every lead and trail (trail 0x7F unused): 22 KiB.
void fillPairTable(const ZnJpUnicodeConv &converter, char16_t *table)
{
    ZnJpPrivate::dispatch(converter, [&](const auto &conv) {
        for (unsigned int lead = 0x81; lead <= 0xFC; ++lead) {
            if (leadIndex.of[lead] == 0xFF)
                continue;
            for (unsigned int trail = 0x40; trail <= 0xFC; ++trail)
                table[leadIndex.of[lead] * 189 + (trail - 0x40)] =
                    trail == 0x7F ? 0xFFFD : decodePair(conv, lead, trail);
        }
        return 0;
    });
}

template <class Conv>
ZnString decodeSjis(const Conv &conv, const char16_t *pairs, const unsigned char *p, int length,
                    ZnTextCodec::State *state)
{
    const char16_t replacement = decodeReplacement(state);
    unsigned int lead = 0;
    bool held = false;
    if (state && state->pendingCount == 1) {
        held = true;
        lead = state->stateData[0] & 0xFF;
    }
    ZnSizeType invalid = 0;
    // One unit at most per byte, and one for an unfinished tail.
    ZnString result = ZnString::uninitialized(ZnSizeType(length) + 1);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    const unsigned char *const end = p + length;

    // A code that gives no character is one replacement; its second byte, if
    // ASCII, is read again as itself, any other goes with the lead.
    if (held && p < end) {
        const unsigned int b = *p;
        // The held lead may come from any state: no table here.
        const char16_t u = isTrailByte(b) ? decodePair(conv, lead, b) : char16_t(0xFFFD);
        *out++ = ZnJpPrivate::mappedOrReplaced(u, replacement, invalid);
        p += u == 0xFFFD && b < 0x80 ? 0 : 1;
        held = false;
    }
    while (p < end) {
        const unsigned int b = *p;
        if (b < 0x80) {
            const std::size_t run = ZnJpPrivate::widenAsciiRun<false>(p, end, out);
            p += run;
            out += run;
            continue;
        }
        const unsigned int li = leadIndex.of[b];
        if (li != 0xFF) {
            if (end - p < 2) {
                lead = b;
                held = true;
                ++p;
                break;
            }
            const unsigned int t = p[1];
            const char16_t u = isTrailByte(t) ? pairs[li * 189 + (t - 0x40)] : char16_t(0xFFFD);
            *out++ = ZnJpPrivate::mappedOrReplaced(u, replacement, invalid);
            p += u == 0xFFFD && t < 0x80 ? 1 : 2;
            continue;
        }
        ++p;
        if (b - 0xA1u <= 0xDFu - 0xA1u) {
            const unsigned int u = ZnJpPrivate::fromJisx0201(conv, 0, b);
            *out++ = ZnJpPrivate::mappedOrReplaced(ZnJpPrivate::mappedOrFffd(u), replacement, invalid);
        } else {
            *out++ = replacement; // 0x80, 0xA0, 0xFD-0xFF
            ++invalid;
        }
    }

    if (state) {
        state->pendingCount = held ? 1 : 0;
        state->stateData[0] = held ? lead : 0;
        state->invalidCount += invalid;
    } else if (held) {
        *out++ = replacement; // a self-contained call does not lose a cut-off character silently
    }
    result.truncate(out - begin);
    return result;
}

// No Shift_JIS code is this: it marks a character of JIS X 0212 only.
constexpr unsigned int jis0212StandIn = 0xFFFF;

// The Shift_JIS code of a unit above 0x7F: a single byte (below 0x100) or a
// lead and trail byte, or jis0212StandIn; 0 when it has none.
template <class Conv> unsigned int sjisCodeOf(const Conv &conv, unsigned int u)
{
    const unsigned int h = u >> 8, l = u & 0xFF;
    if (const unsigned int j = ZnJpPrivate::toJisx0201(conv, h, l))
        return j;
    // toSjis past its JIS X 0201 steps, which gave nothing above.
    unsigned int s = ZnJpPrivate::sjisFromJis0208(conv, h, l);
    if (!s)
        s = conv.toSjisIbmVdc(h, l);
    if (!s)
        s = conv.toSjisNecVdc(h, l);
    if (!s && conv.toJis0212(h, l))
        s = jis0212StandIn; // JIS X 0212 has it, Shift_JIS cannot say it
    return s;
}

// Writes the Shift_JIS bytes of a code of sjisCodeOf: the stand-in as the
// white square 81 A0, which counts, as every substitute does.
inline ZnJpPrivate::Put putSjis(unsigned int s, unsigned char *&out)
{
    if (s == jis0212StandIn) {
        *out++ = 0x81;
        *out++ = 0xA0;
        return ZnJpPrivate::Put::Substituted;
    }
    if (s >= 0x100) {
        *out++ = static_cast<unsigned char>(s >> 8);
        *out++ = static_cast<unsigned char>(s);
    } else if (s) {
        *out++ = static_cast<unsigned char>(s);
    } else {
        return ZnJpPrivate::Put::None;
    }
    return ZnJpPrivate::Put::Written;
}

} // namespace

ZnByteArray ZnSjisCodec::codecName() const
{
    return ZnByteArray("Shift_JIS");
}

ZnList<ZnByteArray> ZnSjisCodec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("SJIS"));
    list.append(ZnByteArray("MS_Kanji"));
    return list;
}

int ZnSjisCodec::mibNumber() const
{
    return 17;
}

ZnString ZnSjisCodec::decodeBytes(const char *in, int length, State *state) const
{
    length = ZnJpPrivate::inputLength(in, length);
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    const char16_t *pairs = decodeTable.get(pairTableSize, [&](char16_t *t) { fillPairTable(*converter, t); });
    return ZnJpPrivate::dispatch(*converter,
                                 [&](const auto &conv) { return decodeSjis(conv, pairs, bytes, length, state); });
}

ZnByteArray ZnSjisCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    const auto codes = encodeTable.get([&](unsigned int u) {
        return u < 0x80 ? u : ZnJpPrivate::dispatch(*converter, [&](const auto &conv) { return sjisCodeOf(conv, u); });
    });
    return ZnJpPrivate::encodeThroughTable<2, putSjis>(codes, in, length, state);
}
