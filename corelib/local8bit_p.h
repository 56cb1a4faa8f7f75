// Conversion between UTF-16 and the encoding of the process's locale (the
// C runtime's LC_CTYPE code set). UTF-8 locales use the UTF-8 converter;
// the C and POSIX locales (7-bit ASCII) are treated as Latin-1 so that no
// byte is lost; any other code set goes through iconv. Invalid input
// becomes U+FFFD, unencodable characters "?".
#pragma once

#include <zntext/core/string.h>

namespace ZnCorePrivate {

ZnString local8BitToUnicode(ZnByteArrayView in);
ZnByteArray unicodeToLocal8Bit(ZnStringView in);

}  // namespace ZnCorePrivate
