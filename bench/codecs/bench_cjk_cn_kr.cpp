// The Chinese and Korean double-byte codecs against ICU's converters and the C
// library's iconv, with memcpy of the output size as the ceiling. Texts are
// real prose: the translated descriptions of the shared MIME-type database in
// ../shared/corpora/xml/freedesktop.org.xml (zh_CN for GB18030, zh_TW for
// Big5, ko for EUC-KR), kept to the characters that zntext, ICU and iconv all
// encode to the same bytes (so that every implementation converts the same
// text), and repeated to about 1 Mi units. Cases (CASE/TEXT/IMPL, as in
// main.cpp):
//   cjk-decode/CHARSET   bytes -> UTF-16
//   cjk-encode/CHARSET   UTF-16 -> bytes
// Every implementation's output is checked once before it is timed. zntext
// goes through the public one-shot conversions, which allocate their result;
// the peers write into buffers allocated beforehand.

#include <zntext/codecs.h>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t targetSize = 1 << 20;

struct Charset {
    const char *name; // as zntext, ICU and iconv know it
    const char *iconvName;
    std::vector<const char *> languages;
};

const Charset charsets[] = {
    {"GB18030", "GB18030", {"zh_CN"}},
    {"Big5", "BIG5", {"zh_TW"}},
    {"EUC-KR", "EUC-KR", {"ko"}},
};
constexpr std::size_t charsetCount = sizeof charsets / sizeof charsets[0];

struct Case {
    std::string bytes;    // the text in the character set
    std::u16string units; // the same text in UTF-16
    std::string error;    // why there is no text
};

// The character data of every element with xml:lang="LANG", in document order.
std::u16string prose(const std::string &xml, const std::set<std::string> &languages)
{
    std::string utf8;
    for (const std::string &lang : languages) {
        const std::string open = "xml:lang=\"" + lang + "\">";
        for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
            at += open.size();
            const std::size_t end = xml.find('<', at);
            if (end == std::string::npos)
                break;
            utf8.append(xml, at, end - at);
            utf8 += '\n';
        }
    }
    return ZnString::fromUtf8(utf8.data(), ZnSizeType(utf8.size())).toStdU16String();
}

Case makeCase(const Charset &charset)
{
    Case c;
    std::ifstream in(ZN_SHARED_DIR "/corpora/xml/freedesktop.org.xml", std::ios::binary);
    if (!in) {
        c.error = "the shared corpus is not there";
        return c;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ZnTextCodec *codec = ZnTextCodec::codecForName(charset.name);
    if (!codec) {
        c.error = "codec not registered";
        return c;
    }
    const std::u16string all = prose(xml, std::set<std::string>(charset.languages.begin(), charset.languages.end()));
    // Keep the characters on which the three implementations agree; a
    // character is a BMP unit here (surrogates are dropped).
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> cnv(ucnv_open(charset.name, &status), ucnv_close);
    iconv_t cd = iconv_open(charset.iconvName, "UTF-16LE");
    std::map<char16_t, bool> agrees;
    auto agree = [&](char16_t u) {
        const auto known = agrees.find(u);
        if (known != agrees.end())
            return known->second;
        bool ok = u < 0xD800 || u > 0xDFFF;
        ZnTextCodec::State zs(ZnTextCodec::InvalidAsNull);
        const std::string zn = codec->fromUnicode(reinterpret_cast<const ZnChar *>(&u), 1, &zs).toStdString();
        ok = ok && zs.invalidCount == 0;
        if (ok && U_SUCCESS(status)) {
            char buf[8];
            UErrorCode err = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            const int32_t n = ucnv_fromUChars(cnv.get(), buf, sizeof buf, reinterpret_cast<const UChar *>(&u), 1, &err);
            ok = U_SUCCESS(err) && std::string(buf, std::size_t(n)) == zn;
        }
        if (ok && cd != iconv_t(-1)) {
            char buf[8];
            char *in = reinterpret_cast<char *>(&u), *o = buf;
            std::size_t inLeft = 2, outLeft = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            ok = iconv(cd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) &&
                 std::string(buf, std::size_t(o - buf)) == zn;
        }
        agrees[u] = ok;
        return ok;
    };
    std::u16string kept;
    for (char16_t u : all)
        if (agree(u))
            kept += u;
    if (cd != iconv_t(-1))
        iconv_close(cd);
    if (kept.empty()) {
        c.error = "no text in these languages";
        return c;
    }
    while (c.units.size() < targetSize)
        c.units += kept;
    const ZnByteArray bytes = codec->fromUnicode(ZnStringView(c.units));
    c.bytes = bytes.toStdString();
    return c;
}

std::vector<Case> &cases()
{
    static std::vector<Case> all(charsetCount);
    return all;
}

const Case &caseFor(std::size_t k)
{
    static std::vector<bool> made(charsetCount);
    if (!made[k]) {
        cases()[k] = makeCase(charsets[k]);
        made[k] = true;
    }
    return cases()[k];
}

const char *unitBytes(const std::u16string &s)
{
    return reinterpret_cast<const char *>(s.data());
}

void runZntext(benchmark::State &state, std::size_t k, bool decode)
{
    const Case &c = caseFor(k);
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
        if (codec->fromUnicode(units, int(c.units.size())).toStdString() != c.bytes) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            ZnByteArray b = codec->fromUnicode(units, int(c.units.size()));
            benchmark::DoNotOptimize(b.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes.size()));
}

void runIcu(benchmark::State &state, std::size_t k, bool decode)
{
    const Case &c = caseFor(k);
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
    std::vector<char> bytes(c.bytes.size() + 16);
    auto convert = [&]() -> bool {
        UErrorCode err = U_ZERO_ERROR;
        if (decode) {
            const int32_t n = ucnv_toUChars(cnv.get(), reinterpret_cast<UChar *>(units.data()), int32_t(units.size()),
                                            c.bytes.data(), int32_t(c.bytes.size()), &err);
            return U_SUCCESS(err) && std::size_t(n) == c.units.size();
        }
        const int32_t n =
            ucnv_fromUChars(cnv.get(), bytes.data(), int32_t(bytes.size()),
                            reinterpret_cast<const UChar *>(c.units.data()), int32_t(c.units.size()), &err);
        return U_SUCCESS(err) && std::size_t(n) == c.bytes.size();
    };
    const bool ok = convert() && (decode ? std::memcmp(units.data(), c.units.data(), c.units.size() * 2) == 0
                                         : std::memcmp(bytes.data(), c.bytes.data(), c.bytes.size()) == 0);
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

void runIconv(benchmark::State &state, std::size_t k, bool decode)
{
    const Case &c = caseFor(k);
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
    const std::string expected = decode ? std::string(unitBytes(c.units), c.units.size() * 2) : c.bytes;
    std::vector<char> out(expected.size() + 16);
    auto convert = [&]() -> std::ptrdiff_t {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(source.data());
        std::size_t inLeft = source.size();
        char *o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1))
            return -1;
        return o - out.data();
    };
    const std::ptrdiff_t n = convert();
    if (n != std::ptrdiff_t(expected.size()) || std::memcmp(out.data(), expected.data(), expected.size()) != 0) {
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

void runMemcpy(benchmark::State &state, std::size_t k, bool decode)
{
    const Case &c = caseFor(k);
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
        void (*run)(benchmark::State &, std::size_t, bool);
    };
    static const Impl impls[] = {{"zntext", runZntext}, {"icu", runIcu}, {"iconv", runIconv}, {"memcpy", runMemcpy}};
    for (bool decode : {true, false}) {
        for (std::size_t k = 0; k < charsetCount; ++k) {
            for (const Impl &impl : impls) {
                const std::string name =
                    std::string(decode ? "cjk-decode/" : "cjk-encode/") + charsets[k].name + "/" + impl.name;
                benchmark::RegisterBenchmark(name.c_str(), [k, decode, impl](benchmark::State &state) {
                    impl.run(state, k, decode);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return 0;
}

const int registered = registerAll();

} // namespace
