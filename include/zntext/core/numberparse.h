// Number parses of UTF-16 text, the same as ZnString's and ZnByteArray's:
// optional surrounding ASCII white space, an optional sign ("-" only for the
// signed parses), then digits of `base` (2 to 36). Base 0 takes the C
// prefixes: "0x"/"0X" hexadecimal, "0b"/"0B" binary, a leading "0" octal,
// decimal otherwise; base 16 also accepts a "0x" prefix. Floating-point text
// is C-locale decimal or scientific notation, "inf", "infinity" or "nan".
//
// Each sets *ok (when ok is not null) and returns 0 on failure: text that is
// not a number of that form, a unit outside ASCII, or a value outside the
// result type's range (for float, a non-zero value that would round to 0
// too). No allocation for texts of up to 64 units; thread-safe.
#pragma once

#include <zntext/core/string.h>

ZN_EXPORT long long znParseLongLong(ZnStringView text, bool *ok = nullptr, int base = 10) noexcept;
ZN_EXPORT unsigned long long znParseULongLong(ZnStringView text, bool *ok = nullptr, int base = 10) noexcept;
ZN_EXPORT double znParseDouble(ZnStringView text, bool *ok = nullptr) noexcept;
ZN_EXPORT float znParseFloat(ZnStringView text, bool *ok = nullptr) noexcept;
