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

// The conversion state as it stood before a call, to run the call again.
// The codecs keep everything in the plain fields; none owns memory.
void copyState(const ZnTextCodec::State &from, ZnTextCodec::State *to)
{
    to->flags = from.flags;
    to->internalState = from.internalState;
    to->pendingCount = from.pendingCount;
    to->invalidCount = from.invalidCount;
    for (int i = 0; i < 4; ++i)
        to->stateData[i] = from.stateData[i];
}

// Where the sequence that failed at the byte (unit) `offset` began: with the
// input held back before it, as far back as the stream goes.
ZnSizeType failureStart(ZnSizeType offset, ZnSizeType held)
{
    return held < offset ? offset - held : 0;
}

// Removes the first `n` units `unit` from `text`: the replacements written in
// one step, which come before the byte that was read again.
void removeReplacements(ZnString *text, ZnChar unit, ZnSizeType n)
{
    ZnString kept;
    for (ZnSizeType i = 0; i < text->size(); ++i) {
        if (n > 0 && text->at(i) == unit)
            --n;
        else
            kept.append(text->at(i));
    }
    *text = kept;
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
    if (!str.data())
        return ZnByteArray();
    if (str.size() < 1 || !fitsInInt(str.size()))
        return ZnByteArray("", 0);
    return encode(str.data(), int(str.size()));
}

// A call with no failure costs one conversion. Only a call with failures,
// while the first is still unknown or failures are skipped, is looked at
// again: a unit at a time for the position, and through the codec's own test
// of each character for what to leave out.
ZnByteArray ZnTextEncoder::encode(const ZnChar *uc, int len)
{
    ZnTextCodec::State before;
    if (firstInvalid < 0 || skipInvalid)
        copyState(state, &before);
    ZnByteArray out = textCodec->encodeChars(uc, len, &state);
    const ZnSizeType failures = state.invalidCount - before.invalidCount;
    if ((firstInvalid >= 0 && !skipInvalid) || failures == 0) {
        consumed += len;
        return out;
    }
    if (firstInvalid < 0) {
        ZnTextCodec::State probe;
        copyState(before, &probe);
        for (int i = 0; i < len; ++i) {
            const ZnSizeType held = probe.pendingCount, count = probe.invalidCount;
            textCodec->encodeChars(uc + i, 1, &probe);
            if (probe.invalidCount != count) {
                firstInvalid = failureStart(consumed + i, held);
                break;
            }
        }
        probe.clear();
    }
    if (skipInvalid) {
        // Whole surrogate pairs are tested together; a high surrogate at the
        // end and a low one that a held high surrogate waits for are left to
        // the codec, which carries them across calls.
        ZnString kept;
        ZnSizeType dropped = 0;
        for (int i = 0; i < len; ++i) {
            const ZnChar u = uc[i];
            const bool pair = u.isHighSurrogate() && i + 1 < len && uc[i + 1].isLowSurrogate();
            const bool carried = (u.isHighSurrogate() && i + 1 == len) ||
                                 (u.isLowSurrogate() && i == 0 && before.pendingCount > 0);
            if (carried || textCodec->canEncode(ZnStringView(uc + i, pair ? 2 : 1))) {
                kept.append(u);
                if (pair)
                    kept.append(uc[i + 1]);
            } else {
                ++dropped;
            }
            i += pair ? 1 : 0;
        }
        copyState(before, &state);
        out = textCodec->encodeChars(kept.unicode(), int(kept.size()), &state);
        state.invalidCount += dropped;
    }
    before.clear();
    consumed += len;
    return out;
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
    if (len < 1)
        return ZnString(u"", 0);
    return decode(chars, len);
}

ZnString ZnTextDecoder::toUnicode(const ZnByteArray &ba)
{
    if (ba.size() < 1 || !fitsInInt(ba.size()))
        return ZnString(u"", 0);
    return decode(ba.constData(), int(ba.size()));
}

// A call with no failure costs one conversion. A call with failures, while
// the first is still unknown or failures are skipped, is run again from the
// state it began with, a byte at a time: the decoders give the same text
// however the input is cut, and a byte that adds failures shows where the
// sequence began (the bytes held before it) and which replacements it wrote.
ZnString ZnTextDecoder::decode(const char *chars, int len)
{
    ZnTextCodec::State before;
    if (firstInvalid < 0 || skipInvalid)
        copyState(state, &before);
    ZnString out = textCodec->decodeBytes(chars, len, &state);
    if ((firstInvalid >= 0 && !skipInvalid) || state.invalidCount == before.invalidCount) {
        consumed += len;
        return out;
    }
    const ZnChar replacement = state.flags.testFlag(ZnTextCodec::InvalidAsNull)
                                   ? ZnChar(u'\0')
                                   : ZnChar(ZnChar::ReplacementCharacter);
    copyState(before, &state);
    before.clear();
    out.clear();
    for (int i = 0; i < len; ++i) {
        const ZnSizeType held = state.pendingCount, count = state.invalidCount;
        ZnString piece = textCodec->decodeBytes(chars + i, 1, &state);
        const ZnSizeType failures = state.invalidCount - count;
        if (failures > 0 && firstInvalid < 0)
            firstInvalid = failureStart(consumed + i, held);
        if (failures > 0 && skipInvalid)
            removeReplacements(&piece, replacement, failures);
        out.append(piece);
        if (!skipInvalid && firstInvalid >= 0) {
            if (i + 1 < len)
                out.append(textCodec->decodeBytes(chars + i + 1, len - i - 1, &state));
            break;
        }
    }
    consumed += len;
    return out;
}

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
        const ZnSizeType invalidBefore = state.invalidCount;
        ZnTextCodec::State before;
        copyState(state, &before);
        target->resize(old + n + 1);
        ZnChar *begin = target->data();
        ZnChar *end = ZnUtf8::convertToUnicode(begin + old, ZnByteArrayView(chars ? chars : "", n), &state);
        target->truncate(end - begin);
        if (state.invalidCount != invalidBefore && (firstInvalid < 0 || skipInvalid)) {
            // Again through the path that finds where (and what) failed.
            copyState(before, &state);
            target->truncate(old);
            target->append(decode(chars, n));
            return;
        }
        break;
    }
    default:
        *target = toUnicode(chars, len);
        return;
    }
    consumed += chars && len > 0 ? len : 0;
}
