// Small runtime helpers: environment access and C-string comparison.
#pragma once

#include <zntext/core/bytearray.h>

// The value of an environment variable; null when it is not set.
ZN_EXPORT ZnByteArray zngetenv(const char *name);
// ASCII case-insensitive comparison of two NUL-terminated strings, like
// strcasecmp but accepting null (null sorts before everything else).
ZN_EXPORT int znstricmp(const char *a, const char *b) noexcept;
ZN_EXPORT int znstrnicmp(const char *a, const char *b, std::size_t n) noexcept;
