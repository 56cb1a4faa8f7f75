// The single-byte codecs against ICU's converters and the C library's iconv,
// with memcpy of the output size as the ceiling (codec_bench.h). Texts are
// real prose: the translated descriptions of the shared MIME-type database, in
// the languages each character set is used for, kept to the characters the
// set can encode and repeated to about 1 MiB. Cases (CASE/TEXT/IMPL, as in
// main.cpp):
//   sb-decode/CHARSET   bytes -> UTF-16
//   sb-encode/CHARSET   UTF-16 -> bytes
// for windows-1252 (French, German, Spanish, Portuguese), KOI8-R (Russian),
// ISO-8859-2 (Polish, Czech, Hungarian, Slovak), ISO-8859-15 (French,
// Finnish, Estonian) and, for reference, ISO-8859-1 (the same texts as
// windows-1252).

#include "codec_bench.h"

using namespace CodecBench;

namespace {

std::u16string encodable(const std::u16string &all, const char *codecName, const char *)
{
    const ZnTextCodec *codec = ZnTextCodec::codecForName(codecName);
    std::u16string kept;
    for (char16_t u : all)
        if (codec->canEncode(ZnChar(u)))
            kept += u;
    return kept;
}

int registerAll()
{
    registerProse("sb-decode", "sb-encode",
                  {
                      {"windows-1252", "CP1252", {"fr", "de", "es", "pt"}},
                      {"KOI8-R", "KOI8-R", {"ru"}},
                      {"ISO-8859-2", "ISO-8859-2", {"pl", "cs", "hu", "sk"}},
                      {"ISO-8859-15", "ISO-8859-15", {"fr", "fi", "et"}},
                      {"ISO-8859-1", "ISO-8859-1", {"fr", "de", "es", "pt"}},
                  },
                  encodable, "no text in these languages");
    return 0;
}

const int registered = registerAll();

} // namespace
