// Finds the first integer in JSON text that a double (what JSON values and
// binary JSON blocks hold) cannot keep exactly: magnitude above 2^53 and
// not a multiple of the spacing of doubles there.
#pragma once

#include <cstddef>
#include <string>

namespace ZnTool {

struct TextPosition {
    std::size_t offset = 0;         // bytes from the start
    long long line = 1, column = 1; // one-based; the column counts bytes
};

// True with the position and the integer's text when there is one. Only
// integers written without fraction or exponent are looked at; the text is
// assumed to be valid JSON (strings are skipped by their quotes).
bool findInexactInteger(const char *text, std::size_t size, TextPosition *at, std::string *literal);

} // namespace ZnTool
