// Codec detection: the codec of the process's locale (cached in the
// registry), of a byte-order mark, and of an HTML character-set declaration.
// Every path ends in the registry's look-ups by name or number.
//
// The locale is read only through the core's locale seam, so tests can
// present any locale. The cached locale codec is an atomic pointer read with
// acquire loads and written with plain stores outside the registry lock;
// concurrent detections store the same result, and the last store wins.
// Covered by tests/codecs/test_detection.cpp.

#include "codecs/registry_p.h"

#include <zntext/core/localeseam.h>

#include <cstring>

namespace {

// A codec for a locale name, or for its part before a modifier ("@euro").
ZnTextCodec *codecForLocaleName(const ZnByteArray &name)
{
    ZnTextCodec *codec = ZnTextCodec::codecForName(name);
    const ZnSizeType at = name.indexOf('@');
    if (!codec && at >= 0)
        codec = ZnTextCodec::codecForName(name.left(at));
    return codec && codec->mibNumber() != 3 ? codec : nullptr; // see detectLocaleCodec
}

// The part after the first ".", or null when there is none.
ZnByteArray afterDot(const ZnByteArray &name)
{
    const ZnSizeType dot = name.indexOf('.');
    return dot >= 0 ? name.mid(dot + 1) : ZnByteArray();
}

bool isEmptyOrC(const ZnByteArray &value)
{
    return value.isEmpty() || value == "C";
}

ZnTextCodec *detectLocaleCodec()
{
    ZnCoreApplicationPrivate::initLocale();

    // The C locale's "ANSI_X3.4-1968" names US-ASCII, which would turn every
    // byte above 0x7F into a replacement: such locales keep the fallback
    // below, ISO 8859-1, which loses no byte.
    const ZnByteArray codeset = ZnCorePrivate::localeCodeset();
    if (!codeset.isNull())
        if (ZnTextCodec *codec = ZnTextCodec::codecForName(codeset))
            if (codec->mibNumber() != 3)
                return codec;

    const ZnByteArray ctype = ZnCorePrivate::localeCtypeName();
    ZnByteArray lang = ZnCorePrivate::localeEnvironment("LC_ALL");
    if (isEmptyOrC(lang))
        lang = ZnCorePrivate::localeEnvironment("LC_CTYPE");
    if (isEmptyOrC(lang))
        lang = ZnCorePrivate::localeEnvironment("LANG");

    // A code set named after the "." is the locale's own statement of its
    // encoding; the whole names are tried only when there is none.
    ZnTextCodec *codec = nullptr;
    bool namedCodeset = false;
    const ZnByteArray ctypeSet = afterDot(ctype);
    if (!ctypeSet.isNull())
        codec = codecForLocaleName(ctypeSet);
    const ZnByteArray langSet = afterDot(lang);
    if (!codec && !langSet.isNull())
        codec = codecForLocaleName(langSet);
    namedCodeset = codec != nullptr;
    if (!codec && !isEmptyOrC(ctype))
        codec = codecForLocaleName(ctype);
    if (!codec && !lang.isEmpty())
        codec = codecForLocaleName(lang);

    // "@euro" locales use ISO 8859-15, unless the locale named its code set
    // outright (de_DE.UTF-8@euro is a UTF-8 locale).
    if (!namedCodeset && ((!codec && ctype.contains("@euro")) || lang.contains("@euro")))
        codec = codecForLocaleName("ISO 8859-15");
    if (!codec)
        codec = ZnTextCodec::codecForName("ISO 8859-1");
    return codec;
}

inline bool startsWithBytes(const ZnByteArray &ba, int size, const char *bytes, int n)
{
    return size >= n && std::memcmp(ba.constData(), bytes, std::size_t(n)) == 0;
}

} // namespace

namespace {

// The registry's locale-codec slot, found once: its address stays the same
// for the registry's lifetime, so the cached codec is read without the lock.
std::atomic<ZnTextCodec *> *localeSlot()
{
    static std::atomic<std::atomic<ZnTextCodec *> *> found{nullptr};
    std::atomic<ZnTextCodec *> *slot = found.load(std::memory_order_acquire);
    if (!slot) {
        slot = ZnTextCodecPrivate::localeCodecSlot();
        found.store(slot, std::memory_order_release);
    }
    return slot;
}

} // namespace

ZnTextCodec *ZnTextCodec::codecForLocale()
{
    if (ZnTextCodecPrivate::registryTornDown())
        return nullptr;
    std::atomic<ZnTextCodec *> *slot = localeSlot();
    if (!slot)
        return nullptr;
    if (ZnTextCodec *cached = slot->load(std::memory_order_acquire))
        return cached;
    if (!ZnTextCodecPrivate::ensureBuiltinCodecs())
        return nullptr;
    ZnTextCodec *codec = detectLocaleCodec();
    slot->store(codec, std::memory_order_release);
    return codec;
}

void ZnTextCodec::setCodecForLocale(ZnTextCodec *c)
{
    if (ZnTextCodecPrivate::registryTornDown())
        return;
    if (std::atomic<ZnTextCodec *> *slot = localeSlot())
        slot->store(c, std::memory_order_release);
}

ZnTextCodec *ZnTextCodec::codecForUtfText(const ZnByteArray &ba, ZnTextCodec *defaultCodec)
{
    const int size = ba.size() > 0x7FFFFFFF ? 0x7FFFFFFF : int(ba.size());
    // Longer marks first: FF FE 00 00 is UTF-32LE, not UTF-16LE.
    if (startsWithBytes(ba, size, "\x00\x00\xFE\xFF", 4))
        return codecForMib(1018);
    if (startsWithBytes(ba, size, "\xFF\xFE\x00\x00", 4))
        return codecForMib(1019);
    if (startsWithBytes(ba, size, "\xFE\xFF", 2))
        return codecForMib(1013);
    if (startsWithBytes(ba, size, "\xFF\xFE", 2))
        return codecForMib(1014);
    if (startsWithBytes(ba, size, "\xEF\xBB\xBF", 3))
        return codecForMib(106);
    return defaultCodec;
}

ZnTextCodec *ZnTextCodec::codecForUtfText(const ZnByteArray &ba)
{
    return codecForUtfText(ba, codecForMib(4));
}

ZnTextCodec *ZnTextCodec::codecForHtml(const ZnByteArray &ba, ZnTextCodec *defaultCodec)
{
    if (ZnTextCodec *marked = codecForUtfText(ba, nullptr))
        return marked;
    const ZnByteArray header = ba.left(1024).toLower();
    const ZnSizeType meta = header.indexOf(ZnByteArrayView("meta ", 5));
    if (meta < 0)
        return defaultCodec;
    const ZnSizeType charset = header.indexOf(ZnByteArrayView("charset=", 8), meta);
    if (charset < 0)
        return defaultCodec;
    const ZnSizeType start = charset + 8;
    // The byte at `start` is not examined, so an opening quote stays in the
    // name; the lenient name matching ignores it.
    ZnSizeType end = -1;
    for (ZnSizeType i = start + 1; i < header.size(); ++i) {
        const char c = header.at(i);
        if (c == '"' || c == '\'' || c == '>') {
            end = i;
            break;
        }
    }
    if (end < 0)
        return defaultCodec;
    ZnByteArray name = header.mid(start, end - start);
    if (name == "unicode")
        name = ZnByteArray("UTF-8");
    ZnTextCodec *codec = codecForName(name);
    return codec ? codec : defaultCodec;
}

ZnTextCodec *ZnTextCodec::codecForHtml(const ZnByteArray &ba)
{
    return codecForHtml(ba, codecForName("ISO-8859-1"));
}

ZnTextCodec *Zn::codecForHtml(const ZnByteArray &ba)
{
    return ZnTextCodec::codecForHtml(ba);
}
