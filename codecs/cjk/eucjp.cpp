// The EUC-JP codec (see eucjp.h).
// Covered by tests/codecs/test_jpcodecs.cpp.

#include "codecs/cjk/eucjp.h"

#include "codecs/cjk/jpcodecsupport.h"
#include "codecs/cjk/jpunicodeconv.h"

namespace {

using ZnJpPrivate::decodeReplacement;
using ZnJpPrivate::encodeReplacement;
using ZnJpPrivate::mappedOrFffd;

inline bool isEucByte(unsigned int b)
{
    return b - 0xA1u <= 0xFEu - 0xA1u;
}

template <class Conv>
ZnString decodeEucJp(const Conv &conv, const unsigned char *p, int length, ZnTextCodec::State *state)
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
                p += 2;
                if (isEucByte(c)) {
                    *out++ = mappedOrFffd(conv.fromJis0208(b & 0x7F, c & 0x7F));
                } else {
                    *out++ = replacement; // the breaking byte goes with the sequence
                    ++invalid;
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

        const unsigned int b = *p++;
        if (n == 2) {
            if (isEucByte(b)) {
                *out++ = mappedOrFffd(conv.fromJis0212(second & 0x7F, b & 0x7F));
            } else {
                *out++ = replacement;
                ++invalid;
            }
            n = 0;
        } else if (first == 0x8F) {
            if (isEucByte(b)) {
                second = b;
                n = 2;
            } else {
                *out++ = replacement;
                ++invalid;
                n = 0;
            }
        } else if (first == 0x8E) {
            if (b - 0xA1u <= 0xDFu - 0xA1u) {
                *out++ = mappedOrFffd(ZnJpPrivate::fromJisx0201(conv, 0, b));
            } else {
                *out++ = replacement;
                ++invalid;
            }
            n = 0;
        } else {
            if (isEucByte(b)) {
                *out++ = mappedOrFffd(conv.fromJis0208(first & 0x7F, b & 0x7F));
            } else {
                *out++ = replacement;
                ++invalid;
            }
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

template <class Conv>
ZnByteArray encodeEucJp(const Conv &conv, const char16_t *p, int length, ZnTextCodec::State *state)
{
    const unsigned char replacement = encodeReplacement(state);
    ZnSizeType invalid = 0;
    ZnByteArray result = ZnByteArray::uninitialized(3 * ZnSizeType(length) + 1);
    unsigned char *const begin = reinterpret_cast<unsigned char *>(result.data());
    unsigned char *out = begin;
    const char16_t *const end = p + length;

    while (p < end) {
        const unsigned int u = *p;
        if (u < 0x80) {
            const std::size_t run = ZnJpPrivate::narrowAsciiRun(p, end, out);
            p += run;
            out += run;
            continue;
        }
        ++p;
        const unsigned int h = u >> 8, l = u & 0xFF;
        if (const unsigned int j = ZnJpPrivate::toJisx0201(conv, h, l)) {
            if (j >= 0x80)
                *out++ = 0x8E;
            *out++ = static_cast<unsigned char>(j);
        } else if (const unsigned int k = conv.toJis0208(h, l)) {
            *out++ = static_cast<unsigned char>((k >> 8) | 0x80);
            *out++ = static_cast<unsigned char>(k | 0x80);
        } else if (const unsigned int k = conv.toJis0212(h, l)) {
            *out++ = 0x8F;
            *out++ = static_cast<unsigned char>((k >> 8) | 0x80);
            *out++ = static_cast<unsigned char>(k | 0x80);
        } else {
            *out++ = replacement;
            ++invalid;
        }
    }

    if (state)
        state->invalidCount += invalid;
    result.truncate(out - begin);
    return result;
}

} // namespace

ZnEucJpCodec::ZnEucJpCodec() : converter(ZnJpUnicodeConv::createConverter(ZnJpUnicodeConv::DefaultRule)) {}

ZnEucJpCodec::~ZnEucJpCodec()
{
    delete converter;
    converter = nullptr;
}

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
    return ZnJpPrivate::dispatch(*converter, [&](const auto &conv) { return decodeEucJp(conv, bytes, length, state); });
}

ZnByteArray ZnEucJpCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    if (!in || length < 0)
        length = 0;
    const auto *units = reinterpret_cast<const char16_t *>(in);
    return ZnJpPrivate::dispatch(*converter, [&](const auto &conv) { return encodeEucJp(conv, units, length, state); });
}
