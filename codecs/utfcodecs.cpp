// The Unicode codecs. Covered by tests/codecs/test_textcodec.cpp.

#include "codecs/utfcodecs.h"

namespace {

using State = ZnStringConverterBase::State;
using Endian = ZnStringConverterBase::DataEndianness;

// Without a caller's state a conversion is self-contained: a private state
// with OneShot set, so nothing is held back.
template <typename Convert>
auto withState(State *state, Convert convert)
{
    // The caller's state is passed on as it is, so counts and held-back input carry over to the
    // next call.
    if (state)
        return convert(state);
    State oneShot(ZnStringConverterBase::OneShot);
    // The result is stored first so that the private state can be cleared after the conversion has
    // finished with it.
    auto result = convert(&oneShot);
    oneShot.clear();
    return result;
}

// A negative length becomes an empty view; it does not mean NUL-terminated input, as it does in
// the TSCII decoder.
inline ZnByteArrayView bytes(const char *in, int length)
{
    return ZnByteArrayView(in ? in : "", length > 0 ? length : 0);
}

inline ZnStringView units(const ZnChar *in, int length)
{
    // Static because the returned view points at it and outlives this call.
    static const ZnChar none[1] = {};
    return ZnStringView(in ? in : none, length > 0 ? length : 0);
}

}  // namespace

ZnByteArray ZnUtf8Codec::codecName() const { return "UTF-8"; }
// ZnTextDecoder::toUnicode(ZnString *, ...) picks its direct UTF-8 path by this number, so the two
// must stay in step.
int ZnUtf8Codec::mibNumber() const { return 106; }

ZnString ZnUtf8Codec::decodeBytes(const char *in, int length, State *state) const
{
    return withState(state, [&](State *s) { return ZnUtf8::convertToUnicode(bytes(in, length), s); });
}

ZnByteArray ZnUtf8Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    // ZnTextEncoder passes the same state call after call, which lets a high surrogate at the end
    // of one piece wait for its low half in the next.
    return withState(state, [&](State *s) { return ZnUtf8::convertFromUnicode(units(in, length), s); });
}

ZnByteArray ZnUtf16Codec::codecName() const { return "UTF-16"; }
int ZnUtf16Codec::mibNumber() const { return 1015; }
// The BE and LE classes change only the name and number. Conversion is inherited and follows the
// endianness field, and splitPoint also reaches them through the ZnUtf16Codec base.
ZnByteArray ZnUtf16BECodec::codecName() const { return "UTF-16BE"; }
int ZnUtf16BECodec::mibNumber() const { return 1013; }
ZnByteArray ZnUtf16LECodec::codecName() const { return "UTF-16LE"; }
int ZnUtf16LECodec::mibNumber() const { return 1014; }

ZnString ZnUtf16Codec::decodeBytes(const char *in, int length, State *state) const
{
    // Capturing by reference is fine here, since withState calls the lambda before it returns and
    // does not keep it.
    return withState(state, [&](State *s) {
        return ZnUtf16::convertToUnicode(bytes(in, length), s, Endian(endianness));
    });
}

ZnByteArray ZnUtf16Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    return withState(state, [&](State *s) {
        return ZnUtf16::convertFromUnicode(units(in, length), s, Endian(endianness));
    });
}

ZnByteArray ZnUtf32Codec::codecName() const { return "UTF-32"; }
int ZnUtf32Codec::mibNumber() const { return 1017; }
ZnByteArray ZnUtf32BECodec::codecName() const { return "UTF-32BE"; }
int ZnUtf32BECodec::mibNumber() const { return 1018; }
ZnByteArray ZnUtf32LECodec::codecName() const { return "UTF-32LE"; }
int ZnUtf32LECodec::mibNumber() const { return 1019; }

ZnString ZnUtf32Codec::decodeBytes(const char *in, int length, State *state) const
{
    return withState(state, [&](State *s) {
        return ZnUtf32::convertToUnicode(bytes(in, length), s, Endian(endianness));
    });
}

ZnByteArray ZnUtf32Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    // length counts ZnChar units, not code points: a character outside the BMP takes two of them
    // on input.
    return withState(state, [&](State *s) {
        return ZnUtf32::convertFromUnicode(units(in, length), s, Endian(endianness));
    });
}

// The order matches the table rows given in the header. Each field starts as DetectEndianness, so
// a BE or LE codec has its fixed byte order only after its assignment here. No pointer is kept, as
// the registry deletes the codecs.
void createUtf16And32Codecs()
{
    (new ZnUtf16Codec)->endianness = ZnStringConverterBase::DetectEndianness;
    (new ZnUtf16BECodec)->endianness = ZnStringConverterBase::BigEndianness;
    (new ZnUtf16LECodec)->endianness = ZnStringConverterBase::LittleEndianness;
    (new ZnUtf32Codec)->endianness = ZnStringConverterBase::DetectEndianness;
    (new ZnUtf32BECodec)->endianness = ZnStringConverterBase::BigEndianness;
    (new ZnUtf32LECodec)->endianness = ZnStringConverterBase::LittleEndianness;
}
