// The name character classes of the grammar: name start, name character and
// not a name character. Below 0x80 a table decides; above, the general
// category (letters and letter numbers start names; marks, digits and other
// numbers continue them).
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

inline NameClass nameClass(char16_t c)
{
    return c < 0x80 ? asciiNameClass[c] : nonAsciiNameClass(c);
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
