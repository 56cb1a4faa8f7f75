// One-shot conversions, character tests, and the stateful encoder and
// decoder. Sizes reach the codecs as 32-bit int; longer inputs are outside
// the supported range and give an empty result instead of a wrapped size.
// Covered by tests/codecs/test_textcodec.cpp.

#include <zntext/codecs.h>

#include <climits>
#include <cstring>

namespace {

// Longer inputs cannot be described to a codec.
inline bool fitsInInt(ZnSizeType n) noexcept
{
    return n <= INT_MAX;
}

// Does a full trial encoding and throws the bytes away; only the counters left in the state decide
// the answer.
bool encodesCleanly(const ZnTextCodec *codec, const ZnChar *in, ZnSizeType length)
{
    if (!fitsInInt(length))
        return false;
    ZnTextCodec::State state(ZnTextCodec::InvalidAsNull);
    codec->encodeChars(in, int(length), &state);
    // Units still pending at the end were not encoded either, so they count as a failure. The
    // counters are read before clear().
    const bool clean = state.invalidCount == 0 && state.pendingCount == 0;
    state.clear();
    return clean;
}

}  // namespace

// ---- ZnTextCodec -------------------------------------------------------------

ZnByteArray ZnTextCodec::fromUnicode(const ZnString &str) const
{
    if (!fitsInInt(str.size()))
        return ZnByteArray();
    // With no state, each call stands alone and the number of replaced units is not reported.
    return encodeChars(str.unicode(), int(str.size()), nullptr);
}

ZnByteArray ZnTextCodec::fromUnicode(ZnStringView str) const
{
    if (!fitsInInt(str.size()))
        return ZnByteArray();
    return encodeChars(str.data(), int(str.size()), nullptr);
}

ZnString ZnTextCodec::toUnicode(const ZnByteArray &a) const
{
    if (!fitsInInt(a.size()))
        return ZnString();
    return decodeBytes(a.constData(), int(a.size()), nullptr);
}

ZnString ZnTextCodec::toUnicode(const char *chars) const
{
    // A null pointer counts as length 0, since strlen must not be given null.
    const std::size_t n = chars ? std::strlen(chars) : 0;
    if (!fitsInInt(ZnSizeType(n)))
        return ZnString();
    return decodeBytes(chars, int(n), nullptr);
}

bool ZnTextCodec::canEncode(ZnChar ch) const
{
    // The character is tested as a text of one unit, so half of a surrogate pair is judged without
    // its partner.
    return encodesCleanly(this, &ch, 1);
}

bool ZnTextCodec::canEncode(const ZnString &s) const
{
    return encodesCleanly(this, s.unicode(), s.size());
}

bool ZnTextCodec::canEncode(ZnStringView s) const
{
    return encodesCleanly(this, s.data(), s.size());
}

ZnTextEncoder *ZnTextCodec::makeEncoder(ConversionFlags flags) const
{
    // The caller owns the returned object. It converts through this codec, which must therefore
    // outlive it.
    return new ZnTextEncoder(this, flags);
}

ZnTextDecoder *ZnTextCodec::makeDecoder(ConversionFlags flags) const
{
    return new ZnTextDecoder(this, flags);
}

// ---- ZnTextEncoder -----------------------------------------------------------

ZnTextEncoder::ZnTextEncoder(const ZnTextCodec *codec, ZnTextCodec::ConversionFlags flags)
    : textCodec(codec), state(flags)
{
}

ZnTextEncoder::~ZnTextEncoder()
{
    state.clear();
}

ZnByteArray ZnTextEncoder::fromUnicode(const ZnString &str)
{
    if (str.size() < 1)
        return ZnByteArray("", 0);
    return fromUnicode(ZnStringView(str.unicode(), str.size()));
}

ZnByteArray ZnTextEncoder::fromUnicode(ZnStringView str)
{
    // Null data gives a default-constructed array; empty or oversized input gives one built from
    // "". Neither path touches the state.
    if (!str.data())
        return ZnByteArray();
    if (str.size() < 1 || !fitsInInt(str.size()))
        return ZnByteArray("", 0);
    // The same state goes into every call, so pieces of one text must be passed in order.
    return textCodec->encodeChars(str.data(), int(str.size()), &state);
}

ZnByteArray ZnTextEncoder::fromUnicode(const ZnChar *uc, int len)
{
    return fromUnicode(ZnStringView(uc, len));
}

// ---- ZnTextDecoder -----------------------------------------------------------

ZnTextDecoder::ZnTextDecoder(const ZnTextCodec *codec, ZnTextCodec::ConversionFlags flags)
    : textCodec(codec), state(flags)
{
}

ZnTextDecoder::~ZnTextDecoder()
{
    state.clear();
}

ZnString ZnTextDecoder::toUnicode(const char *chars, int len)
{
    if (!chars)
        return ZnString();
    // Negative lengths stop here, so they never reach a codec that would read them as
    // "NUL-terminated".
    if (len < 1)
        return ZnString(u"", 0);
    return textCodec->decodeBytes(chars, len, &state);
}

ZnString ZnTextDecoder::toUnicode(const ZnByteArray &ba)
{
    if (ba.size() < 1 || !fitsInInt(ba.size()))
        return ZnString(u"", 0);
    return textCodec->decodeBytes(ba.constData(), int(ba.size()), &state);
}

// Whether the old content of target survives depends on the codec: MIB 106 keeps it and appends,
// while the other cases replace it.
void ZnTextDecoder::toUnicode(ZnString *target, const char *chars, int len)
{
    switch (textCodec->mibNumber()) {
    case 4: {
        // Latin-1 widens byte for byte; the state is not involved.
        const int n = chars && len > 0 ? len : 0;
        target->resize(n);
        target->detach();
        ZnChar *out = target->data();
        const unsigned char *in = reinterpret_cast<const unsigned char *>(chars);
        for (int i = 0; i < n; ++i)
            out[i] = ZnChar(char16_t(in[i]));
        break;
    }
    case 106: {
        // UTF-8 appends straight into the target, after what it held.
        const int n = chars && len > 0 ? len : 0;
        const ZnSizeType old = target->size();
        // UTF-8 yields at most one unit per byte, but bytes carried over in the state can add one
        // more. If three bytes of a four-byte sequence are pending, a single new byte completes a
        // surrogate pair: n is 1, yet 2 units are written.
        target->resize(old + n + 1);
        // Taken after the resize, which may move the buffer.
        ZnChar *begin = target->data();
        ZnChar *end = ZnUtf8::convertToUnicode(begin + old, ZnByteArrayView(chars ? chars : "", n), &state);
        // Measured from the start of the string, so the old text is counted. With 5 old units and
        // a three-byte character, the size goes from 5 to 9 and is then cut to 6.
        target->truncate(end - begin);
        break;
    }
    default:
        *target = toUnicode(chars, len);
        break;
    }
}
