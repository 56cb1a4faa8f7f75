// Latin-1 text to and from UTF-16, 8 or 16 units at a time where SSE2 is
// there (every x86-64): the strings and keys of blocks, and the ASCII strings
// of JSON text. Covered by tests/json/test_binaryjson.cpp and
// tests/json/test_jsondocument.cpp.

#include "json_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Copies each unit's low byte to `out` and returns false at the first group holding a unit above
// 0xFF. By then earlier groups are already written, so on false the contents of `out` are to be
// discarded. With SSE2, 29 units go as 16, then 8, then 5 singly.
bool ZnJsonPrivate::narrowToLatin1(const char16_t *units, std::size_t n, char *out) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(char16_t(0xFF00));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
        // One test covers all 16 units, since a high byte set in either half survives the OR. It
        // must come before the pack, which saturates: 0x0141 would become 0xFF instead of failing.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
    }
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            return false;
        // Stores only the low 8 bytes, so `out` needs no room past `n`.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < n; ++i) {
        if (units[i] > 0xFF)
            return false;
        out[i] = char(units[i]);
    }
    return true;
}

void ZnJsonPrivate::widenLatin1(const char *bytes, std::size_t n, char16_t *out) noexcept
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // Interleaving with zero bytes makes each byte the low half of a unit: 0xE9 becomes
        // 0x00E9.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
#endif
    // The cast in the loop matters where char is signed: without it 0xE9 would widen to 0xFFE9.
    for (; i < n; ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
}

ZnString ZnJsonPrivate::latin1String(const char *bytes, std::size_t n)
{
    if (n == 0)
        return ZnString::fromLatin1(bytes, 0);
    ZnString s = ZnString::uninitialized(ZnSizeType(n));
    // Fills all `n` units, which hold no defined text until then.
    widenLatin1(bytes, n, reinterpret_cast<char16_t *>(s.data()));
    return s;
}

// Scans for a byte with its top bit set; one is enough to send the whole text, not just the rest,
// through the UTF-8 converter.
ZnString ZnJsonPrivate::utf8String(const char *bytes, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i))) != 0)
            return ZnString::fromUtf8(bytes, ZnSizeType(n));
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return ZnString::fromUtf8(bytes, ZnSizeType(n));
    return latin1String(bytes, n); // ASCII reads the same in both
}
