// Covered by tests/tool/run_tool_tests.py (bjson refusals).

#include "inexact_number.h"

#include <cstdlib>
#include <cstring>

namespace ZnTool {

namespace {

// Whether the decimal digits (no sign, no leading zeros) name an integer a
// double holds exactly: parse to the nearest double and print it back.
bool exactInDouble(const std::string &digits)
{
    if (digits.size() < 16) // below 10^15 < 2^53
        return true;
    // 9007199254740993 comes back as 9007199254740992 and so counts as inexact, while
    // 9007199254740994 survives. Digits too large for a double become infinity, whose printed form
    // matches no digits.
    const double d = std::strtod(digits.c_str(), nullptr);
    // The largest finite double prints as 309 digits, so every result fits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", d);
    return digits == buffer;
}

} // namespace

bool findInexactInteger(const char *text, std::size_t size, TextPosition *at, std::string *literal)
{
    long long line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (c == '"') {
            // Stepping over the character after a backslash keeps an escaped quote from ending the
            // string early.
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t begin = i;
            if (c == '-')
                ++i;
            const std::size_t digitsBegin = i;
            while (i < size && text[i] >= '0' && text[i] <= '9')
                ++i;
            const std::size_t digitsEnd = i;
            bool integer = true;
            // Taking in the whole fraction and exponent keeps the digits after the point in
            // 0.9007199254740993 from being read as an integer of their own.
            while (i < size && std::strchr("0123456789.eE+-", text[i])) {
                integer = false;
                ++i;
            }
            if (integer && !exactInDouble(std::string(text + digitsBegin, digitsEnd - digitsBegin))) {
                at->offset = begin;
                at->line = line;
                at->column = (long long)(begin - lineStart) + 1;
                *literal = std::string(text + begin, digitsEnd - begin);
                return true;
            }
            // The outer loop advances again, so without this step back a line feed right after a
            // number would go uncounted.
            --i;
        }
    }
    return false;
}

} // namespace ZnTool
