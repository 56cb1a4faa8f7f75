// ZnStringRef: a read-only reference to a range of UTF-16 code units inside
// an existing ZnString, with the read-only string operations on that range;
// and ZnLinkedListData, the exported empty sentinel of linked-list data.
//
// What must stay true:
// - A reference owns nothing. It holds a pointer to the string, a position
//   and a size (two 32-bit signed integers). The string must outlive the
//   reference, and any change to the string invalidates every reference to
//   it, because the string's buffer may move.
// - Null versus empty: a null reference has no string and size 0; an empty
//   reference has a string and size 0. toString(), toUtf8(), toLocal8Bit(),
//   startsWith()/endsWith() and mid() tell the two apart; everywhere else a
//   null reference behaves as an empty range (it equals an empty string).
// - Ranges (left, right, mid, trimmed, the parts of split) are references to
//   the same string: no characters are copied. Their clamping rules are
//   given at each operation; out-of-range arguments never reach outside the
//   range. The three-argument constructor is the one place that trusts its
//   caller: the range it is given must lie inside the string.
// - Positions and results of searches are relative to the start of the
//   range; -1 means "not found".
//
// Cost: copying is three words; searches, comparisons and conversions are
// linear in the range. toString() of a reference to a whole string shares the
// string's buffer instead of copying it.
//
// Thread rules: a reference is a plain value. Several threads may read
// through references to one string as long as no thread changes the string.
#pragma once

#include <zntext/core.h>

#include <climits>

class ZnStringRef;
using ZnStringRefList = ZnList<ZnStringRef>;

// A read-only reference to a range of an existing ZnString, with the string
// operations on that range; splitting and trimming give more references and
// copy no characters.
//
//     const ZnString line = ZnString::fromUtf8(" key = value ");
//     const ZnList<ZnStringRef> parts = ZnStringRef(&line).split(ZnChar(u'='));
//     ZnString key = parts.at(0).trimmed().toString(); // "key"
class ZN_EXPORT ZnStringRef {
public:
    using size_type = int;
    using value_type = ZnChar;
    using const_iterator = const ZnChar *;

    // A null reference.
    constexpr ZnStringRef() noexcept = default;
    // The units [position, position + size) of `string`; the range must lie
    // inside the string. A null `string` gives a null reference.
    ZnStringRef(const ZnString *string, int position, int size) noexcept
        : m_string(string), m_position(string ? position : 0), m_size(string ? size : 0)
    {
    }
    // The whole of `string` (a null pointer gives a null reference). A
    // reference counts in 32 bits: of a string longer than INT_MAX units it
    // covers the first INT_MAX.
    ZnStringRef(const ZnString *string) noexcept
        : m_string(string), m_size(string ? int(string->size() > INT_MAX ? INT_MAX : string->size()) : 0)
    {
    }

    const ZnString *string() const noexcept { return m_string; }
    int position() const noexcept { return m_position; }
    int size() const noexcept { return m_size; }
    int count() const noexcept { return m_size; }
    int length() const noexcept { return m_size; }
    bool isNull() const noexcept { return m_string == nullptr; }
    bool isEmpty() const noexcept { return m_size == 0; }
    void clear() noexcept { *this = ZnStringRef(); }

    // The referenced units: the string's data plus the position (a null
    // string contributes the core's shared empty data); for a null reference,
    // a static zero unit. Never a null pointer.
    const ZnChar *unicode() const noexcept;
    const ZnChar *data() const noexcept { return unicode(); }
    const ZnChar *constData() const noexcept { return unicode(); }
    const ZnChar *begin() const noexcept { return unicode(); }
    const ZnChar *end() const noexcept { return unicode() + m_size; }
    const ZnChar *cbegin() const noexcept { return begin(); }
    const ZnChar *cend() const noexcept { return end(); }
    ZnChar at(int i) const noexcept { return unicode()[i]; } // 0 <= i < size()
    ZnChar operator[](int i) const noexcept { return at(i); }
    ZnChar front() const noexcept { return at(0); }
    ZnChar back() const noexcept { return at(m_size - 1); }

    // The range as a core string view; a null reference gives a null view.
    ZnStringView view() const noexcept { return m_string ? ZnStringView(unicode(), m_size) : ZnStringView(); }
    operator ZnStringView() const noexcept { return view(); }

    // A null string when there is no string or the string is null; the
    // string itself (shared, not copied) when the reference covers all of a
    // non-empty string; otherwise a new string of the range's units (empty,
    // not null, for size 0).
    ZnString toString() const;
    // Appends the range to *string and returns a reference to the appended
    // part (string, its former length, size()). A null `string` gives a null
    // reference. When the result could not be named in 32 bits (the string
    // would pass INT_MAX units) nothing is appended and the result is null.
    ZnStringRef appendTo(ZnString *string) const;

    // Ranges of the same string. left(n)/right(n): the first/last n units
    // when n, taken as unsigned, is below size(); otherwise the reference
    // itself, so a negative n gives the whole range.
    ZnStringRef left(int n) const noexcept;
    ZnStringRef right(int n) const noexcept;
    // n = -1 asks for everything from pos on. A pos past the end gives a null
    // reference; a pos at the end (or n = 0) an empty one at position 0; a
    // negative pos counts the units before the range as if they were there
    // and keeps what overlaps the range (null when nothing does).
    ZnStringRef mid(int pos, int n = -1) const noexcept;
    // Drops white space (U+0009 to U+000D, U+0020, U+0085, U+00A0 and the
    // other Unicode spaces above U+007F) from the end, then the start. The
    // reference itself when nothing was dropped; an all-blank range keeps its
    // position and gets size 0.
    ZnStringRef trimmed() const noexcept;

    // Forward searches from `from` (a negative `from` counts from the end).
    int indexOf(const ZnString &str, int from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int indexOf(ZnLatin1String str, int from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int indexOf(const ZnStringRef &str, int from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int indexOf(ZnChar ch, int from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int indexOf(const char *utf8, int from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const
    {
        return indexOf(ZnString(utf8), from, cs);
    }
    // Backward searches from `from` (-1: from the last unit).
    int lastIndexOf(const ZnString &str, int from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int lastIndexOf(ZnLatin1String str, int from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int lastIndexOf(const ZnStringRef &str, int from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int lastIndexOf(ZnChar ch, int from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int lastIndexOf(const char *utf8, int from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const
    {
        return lastIndexOf(ZnString(utf8), from, cs);
    }
    bool contains(const ZnString &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept
    {
        return indexOf(str, 0, cs) != -1;
    }
    bool contains(ZnLatin1String str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept
    {
        return indexOf(str, 0, cs) != -1;
    }
    bool contains(const ZnStringRef &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept
    {
        return indexOf(str, 0, cs) != -1;
    }
    bool contains(ZnChar ch, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept
    {
        return indexOf(ch, 0, cs) != -1;
    }
    bool contains(const char *utf8, Zn::CaseSensitivity cs = Zn::CaseSensitive) const
    {
        return indexOf(utf8, 0, cs) != -1;
    }
    // Occurrences, overlapping ones included ("aa" occurs 3 times in "aaaa";
    // an empty needle occurs size() + 1 times).
    int count(const ZnString &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int count(const ZnStringRef &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int count(ZnChar ch, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;

    // A null reference starts (ends) with exactly the null strings, an empty
    // one with exactly the empty ones (null or not); a ZnStringRef argument
    // is null when it has no string.
    bool startsWith(const ZnString &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(ZnLatin1String str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(const ZnStringRef &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(ZnChar ch, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(const char *utf8, Zn::CaseSensitivity cs = Zn::CaseSensitive) const
    {
        return startsWith(ZnString(utf8), cs);
    }
    bool endsWith(const ZnString &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(ZnLatin1String str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(const ZnStringRef &str, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(ZnChar ch, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(const char *utf8, Zn::CaseSensitivity cs = Zn::CaseSensitive) const
    {
        return endsWith(ZnString(utf8), cs);
    }

    // Whether the first strong directional character (outside isolates) is
    // right-to-left; false when there is none.
    bool isRightToLeft() const noexcept;

    // Conversions. toLatin1() converts a null reference as an empty range
    // (an empty array); toUtf8() and toLocal8Bit() give a null array for it.
    ZnByteArray toLatin1() const;
    ZnByteArray toUtf8() const;
    ZnByteArray toLocal8Bit() const;
    // Code points: surrogate pairs combine; a lone surrogate becomes U+FFFD.
    ZnList<char32_t> toUcs4() const;

    // Number parses of the range, as ZnString's: optional surrounding ASCII
    // white space and sign, base 0 takes the C prefixes. A result outside the
    // target type gives 0 and *ok = false. `ok` may be null.
    long long toLongLong(bool *ok = nullptr, int base = 10) const noexcept;
    unsigned long long toULongLong(bool *ok = nullptr, int base = 10) const noexcept;
    long toLong(bool *ok = nullptr, int base = 10) const noexcept;
    unsigned long toULong(bool *ok = nullptr, int base = 10) const noexcept;
    int toInt(bool *ok = nullptr, int base = 10) const noexcept;
    unsigned int toUInt(bool *ok = nullptr, int base = 10) const noexcept;
    short toShort(bool *ok = nullptr, int base = 10) const noexcept;
    unsigned short toUShort(bool *ok = nullptr, int base = 10) const noexcept;
    double toDouble(bool *ok = nullptr) const noexcept;
    float toFloat(bool *ok = nullptr) const noexcept;

    // References into the same string between the occurrences of `sep`
    // (found with the forward search under `cs`). An empty separator splits
    // between every unit, with an empty part at each end.
    ZnList<ZnStringRef> split(const ZnString &sep, ZnFlags<Zn::SplitBehaviorFlags> behavior = Zn::KeepEmptyParts,
                              Zn::CaseSensitivity cs = Zn::CaseSensitive) const;
    ZnList<ZnStringRef> split(ZnChar sep, ZnFlags<Zn::SplitBehaviorFlags> behavior = Zn::KeepEmptyParts,
                              Zn::CaseSensitivity cs = Zn::CaseSensitive) const;

    // Code-unit comparisons: negative, zero or positive.
    int compare(const ZnString &other, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int compare(const ZnStringRef &other, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    int compare(ZnLatin1String other, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    static int compare(const ZnStringRef &s1, const ZnString &s2, Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept
    {
        return s1.compare(s2, cs);
    }
    static int compare(const ZnStringRef &s1, const ZnStringRef &s2,
                       Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept
    {
        return s1.compare(s2, cs);
    }
    static int compare(const ZnStringRef &s1, ZnLatin1String s2, Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept
    {
        return s1.compare(s2, cs);
    }

    // The comparisons everything above reduces to. The UTF-8 form returns
    // length1 for a null `data2` (so it sorts before every non-empty range
    // and equals an empty one), takes a negative `length2` as
    // "NUL-terminated", and decodes into a buffer on the stack for up to 256
    // bytes, on the heap beyond (invalid UTF-8 compares as U+FFFD).
    static int compare_helper(const ZnChar *data1, long long length1, const ZnChar *data2, long long length2,
                              Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept;
    static int compare_helper(const ZnChar *data1, long long length1, ZnLatin1String s2,
                              Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept;
    static int compare_helper(const ZnChar *data1, long long length1, const char *data2, long long length2,
                              Zn::CaseSensitivity cs = Zn::CaseSensitive);

private:
    const ZnString *m_string = nullptr;
    int m_position = 0;
    int m_size = 0;
};

// Equality is false at once when the lengths differ; ordering is by code unit.
ZN_EXPORT bool operator==(const ZnStringRef &s1, const ZnStringRef &s2) noexcept;
ZN_EXPORT bool operator==(const ZnString &s1, const ZnStringRef &s2) noexcept;
ZN_EXPORT bool operator==(ZnLatin1String s1, const ZnStringRef &s2) noexcept;
ZN_EXPORT bool operator<(const ZnStringRef &s1, const ZnStringRef &s2) noexcept;

inline bool operator!=(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    return !(s1 == s2);
}
inline bool operator>(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    return s2 < s1;
}
inline bool operator<=(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    return !(s2 < s1);
}
inline bool operator>=(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    return !(s1 < s2);
}

inline bool operator==(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return s2 == s1;
}
inline bool operator!=(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    return !(s1 == s2);
}
inline bool operator!=(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return !(s2 == s1);
}
inline bool operator<(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    return s2.compare(s1) > 0;
}
inline bool operator<(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return s1.compare(s2) < 0;
}
inline bool operator>(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    return s2.compare(s1) < 0;
}
inline bool operator>(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return s1.compare(s2) > 0;
}
inline bool operator<=(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    return s2.compare(s1) >= 0;
}
inline bool operator<=(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return s1.compare(s2) <= 0;
}
inline bool operator>=(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    return s2.compare(s1) <= 0;
}
inline bool operator>=(const ZnStringRef &s1, const ZnString &s2) noexcept
{
    return s1.compare(s2) >= 0;
}

inline bool operator==(const ZnStringRef &s1, ZnLatin1String s2) noexcept
{
    return s2 == s1;
}
inline bool operator!=(ZnLatin1String s1, const ZnStringRef &s2) noexcept
{
    return !(s1 == s2);
}
inline bool operator!=(const ZnStringRef &s1, ZnLatin1String s2) noexcept
{
    return !(s2 == s1);
}

// UTF-8 text.
inline bool operator==(const char *s1, const ZnStringRef &s2)
{
    return ZnStringRef::compare_helper(s2.unicode(), s2.size(), s1, -1) == 0;
}
inline bool operator==(const ZnStringRef &s1, const char *s2)
{
    return s2 == s1;
}
inline bool operator!=(const char *s1, const ZnStringRef &s2)
{
    return !(s1 == s2);
}
inline bool operator!=(const ZnStringRef &s1, const char *s2)
{
    return !(s2 == s1);
}

// Equal ranges hash equally, and like the equal ZnString.
inline std::size_t znHash(const ZnStringRef &key, std::size_t seed = 0) noexcept
{
    return znHash(ZnStringView(key.unicode(), key.size()), seed);
}

// The shared empty sentinel of the core's linked-list data: a circular list
// with no elements that is never freed. Its layout is part of the library's
// binary interface and must not change: a next and a previous pointer that
// both point to the sentinel itself, a 32-bit reference count of -1 (static,
// never counted), a 32-bit size of 0 and a sharable flag of 1.
struct ZN_EXPORT ZnLinkedListData {
    ZnLinkedListData *n;        // next node; the sentinel itself
    ZnLinkedListData *p;        // previous node; the sentinel itself
    std::int32_t ref;           // -1: static, never counted or freed
    std::int32_t size;          // number of elements: 0
    std::uint32_t sharable : 1; // 1: copies may share this data

    static const ZnLinkedListData shared_null;
};
