// The Chinese and Korean double-byte codecs against ICU's converters and the C
// library's iconv, with memcpy of the output size as the ceiling
// (codec_bench.h). Texts are real prose: the translated descriptions of the
// shared MIME-type database (zh_CN for GB18030, zh_TW for Big5, ko for
// EUC-KR), kept to the characters that zntext, ICU and iconv all encode to
// the same bytes (so that every implementation converts the same text), and
// repeated to about 1 Mi units. Cases (CASE/TEXT/IMPL, as in main.cpp):
//   cjk-decode/CHARSET   bytes -> UTF-16
//   cjk-encode/CHARSET   UTF-16 -> bytes

#include "codec_bench.h"

using namespace CodecBench;

namespace {

std::u16string encodedAlike(const std::u16string &all, const char *codec, const char *iconvName)
{
    return agreedText(all, codec, iconvName, false);
}

int registerAll()
{
    registerProse("cjk-decode", "cjk-encode",
                  {
                      {"GB18030", "GB18030", {"zh_CN"}},
                      {"Big5", "BIG5", {"zh_TW"}},
                      {"EUC-KR", "EUC-KR", {"ko"}},
                  },
                  encodedAlike, "no text in these languages");
    return 0;
}

const int registered = registerAll();

} // namespace
