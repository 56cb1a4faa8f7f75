// The Japanese codecs (Shift_JIS, EUC-JP, ISO-2022-JP) against ICU's
// converters and the C library's iconv, with memcpy of the output size as
// the ceiling (codec_bench.h). Two real texts, each kept to the characters on
// which zntext, ICU and iconv agree character by character, both ways (so
// that every implementation converts the same text), and repeated to about
// 1 Mi UTF-16 units:
//   mime     the Japanese descriptions of the shared MIME-type database
//            (xml:lang="ja"): short phrases, mostly kana and kanji with some
//            Latin words;
//   xmlspec  the W3C's XML 1.0 recommendation in its Japanese translation
//            conformance suite (../shared/corpora/xmlconf/japanese/
//            pr-xml-utf-8.xml): prose inside markup, about four fifths ASCII.
// Cases (CASE/TEXT/IMPL, as in main.cpp):
//   jp-decode/CHARSET-TEXT   bytes -> UTF-16
//   jp-encode/CHARSET-TEXT   UTF-16 -> bytes
// An ISO-2022-JP encoder may place its escape sequences differently: a peer's
// bytes are right when zntext decodes them to the text.

#include "codec_bench.h"

using namespace CodecBench;

namespace {

struct Charset {
    const char *name; // as zntext and ICU know it
    const char *iconvName;
    bool escapes; // a stateful encoding, whose escape sequences may be placed otherwise
};

const Charset charsets[] = {
    {"Shift_JIS", "SHIFT_JIS", false}, {"EUC-JP", "EUC-JP", false}, {"ISO-2022-JP", "ISO-2022-JP", true}};

const char *const texts[] = {"mime", "xmlspec"};

std::u16string text(std::size_t which)
{
    if (which == 0)
        return mimeProse({"ja"});
    return fromUtf8(readCorpus("xmlconf/japanese/pr-xml-utf-8.xml"));
}

// Shift_JIS writes 81 A0 for what only JIS X 0212 has.
std::u16string agreedBothWays(const std::u16string &all, const char *codec, const char *iconvName)
{
    return agreedText(all, codec, iconvName, true, "\x81\xA0");
}

int registerAll()
{
    std::vector<SampleCase> cases;
    for (const Charset &charset : charsets)
        for (std::size_t t = 0; t < 2; ++t)
            cases.push_back({std::string(charset.name) + "-" + texts[t], charset.name, charset.iconvName,
                             [&charset, t] {
                                 return sampleOf(charset.name, charset.iconvName, text(t), agreedBothWays,
                                                 "no text the implementations agree on");
                             },
                             charset.escapes});
    registerSamples("jp-decode", "jp-encode", cases);
    return 0;
}

const int registered = registerAll();

} // namespace
