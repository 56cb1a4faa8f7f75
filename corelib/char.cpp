// Character properties of ZnChar, answered by ICU's character database.
// Covered by tests/core/test_string.cpp.

#include <zntext/core/char.h>

#include <unicode/uchar.h>

namespace {

// Maps by name, so neither enum has to match the other's numbering; U_UNASSIGNED ends in the
// default. The range tests below, such as Letter_Uppercase to Letter_Other, do depend on the order
// of ZnChar::Category, so reordering that enum can break them.
ZnChar::Category fromIcu(int8_t c) noexcept
{
    switch (c) {
    case U_UPPERCASE_LETTER: return ZnChar::Letter_Uppercase;
    case U_LOWERCASE_LETTER: return ZnChar::Letter_Lowercase;
    case U_TITLECASE_LETTER: return ZnChar::Letter_Titlecase;
    case U_MODIFIER_LETTER: return ZnChar::Letter_Modifier;
    case U_OTHER_LETTER: return ZnChar::Letter_Other;
    case U_NON_SPACING_MARK: return ZnChar::Mark_NonSpacing;
    case U_ENCLOSING_MARK: return ZnChar::Mark_Enclosing;
    case U_COMBINING_SPACING_MARK: return ZnChar::Mark_SpacingCombining;
    case U_DECIMAL_DIGIT_NUMBER: return ZnChar::Number_DecimalDigit;
    case U_LETTER_NUMBER: return ZnChar::Number_Letter;
    case U_OTHER_NUMBER: return ZnChar::Number_Other;
    case U_SPACE_SEPARATOR: return ZnChar::Separator_Space;
    case U_LINE_SEPARATOR: return ZnChar::Separator_Line;
    case U_PARAGRAPH_SEPARATOR: return ZnChar::Separator_Paragraph;
    case U_CONTROL_CHAR: return ZnChar::Other_Control;
    case U_FORMAT_CHAR: return ZnChar::Other_Format;
    case U_PRIVATE_USE_CHAR: return ZnChar::Other_PrivateUse;
    case U_SURROGATE: return ZnChar::Other_Surrogate;
    case U_DASH_PUNCTUATION: return ZnChar::Punctuation_Dash;
    case U_START_PUNCTUATION: return ZnChar::Punctuation_Open;
    case U_END_PUNCTUATION: return ZnChar::Punctuation_Close;
    case U_CONNECTOR_PUNCTUATION: return ZnChar::Punctuation_Connector;
    case U_OTHER_PUNCTUATION: return ZnChar::Punctuation_Other;
    case U_MATH_SYMBOL: return ZnChar::Symbol_Math;
    case U_CURRENCY_SYMBOL: return ZnChar::Symbol_Currency;
    case U_MODIFIER_SYMBOL: return ZnChar::Symbol_Modifier;
    case U_OTHER_SYMBOL: return ZnChar::Symbol_Other;
    case U_INITIAL_PUNCTUATION: return ZnChar::Punctuation_InitialQuote;
    case U_FINAL_PUNCTUATION: return ZnChar::Punctuation_FinalQuote;
    default: return ZnChar::Other_NotAssigned;
    }
}

// Code points beyond Unicode's range have no properties.
inline bool inRange(char32_t c) noexcept
{
    return c <= 0x10ffff;
}

// A simple mapping of a BMP unit that leaves the BMP cannot be expressed in
// one unit; such a unit stays as it is.
inline char32_t keepWidth(char32_t original, UChar32 mapped) noexcept
{
    // A code point already beyond the BMP passes freely, as when U+10400 lowers to U+10428.
    if (original < 0x10000 && mapped >= 0x10000)
        return original;
    return char32_t(mapped);
}

}  // namespace

ZnChar::Category ZnChar::category(char32_t c) noexcept
{
    // The range test comes before the cast, since a very large char32_t would turn negative as a
    // UChar32.
    return inRange(c) ? fromIcu(u_charType(UChar32(c))) : Other_NotAssigned;
}

ZnChar::Direction ZnChar::direction(char32_t c) noexcept
{
    // Left-to-right is the answer for a value beyond Unicode's range, as it is for a class the
    // switch does not list.
    if (!inRange(c))
        return DirL;
    switch (u_charDirection(UChar32(c))) {
    case U_LEFT_TO_RIGHT: return DirL;
    case U_RIGHT_TO_LEFT: return DirR;
    case U_EUROPEAN_NUMBER: return DirEN;
    case U_EUROPEAN_NUMBER_SEPARATOR: return DirES;
    case U_EUROPEAN_NUMBER_TERMINATOR: return DirET;
    case U_ARABIC_NUMBER: return DirAN;
    case U_COMMON_NUMBER_SEPARATOR: return DirCS;
    case U_BLOCK_SEPARATOR: return DirB;
    case U_SEGMENT_SEPARATOR: return DirS;
    case U_WHITE_SPACE_NEUTRAL: return DirWS;
    case U_OTHER_NEUTRAL: return DirON;
    case U_LEFT_TO_RIGHT_EMBEDDING: return DirLRE;
    case U_LEFT_TO_RIGHT_OVERRIDE: return DirLRO;
    case U_RIGHT_TO_LEFT_ARABIC: return DirAL;
    case U_RIGHT_TO_LEFT_EMBEDDING: return DirRLE;
    case U_RIGHT_TO_LEFT_OVERRIDE: return DirRLO;
    case U_POP_DIRECTIONAL_FORMAT: return DirPDF;
    case U_DIR_NON_SPACING_MARK: return DirNSM;
    case U_BOUNDARY_NEUTRAL: return DirBN;
    case U_LEFT_TO_RIGHT_ISOLATE: return DirLRI;
    case U_RIGHT_TO_LEFT_ISOLATE: return DirRLI;
    case U_FIRST_STRONG_ISOLATE: return DirFSI;
    case U_POP_DIRECTIONAL_ISOLATE: return DirPDI;
    default: return DirL;
    }
}

bool ZnChar::isLetter(char32_t c) noexcept
{
    // Setting bit 0x20 folds both cases onto a to z: 'A' 0x41 becomes 0x61, while '@' becomes 0x60
    // and '[' 0x7B, which fall just outside.
    if (c < 0x80)
        return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    Category k = category(c);
    return k >= Letter_Uppercase && k <= Letter_Other;
}

bool ZnChar::isNumber(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    Category k = category(c);
    // Wider than isDigit(): letter numbers such as U+2160 and other numbers such as U+00BD count
    // too.
    return k >= Number_DecimalDigit && k <= Number_Other;
}

bool ZnChar::isLetterOrNumber(char32_t c) noexcept
{
    return isLetter(c) || isNumber(c);
}

bool ZnChar::isDigit(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return category(c) == Number_DecimalDigit;
}

bool ZnChar::isMark(char32_t c) noexcept
{
    Category k = category(c);
    // There is no lower bound, so this holds only while the mark categories come first in the
    // enum.
    return k <= Mark_Enclosing;
}

bool ZnChar::isSpace(char32_t c) noexcept
{
    // Tab to carriage return are control characters by category, so the separator test at the end
    // would miss them; U+0085 is listed below for the same reason.
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    if (c == 0x85 || c == 0xa0)
        return true;
    Category k = category(c);
    return k >= Separator_Space && k <= Separator_Paragraph;
}

bool ZnChar::isPunct(char32_t c) noexcept
{
    // ASCII goes by category too, so '$' and '+', which are symbols, are not punctuation here,
    // although std::ispunct accepts them.
    Category k = category(c);
    return k >= Punctuation_Connector && k <= Punctuation_Other;
}

bool ZnChar::isSymbol(char32_t c) noexcept
{
    Category k = category(c);
    return k >= Symbol_Math && k <= Symbol_Other;
}

bool ZnChar::isPrint(char32_t c) noexcept
{
    Category k = category(c);
    // A value beyond Unicode's range has the category Other_NotAssigned and is therefore not
    // printable.
    return !(k >= Other_Control && k <= Other_NotAssigned);
}

bool ZnChar::isUpper(char32_t c) noexcept
{
    // Goes by category, not by whether a mapping exists: the Roman numeral U+2160 has a lowercase
    // form but is a letter number, so it is not upper case.
    return category(c) == Letter_Uppercase;
}

bool ZnChar::isLower(char32_t c) noexcept
{
    return category(c) == Letter_Lowercase;
}

bool ZnChar::isTitleCase(char32_t c) noexcept
{
    return category(c) == Letter_Titlecase;
}

int ZnChar::digitValue(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9' ? int(c - '0') : -1;
    // u_charDigitValue gives -1 for a character without a decimal digit value, matching the other
    // failures; U+0663 gives 3.
    return inRange(c) ? u_charDigitValue(UChar32(c)) : -1;
}

char32_t ZnChar::toLower(char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return inRange(c) ? keepWidth(c, u_tolower(UChar32(c))) : c;
}

char32_t ZnChar::toUpper(char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // The mapping is one code point to one, so U+00DF, whose full upper case is two letters, comes
    // back unchanged.
    return inRange(c) ? keepWidth(c, u_toupper(UChar32(c))) : c;
}

// Differs from toUpper() for some digraphs: U+01C6 gives U+01C5 here and U+01C4 there.
char32_t ZnChar::toTitleCase(char32_t c) noexcept
{
    return inRange(c) ? keepWidth(c, u_totitle(UChar32(c))) : c;
}

// Not the same as toLower(): the final sigma U+03C2 folds to U+03C3, though it is already lower
// case. The default option leaves out the Turkic mappings, so 'I' folds to 'i', as in the ASCII
// branch.
char32_t ZnChar::toCaseFolded(char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return inRange(c) ? keepWidth(c, u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)) : c;
}
