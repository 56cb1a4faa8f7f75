// The name character classes of the grammar: name start, name character and
// not a name character. Below 0x80 a table decides; above, the general
// category (letters and letter numbers start names; marks, digits and other
// numbers continue them).
#pragma once

#include <zntext/core.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Eight units at a time: letters ((u | 0x20) - 'a' below 26), '_', and
    // '-' to ':' (u - '-' below 14) without '/'. A unit x is below n when
    // x saturated down by n - 1 is zero.
    const __m128i caseBit = _mm_set1_epi16(0x20);
    const __m128i a = _mm_set1_epi16(u'a');
    const __m128i z25 = _mm_set1_epi16(25);
    const __m128i dash = _mm_set1_epi16(u'-');
    const __m128i n13 = _mm_set1_epi16(13);
    const __m128i slash = _mm_set1_epi16(u'/');
    const __m128i underscore = _mm_set1_epi16(u'_');
    const __m128i zero = _mm_setzero_si128();
    while (e - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i letter = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, caseBit), a), z25), zero);
        const __m128i punctuation = _mm_andnot_si128(
            _mm_cmpeq_epi16(v, slash), _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, dash), n13), zero));
        const __m128i name = _mm_or_si128(_mm_or_si128(letter, punctuation), _mm_cmpeq_epi16(v, underscore));
        const unsigned other = ~unsigned(_mm_movemask_epi8(name)) & 0xffffu;
        if (other)
            return p + (__builtin_ctz(other) >> 1);
        p += 8;
    }
#endif
    while (p < e && *p < 0x80 && asciiNameClass[*p] != NameClass::Not)
        ++p;
    return p;
}

} // namespace ZnXmlPrivate
