// ZnChar: one UTF-16 code unit with the Unicode character properties.
//
// Properties come from ICU's character database (see corelib/char.cpp); the
// functions taking char32_t work on whole code points. A ZnChar is exactly
// one char16_t in size and layout, so arrays of either may be reinterpreted.
#pragma once

#include <zntext/global.h>

// One UTF-16 code unit with the Unicode character properties: categories,
// case mappings, surrogate arithmetic. The functions taking char32_t work on
// whole code points.
//
//     ZnChar c(u'ß');
//     if (c.isLetter() && c.isLower()) ...
class ZN_EXPORT ZnChar {
public:
    // General categories, numbered in this fixed order (the regular
    // expression category masks depend on it).
    enum Category {
        Mark_NonSpacing,           // Mn
        Mark_SpacingCombining,     // Mc
        Mark_Enclosing,            // Me
        Number_DecimalDigit,       // Nd
        Number_Letter,             // Nl
        Number_Other,              // No
        Separator_Space,           // Zs
        Separator_Line,            // Zl
        Separator_Paragraph,       // Zp
        Other_Control,             // Cc
        Other_Format,              // Cf
        Other_Surrogate,           // Cs
        Other_PrivateUse,          // Co
        Other_NotAssigned,         // Cn
        Letter_Uppercase,          // Lu
        Letter_Lowercase,          // Ll
        Letter_Titlecase,          // Lt
        Letter_Modifier,           // Lm
        Letter_Other,              // Lo
        Punctuation_Connector,     // Pc
        Punctuation_Dash,          // Pd
        Punctuation_Open,          // Ps
        Punctuation_Close,         // Pe
        Punctuation_InitialQuote,  // Pi
        Punctuation_FinalQuote,    // Pf
        Punctuation_Other,         // Po
        Symbol_Math,               // Sm
        Symbol_Currency,           // Sc
        Symbol_Modifier,           // Sk
        Symbol_Other               // So
    };

    // Bidirectional classes (the Unicode Bidi_Class values).
    enum Direction {
        DirL, DirR, DirEN, DirES, DirET, DirAN, DirCS, DirB, DirS, DirWS, DirON,
        DirLRE, DirLRO, DirAL, DirRLE, DirRLO, DirPDF, DirNSM, DirBN,
        DirLRI, DirRLI, DirFSI, DirPDI
    };

    enum SpecialCharacter : char16_t {
        Null = 0x0000,
        Tabulation = 0x0009,
        LineFeed = 0x000a,
        CarriageReturn = 0x000d,
        Space = 0x0020,
        Nbsp = 0x00a0,
        ReplacementCharacter = 0xfffd,
        ByteOrderMark = 0xfeff,
        ByteOrderSwapped = 0xfffe,
    };
    static constexpr char32_t LastValidCodePoint = 0x10ffff;

    constexpr ZnChar() noexcept : ucs(0) {}
    constexpr ZnChar(char16_t c) noexcept : ucs(c) {}
    constexpr ZnChar(SpecialCharacter c) noexcept : ucs(char16_t(c)) {}
    // Latin-1: a byte widens to the code unit of the same value.
    constexpr explicit ZnChar(char c) noexcept : ucs(char16_t(static_cast<unsigned char>(c))) {}
    constexpr explicit ZnChar(int c) noexcept : ucs(char16_t(c)) {}
    constexpr explicit ZnChar(unsigned c) noexcept : ucs(char16_t(c)) {}
    static constexpr ZnChar fromLatin1(char c) noexcept { return ZnChar(c); }

    constexpr char16_t unicode() const noexcept { return ucs; }
    constexpr char16_t &unicode() noexcept { return ucs; }
    // The Latin-1 byte of this unit, or 0 when it has none.
    constexpr char toLatin1() const noexcept { return ucs > 0xff ? '\0' : char(ucs); }
    constexpr bool isNull() const noexcept { return ucs == 0; }

    Category category() const noexcept { return category(ucs); }
    Direction direction() const noexcept { return direction(ucs); }
    bool isLetter() const noexcept { return isLetter(ucs); }
    bool isNumber() const noexcept { return isNumber(ucs); }
    bool isLetterOrNumber() const noexcept { return isLetterOrNumber(ucs); }
    bool isDigit() const noexcept { return isDigit(ucs); }
    bool isMark() const noexcept { return isMark(ucs); }
    bool isSpace() const noexcept { return isSpace(ucs); }
    bool isPunct() const noexcept { return isPunct(ucs); }
    bool isSymbol() const noexcept { return isSymbol(ucs); }
    bool isPrint() const noexcept { return isPrint(ucs); }
    bool isUpper() const noexcept { return isUpper(ucs); }
    bool isLower() const noexcept { return isLower(ucs); }
    bool isTitleCase() const noexcept { return isTitleCase(ucs); }
    int digitValue() const noexcept { return digitValue(ucs); }
    ZnChar toLower() const noexcept { return ZnChar(char16_t(toLower(ucs))); }
    ZnChar toUpper() const noexcept { return ZnChar(char16_t(toUpper(ucs))); }
    ZnChar toTitleCase() const noexcept { return ZnChar(char16_t(toTitleCase(ucs))); }
    ZnChar toCaseFolded() const noexcept { return ZnChar(char16_t(toCaseFolded(ucs))); }

    constexpr bool isHighSurrogate() const noexcept { return isHighSurrogate(ucs); }
    constexpr bool isLowSurrogate() const noexcept { return isLowSurrogate(ucs); }
    constexpr bool isSurrogate() const noexcept { return isSurrogate(ucs); }

    // Whole code points. The case mappings are the simple (one to one) ones
    // and leave a code point without a mapping, or whose mapping would leave
    // the BMP for a BMP input, unchanged.
    static Category category(char32_t c) noexcept;
    static Direction direction(char32_t c) noexcept;
    static bool isLetter(char32_t c) noexcept;
    static bool isNumber(char32_t c) noexcept;
    static bool isLetterOrNumber(char32_t c) noexcept;
    static bool isDigit(char32_t c) noexcept;
    static bool isMark(char32_t c) noexcept;
    static bool isSpace(char32_t c) noexcept;
    static bool isPunct(char32_t c) noexcept;
    static bool isSymbol(char32_t c) noexcept;
    static bool isPrint(char32_t c) noexcept;
    static bool isUpper(char32_t c) noexcept;
    static bool isLower(char32_t c) noexcept;
    static bool isTitleCase(char32_t c) noexcept;
    static int digitValue(char32_t c) noexcept;  // -1 when not a decimal digit
    static char32_t toLower(char32_t c) noexcept;
    static char32_t toUpper(char32_t c) noexcept;
    static char32_t toTitleCase(char32_t c) noexcept;
    static char32_t toCaseFolded(char32_t c) noexcept;

    static constexpr bool isHighSurrogate(char32_t c) noexcept { return (c & 0xfffffc00) == 0xd800; }
    static constexpr bool isLowSurrogate(char32_t c) noexcept { return (c & 0xfffffc00) == 0xdc00; }
    static constexpr bool isSurrogate(char32_t c) noexcept { return (c & 0xfffff800) == 0xd800; }
    static constexpr bool requiresSurrogates(char32_t c) noexcept { return c >= 0x10000; }
    static constexpr char32_t surrogateToUcs4(char16_t high, char16_t low) noexcept
    {
        return (char32_t(high) << 10) + low - ((0xd800u << 10) + 0xdc00u - 0x10000u);
    }
    static constexpr char32_t surrogateToUcs4(ZnChar high, ZnChar low) noexcept
    {
        return surrogateToUcs4(high.ucs, low.ucs);
    }
    static constexpr char16_t highSurrogate(char32_t c) noexcept { return char16_t((c >> 10) + 0xd7c0); }
    static constexpr char16_t lowSurrogate(char32_t c) noexcept { return char16_t(c % 0x400 + 0xdc00); }

    friend constexpr bool operator==(ZnChar a, ZnChar b) noexcept { return a.ucs == b.ucs; }
    friend constexpr bool operator!=(ZnChar a, ZnChar b) noexcept { return a.ucs != b.ucs; }
    friend constexpr bool operator<(ZnChar a, ZnChar b) noexcept { return a.ucs < b.ucs; }
    friend constexpr bool operator<=(ZnChar a, ZnChar b) noexcept { return a.ucs <= b.ucs; }
    friend constexpr bool operator>(ZnChar a, ZnChar b) noexcept { return a.ucs > b.ucs; }
    friend constexpr bool operator>=(ZnChar a, ZnChar b) noexcept { return a.ucs >= b.ucs; }

private:
    char16_t ucs;
};

static_assert(sizeof(ZnChar) == sizeof(char16_t), "ZnChar must stay one code unit");
