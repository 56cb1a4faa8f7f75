// The Unicode codecs against ICU's converters and the C library's iconv, with
// memcpy of the output size as the ceiling, on the same three texts (about
// 1 MiB of UTF-8 each): plain ASCII; a mix of Latin, Cyrillic, Greek, CJK and
// emoji in lines of one script; and random code points whose sequence length
// changes at almost every character (half ASCII, a tenth four-byte), the
// worst case for branches and vector steps alike. Cases:
//   utf8-decode         UTF-8 -> UTF-16
//   utf8-encode         UTF-16 -> UTF-8
//   utf16-decode-bom    little-endian UTF-16 after a mark, through the detecting codec
//   utf16le-encode      UTF-16 -> UTF-16LE
//   utf32-decode-bom    little-endian UTF-32 after a mark, through the detecting codec
//   utf32-encode-bom    UTF-16 -> UTF-32 with a mark
// Names follow main.cpp's CASE/TEXT/IMPL convention; the implementations are
// codec_bench.h's. Every figure counts the bytes of the input.

#include "codec_bench.h"

#include <unicode/ustring.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using CodecBench::targetSize;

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

// Half ASCII, a fifth each two- and three-byte, a tenth four-byte: random
// code points, the same ones in every run.
const Text &randomText()
{
    static const Text t = [] {
        Text r;
        std::mt19937 rng(2027);
        auto put = [&r](char32_t c) {
            if (c < 0x80) {
                r.utf8 += char(c);
            } else if (c < 0x800) {
                r.utf8 += char(0xc0 | (c >> 6));
                r.utf8 += char(0x80 | (c & 0x3f));
            } else if (c < 0x10000) {
                r.utf8 += char(0xe0 | (c >> 12));
                r.utf8 += char(0x80 | ((c >> 6) & 0x3f));
                r.utf8 += char(0x80 | (c & 0x3f));
            } else {
                r.utf8 += char(0xf0 | (c >> 18));
                r.utf8 += char(0x80 | ((c >> 12) & 0x3f));
                r.utf8 += char(0x80 | ((c >> 6) & 0x3f));
                r.utf8 += char(0x80 | (c & 0x3f));
            }
        };
        while (r.utf8.size() < targetSize) {
            const unsigned kind = rng() % 10;
            if (kind < 5) {
                put(0x20 + rng() % 0x5f);
            } else if (kind < 7) {
                put(0x80 + rng() % 0x780);
            } else if (kind < 9) {
                char32_t c = 0x800 + rng() % 0xf800;
                if (c >= 0xd800 && c < 0xe000)
                    c -= 0x800; // no surrogates
                put(c);
            } else {
                put(0x10000 + rng() % 0x100000);
            }
        }
        r.utf16 = utf16FromUtf8(r.utf8);
        return r;
    }();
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

std::string nativeBytes(const std::u16string &s)
{
    return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2);
}

// One conversion, of an encoding that zntext, ICU and iconv all know by `encoding`;
// it reports the bytes of its input.
CodecBench::Conversion conversion(const char *encoding, bool decode, std::string input, std::string output)
{
    CodecBench::Conversion c;
    c.codec = encoding;
    c.iconvName = encoding;
    c.decode = decode;
    c.input = std::move(input);
    c.output = std::move(output);
    c.reported = int64_t(c.input.size());
    return c;
}

// The cases in the order of `caseNames`.
std::vector<CodecBench::Conversion> makeCases(const Text &t)
{
    const std::string units = nativeBytes(t.utf16);
    std::vector<CodecBench::Conversion> all = {
        conversion("UTF-8", true, t.utf8, units),
        conversion("UTF-8", false, units, t.utf8),
        conversion("UTF-16", true, bytesOf(t.utf16, false, true), units),
        conversion("UTF-16LE", false, units, bytesOf(t.utf16, false, false)),
        conversion("UTF-32", true, utf32Of(t.utf16, false, true), units),
        conversion("UTF-32", false, units, utf32Of(t.utf16, true, true)),
    };
    // A peer's choice of byte order for UTF-32 with a mark.
    all[5].alsoRight = [little = utf32Of(t.utf16, false, true)](const std::string &got) { return got == little; };
    return all;
}

const char *const caseNames[] = {"utf8-decode",    "utf8-encode",      "utf16-decode-bom",
                                 "utf16le-encode", "utf32-decode-bom", "utf32-encode-bom"};

int registerAll()
{
    static const std::pair<const char *, const Text *(*)()> texts[] = {
        {"ascii", [] { return &asciiText(); }},
        {"mixed", [] { return &mixedText(); }},
        {"random", [] { return &randomText(); }},
    };
    constexpr std::size_t textCount = sizeof texts / sizeof texts[0];
    // The six cases of a text are built together, on first use.
    static std::vector<std::vector<CodecBench::Conversion>> cases(textCount);
    for (std::size_t t = 0; t < textCount; ++t) {
        for (std::size_t k = 0; k < 6; ++k) {
            CodecBench::registerConversion(std::string(caseNames[k]) + "/" + texts[t].first, [t, k] {
                if (cases[t].empty())
                    cases[t] = makeCases(*texts[t].second());
                return cases[t][k];
            });
        }
    }
    return 0;
}

const int registered = registerAll();

} // namespace
