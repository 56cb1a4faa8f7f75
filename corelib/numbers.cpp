// Number formatting and parsing. Covered by tests/core/test_string.cpp.

#include "corelib/numbers_p.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ZnCorePrivate {

namespace {

inline bool isSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim(std::string_view s) noexcept
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Strips the sign and the base prefix; returns the base to use.
int takePrefix(std::string_view &s, int base, bool *negative) noexcept
{
    *negative = false;
    // At most one sign is taken: in "--5" the second reaches from_chars, which accepts no sign for
    // an unsigned type.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        *negative = s.front() == '-';
        s.remove_prefix(1);
    }
    auto has = [&](char a, char b) { return s.size() >= 2 && s[0] == '0' && (s[1] == a || s[1] == b); };
    if (base == 0) {
        if (has('x', 'X')) {
            s.remove_prefix(2);
            return 16;
        }
        if (has('b', 'B')) {
            s.remove_prefix(2);
            return 2;
        }
        // The size test leaves a lone "0" decimal. "017" gives 15; "08" is refused, as 8 is no
        // octal digit.
        if (s.size() >= 2 && s[0] == '0') {
            s.remove_prefix(1);
            return 8;
        }
        return 10;
    }
    // With base 16 given, 0x may be present, but 0b is no prefix, as b is a hex digit: "0b1" is
    // 177.
    if (base == 16 && has('x', 'X'))
        s.remove_prefix(2);
    return base;
}

// Takes the text only as a whole: trailing characters or a value above 64 bits fail. The base is
// tested first because from_chars requires 2 to 36.
bool parseMagnitude(std::string_view s, int base, unsigned long long *out) noexcept
{
    if (s.empty() || base < 2 || base > 36)
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::string unsignedToAscii(unsigned long long n, int base)
{
    // An unusable base falls back to 10 here, while the integer parsers refuse it, apart from 0,
    // which lets the prefix decide.
    if (base < 2 || base > 36)
        base = 10;
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, n, base);
    return std::string(buf, r.ptr);
}

std::string integerToAscii(long long n, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    // Base 2 needs the most room: 64 digits and a sign for the lowest value.
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, n, base);
    return std::string(buf, r.ptr);
}

std::string doubleToAscii(double n, char format, int precision)
{
    if (std::isnan(n))
        return "nan";
    if (std::isinf(n))
        return n < 0 ? "-inf" : "inf";
    std::chars_format f = std::chars_format::general;
    switch (format) {
    case 'e': case 'E': f = std::chars_format::scientific; break;
    case 'f': case 'F': f = std::chars_format::fixed; break;
    default: break;
    }
    char buf[400];
    auto r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, n, f)
                           : std::to_chars(buf, buf + sizeof buf, n, f, precision);
    // A precision too large for buf, such as 500 with 'f', gives an empty string, not a cut-off
    // number.
    if (r.ec != std::errc())
        return std::string();
    std::string s(buf, r.ptr);
    if (format == 'E' || format == 'G')
        for (char &c : s)
            if (c == 'e')
                c = 'E';
    return s;
}

unsigned long long asciiToUnsigned(std::string_view s, int base, bool *ok) noexcept
{
    s = trim(s);
    bool negative = false;
    base = takePrefix(s, base, &negative);
    unsigned long long v = 0;
    // A minus sign is refused outright, so even "-0" fails.
    bool good = !negative && parseMagnitude(s, base, &v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

long long asciiToInteger(std::string_view s, int base, bool *ok) noexcept
{
    s = trim(s);
    bool negative = false;
    base = takePrefix(s, base, &negative);
    unsigned long long v = 0;
    bool good = parseMagnitude(s, base, &v);
    constexpr unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The magnitude may reach 2^63 for a negative number but only 2^63 - 1 for a positive one, so
    // -9223372036854775808 is accepted and 9223372036854775808 is not.
    if (good && (negative ? v > limit + 1 : v > limit))
        good = false;
    if (ok)
        *ok = good;
    if (!good)
        return 0;
    // Negated while unsigned, where wrapping is defined: for 2^63, 0 - v is 2^63 again, which
    // converts to the lowest long long.
    return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

double asciiToDouble(std::string_view s, bool *ok) noexcept
{
    s = trim(s);
    // from_chars reads a minus sign but not a plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    bool good = false;
    if (!s.empty()) {
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        good = r.ec == std::errc() && r.ptr == s.data() + s.size();
        // Too large and too small fail alike: both 1e999 and 1e-999 give 0 with ok false.
        if (r.ec == std::errc::result_out_of_range) {
            good = false;
            v = 0;
        }
    }
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

}  // namespace ZnCorePrivate
