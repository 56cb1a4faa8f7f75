// The UTF-8 decoder and encoder built for processors with SSSE3, which
// convert runs of mixed sequence lengths several code points at a time. The
// plain converters (utf8.cpp) call them when ZnCpu (cpu_p.h) reports SSSE3; both give
// exactly the same result.
#pragma once

#include <zntext/core/stringconverter.h>

namespace ZnCorePrivate {

// Called only where ZnCpu::has(ZnCpu::Level::Ssse3).
ZnChar *decodeUtf8Ssse3(ZnChar *out, ZnByteArrayView in, ZnStringConverterBase::State *state) noexcept;
char *encodeUtf8Ssse3(char *out, ZnStringView in, ZnStringConverterBase::State *state) noexcept;

} // namespace ZnCorePrivate
