// ZnXmlInputSource: text for the reader from strings, raw bytes or devices,
// with the choice of decoder from the first bytes and from the encoding
// declaration, and the place of the first character the decoder made of
// input it could not map (which strict reading refuses). Covered by
// tests/xml/test_reader.cpp and tests/xml/test_strict_characters.cpp.

#include "xml/inputsource_p.h"
#include "xml/scan_p.h"

#include <zntext/core/iodevice.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int BlockSize = 64 * 1024;   // bytes read from a device per fetch (at most)
constexpr int DeclarationSearch = 255; // characters searched for the declaration's '>'
// Decoders take int sizes: larger byte arrays are decoded in pieces of this size.
constexpr ZnSizeType DecodePiece = ZnSizeType(1) << 30;

ZnString decodeAll(ZnTextDecoder *decoder, const ZnByteArray &data)
{
    if (!decoder)
        return ZnString::fromUtf8(data);
    if (data.size() <= DecodePiece)
        return decoder->toUnicode(data.constData(), int(data.size()));
    ZnString out;
    for (ZnSizeType at = 0; at < data.size(); at += DecodePiece) {
        const ZnSizeType n = std::min(DecodePiece, data.size() - at);
        out.append(decoder->toUnicode(data.constData() + at, int(n)));
    }
    return out;
}

ZnSizeType invalidCount(const ZnTextDecoder *decoder)
{
    return decoder ? decoder->invalidCount() : 0;
}

// Where the first of the `replaced` characters the decoder made of input
// it could not map stands in the text it made of `data`: the text's first
// U+FFFD when it holds no others; otherwise found by a second decoding, with
// U+0000 for such input, compared from the end: a decoder that started
// the block with bytes of a character the block finishes differs at the
// start, but both agree once a character begins (and on the bytes they
// hold back at the end). Where they do not line up, the text's first
// U+FFFD in the part that is not compared is taken. When the block starts
// inside a character (`startsInside`), the text's first unit finishes it and
// is not compared (a U+FFFD written there would look like a replacement to
// the second decoding, which sees stray bytes): it is a replacement when
// the rest holds fewer than `replaced`.
int firstReplacement(const ZnTextDecoder *decoder, const ZnByteArray &data, const ZnString &text, ZnSizeType replaced,
                     bool startsInside)
{
    const ZnStringView t(text);
    ZnSizeType first = -1, count = 0;
    for (ZnSizeType i = 0; i < t.size(); ++i)
        if (t.at(i).unicode() == 0xfffd && count++ == 0)
            first = i;
    if (count > replaced) {
        // 0x2: input that cannot be mapped becomes U+0000; 0x4 as makeDecoder.
        std::unique_ptr<ZnTextDecoder> again(
            decoder->codec()->makeDecoder(ZnTextCodec::ConversionFlags::fromInt(0x2 | 0x4)));
        const ZnString other = again ? decodeAll(again.get(), data) : ZnString();
        const ZnStringView o(other);
        const ZnSizeType skip = startsInside ? 1 : 0;
        ZnSizeType i = t.size(), j = o.size(), found = -1, matched = 0;
        for (; i > skip && j > 0; --i, --j) {
            const char16_t a = t.at(i - 1).unicode(), b = o.at(j - 1).unicode();
            if (a == 0xfffd && b == 0) {
                found = i - 1;
                ++matched;
            } else if (a != b) {
                break;
            }
        }
        if (i > skip && first < i)
            found = first; // a U+FFFD before the part compared
        else if (i == skip && skip && t.at(0).unicode() == 0xfffd && matched < replaced)
            found = 0; // the character the block finishes was replaced
        if (found >= 0)
            first = found;
    }
    return first >= 0 && first <= 0x7fffffff ? int(first) : -1;
}

ZnTextDecoder *makeDecoder(ZnTextCodec *codec)
{
    // 0x4: a byte-order mark at the start of the stream is not text.
    return codec ? codec->makeDecoder(ZnTextCodec::ConversionFlags::fromInt(0x4)) : nullptr;
}

} // namespace

int ZnXmlPrivate::firstDecoderMib(const char *data, ZnSizeType size)
{
    const auto b = [data](int i) { return static_cast<unsigned char>(data[i]); };
    if (size >= 4) {
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xfe && b(3) == 0xff)
            return 1017; // UTF-32 with a big-endian mark
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x3c)
            return 1018; // UTF-32BE
        if (b(0) == 0xff && b(1) == 0xfe && b(2) == 0x00 && b(3) == 0x00)
            return 1017; // UTF-32 with a little-endian mark
        if (b(0) == 0xff && b(1) == 0xfe)
            return 1015; // UTF-16 with a little-endian mark
        if (b(0) == 0xfe && b(1) == 0xff)
            return 1015; // UTF-16 with a big-endian mark
        if (b(0) == 0x3c && b(1) == 0x00 && b(2) == 0x00 && b(3) == 0x00)
            return 1019; // UTF-32LE
        if (b(0) == 0x3c && b(1) == 0x00)
            return 1014; // UTF-16LE
        if (b(0) == 0x00 && b(1) == 0x3c)
            return 1013; // UTF-16BE
        return 106;
    }
    if (size >= 2) {
        if ((b(0) == 0xfe && b(1) == 0xff) || (b(0) == 0xff && b(1) == 0xfe))
            return 1015;
        if (b(0) == 0x3c && b(1) == 0x00)
            return 1014;
        if (b(0) == 0x00 && b(1) == 0x3c)
            return 1013;
    }
    return 106;
}

bool ZnXmlPrivate::replacesOnlyWithFffd(const ZnTextDecoder *decoder)
{
    if (!decoder || !decoder->codec())
        return false;
    // UTF-8, GB18030, and UTF-16 and UTF-32 in their three forms each.
    static const int unicodeForms[] = {106, 114, 1013, 1014, 1015, 1017, 1018, 1019};
    const int mib = decoder->codec()->mibNumber();
    return std::find(std::begin(unicodeForms), std::end(unicodeForms), mib) == std::end(unicodeForms);
}

ZnString ZnXmlPrivate::scanEncodingDeclaration(ZnStringView t, bool *moreText)
{
    *moreText = false;
    const ZnSizeType l = t.size();
    static const char16_t xmlOpen[] = u"<?xml";
    for (ZnSizeType i = 0; i < std::min<ZnSizeType>(l, 5); ++i)
        if (t.at(i).unicode() != xmlOpen[i])
            return ZnString();
    const ZnSizeType e = t.indexOf(ZnChar(u'>'));
    if (e < 0) {
        *moreText = l < DeclarationSearch;
        return ZnString();
    }
    ZnSizeType p = t.indexOf(ZnStringView(u"encoding"));
    if (p < 0 || p >= e)
        return ZnString();
    while (p < e && t.at(p) != ZnChar(u'\'') && t.at(p) != ZnChar(u'"'))
        ++p;
    if (p >= e)
        return ZnString();
    const ZnSizeType start = p + 1;
    ZnSizeType end = start;
    while (end < e && t.at(end) != ZnChar(u'\'') && t.at(end) != ZnChar(u'"'))
        ++end;
    if (end <= start)
        return ZnString();
    return ZnString(t.mid(start, end - start));
}

ZnSizeType ZnXmlPrivate::normaliseLineEnds(ZnString &text, ZnSizeType from, bool *crPending, ZnSizeType mark)
{
    const ZnSizeType n = text.size();
    if (from >= n)
        return 0;
    const char16_t *const units = text.utf16();
    const char16_t *const end = units + n;
    const bool dropFirst = *crPending && units[from] == u'\n';
    const char16_t *cr = scanUnit(units + from, end, u'\r');
    if (!dropFirst && cr == end) {
        *crPending = false;
        return 0;
    }
    *crPending = units[n - 1] == u'\r';
    // A text nobody else holds is rewritten in place (the text only
    // shrinks, so the units written never overtake those read): a fresh
    // copy of a large text would cost more in page faults than the work.
    const bool inPlace = text.isDetached();
    ZnString out;
    if (!inPlace)
        out.resize(n);
    // The storage of a string nobody else holds is not const, only the accessor is.
    char16_t *const w = const_cast<char16_t *>(inPlace ? units : out.utf16());
    ZnSizeType written = 0, removedBeforeMark = 0;
    const char16_t *p = units;
    auto copyTo = [&](const char16_t *q) {
        if (w + written != p)
            std::memmove(w + written, p, std::size_t(q - p) * sizeof(char16_t));
        written += q - p;
        p = q;
    };
    if (dropFirst) {
        copyTo(units + from);
        ++p; // the LF of a CR LF cut between two texts
        if (from < mark)
            ++removedBeforeMark;
    }
    while (cr != end) {
        copyTo(cr);
        w[written++] = u'\n';
        ++p;
        if (p < end && *p == u'\n') {
            if (p - units < mark)
                ++removedBeforeMark;
            ++p;
        }
        // The scan for the next CR moves the units it passes.
        cr = moveUntilUnit(w + written, p, end, u'\r');
        written += cr - p;
        p = cr;
    }
    copyTo(end);
    if (inPlace) {
        text.resize(written);
    } else {
        out.resize(written);
        text = out;
    }
    return removedBeforeMark;
}

void ZnXmlInputSource::init()
{
    d = new Record;
    ZnXmlInputSource::setData(ZnString());
    d->decoder = nullptr;
    d->declarationBytes.clear();
    d->declarationText.clear();
    d->endOfDataReported = true;
    d->lookingForDeclaration = true;
}

ZnXmlInputSource::ZnXmlInputSource()
{
    init();
}

ZnXmlInputSource::ZnXmlInputSource(ZnIODevice *device)
{
    init();
    d->device = device;
    if (device && device->isOpen())
        device->setTextModeEnabled(false);
}

std::unique_ptr<ZnXmlInputSource> ZnXmlInputSource::fromFile(const ZnString &path)
{
    auto file = std::make_unique<ZnFile>(path);
    if (!file->open(ZnIODevice::ReadOnly))
        return nullptr;
    auto source = std::make_unique<ZnXmlInputSource>(file.get());
    source->d->ownedDevice = std::move(file);
    return source;
}

std::unique_ptr<ZnXmlInputSource> ZnXmlInputSource::fromBytes(std::string_view bytes)
{
    auto source = std::make_unique<ZnXmlInputSource>();
    source->setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
    return source;
}

ZnXmlInputSource::~ZnXmlInputSource()
{
    delete d->decoder;
    delete d;
}

void ZnXmlInputSource::setData(const ZnString &text)
{
    d->text = text;
    d->position = 0;
    // Texts past the int range are cut there; positions are 32-bit.
    d->length = int(std::min<ZnSizeType>(text.size(), 0x7fffffff));
    d->endOfDataReported = false;
    d->invalidFrom = -1;
    d->textNormalised = false;
    d->finished = false;
}

void ZnXmlInputSource::setData(const ZnByteArray &bytes)
{
    d->decodedInvalidAt = -1;
    const ZnString text = fromRawData(bytes, false);
    const int invalidAt = d->decodedInvalidAt;
    setData(text);
    d->invalidFrom = invalidAt < d->length ? invalidAt : -1;
}

void ZnXmlInputSource::fetchData()
{
    ZnIODevice *device = d->device;
    if (!device)
        return;
    ZnByteArray block;
    ZnString text;
    d->fetchReadBytes = false;
    d->decodedInvalidAt = -1;
    const bool canRead = device->isOpen() || device->open(ZnIODevice::ReadOnly);
    // Bytes that decode to no text yet (a character cut by the block's end,
    // a byte-order mark) do not end the document: reading goes on while the
    // device delivers bytes.
    for (int attempt = 0; canRead && attempt < 64; ++attempt) {
        block = ZnByteArray::uninitialized(BlockSize);
        ZnSizeType n = device->read(block.data(), BlockSize);
        if (n <= 0 && device->waitForReadyRead(-1))
            n = device->read(block.data(), BlockSize);
        block.resize(n < 0 ? 0 : n);
        if (n <= 0)
            break;
        d->fetchReadBytes = true;
        text = fromRawData(block, false);
        if (!text.isEmpty())
            break;
    }
    const int invalidAt = d->decodedInvalidAt;
    setData(text);
    d->invalidFrom = invalidAt < d->length ? invalidAt : -1;
}

ZnString ZnXmlInputSource::data() const
{
    if (d->endOfDataReported) {
        d->endOfDataReported = false;
        const_cast<ZnXmlInputSource *>(this)->fetchData();
    }
    return d->text;
}

ZnChar ZnXmlInputSource::next()
{
    if (d->normaliseLineEnds && !d->textNormalised && d->position < d->length) {
        d->textNormalised = true;
        const ZnSizeType removed = ZnXmlPrivate::normaliseLineEnds(d->text, d->position, &d->crPending, d->invalidFrom);
        d->length = int(std::min<ZnSizeType>(d->text.size(), 0x7fffffff));
        if (d->invalidFrom >= 0)
            d->invalidFrom -= int(removed);
        if (d->position >= d->length) // the text was one LF after a CR
            return next();
    }
    if (d->position < d->length) {
        const char16_t c = d->text.utf16()[d->position++];
        return ZnChar(c == EndOfData ? EndOfDocument : c);
    }
    if (d->finished) // the text the end of the document brought is used up
        return ZnChar(EndOfDocument);
    if (d->endOfDataReported) {
        d->endOfDataReported = false;
        fetchData();
        if (d->position < d->length)
            return next();
        // Bytes came but no text yet: more may complete it.
        if (d->device && d->fetchReadBytes) {
            d->endOfDataReported = true;
            return ZnChar(EndOfData);
        }
        if (finishTruncatedCharacter())
            return next();
        return ZnChar(EndOfDocument);
    }
    d->endOfDataReported = true;
    d->fetchReadBytes = false; // no fetch this time
    return ZnChar(EndOfData);
}

bool ZnXmlInputSource::finishTruncatedCharacter()
{
    // The document ends inside a character: it stands as one replacement
    // character, marked as input the decoder could not map (strict reading
    // refuses it), and the decoder starts afresh. Bytes still waiting for
    // the choice of a decoder (a document of fewer than four) come first.
    ZnString text;
    int invalidAt = -1;
    if (!d->decoder && !d->signatureBytes.isEmpty()) {
        const ZnByteArray held = d->signatureBytes;
        d->signatureBytes.clear();
        d->finalBytes = true;
        text = fromRawData(held, false);
        d->finalBytes = false;
        invalidAt = d->decodedInvalidAt;
    }
    if (d->decoder && d->decoder->needsMoreData()) {
        ZnTextCodec *codec = const_cast<ZnTextCodec *>(d->decoder->codec());
        delete d->decoder;
        d->decoder = makeDecoder(codec);
        if (invalidAt < 0)
            invalidAt = int(text.size());
        text.append(ZnChar(char16_t(0xfffd)));
    }
    if (text.isEmpty())
        return false;
    setData(text);
    d->invalidFrom = invalidAt;
    d->finished = true;
    return true;
}

void ZnXmlInputSource::reset()
{
    d->endOfDataReported = false;
    d->position = 0;
}

ZnString ZnXmlInputSource::fromRawData(const ZnByteArray &block, bool beginning)
{
    d->decodedInvalidAt = -1;
    if (block.isEmpty())
        return ZnString();
    if (beginning) {
        delete d->decoder;
        d->decoder = nullptr;
        d->signatureBytes.clear();
    }
    ZnByteArray data = block;
    int mib = 106;
    if (!d->decoder) {
        // The decoder is chosen from the first four bytes: fewer wait for
        // more (or for the end of the document).
        if (!d->signatureBytes.isEmpty()) {
            data = d->signatureBytes;
            data.append(block);
            d->signatureBytes.clear();
        }
        if (data.size() < 4 && !d->finalBytes) {
            d->signatureBytes = data;
            return ZnString();
        }
        d->declarationBytes.clear();
        d->declarationText.clear();
        d->lookingForDeclaration = true;
        mib = ZnXmlPrivate::firstDecoderMib(data.constData(), data.size());
        d->decoder = makeDecoder(ZnTextCodec::codecForMib(mib));
    }
    ZnSizeType invalidBefore = invalidCount(d->decoder);
    bool startsInside = d->decoder && d->decoder->needsMoreData();
    ZnString text = decodeAll(d->decoder, data);
    if (d->lookingForDeclaration) {
        // The scan runs over all text decoded while looking. It only goes on
        // past this block while no '>' has been seen in fewer than 255
        // characters, so the earlier text is kept only in that case.
        bool more = false;
        ZnString name;
        if (d->declarationText.isEmpty()) {
            name = ZnXmlPrivate::scanEncodingDeclaration(ZnStringView(text), &more);
        } else {
            d->declarationText.append(text);
            name = ZnXmlPrivate::scanEncodingDeclaration(ZnStringView(d->declarationText), &more);
        }
        if (!name.isEmpty()) {
            ZnTextCodec *codec = ZnTextCodec::codecForName(name.toLatin1());
            if (codec && codec->mibNumber() != mib) {
                delete d->decoder;
                d->decoder = makeDecoder(codec);
                if (d->decoder && !d->declarationBytes.isEmpty())
                    decodeAll(d->decoder, d->declarationBytes);
                invalidBefore = invalidCount(d->decoder);
                startsInside = d->decoder && d->decoder->needsMoreData();
                text = decodeAll(d->decoder, data);
            }
        }
        d->lookingForDeclaration = more;
        if (more) {
            if (d->declarationText.isEmpty())
                d->declarationText = text;
            d->declarationBytes.append(data);
        } else {
            d->declarationText.clear();
            d->declarationBytes.clear();
        }
    }
    const ZnSizeType replaced = invalidCount(d->decoder) - invalidBefore;
    if (replaced > 0)
        d->decodedInvalidAt = firstReplacement(d->decoder, data, text, replaced, startsInside);
    return text;
}
