// The EUC-JP codec (see eucjp.h).
// Covered by tests/codecs/test_jpcodecs.cpp.

#include "codecs/cjk/eucjp.h"

#include "codecs/cjk/jpcodecsupport.h"
#include "codecs/cjk/jpunicodeconv.h"

namespace {

using ZnJpPrivate::decodeReplacement;
using ZnJpPrivate::mappedOrFffd;

inline bool isEucByte(unsigned int b)
{
    return b - 0xA1u <= 0xFEu - 0xA1u;
}

// JIS X 0208 or 0212 by the cached table; bytes that are not 0xA1-0xFE
// (held bytes from a state this codec did not write) ask the converter.
template <class Conv>
inline char16_t eucJisAt(const Conv &conv, const char16_t *tables, bool is0212, unsigned int a, unsigned int b)
{
    if (isEucByte(a) && isEucByte(b))
        return tables[(is0212 ? ZnJpPrivate::jis0212Offset : 0) + (a - 0xA1) * 94 + (b - 0xA1)];
    return mappedOrFffd(is0212 ? conv.fromJis0212(a & 0x7F, b & 0x7F) : conv.fromJis0208(a & 0x7F, b & 0x7F));
}

template <class Conv>
ZnString decodeEucJp(const Conv &conv, const char16_t *tables, const unsigned char *p, int length,
                     ZnTextCodec::State *state)
{
    const char16_t replacement = decodeReplacement(state);
    unsigned int n = 0, first = 0, second = 0;
    if (state && state->pendingCount > 0 && state->pendingCount <= 2) {
        n = unsigned(state->pendingCount);
        first = state->stateData[0] & 0xFF;
        second = state->stateData[1] & 0xFF;
    }
    ZnSizeType invalid = 0;
    // One unit at most per byte, and one for an unfinished tail.
    ZnString result = ZnString::uninitialized(ZnSizeType(length) + 1);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    const unsigned char *const end = p + length;

    while (p < end) {
        if (n == 0) {
            const unsigned int b = *p;
            if (b < 0x80) {
                const std::size_t run = ZnJpPrivate::widenAsciiRun<false>(p, end, out);
                p += run;
                out += run;
                continue;
            }
            if (isEucByte(b) && end - p >= 2) { // the common two-byte character, whole in this call
                const unsigned int c = p[1];
                if (isEucByte(c)) {
                    *out++ = ZnJpPrivate::mappedOrReplaced(tables[(b - 0xA1) * 94 + (c - 0xA1)], replacement, invalid);
                    p += 2;
                } else {
                    *out++ = replacement; // an ASCII byte that breaks the sequence is read again
                    ++invalid;
                    p += c < 0x80 ? 1 : 2;
                }
                continue;
            }
            ++p;
            if (isEucByte(b) || b == 0x8E || b == 0x8F) {
                first = b;
                n = 1;
            } else {
                *out++ = replacement;
                ++invalid;
            }
            continue;
        }

        // The byte after held ones: it completes the character, or it breaks
        // the sequence, which gives one replacement; an ASCII byte is then
        // read again as itself, any other goes with the sequence.
        const unsigned int b = *p;
        const bool completes = n == 2 || first != 0x8E ? isEucByte(b) : b - 0xA1u <= 0xDFu - 0xA1u;
        if (!completes) {
            *out++ = replacement;
            ++invalid;
            n = 0;
            p += b < 0x80 ? 0 : 1;
            continue;
        }
        ++p;
        if (n == 2) {
            *out++ = ZnJpPrivate::mappedOrReplaced(eucJisAt(conv, tables, true, second, b), replacement, invalid);
            n = 0;
        } else if (first == 0x8F) {
            second = b;
            n = 2;
        } else if (first == 0x8E) {
            *out++ = ZnJpPrivate::mappedOrReplaced(mappedOrFffd(ZnJpPrivate::fromJisx0201(conv, 0, b)), replacement,
                                                   invalid);
            n = 0;
        } else {
            *out++ = ZnJpPrivate::mappedOrReplaced(eucJisAt(conv, tables, false, first, b), replacement, invalid);
            n = 0;
        }
    }

    if (state) {
        state->pendingCount = n;
        state->stateData[0] = n ? first : 0;
        state->stateData[1] = n == 2 ? second : 0;
        state->invalidCount += invalid;
    } else if (n) {
        *out++ = replacement; // a self-contained call does not lose a cut-off character silently
    }
    result.truncate(out - begin);
    return result;
}

// The EUC-JP form of a unit above 0x7F, packed in 16 bits: a JIS X 0201
// Roman byte (below 0x80); a JIS X 0212 code (0x2121-0x7E7E), written after
// 0x8F with both high bits set; 0x8E and a katakana byte; or the two bytes of
// a JIS X 0208 code (0xA1A1 and above). 0 when it has none.
template <class Conv> unsigned int eucJpCodeOf(const Conv &conv, unsigned int u)
{
    const unsigned int h = u >> 8, l = u & 0xFF;
    if (const unsigned int j = ZnJpPrivate::toJisx0201(conv, h, l))
        return j < 0x80 ? j : 0x8E00 | j;
    if (const unsigned int k = ZnJpPrivate::jis0208CodeToWrite(conv, h, l))
        return k | 0x8080;
    return conv.toJis0212(h, l);
}

// Writes the EUC-JP bytes of a code of eucJpCodeOf.
inline ZnJpPrivate::Put putEucJp(unsigned int k, unsigned char *&out)
{
    if (k >= 0x8000) {
        *out++ = static_cast<unsigned char>(k >> 8);
        *out++ = static_cast<unsigned char>(k);
    } else if (k >= 0x100) {
        *out++ = 0x8F;
        *out++ = static_cast<unsigned char>((k >> 8) | 0x80);
        *out++ = static_cast<unsigned char>(k | 0x80);
    } else if (k) {
        *out++ = static_cast<unsigned char>(k);
    } else {
        return ZnJpPrivate::Put::None;
    }
    return ZnJpPrivate::Put::Written;
}

} // namespace

ZnByteArray ZnEucJpCodec::codecName() const
{
    return ZnByteArray("EUC-JP");
}

int ZnEucJpCodec::mibNumber() const
{
    return 18;
}

ZnString ZnEucJpCodec::decodeBytes(const char *in, int length, State *state) const
{
    length = ZnJpPrivate::inputLength(in, length);
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    const char16_t *tables = jisTables();
    return ZnJpPrivate::dispatch(*converter,
                                 [&](const auto &conv) { return decodeEucJp(conv, tables, bytes, length, state); });
}

ZnByteArray ZnEucJpCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    const auto codes = encodeTable.get([&](unsigned int u) {
        return u < 0x80 ? u : ZnJpPrivate::dispatch(*converter, [&](const auto &conv) { return eucJpCodeOf(conv, u); });
    });
    return ZnJpPrivate::encodeThroughTable<3, putEucJp>(codes, in, length, state);
}
