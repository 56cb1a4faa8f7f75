// The UTF-8 decoder and encoder built for processors with SSSE3, which
// convert runs of mixed sequence lengths several code points at a time. The
// plain converters (utf8.cpp) call them when haveSsse3() says so; both give
// exactly the same result.
#pragma once

#include <zntext/core/stringconverter.h>

namespace ZnCorePrivate {

// Whether this processor can run decodeUtf8Ssse3 and encodeUtf8Ssse3 (asked once).
bool haveSsse3() noexcept;

ZnChar *decodeUtf8Ssse3(ZnChar *out, ZnByteArrayView in, ZnStringConverterBase::State *state) noexcept;
char *encodeUtf8Ssse3(char *out, ZnStringView in, ZnStringConverterBase::State *state) noexcept;

} // namespace ZnCorePrivate
