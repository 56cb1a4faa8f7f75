// The name character classes of the grammar: name start, name character and
// not a name character. Below 0x80 a table decides; above, the general
// category (letters and letter numbers start names; marks, digits and other
// numbers continue them), or in strict mode the fifth edition's ranges.
#pragma once

#include <zntext/core.h>

namespace ZnXmlPrivate {

enum class NameClass : std::uint8_t { Start = 0, Char = 1, Not = 2 };

struct AsciiNameClasses {
    NameClass c[128];
    constexpr AsciiNameClasses() : c()
    {
        for (int i = 0; i < 128; ++i) {
            if ((i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z') || i == '_' || i == ':')
                c[i] = NameClass::Start;
            else if (i == '-' || i == '.' || (i >= '0' && i <= '9'))
                c[i] = NameClass::Char;
            else
                c[i] = NameClass::Not;
        }
    }
    constexpr NameClass operator[](int i) const { return c[i]; }
};

inline constexpr AsciiNameClasses asciiNameClass{};

inline NameClass nonAsciiNameClass(char16_t c)
{
    switch (ZnChar::category(char32_t(c))) {
    case ZnChar::Letter_Uppercase:
    case ZnChar::Letter_Lowercase:
    case ZnChar::Letter_Titlecase:
    case ZnChar::Letter_Modifier:
    case ZnChar::Letter_Other:
    case ZnChar::Number_Letter:
        return NameClass::Start;
    case ZnChar::Mark_NonSpacing:
    case ZnChar::Mark_SpacingCombining:
    case ZnChar::Mark_Enclosing:
    case ZnChar::Number_DecimalDigit:
    case ZnChar::Number_Other:
        return NameClass::Char;
    default:
        return NameClass::Not;
    }
}

// Strict mode's classes above 0x80: the ranges of the fifth edition of
// XML 1.0 instead of general categories. A character from U+10000 comes as
// two units: its high surrogate stands for it (planes 1 to 14 hold name
// start characters, planes 15 and 16 none) and the low one continues the
// name. Strict mode refuses a surrogate without its pair before the grammar
// sees it, so a low surrogate here always follows its high one.
constexpr NameClass fifthEditionNameClass(char16_t c) noexcept
{
    if (c < 0x2000) {
        if (c < 0xc0)
            return c == 0xb7 ? NameClass::Char : NameClass::Not;
        if (c == 0xd7 || c == 0xf7 || c == 0x37e)
            return NameClass::Not;
        return c >= 0x300 && c <= 0x36f ? NameClass::Char : NameClass::Start;
    }
    if (c < 0x3001) {
        if (c == 0x200c || c == 0x200d || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef))
            return NameClass::Start;
        return c == 0x203f || c == 0x2040 ? NameClass::Char : NameClass::Not;
    }
    if (c < 0xdb80)
        return NameClass::Start; // up to U+D7FF, and the high surrogates of planes 1 to 14
    if (c < 0xdc00)
        return NameClass::Not;
    if (c < 0xe000)
        return NameClass::Char;
    if ((c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd))
        return NameClass::Start;
    return NameClass::Not;
}

inline NameClass nameClass(char16_t c)
{
    return c < 0x80 ? asciiNameClass[c] : nonAsciiNameClass(c);
}

// The class in the reader's mode.
inline NameClass nameClass(char16_t c, bool strict)
{
    if (c < 0x80)
        return asciiNameClass[c];
    return strict ? fifthEditionNameClass(c) : nonAsciiNameClass(c);
}

// The end of the run of ASCII name characters (name start or name char)
// from p, at most e. The unit there may still continue the name when it is
// not ASCII.
inline const char16_t *scanAsciiName(const char16_t *p, const char16_t *const e) noexcept
{
    // Names are short: a table look-up per unit beats blocks here.
    while (p < e && *p < 0x80 && asciiNameClass[*p] != NameClass::Not)
        ++p;
    return p;
}

} // namespace ZnXmlPrivate
