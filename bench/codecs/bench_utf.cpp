// The Unicode codecs against ICU's converters and the C library's iconv, with
// memcpy of the output size as the ceiling, on the same two texts: plain
// ASCII and a mix of Latin, Cyrillic, Greek, CJK and emoji (about 1 MiB of
// UTF-8 each). Cases:
//   utf8-decode         UTF-8 -> UTF-16
//   utf8-encode         UTF-16 -> UTF-8
//   utf16-decode-bom    little-endian UTF-16 after a mark, through the detecting codec
//   utf16le-encode      UTF-16 -> UTF-16LE
//   utf32-decode-bom    little-endian UTF-32 after a mark, through the detecting codec
//   utf32-encode-bom    UTF-16 -> UTF-32 with a mark
// Every implementation's output is checked once before it is timed, so a
// fast wrong answer shows as an error, not as a figure. zntext goes through
// the public codec API (the one-shot toUnicode/fromUnicode, which allocate
// their result); the peers write into buffers allocated beforehand.
// Names follow main.cpp's CASE/TEXT/IMPL convention.

#include <zntext/codecs.h>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <functional>
#include <iconv.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t targetSize = 1 << 20;

struct Text {
    std::string utf8;
    std::u16string utf16;
};

std::u16string utf16FromUtf8(const std::string &utf8)
{
    // ICU builds the reference, independently of the converters measured.
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(&out[0]), int32_t(out.size()), &length, utf8.data(), int32_t(utf8.size()),
                  &status);
    out.resize(U_SUCCESS(status) ? std::size_t(length) : 0);
    return out;
}

Text makeText(const std::vector<const char *> &lines)
{
    Text t;
    while (t.utf8.size() < targetSize)
        for (const char *line : lines)
            t.utf8 += line;
    t.utf16 = utf16FromUtf8(t.utf8);
    return t;
}

const Text &asciiText()
{
    static const Text t = makeText({
        "The quick brown fox jumps over the lazy dog; 0123456789 times, (and again).\n",
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n",
        "<item id=\"42\" kind=\"plain\">ASCII only: letters, digits &amp; punctuation!</item>\n",
    });
    return t;
}

const Text &mixedText()
{
    static const Text t = makeText({
        "Grüße aus Zürich: café, crème brûlée, Ærøskøbing, Łódź, señor.\n",
        "Съешь же ещё этих мягких французских булок, да выпей чаю.\n",
        "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, καλημέρα κόσμε.\n",
        "你好，世界！日本語のテキストと한국어 텍스트를 섞어서.\n",
        "Emoji: 😀🎉👍🏽🚀 and 𝄞𝕏 in between.\n",
    });
    return t;
}

std::string bytesOf(const std::u16string &s, bool bigEndian, bool mark)
{
    std::string out;
    out.reserve(s.size() * 2 + 2);
    auto put = [&](char16_t u) {
        const char hi = char(u >> 8), lo = char(u & 0xff);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    if (mark)
        put(0xfeff);
    for (char16_t u : s)
        put(u);
    return out;
}

std::string utf32Of(const std::u16string &s, bool bigEndian, bool mark)
{
    std::string out;
    out.reserve(s.size() * 4 + 4);
    auto put = [&](char32_t c) {
        const char b[4] = {char(c >> 24), char((c >> 16) & 0xff), char((c >> 8) & 0xff), char(c & 0xff)};
        for (int i = 0; i < 4; ++i)
            out += b[bigEndian ? i : 3 - i];
    };
    if (mark)
        put(0xfeff);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < s.size())
            c = 0x10000 + ((c - 0xd800) << 10) + (s[++i] - 0xdc00);
        put(c);
    }
    return out;
}

// One case: its input bytes, the exact output expected, and the names the
// three implementations know its encoding by.
struct Case {
    const char *name;
    bool decode;
    std::string input;     // bytes (decode) or UTF-16 units as native bytes (encode)
    std::string output;    // expected bytes (encode) or UTF-16 units as native bytes (decode)
    std::string altOutput; // another acceptable output (a peer's choice of byte order), or empty
    const char *zntextCodec;
    const char *icuConverter;
    const char *iconvName;
};

std::string nativeBytes(const std::u16string &s)
{
    return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2);
}

std::vector<Case> makeCases(const Text &t)
{
    const std::string units = nativeBytes(t.utf16);
    return {
        {"utf8-decode", true, t.utf8, units, "", "UTF-8", "UTF-8", "UTF-8"},
        {"utf8-encode", false, units, t.utf8, "", "UTF-8", "UTF-8", "UTF-8"},
        {"utf16-decode-bom", true, bytesOf(t.utf16, false, true), units, "", "UTF-16", "UTF-16", "UTF-16"},
        {"utf16le-encode", false, units, bytesOf(t.utf16, false, false), "", "UTF-16LE", "UTF-16LE", "UTF-16LE"},
        {"utf32-decode-bom", true, utf32Of(t.utf16, false, true), units, "", "UTF-32", "UTF-32", "UTF-32"},
        {"utf32-encode-bom", false, units, utf32Of(t.utf16, true, true), utf32Of(t.utf16, false, true), "UTF-32",
         "UTF-32", "UTF-32"},
    };
}

bool matches(const Case &c, const char *data, std::size_t size)
{
    const std::string got(data, size);
    return got == c.output || (!c.altOutput.empty() && got == c.altOutput);
}

const ZnChar *unitsOf(const std::string &bytes)
{
    return reinterpret_cast<const ZnChar *>(bytes.data());
}

void runZntext(benchmark::State &state, const Case &c)
{
    const ZnTextCodec *codec = ZnTextCodec::codecForName(c.zntextCodec);
    if (!codec) {
        state.SkipWithError("codec not registered");
        return;
    }
    const int inSize = int(c.decode ? c.input.size() : c.input.size() / 2);
    if (c.decode) {
        const ZnString check = codec->toUnicode(c.input.data(), inSize);
        if (!matches(c, reinterpret_cast<const char *>(check.utf16()), std::size_t(check.size()) * 2)) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            ZnString s = codec->toUnicode(c.input.data(), inSize);
            benchmark::DoNotOptimize(s.constData());
        }
    } else {
        const ZnByteArray check = codec->fromUnicode(unitsOf(c.input), inSize);
        if (!matches(c, check.constData(), std::size_t(check.size()))) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            ZnByteArray b = codec->fromUnicode(unitsOf(c.input), inSize);
            benchmark::DoNotOptimize(b.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.input.size()));
}

void runIcu(benchmark::State &state, const Case &c)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter *)> cnv(ucnv_open(c.icuConverter, &status), ucnv_close);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no such converter");
        return;
    }
    std::vector<char> out(c.output.size() + 16);
    auto convert = [&]() -> int32_t {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        if (c.decode)
            n = 2 * ucnv_toUChars(cnv.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size() / 2),
                                  c.input.data(), int32_t(c.input.size()), &err);
        else
            n = ucnv_fromUChars(cnv.get(), out.data(), int32_t(out.size()),
                                reinterpret_cast<const UChar *>(c.input.data()), int32_t(c.input.size() / 2), &err);
        return U_SUCCESS(err) ? n : -1;
    };
    const int32_t n = convert();
    if (n < 0 || !matches(c, out.data(), std::size_t(n))) {
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.input.size()));
}

void runIconv(benchmark::State &state, const Case &c)
{
    // UTF-16 in memory is little-endian here, as on every x86-64 machine.
    const char *to = c.decode ? "UTF-16LE" : c.iconvName;
    const char *from = c.decode ? c.iconvName : "UTF-16LE";
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv has no such conversion");
        return;
    }
    std::vector<char> out(c.output.size() + 16);
    auto convert = [&]() -> std::ptrdiff_t {
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh stream: the mark comes again
        char *in = const_cast<char *>(c.input.data());
        std::size_t inLeft = c.input.size();
        char *o = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1))
            return -1;
        return o - out.data();
    };
    const std::ptrdiff_t n = convert();
    if (n < 0 || !matches(c, out.data(), std::size_t(n))) {
        iconv_close(cd);
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.input.size()));
}

void runMemcpy(benchmark::State &state, const Case &c)
{
    // Copies as many bytes as the conversion writes; reports the input bytes
    // like the others, so that its rate is the ceiling for this case.
    std::vector<char> out(c.output.size());
    for (auto _ : state) {
        std::memcpy(out.data(), c.output.data(), c.output.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.input.size()));
}

int registerAll()
{
    struct Impl {
        const char *name;
        void (*run)(benchmark::State &, const Case &);
    };
    static const Impl impls[] = {{"zntext", runZntext}, {"icu", runIcu}, {"iconv", runIconv}, {"memcpy", runMemcpy}};
    static const std::pair<const char *, const Text *(*)()> texts[] = {
        {"ascii", [] { return &asciiText(); }},
        {"mixed", [] { return &mixedText(); }},
    };
    // Cases are built once, on first use, so that listing the benchmarks costs nothing.
    static std::vector<std::vector<Case>> cases(2);
    for (std::size_t t = 0; t < 2; ++t) {
        for (std::size_t k = 0; k < 6; ++k) {
            static const char *const names[] = {"utf8-decode",    "utf8-encode",      "utf16-decode-bom",
                                                "utf16le-encode", "utf32-decode-bom", "utf32-encode-bom"};
            for (const Impl &impl : impls) {
                const std::string name = std::string(names[k]) + "/" + texts[t].first + "/" + impl.name;
                benchmark::RegisterBenchmark(name.c_str(), [t, k, impl](benchmark::State &state) {
                    if (cases[t].empty())
                        cases[t] = makeCases(*texts[t].second());
                    impl.run(state, cases[t][k]);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return 0;
}

const int registered = registerAll();

} // namespace
