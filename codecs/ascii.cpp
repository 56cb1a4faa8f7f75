// The US-ASCII codec (see ascii.h).
// Covered by tests/codecs/test_codec_properties.cpp.

#include "codecs/ascii.h"

#include "codecs/simpletextcodec.h"

#include <cstring>

// Both directions work from two tables that the constructor fills once: a decode table whose 128
// upper entries are all U+FFFD, and an identity map for encoding. decodeBytes and encodeChars pass
// whole buffers to the single-byte loops, writing one output element per input element.
ZnAsciiCodec::ZnAsciiCodec()
{
    char16_t undefined[128];
    for (char16_t &u : undefined)
        u = 0xFFFD;
    decodeTable.build(undefined);
    for (int b = 0; b < 128; ++b)
        encodeMap[b] = static_cast<unsigned char>(b);
}

ZnByteArray ZnAsciiCodec::codecName() const
{
    return ZnByteArray("US-ASCII");
}

ZnList<ZnByteArray> ZnAsciiCodec::aliases() const
{
    ZnList<ZnByteArray> list;
    for (const char *alias : {"ASCII", "ANSI_X3.4-1968", "iso-ir-6", "us", "IBM367", "cp367", "csASCII", "ISO646-US"})
        list.append(ZnByteArray(alias));
    return list;
}

int ZnAsciiCodec::mibNumber() const
{
    return 3;
}

ZnString ZnAsciiCodec::decodeBytes(const char *in, int length, State *state) const
{
    // Null is tested before strlen can read it; a negative length means NUL-terminated, so "abc"
    // with -1 gives 3.
    if (!in)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(in));
    ZnString out = ZnString::uninitialized(length);
    char16_t *units = reinterpret_cast<char16_t *>(out.data());
    if (length > 0) {
        ZnTextCodecPrivate::decodeSingleByte(reinterpret_cast<const unsigned char *>(in), length, units, decodeTable);
        // Counts from the decoded units, so it must follow the decode that fills them.
        ZnTextCodecPrivate::countUndefinedBytes(units, length, state);
    }
    return out;
}

ZnByteArray ZnAsciiCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    // Unlike in decodeBytes, a negative length is not measured but yields an empty array.
    if (!in || length <= 0)
        return ZnByteArray("", 0);
    const unsigned char replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : '?';
    ZnByteArray out = ZnByteArray::uninitialized(length);
    // The map's size is the limit: U+00E9 (233) lies past its 128 entries and becomes the
    // replacement.
    const ZnSizeType invalid = ZnTextCodecPrivate::encodeSingleByte(
        reinterpret_cast<const char16_t *>(in), length, reinterpret_cast<unsigned char *>(out.data()), encodeMap,
        ZnSizeType(sizeof encodeMap), replacement);
    if (state)
        state->invalidCount += invalid;
    return out;
}
