// The UTF-8 decoder built for processors with SSSE3, which converts runs of
// one-, two- and three-byte sequences several code points at a time. The
// plain decoder (utf8.cpp) calls it when haveSsse3() says so; both give
// exactly the same result.
#pragma once

#include <zntext/core/stringconverter.h>

namespace ZnCorePrivate {

// Whether this processor can run decodeUtf8Ssse3 (asked once).
bool haveSsse3() noexcept;

ZnChar *decodeUtf8Ssse3(ZnChar *out, ZnByteArrayView in, ZnStringConverterBase::State *state) noexcept;

} // namespace ZnCorePrivate
