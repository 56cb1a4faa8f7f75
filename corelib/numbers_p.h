// Number formatting and parsing shared by ZnByteArray and ZnString.
// Parsing accepts optional surrounding ASCII white space and a sign; base 0
// takes the C prefixes ("0x"/"0X" hexadecimal, "0b" binary, a leading "0"
// octal). Results outside the type's range fail. The C locale is used
// whatever the process locale, so "1.5" always parses.
#pragma once

#include <zntext/global.h>

#include <string>
#include <string_view>

namespace ZnCorePrivate {

std::string integerToAscii(long long n, int base);
std::string unsignedToAscii(unsigned long long n, int base);
// format: 'e', 'E', 'f', 'g', 'G' as printf; precision as printf.
std::string doubleToAscii(double n, char format, int precision);

long long asciiToInteger(std::string_view s, int base, bool *ok) noexcept;
unsigned long long asciiToUnsigned(std::string_view s, int base, bool *ok) noexcept;
double asciiToDouble(std::string_view s, bool *ok) noexcept;

}  // namespace ZnCorePrivate
