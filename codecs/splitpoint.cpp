// Split points: where a stream may be cut so that its pieces decode on their
// own to the text the whole stream decodes to (see ZnTextCodec::splitPoint).
// Each codec family has its rule: any byte for the single-byte codecs, a
// byte that is not a continuation for UTF-8, a unit boundary outside a
// surrogate pair for UTF-16 and UTF-32, and for the East Asian and Indic
// codecs the first byte that no multi-byte sequence of theirs can hold.

#include "codecs/cjk/big5.h"
#include "codecs/cjk/eucjp.h"
#include "codecs/cjk/gb18030.h"
#include "codecs/cjk/jis.h"
#include "codecs/cjk/korean.h"
#include "codecs/cjk/sjis.h"
#include "codecs/indic.h"
#include "codecs/latin.h"
#include "codecs/simpletextcodec.h"
#include "codecs/utfcodecs.h"

namespace {

using uchar = unsigned char;

// The first offset at or after `offset` holding a byte below `limit`, or
// `size`. Such bytes only ever stand for themselves in the codec.
ZnSizeType firstByteBelow(const uchar *data, ZnSizeType size, ZnSizeType offset, uchar limit)
{
    while (offset < size && data[offset] >= limit)
        ++offset;
    return offset;
}

// UTF-8: past at most three continuation bytes (a longer run is invalid
// wherever it is cut, one replacement per byte).
ZnSizeType utf8SplitPoint(const uchar *data, ZnSizeType size, ZnSizeType offset)
{
    for (int skipped = 0; skipped < 3 && offset < size && (data[offset] & 0xc0) == 0x80; ++skipped)
        ++offset;
    return offset;
}

// Whether unmarked or marked text starting at data is little-endian, as the
// detecting decoders read it.
bool marksLittleEndian(const uchar *data, ZnSizeType size, int unit)
{
    if (unit == 2)
        return size >= 2 && data[0] == 0xff && data[1] == 0xfe;
    return size >= 4 && data[0] == 0xff && data[1] == 0xfe && data[2] == 0 && data[3] == 0;
}

ZnSizeType utf16SplitPoint(const uchar *data, ZnSizeType size, ZnSizeType offset, bool littleEndian)
{
    offset += offset & 1;
    // A low surrogate continues the pair begun before it.
    if (offset + 1 < size && (data[offset + (littleEndian ? 1 : 0)] & 0xfc) == 0xdc)
        offset += 2;
    return offset < size ? offset : size;
}

} // namespace

ZnSizeType ZnTextCodec::splitPoint(const char *chars, ZnSizeType size, ZnSizeType offset) const
{
    if (!chars || size < 0 || offset < 0 || offset > size)
        return -1;
    const auto *data = reinterpret_cast<const uchar *>(chars);
    const ZnTextCodec *codec = this;

    if (dynamic_cast<const ZnSimpleTextCodec *>(codec) || dynamic_cast<const ZnLatin1Codec *>(codec) ||
        dynamic_cast<const ZnLatin15Codec *>(codec))
        return offset;
    if (dynamic_cast<const ZnUtf8Codec *>(codec))
        return utf8SplitPoint(data, size, offset);
    if (auto *utf16 = dynamic_cast<const ZnUtf16Codec *>(codec)) {
        const bool little = utf16->endianness == LittleEndianness ||
                            (utf16->endianness == DetectEndianness && marksLittleEndian(data, size, 2));
        return utf16SplitPoint(data, size, offset, little);
    }
    if (dynamic_cast<const ZnUtf32Codec *>(codec)) {
        const ZnSizeType aligned = (offset + 3) / 4 * 4;
        return aligned < size ? aligned : size;
    }
    // The byte order of the detecting UTF codecs comes from data[0], so the
    // pieces after the first are decoded with the order-specific codec.

    // Trail bytes start at 0x40 (Shift_JIS, Big5, Big5-HKSCS, GBK, GB2312,
    // windows-949) or 0x30 (GB18030's four-byte digits); the EUC codecs'
    // sequences hold no ASCII at all.
    if (dynamic_cast<const ZnEucJpCodec *>(codec) || dynamic_cast<const ZnEucKrCodec *>(codec))
        return firstByteBelow(data, size, offset, 0x80);
    if (dynamic_cast<const ZnGbkCodec *>(codec) || dynamic_cast<const ZnGb2312Codec *>(codec) ||
        dynamic_cast<const ZnSjisCodec *>(codec) || dynamic_cast<const ZnBig5Codec *>(codec) ||
        dynamic_cast<const ZnBig5hkscsCodec *>(codec) || dynamic_cast<const ZnCP949Codec *>(codec))
        return firstByteBelow(data, size, offset, 0x40);
    if (dynamic_cast<const ZnGb18030Codec *>(codec))
        return firstByteBelow(data, size, offset, 0x30);
    // ISCII and TSCII combine bytes above 0x7F only.
    if (dynamic_cast<const ZnIsciiCodec *>(codec) || dynamic_cast<const ZnTsciiCodec *>(codec))
        return firstByteBelow(data, size, offset, 0x80);
    // ISO-2022-JP's shift state runs from the start of the stream, and codecs
    // made outside the library have no known rule.
    return -1;
}
