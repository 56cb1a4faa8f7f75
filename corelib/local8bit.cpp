// The locale-encoding converter. Covered by tests/core/test_string.cpp.

#include "corelib/local8bit_p.h"

#include <zntext/core/stringconverter.h>
#include <zntext/core/system.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace ZnCorePrivate {

namespace {

enum class LocaleKind { Utf8, Latin1, Other };

// Sets *codeset in every case, though only Other needs it, as the name to give iconv_open. A
// missing or empty name counts as Latin-1, which needs no iconv.
LocaleKind localeKind(const char **codeset)
{
    const char *cs = nl_langinfo(CODESET);
    *codeset = cs;
    if (!cs || !*cs)
        return LocaleKind::Latin1;
    if (znstricmp(cs, "UTF-8") == 0 || znstricmp(cs, "utf8") == 0)
        return LocaleKind::Utf8;
    if (znstricmp(cs, "ANSI_X3.4-1968") == 0 || znstricmp(cs, "ASCII") == 0 ||
        znstricmp(cs, "ISO-8859-1") == 0 || znstricmp(cs, "ISO8859-1") == 0)
        return LocaleKind::Latin1;
    return LocaleKind::Other;
}

// Runs iconv over the whole input; on an invalid sequence writes
// `replacement` and skips `skip` input bytes.
bool iconvAll(iconv_t cd, const char *in, std::size_t inLeft, std::string *out, const char *replacement,
              std::size_t replacementSize, std::size_t skip)
{
    char buf[4096];
    char *src = const_cast<char *>(in);
    while (inLeft > 0) {
        char *dst = buf;
        std::size_t dstLeft = sizeof buf;
        std::size_t r = iconv(cd, &src, &inLeft, &dst, &dstLeft);
        out->append(buf, std::size_t(dst - buf));
        if (r == std::size_t(-1)) {
            // The buffer was full: iconv has moved src and inLeft past what it converted, and that
            // output is already saved, so the next turn carries on from there.
            if (errno == E2BIG)
                continue;
            out->append(replacement, replacementSize);
            // Any other error, including a sequence cut off by the end of the input, costs one
            // replacement and up to skip bytes. The skip must be at least 1, or the loop would
            // meet the same bytes again.
            std::size_t n = skip < inLeft ? skip : inLeft;
            src += n;
            inLeft -= n;
        }
    }
    char *dst = buf;
    std::size_t dstLeft = sizeof buf;
    // A null input makes iconv write the bytes that return a stateful encoding to its initial
    // shift state, so this must follow all the input.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out->append(buf, std::size_t(dst - buf));
    return true;
}

}  // namespace

ZnString local8BitToUnicode(ZnByteArrayView in)
{
    const char *codeset = nullptr;
    switch (localeKind(&codeset)) {
    case LocaleKind::Utf8:
        return ZnUtf8::convertToUnicode(in);
    case LocaleKind::Latin1:
        return ZnString::fromLatin1(in.data(), in.size());
    case LocaleKind::Other:
        break;
    }
    // Naming the byte order keeps iconv from writing a byte-order mark, which would end up in the
    // string.
    iconv_t cd = iconv_open("UTF-16LE", codeset);
    if (cd == iconv_t(-1))
        return ZnString::fromLatin1(in.data(), in.size());
    std::string out;
    // U+FFFD, low byte first. The skip of 1 passed below retries at the very next byte.
    const char replacement[2] = {char(0xfd), char(0xff)};
    iconvAll(cd, in.data(), std::size_t(in.size()), &out, replacement, 2, 1);
    iconv_close(cd);
    ZnString result = ZnString::uninitialized(ZnSizeType(out.size() / 2));
    std::memcpy(result.data(), out.data(), (out.size() / 2) * 2);
    return result;
}

ZnByteArray unicodeToLocal8Bit(ZnStringView in)
{
    const char *codeset = nullptr;
    switch (localeKind(&codeset)) {
    case LocaleKind::Utf8:
        return ZnUtf8::convertFromUnicode(in);
    case LocaleKind::Latin1:
        return in.toLatin1();
    case LocaleKind::Other:
        break;
    }
    iconv_t cd = iconv_open(codeset, "UTF-16LE");
    if (cd == iconv_t(-1))
        return in.toLatin1();
    std::string out;
    // Sizes are in bytes here. The skip of 2 drops one whole UTF-16 unit; an odd skip would join
    // halves of different units in all that follows.
    iconvAll(cd, reinterpret_cast<const char *>(in.data()), std::size_t(in.size()) * 2, &out, "?", 1, 2);
    iconv_close(cd);
    return ZnByteArray(out.data(), ZnSizeType(out.size()));
}

}  // namespace ZnCorePrivate
