// The UTF-8 converter. Decoding runs the loop of utf8decoder_p.h and
// encoding that of utf8encoder_p.h, in their SSSE3 builds where the
// processor has SSSE3 (utf8_ssse3.cpp, utf8encoder_ssse3.cpp).
// Covered by tests/core/test_utf.cpp; measured by bench/codecs/bench_utf.cpp.

#include "corelib/cpu_p.h"
#include "corelib/utf8_ssse3_p.h"
#include "corelib/utf8decoder_p.h"
#include "corelib/utf8encoder_p.h"

ZnChar *ZnUtf8::convertToUnicode(ZnChar *out, ZnByteArrayView in, State *state)
{
    if (ZnCpu::has(ZnCpu::Level::Ssse3))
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

char *ZnUtf8::convertFromUnicode(char *out, ZnStringView in, State *state)
{
    if (ZnCpu::has(ZnCpu::Level::Ssse3))
        return encodeUtf8Ssse3(out, in, state);
    return encodeUtf8<NoEncodeStep>(out, in, state);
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
