// The Japanese codecs (Shift_JIS, EUC-JP, ISO-2022-JP) against ICU's
// converters and the C library's iconv, with memcpy of the output size as
// the ceiling. Two real texts, each kept to the characters on which zntext,
// ICU and iconv agree character by character (so that every implementation
// converts the same text), and repeated to about 1 Mi UTF-16 units:
//   mime     the Japanese descriptions of the shared MIME-type database
//            (xml:lang="ja" in ../shared/corpora/xml/freedesktop.org.xml):
//            short phrases, mostly kana and kanji with some Latin words;
//   xmlspec  the Japanese translation of the XML specification from the W3C
//            conformance suite (../shared/corpora/xmlconf/japanese/
//            pr-xml-utf-8.xml): prose inside markup, about four fifths ASCII.
// Cases (CASE/TEXT/IMPL, as in main.cpp):
//   jp-decode/CHARSET-TEXT   bytes -> UTF-16
//   jp-encode/CHARSET-TEXT   UTF-16 -> bytes
// Every implementation's output is checked once before it is timed (an
// ISO-2022-JP encoder may place its escape sequences differently: its bytes
// must decode to the text). zntext goes through the public one-shot
// conversions, which allocate their result; the peers write into buffers
// allocated beforehand.

#include <zntext/codecs.h>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t targetSize = 1 << 20;

struct Charset {
    const char *name; // as zntext and ICU know it
    const char *iconvName;
};

const Charset charsets[] = {{"Shift_JIS", "SHIFT_JIS"}, {"EUC-JP", "EUC-JP"}, {"ISO-2022-JP", "ISO-2022-JP"}};
constexpr std::size_t charsetCount = sizeof charsets / sizeof charsets[0];

const char *const texts[] = {"mime", "xmlspec"};
constexpr std::size_t textCount = 2;

struct Case {
    std::string bytes;    // the text in the character set, as zntext writes it
    std::u16string units; // the same text in UTF-16
    std::string error;    // why there is no text
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string fromUtf8(const std::string &utf8)
{
    return ZnString::fromUtf8(utf8.data(), ZnSizeType(utf8.size())).toStdU16String();
}

// The character data of every element with xml:lang="ja", in document order.
std::u16string mimeText()
{
    const std::string xml = readFile(ZN_SHARED_DIR "/corpora/xml/freedesktop.org.xml");
    std::string utf8;
    const std::string open = "xml:lang=\"ja\">";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        const std::size_t end = xml.find('<', at);
        if (end == std::string::npos)
            break;
        utf8.append(xml, at, end - at);
        utf8 += '\n';
    }
    return fromUtf8(utf8);
}

std::u16string xmlspecText()
{
    return fromUtf8(readFile(ZN_SHARED_DIR "/corpora/xmlconf/japanese/pr-xml-utf-8.xml"));
}

Case makeCase(const Charset &charset, std::size_t text)
{
    Case c;
    const std::u16string all = text == 0 ? mimeText() : xmlspecText();
    if (all.empty()) {
        c.error = "the shared corpus is not there";
        return c;
    }
    const ZnTextCodec *codec = ZnTextCodec::codecForName(charset.name);
    if (!codec) {
        c.error = "codec not registered";
        return c;
    }
    // Keep the characters that the three implementations encode alike and
    // decode back; a character is a BMP unit here (surrogates are dropped).
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> cnv(ucnv_open(charset.name, &status), ucnv_close);
    iconv_t fromCd = iconv_open(charset.iconvName, "UTF-16LE");
    iconv_t toCd = iconv_open("UTF-16LE", charset.iconvName);
    std::map<char16_t, bool> agrees;
    auto agree = [&](char16_t u) {
        const auto known = agrees.find(u);
        if (known != agrees.end())
            return known->second;
        bool ok = u < 0xD800 || u > 0xDFFF;
        ZnTextCodec::State zs(ZnTextCodec::InvalidAsNull);
        const std::string zn = codec->fromUnicode(reinterpret_cast<const ZnChar *>(&u), 1, &zs).toStdString();
        ok = ok && zs.invalidCount == 0 && zn != "\x81\xA0"; // not Shift_JIS's stand-in for JIS X 0212
        ok = ok && codec->toUnicode(zn.data(), int(zn.size())).toStdU16String() == std::u16string(1, u);
        if (ok && U_SUCCESS(status)) {
            char buf[16];
            UErrorCode err = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            const int32_t n = ucnv_fromUChars(cnv.get(), buf, sizeof buf, reinterpret_cast<const UChar *>(&u), 1, &err);
            ok = U_SUCCESS(err) && std::string(buf, std::size_t(n)) == zn;
            UChar back[4];
            err = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            ok = ok && ucnv_toUChars(cnv.get(), back, 4, zn.data(), int32_t(zn.size()), &err) == 1 && U_SUCCESS(err) &&
                 back[0] == u;
        }
        if (ok && fromCd != iconv_t(-1) && toCd != iconv_t(-1)) {
            char buf[16];
            char *in = reinterpret_cast<char *>(&u), *o = buf;
            std::size_t inLeft = 2, outLeft = sizeof buf;
            iconv(fromCd, nullptr, nullptr, nullptr, nullptr);
            ok = iconv(fromCd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) &&
                 iconv(fromCd, nullptr, nullptr, &o, &outLeft) != std::size_t(-1) &&
                 std::string(buf, std::size_t(o - buf)) == zn;
            char16_t back[4];
            in = const_cast<char *>(zn.data());
            inLeft = zn.size();
            o = reinterpret_cast<char *>(back);
            outLeft = sizeof back;
            iconv(toCd, nullptr, nullptr, nullptr, nullptr);
            ok = ok && iconv(toCd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) &&
                 o == reinterpret_cast<char *>(back + 1) && back[0] == u;
        }
        agrees[u] = ok;
        return ok;
    };
    std::u16string kept;
    for (char16_t u : all)
        if (agree(u))
            kept += u;
    for (iconv_t cd : {fromCd, toCd})
        if (cd != iconv_t(-1))
            iconv_close(cd);
    if (kept.empty()) {
        c.error = "no text the implementations agree on";
        return c;
    }
    while (c.units.size() < targetSize)
        c.units += kept;
    c.bytes = codec->fromUnicode(ZnStringView(c.units)).toStdString();
    return c;
}

const Case &caseFor(std::size_t k, std::size_t text)
{
    static std::vector<Case> all(charsetCount * textCount);
    static std::vector<bool> made(charsetCount * textCount);
    const std::size_t i = k * textCount + text;
    if (!made[i]) {
        all[i] = makeCase(charsets[k], text);
        made[i] = true;
    }
    return all[i];
}

const char *unitBytes(const std::u16string &s)
{
    return reinterpret_cast<const char *>(s.data());
}

// Whether `bytes` from a peer's encoder say `units`: the same bytes as
// zntext's, or (ISO-2022-JP) bytes that zntext decodes to the text.
bool encodedAlike(std::size_t k, const Case &c, const char *bytes, std::size_t n)
{
    if (n == c.bytes.size() && std::memcmp(bytes, c.bytes.data(), n) == 0)
        return true;
    const ZnTextCodec *codec = ZnTextCodec::codecForName(charsets[k].name);
    return codec->mibNumber() == 39 && codec->toUnicode(bytes, int(n)).toStdU16String() == c.units;
}

void runZntext(benchmark::State &state, std::size_t k, std::size_t text, bool decode)
{
    const Case &c = caseFor(k, text);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    const ZnTextCodec *codec = ZnTextCodec::codecForName(charsets[k].name);
    const auto *units = reinterpret_cast<const ZnChar *>(c.units.data());
    if (decode) {
        if (codec->toUnicode(c.bytes.data(), int(c.bytes.size())).toStdU16String() != c.units) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            ZnString s = codec->toUnicode(c.bytes.data(), int(c.bytes.size()));
            benchmark::DoNotOptimize(s.constData());
        }
    } else {
        for (auto _ : state) {
            ZnByteArray b = codec->fromUnicode(units, int(c.units.size()));
            benchmark::DoNotOptimize(b.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void runIcu(benchmark::State &state, std::size_t k, std::size_t text, bool decode)
{
    const Case &c = caseFor(k, text);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> cnv(ucnv_open(charsets[k].name, &status), ucnv_close);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no such converter");
        return;
    }
    std::vector<char16_t> units(c.units.size() + 16);
    std::vector<char> bytes(2 * c.bytes.size() + 16);
    int32_t written = 0;
    auto convert = [&]() -> bool {
        UErrorCode err = U_ZERO_ERROR;
        if (decode) {
            written = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar *>(units.data()), int32_t(units.size()),
                                    c.bytes.data(), int32_t(c.bytes.size()), &err);
            return U_SUCCESS(err);
        }
        written = ucnv_fromUChars(cnv.get(), bytes.data(), int32_t(bytes.size()),
                                  reinterpret_cast<const UChar *>(c.units.data()), int32_t(c.units.size()), &err);
        return U_SUCCESS(err);
    };
    const bool ok = convert() && (decode ? std::size_t(written) == c.units.size() &&
                                               std::memcmp(units.data(), c.units.data(), c.units.size() * 2) == 0
                                         : encodedAlike(k, c, bytes.data(), std::size_t(written)));
    if (!ok) {
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void runIconv(benchmark::State &state, std::size_t k, std::size_t text, bool decode)
{
    const Case &c = caseFor(k, text);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    // UTF-16 in memory is little-endian here, as on every x86-64 machine.
    iconv_t cd = decode ? iconv_open("UTF-16LE", charsets[k].iconvName) : iconv_open(charsets[k].iconvName, "UTF-16LE");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv has no such conversion");
        return;
    }
    const std::string source = decode ? c.bytes : std::string(unitBytes(c.units), c.units.size() * 2);
    std::vector<char> out(decode ? c.units.size() * 2 + 16 : 2 * c.bytes.size() + 16);
    auto convert = [&]() -> std::ptrdiff_t {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(source.data());
        std::size_t inLeft = source.size();
        char *o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1) ||
            iconv(cd, nullptr, nullptr, &o, &outLeft) == std::size_t(-1))
            return -1;
        return o - out.data();
    };
    const std::ptrdiff_t n = convert();
    const bool ok = n >= 0 && (decode ? std::size_t(n) == c.units.size() * 2 &&
                                            std::memcmp(out.data(), c.units.data(), std::size_t(n)) == 0
                                      : encodedAlike(k, c, out.data(), std::size_t(n)));
    if (!ok) {
        iconv_close(cd);
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void runMemcpy(benchmark::State &state, std::size_t k, std::size_t text, bool decode)
{
    const Case &c = caseFor(k, text);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    const std::size_t size = decode ? c.units.size() * 2 : c.bytes.size();
    const char *from = decode ? unitBytes(c.units) : c.bytes.data();
    std::vector<char> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), from, size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

int registerAll()
{
    struct Impl {
        const char *name;
        void (*run)(benchmark::State &, std::size_t, std::size_t, bool);
    };
    static const Impl impls[] = {{"zntext", runZntext}, {"icu", runIcu}, {"iconv", runIconv}, {"memcpy", runMemcpy}};
    for (bool decode : {true, false}) {
        for (std::size_t k = 0; k < charsetCount; ++k) {
            for (std::size_t text = 0; text < textCount; ++text) {
                for (const Impl &impl : impls) {
                    const std::string name = std::string(decode ? "jp-decode/" : "jp-encode/") + charsets[k].name +
                                             "-" + texts[text] + "/" + impl.name;
                    benchmark::RegisterBenchmark(name.c_str(), [k, text, decode, impl](benchmark::State &state) {
                        impl.run(state, k, text, decode);
                    })->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
    return 0;
}

const int registered = registerAll();

} // namespace
