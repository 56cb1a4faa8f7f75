// ZnString and the search and comparison operations of ZnStringView.
// Covered by tests/core/test_string.cpp.

#include <zntext/core/containers.h>
#include <zntext/core/string.h>
#include <zntext/core/stringconverter.h>

#include "corelib/local8bit_p.h"
#include "corelib/numbers_p.h"
#include "corelib/range_p.h"

#include <algorithm>
#include <cstring>
#include <ostream>

using ZnCorePrivate::SharedArray;

namespace {

// Implements UTF-16 strings over a shared array, with searching and comparing done by the
// non-owning ZnStringView, to which ZnString forwards. Copies share the buffer d, so an in-place
// edit first obtains a writable one, then writes through mutableData and records the new length
// with setSize. Null and empty are distinct states, and many operations take care to keep them
// apart. Case-insensitive matching folds one 16-bit unit at a time, whereas the case-mapping
// functions join surrogate pairs first.
inline char16_t fold(char16_t c) noexcept
{
    return char16_t(ZnChar::toCaseFolded(char32_t(c)));
}

// Both pointers must have n readable units; callers check the lengths first. With n == 0 the
// answer is true without touching either pointer, so null views are accepted. The insensitive path
// folds only units that differ, which keeps the common equal case cheap.
inline bool unitsEqual(const ZnChar *a, const ZnChar *b, ZnSizeType n, Zn::CaseSensitivity cs) noexcept
{
    if (cs == Zn::CaseSensitive)
        return n == 0 || std::memcmp(a, b, std::size_t(n) * sizeof(ZnChar)) == 0;
    for (ZnSizeType i = 0; i < n; ++i)
        if (a[i] != b[i] && fold(a[i].unicode()) != fold(b[i].unicode()))
            return false;
    return true;
}

// The string as a list of ASCII digits, for the number parsers; a unit
// outside ASCII makes the parse fail (it becomes a byte that no parser takes).
std::string asciiForParsing(ZnStringView s)
{
    std::string out;
    out.reserve(std::size_t(s.size()));
    for (ZnChar c : s)
        out.push_back(c.unicode() < 0x80 ? char(c.unicode()) : '\x7f');
    return out;
}

}  // namespace

// ---- ZnStringView ---------------------------------------------------------

int ZnStringView::compare(ZnStringView other, Zn::CaseSensitivity cs) const noexcept
{
    // Only the common length is compared unit by unit; if that part is equal, the shorter text
    // sorts first, so "ab" comes before "abc". The order is that of UTF-16 units, not code points:
    // a surrogate pair starts at 0xD800 to 0xDBFF and so sorts before U+E000. Null and empty
    // compare equal.
    const ZnSizeType n = std::min(len, other.len);
    for (ZnSizeType i = 0; i < n; ++i) {
        char16_t a = ptr[i].unicode(), b = other.ptr[i].unicode();
        if (cs == Zn::CaseInsensitive) {
            a = fold(a);
            b = fold(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
    return len == other.len ? 0 : (len < other.len ? -1 : 1);
}

ZnSizeType ZnStringView::indexOf(ZnChar c, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    // A negative start counts from the end and is held at 0: with len 5, -2 starts at 3 and -9 at
    // 0.
    if (from < 0)
        from = std::max<ZnSizeType>(from + len, 0);
    if (cs == Zn::CaseSensitive) {
        for (ZnSizeType i = from; i < len; ++i)
            if (ptr[i] == c)
                return i;
        return -1;
    }
    // The wanted unit is folded once, outside the loop; only the text's units are folded per step.
    const char16_t f = fold(c.unicode());
    for (ZnSizeType i = from; i < len; ++i)
        if (fold(ptr[i].unicode()) == f)
            return i;
    return -1;
}

ZnSizeType ZnStringView::indexOf(ZnStringView needle, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    if (from < 0)
        from = std::max<ZnSizeType>(from + len, 0);
    const ZnSizeType n = needle.len;
    // An empty needle is found at the start index while it lies within the subject.
    if (n == 0)
        return from <= len ? from : -1;
    // Written as a subtraction so that a needle longer than the text gives a negative limit and
    // ends here. It also ensures that the loop below compares only windows of n units inside the
    // text.
    if (from > len - n)
        return -1;
    if (cs == Zn::CaseSensitive) {
        auto pos = view().find(needle.view(), std::size_t(from));
        return pos == std::u16string_view::npos ? -1 : ZnSizeType(pos);
    }
    for (ZnSizeType i = from; i <= len - n; ++i)
        if (unitsEqual(ptr + i, needle.ptr, n, cs))
            return i;
    return -1;
}

ZnSizeType ZnStringView::lastIndexOf(ZnChar c, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    // A negative start counts from the end and may stay negative, in which case the loop doesn't
    // run. A start at or past the end is pulled back to the last unit; for an empty text that is
    // -1, which also skips the loop.
    if (from < 0)
        from += len;
    else if (from >= len)
        from = len - 1;
    const char16_t f = cs == Zn::CaseSensitive ? c.unicode() : fold(c.unicode());
    for (ZnSizeType i = from; i >= 0; --i) {
        char16_t u = cs == Zn::CaseSensitive ? ptr[i].unicode() : fold(ptr[i].unicode());
        if (u == f)
            return i;
    }
    return -1;
}

ZnSizeType ZnStringView::lastIndexOf(ZnStringView needle, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    const ZnSizeType n = needle.len;
    if (from < 0)
        from += len;
    if (from < 0 || from > len)
        return from == len ? (n == 0 ? len : -1) : -1;
    // A match must fit whole, so the start is moved back to the last place where n units remain.
    // If the needle is longer than the text, this turns negative and the loop finds nothing.
    if (from > len - n)
        from = len - n;
    for (ZnSizeType i = from; i >= 0; --i)
        if (unitsEqual(ptr + i, needle.ptr, n, cs))
            return i;
    return -1;
}

bool ZnStringView::startsWith(ZnStringView prefix, Zn::CaseSensitivity cs) const noexcept
{
    return prefix.len <= len && unitsEqual(ptr, prefix.ptr, prefix.len, cs);
}

bool ZnStringView::endsWith(ZnStringView suffix, Zn::CaseSensitivity cs) const noexcept
{
    // The length test must come first, since otherwise ptr + len - suffix.len would point before
    // the text.
    return suffix.len <= len && unitsEqual(ptr + len - suffix.len, suffix.ptr, suffix.len, cs);
}

ZnStringView ZnStringView::trimmed() const noexcept
{
    // The half-open range [b, e) shrinks from both sides. The b < e tests stop it on text that is
    // all white space, leaving an empty view into the same memory, which lives only as long as the
    // viewed text does.
    ZnSizeType b = 0, e = len;
    while (b < e && ptr[b].isSpace())
        ++b;
    while (e > b && ptr[e - 1].isSpace())
        --e;
    return ZnStringView(ptr + b, e - b);
}

ZnByteArray ZnStringView::toUtf8() const
{
    // A null view gives a null array; an empty but non-null view goes through the converter.
    if (!ptr)
        return ZnByteArray();
    return ZnUtf8::convertFromUnicode(*this);
}

ZnByteArray ZnStringView::toLatin1() const
{
    if (!ptr)
        return ZnByteArray();
    ZnByteArray out = ZnByteArray::uninitialized(len);
    char *o = out.data();
    // Works per unit, so a character stored as a surrogate pair comes out as two question marks
    // and the output has exactly len bytes.
    for (ZnSizeType i = 0; i < len; ++i) {
        char16_t u = ptr[i].unicode();
        o[i] = u > 0xff ? '?' : char(u);
    }
    return out;
}

// ---- ZnString: construction and conversion --------------------------------

ZnString::ZnString(const ZnChar *unicode, ZnSizeType size)
{
    // A null pointer gives a null string whatever the size. A non-null pointer with size 0 gives
    // an empty one, which is what lets left(0) on a non-null string return empty rather than null.
    // A negative size means the text is zero-terminated.
    if (!unicode)
        return;
    if (size < 0)
        size = ZnSizeType(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t *>(unicode)));
    if (size == 0) {
        d = SharedArray<char16_t>::empty();
        return;
    }
    d = SharedArray<char16_t>::withCapacity(size);
    std::memcpy(d.mutableData(), unicode, std::size_t(size) * sizeof(char16_t));
    d.setSize(size);
}

ZnString::ZnString(ZnChar c) : ZnString(&c, 1) {}

ZnString::ZnString(ZnSizeType size, ZnChar fill)
{
    if (size <= 0) {
        d = SharedArray<char16_t>::empty();
        return;
    }
    d = SharedArray<char16_t>::withCapacity(size);
    std::fill_n(d.mutableData(), size, fill.unicode());
    d.setSize(size);
}

ZnString::ZnString(ZnLatin1String s) : ZnString(fromLatin1(s.data(), s.size())) {}

ZnString::ZnString(ZnStringView v) : ZnString(v.data(), v.isNull() ? 0 : v.size())
{
    if (v.isNull())
        d = SharedArray<char16_t>();
}

// The length is set before any unit is written, so the caller has to fill all size units before
// the string is read, as fromLatin1 does. A size of 0 or less gives an empty, non-null string.
ZnString ZnString::uninitialized(ZnSizeType size)
{
    if (size <= 0)
        return ZnString(SharedArray<char16_t>::empty());
    SharedArray<char16_t> a = SharedArray<char16_t>::withCapacity(size);
    a.setSize(size);
    return ZnString(std::move(a));
}

ZnString ZnString::fromUtf8(const char *s, ZnSizeType size)
{
    if (!s)
        return ZnString();
    if (size < 0)
        size = ZnSizeType(std::strlen(s));
    return ZnUtf8::convertToUnicode(ZnByteArrayView(s, size));
}

ZnString ZnString::fromUtf8(const ZnByteArray &a)
{
    return a.isNull() ? ZnString() : fromUtf8(a.constData(), a.size());
}

ZnString ZnString::fromUtf8(ZnByteArrayView v)
{
    return v.isNull() ? ZnString() : fromUtf8(v.data(), v.size());
}

ZnString ZnString::fromLatin1(const char *s, ZnSizeType size)
{
    if (!s)
        return ZnString();
    if (size < 0)
        size = ZnSizeType(std::strlen(s));
    ZnString r = uninitialized(size);
    char16_t *o = r.d.mutableData();
    // Going through unsigned char prevents sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9.
    for (ZnSizeType i = 0; i < size; ++i)
        o[i] = static_cast<unsigned char>(s[i]);
    return r;
}

ZnString ZnString::fromUcs4(const char32_t *s, ZnSizeType size)
{
    if (!s)
        return ZnString();
    if (size < 0)
        size = ZnSizeType(std::char_traits<char32_t>::length(s));
    ZnString r;
    // Reserves one unit per code point. Those above 0xFFFF take two, so append may still have to
    // grow the buffer.
    r.reserve(size);
    r.d.detach(size);  // keeps an empty result non-null
    for (ZnSizeType i = 0; i < size; ++i) {
        char32_t c = s[i];
        // Values above the Unicode range and lone surrogate values have no valid UTF-16 form, so
        // each becomes one replacement character.
        if (c > 0x10ffff || ZnChar::isSurrogate(c))
            r.append(ZnChar(ZnChar::ReplacementCharacter));
        else if (ZnChar::requiresSurrogates(c)) {
            r.append(ZnChar(ZnChar::highSurrogate(c)));
            r.append(ZnChar(ZnChar::lowSurrogate(c)));
        } else {
            r.append(ZnChar(char16_t(c)));
        }
    }
    return r;
}

ZnString ZnString::fromLocal8Bit(const char *s, ZnSizeType size)
{
    if (!s)
        return ZnString();
    if (size < 0)
        size = ZnSizeType(std::strlen(s));
    return ZnCorePrivate::local8BitToUnicode(ZnByteArrayView(s, size));
}

ZnByteArray ZnString::toUtf8() const
{
    return ZnStringView(*this).toUtf8();
}

ZnByteArray ZnString::toLatin1() const
{
    return ZnStringView(*this).toLatin1();
}

ZnByteArray ZnString::toLocal8Bit() const
{
    if (isNull())
        return ZnByteArray();
    return ZnCorePrivate::unicodeToLocal8Bit(*this);
}

std::u32string ZnString::toUcs4() const
{
    std::u32string out;
    out.reserve(std::size_t(size()));
    const char16_t *p = utf16();
    const ZnSizeType n = size();
    for (ZnSizeType i = 0; i < n; ++i) {
        char16_t u = p[i];
        // The i + 1 < n test keeps a high surrogate at the end from being paired with a unit past
        // the text; it falls to the next branch and becomes a replacement character. A complete
        // pair uses up two units, hence the extra increment.
        if (ZnChar::isHighSurrogate(u) && i + 1 < n && ZnChar::isLowSurrogate(p[i + 1])) {
            out.push_back(ZnChar::surrogateToUcs4(u, p[i + 1]));
            ++i;
        } else if (ZnChar::isSurrogate(u)) {
            out.push_back(ZnChar::ReplacementCharacter);
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// Detaches first so that writes through the pointer don't reach other strings sharing the buffer.
// Copying this string afterwards shares the buffer again, so call data() anew before writing more.
ZnChar *ZnString::data()
{
    detach();
    return reinterpret_cast<ZnChar *>(d.mutableData());
}

void ZnString::detach()
{
    if (d.isNull() || d.isShared() || d.isStatic())
        d.detach(d.size());
}

// ---- substrings ------------------------------------------------------------

ZnString ZnString::left(ZnSizeType n) const
{
    // Asking for the whole text or more shares the buffer instead of copying, and a null string
    // stays null. A negative n is taken as 0. The cut is by units and can split a surrogate pair.
    if (n >= size() || isNull())
        return *this;
    return ZnString(unicode(), std::max<ZnSizeType>(n, 0));
}

ZnString ZnString::right(ZnSizeType n) const
{
    if (n >= size() || isNull())
        return *this;
    n = std::max<ZnSizeType>(n, 0);
    return ZnString(unicode() + size() - n, n);
}

ZnString ZnString::mid(ZnSizeType pos, ZnSizeType n) const
{
    if (isNull())
        return ZnString();
    // clampRange rewrites pos and n in place. For size 5, mid(-2, 4) becomes pos 0, n 2, because
    // the two units before the start use up part of the length. A pos of 5 gives an empty string,
    // while 6 gives a null one.
    switch (ZnCorePrivate::clampRange(size(), &pos, &n)) {
    case ZnCorePrivate::RangeResult::Null:
        return ZnString();
    case ZnCorePrivate::RangeResult::Whole:
        return *this;
    case ZnCorePrivate::RangeResult::Part:
        break;
    }
    return ZnString(unicode() + pos, n);
}

ZnString ZnString::trimmed() const
{
    ZnStringView t = ZnStringView(*this).trimmed();
    // Equal length means nothing was cut, so the buffer is shared and null stays null.
    if (t.size() == size())
        return *this;
    return ZnString(t.data(), t.size());
}

ZnString ZnString::simplified() const
{
    if (isNull())
        return ZnString();
    ZnString out;
    out.d = SharedArray<char16_t>::empty();
    bool pendingSpace = false;
    for (ZnChar c : *this) {
        if (c.isSpace()) {
            // A space is only remembered here and written when the next non-space unit arrives, so
            // runs collapse to one and trailing space is dropped. It isn't remembered while out is
            // empty, which drops leading space: "  a  b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(ZnChar(u' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

namespace {
// Maps each code point in place and returns a string of the same length. The result starts out
// sharing s's buffer and is detached by data() at the first change, so unchanged text costs no
// copy. Reading goes on from p, which stays valid because s keeps its own buffer.
template <typename Map>
ZnString mapUnits(const ZnString &s, Map map)
{
    ZnString r(s);
    const char16_t *p = s.utf16();
    const ZnSizeType n = s.size();
    for (ZnSizeType i = 0; i < n; ++i) {
        char32_t c = p[i];
        const bool pair = ZnChar::isHighSurrogate(c) && i + 1 < n && ZnChar::isLowSurrogate(p[i + 1]);
        if (pair)
            c = ZnChar::surrogateToUcs4(p[i], p[i + 1]);
        char32_t m = map(c);
        if (m != c) {
            ZnChar *o = r.data();
            // A mapping is stored only if it takes as many units as the original; one that would
            // move between one unit and a pair is ignored, since the length is fixed.
            if (pair && ZnChar::requiresSurrogates(m)) {
                o[i] = ZnChar(ZnChar::highSurrogate(m));
                o[i + 1] = ZnChar(ZnChar::lowSurrogate(m));
            } else if (!pair && !ZnChar::requiresSurrogates(m)) {
                o[i] = ZnChar(char16_t(m));
            }
        }
        if (pair)
            ++i;
    }
    return r;
}
}  // namespace

ZnString ZnString::toLower() const
{
    return mapUnits(*this, [](char32_t c) { return ZnChar::toLower(c); });
}

ZnString ZnString::toUpper() const
{
    return mapUnits(*this, [](char32_t c) { return ZnChar::toUpper(c); });
}

ZnString ZnString::toCaseFolded() const
{
    return mapUnits(*this, [](char32_t c) { return ZnChar::toCaseFolded(c); });
}

ZnString ZnString::repeated(ZnSizeType times) const
{
    // Nothing to repeat gives an empty string, except that a null string stays null.
    if (times <= 0 || isEmpty())
        return isNull() ? ZnString() : ZnString(SharedArray<char16_t>::empty());
    ZnString r;
    r.reserve(size() * times);
    for (ZnSizeType i = 0; i < times; ++i)
        r.append(*this);
    return r;
}

ZnList<ZnString> ZnString::split(ZnStringView sep, bool keepEmptyParts, Zn::CaseSensitivity cs) const
{
    ZnList<ZnString> out;
    ZnStringView self(*this);
    ZnSizeType start = 0;
    ZnSizeType at;
    // An empty separator would match at start itself and never advance, so the search begins one
    // unit further on and each unit becomes a part: "abc" gives "a", "b" and then, after the break
    // at the end, "c" from the code below the loop.
    while ((at = self.indexOf(sep, start + (sep.isEmpty() ? 1 : 0), cs)) >= 0 && at <= size()) {
        if (sep.isEmpty() && at >= size())
            break;
        if (keepEmptyParts || at > start)
            out.append(mid(start, at - start));
        start = at + sep.size();
    }
    // The rest after the last separator is a part too. With empty parts kept, "a," gives "a" and
    // ""; without them, start has reached the size and nothing is added. Text without a separator
    // yields itself as the single part.
    if (keepEmptyParts || start < size())
        out.append(mid(start));
    return out;
}

ZnList<ZnString> ZnString::split(ZnChar sep, bool keepEmptyParts, Zn::CaseSensitivity cs) const
{
    return split(ZnStringView(&sep, 1), keepEmptyParts, cs);
}

// ---- searching ---------------------------------------------------------------

ZnSizeType ZnString::indexOf(ZnStringView s, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    return ZnStringView(unicode(), size()).indexOf(s, from, cs);
}

ZnSizeType ZnString::indexOf(ZnChar c, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    return ZnStringView(unicode(), size()).indexOf(c, from, cs);
}

ZnSizeType ZnString::lastIndexOf(ZnStringView s, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    return ZnStringView(unicode(), size()).lastIndexOf(s, from, cs);
}

ZnSizeType ZnString::lastIndexOf(ZnChar c, ZnSizeType from, Zn::CaseSensitivity cs) const noexcept
{
    return ZnStringView(unicode(), size()).lastIndexOf(c, from, cs);
}

ZnSizeType ZnString::count(ZnStringView s, Zn::CaseSensitivity cs) const noexcept
{
    ZnSizeType n = 0, from = 0, at;
    while ((at = indexOf(s, from, cs)) >= 0) {
        ++n;
        // Advancing by one unit counts overlapping matches: "aa" occurs 3 times in "aaaa". An
        // empty needle is found at each index including the end, so "abc" gives 4.
        from = at + 1;
        if (from > size())
            break;
    }
    return n;
}

bool ZnString::startsWith(ZnStringView s, Zn::CaseSensitivity cs) const noexcept
{
    // A null string starts only with a null view, not with an empty one. A non-null string starts
    // with both.
    if (isNull())
        return s.isNull();
    return ZnStringView(unicode(), size()).startsWith(s, cs);
}

bool ZnString::startsWith(ZnChar c, Zn::CaseSensitivity cs) const noexcept
{
    return !isEmpty() && ZnStringView(unicode(), 1).startsWith(ZnStringView(&c, 1), cs);
}

bool ZnString::endsWith(ZnStringView s, Zn::CaseSensitivity cs) const noexcept
{
    if (isNull())
        return s.isNull();
    return ZnStringView(unicode(), size()).endsWith(s, cs);
}

bool ZnString::endsWith(ZnChar c, Zn::CaseSensitivity cs) const noexcept
{
    // Looks at a one-unit view of the last unit; the isEmpty test must come first, as there is no
    // such unit otherwise.
    return !isEmpty() && ZnStringView(unicode() + size() - 1, 1).startsWith(ZnStringView(&c, 1), cs);
}

// ---- editing ---------------------------------------------------------------

ZnString &ZnString::append(ZnChar c)
{
    const ZnSizeType n = size();
    // The capacity must be secured before mutableData is called, since reserving may replace the
    // buffer. The length is raised last, once the new unit is written.
    d.reserveForAppend(n + 1);
    d.mutableData()[n] = c.unicode();
    d.setSize(n + 1);
    return *this;
}

ZnString &ZnString::append(ZnStringView s)
{
    if (s.isNull())
        return *this;
    const ZnSizeType n = s.size();
    // Appending an empty view still turns a null string into an empty one; appending a null view
    // changes nothing.
    if (n == 0) {
        if (d.isNull())
            d = SharedArray<char16_t>::empty();
        return *this;
    }
    const ZnSizeType old = size();
    // Without the copy, reserveForAppend could release the memory s points to before memcpy reads
    // it. The nested call can't land here again, because the copy has its own buffer.
    if (s.data() >= unicode() && s.data() < unicode() + old) {
        ZnString copy(s);  // a part of ourselves: the buffer may move
        return append(ZnStringView(copy));
    }
    d.reserveForAppend(old + n);
    std::memcpy(d.mutableData() + old, s.data(), std::size_t(n) * sizeof(char16_t));
    d.setSize(old + n);
    return *this;
}

ZnString &ZnString::append(const ZnString &s)
{
    // With no text and no capacity of its own, this string simply shares s. A string that is empty
    // but has reserved capacity goes on to copy, so that the reservation made by repeated, for
    // example, isn't thrown away.
    if (d.isNull() || (isEmpty() && d.capacity() == 0)) {
        if (!s.isNull())
            *this = s;
        return *this;
    }
    return append(ZnStringView(s));
}

ZnString &ZnString::append(ZnLatin1String s)
{
    if (s.isNull())
        return *this;
    const ZnSizeType old = size();
    d.reserveForAppend(old + s.size());
    char16_t *o = d.mutableData() + old;
    for (ZnSizeType i = 0; i < s.size(); ++i)
        o[i] = static_cast<unsigned char>(s.data()[i]);
    d.setSize(old + s.size());
    return *this;
}

ZnString &ZnString::insert(ZnSizeType pos, ZnStringView s)
{
    // Inserting nothing returns before any padding, so the length stays as it is even for a
    // position past the end.
    if (s.isNull() || s.size() == 0)
        return *this;
    const ZnSizeType old = size();
    if (pos < 0)
        pos = 0;
    if (pos > old)
        resize(pos, ZnChar(u' '));  // inserting past the end pads with spaces
    const ZnSizeType base = size();
    ZnString copy(s);  // s may point into this string
    const ZnSizeType n = copy.size();
    d.detach(base + n);
    char16_t *p = d.mutableData();
    // Opens a gap of n units by moving the tail up; the ranges may overlap, hence memmove.
    // Inserting "cd" at 2 in "abef" moves the 2 units "ef" to index 4, and then the gap at 2 is
    // filled.
    std::memmove(p + pos + n, p + pos, std::size_t(base - pos) * sizeof(char16_t));
    std::memcpy(p + pos, copy.utf16(), std::size_t(n) * sizeof(char16_t));
    d.setSize(base + n);
    return *this;
}

ZnString &ZnString::remove(ZnSizeType pos, ZnSizeType n)
{
    // A negative pos counts from the end once: with 5 units, -2 removes from index 3, and -6
    // changes nothing. n is cut to what remains, so a huge n removes up to the end without
    // overflow.
    const ZnSizeType old = size();
    if (pos < 0)
        pos += old;
    if (pos < 0 || pos >= old || n <= 0)
        return *this;
    n = std::min(n, old - pos);
    d.detach(old);
    char16_t *p = d.mutableData();
    std::memmove(p + pos, p + pos + n, std::size_t(old - pos - n) * sizeof(char16_t));
    d.setSize(old - n);
    return *this;
}

ZnString &ZnString::remove(ZnChar c, Zn::CaseSensitivity cs)
{
    ZnSizeType at = indexOf(c, 0, cs);
    if (at < 0)
        return *this;
    // p must be taken after detaching. The write index w never passes the read index r, so kept
    // units slide down in one pass over the same buffer, starting at the first match.
    detach();
    char16_t *p = d.mutableData();
    const char16_t f = cs == Zn::CaseSensitive ? c.unicode() : fold(c.unicode());
    ZnSizeType w = at;
    for (ZnSizeType r = at; r < size(); ++r) {
        char16_t u = cs == Zn::CaseSensitive ? p[r] : fold(p[r]);
        if (u != f)
            p[w++] = p[r];
    }
    d.setSize(w);
    return *this;
}

ZnString &ZnString::replace(ZnSizeType pos, ZnSizeType n, ZnStringView with)
{
    // Copied before remove runs, because with may view this very string and its units would shift.
    // A pos equal to the size appends; an n of 0 or less removes nothing and only inserts.
    ZnString keep(with);
    if (pos < 0 || pos > size())
        return *this;
    remove(pos, n);
    return insert(pos, ZnStringView(keep));
}

ZnString &ZnString::replace(ZnStringView before, ZnStringView after, Zn::CaseSensitivity cs)
{
    if (isEmpty() || (before.isEmpty() && after.isEmpty()))
        return *this;
    ZnString b(before), a(after);  // either may point into this string
    ZnString out;
    out.reserve(size());
    ZnSizeType from = 0, hit;
    bool changed = false;
    // The result is built in out while this string stays unchanged, so the indices remain valid
    // and inserted text isn't searched again. Matches are taken from left to right without
    // overlap.
    while ((hit = indexOf(ZnStringView(b), from, cs)) >= 0) {
        out.append(ZnStringView(unicode() + from, hit - from));
        out.append(ZnStringView(a));
        changed = true;
        // An empty pattern matches before each unit and at the end. The unit at hit is copied by
        // hand to move forward, so replacing "" by "-" in "ab" gives "-a-b-".
        if (b.isEmpty()) {
            if (hit < size())
                out.append(at(hit));
            from = hit + 1;
            if (from > size())
                break;
        } else {
            from = hit + b.size();
        }
    }
    if (!changed)
        return *this;
    // Copies what follows the last match. After an empty pattern, from is one past the size and
    // there is nothing left to copy.
    if (from <= size())
        out.append(ZnStringView(unicode() + from, size() - from));
    *this = out;
    return *this;
}

ZnString &ZnString::replace(ZnChar before, ZnChar after, Zn::CaseSensitivity cs)
{
    ZnSizeType at = indexOf(before, 0, cs);
    if (at < 0)
        return *this;
    detach();
    char16_t *p = d.mutableData();
    const char16_t f = cs == Zn::CaseSensitive ? before.unicode() : fold(before.unicode());
    for (ZnSizeType i = at; i < size(); ++i) {
        char16_t u = cs == Zn::CaseSensitive ? p[i] : fold(p[i]);
        if (u == f)
            p[i] = after.unicode();
    }
    return *this;
}

void ZnString::resize(ZnSizeType n)
{
    // Shrinking to nothing gives up the buffer and its capacity, but a null string stays null.
    // When growing, the added units aren't written here; the caller must do so, or use the
    // overload with a fill.
    if (n <= 0) {
        if (!d.isNull())
            d = SharedArray<char16_t>::empty();
        return;
    }
    d.detach(n);
    d.setSize(n);
}

void ZnString::resize(ZnSizeType n, ZnChar fill)
{
    const ZnSizeType old = size();
    resize(n);
    if (n > old)
        std::fill(d.mutableData() + old, d.mutableData() + n, fill.unicode());
}

void ZnString::reserve(ZnSizeType n)
{
    // Detaches even when the capacity suffices if the buffer is shared, null or static, so that
    // later writes have a buffer of their own. Taking the larger of n and size() means that a
    // small n never cuts text.
    if (n > capacity() || d.isShared() || d.isNull() || d.isStatic())
        d.detach(std::max(n, size()));
}

void ZnString::squeeze()
{
    if (!d.isNull() && !d.isStatic() && d.capacity() > d.size()) {
        // The copy is allocated for exactly size() units, and assigning it drops the larger
        // buffer.
        ZnString copy(unicode(), size());
        *this = copy;
    }
}

void ZnString::truncate(ZnSizeType n)
{
    // Never lengthens; a negative n empties the string.
    if (n < size())
        resize(std::max<ZnSizeType>(n, 0));
}

void ZnString::chop(ZnSizeType n)
{
    if (n > 0)
        resize(std::max<ZnSizeType>(0, size() - n));
}

ZnString &ZnString::fill(ZnChar c, ZnSizeType n)
{
    // A negative n keeps the length. In that case resize hasn't run, so the detach below is what
    // protects strings sharing the buffer.
    if (n >= 0)
        resize(n);
    if (size() > 0) {
        detach();
        std::fill_n(d.mutableData(), size(), c.unicode());
    }
    return *this;
}

// ---- numbers and comparison ----------------------------------------------

ZnString ZnString::number(long long n, int base)
{
    return fromLatin1(ZnCorePrivate::integerToAscii(n, base).c_str());
}

ZnString ZnString::number(unsigned long long n, int base)
{
    return fromLatin1(ZnCorePrivate::unsignedToAscii(n, base).c_str());
}

ZnString ZnString::number(double n, char format, int precision)
{
    return fromLatin1(ZnCorePrivate::doubleToAscii(n, format, precision).c_str());
}

long long ZnString::toLongLong(bool *ok, int base) const noexcept
{
    return ZnCorePrivate::asciiToInteger(asciiForParsing(*this), base, ok);
}

int ZnString::toInt(bool *ok, int base) const noexcept
{
    bool good = false;
    long long v = toLongLong(&good, base);
    // Checked in long long before narrowing: 3000000000 parses there but exceeds INT32_MAX, so the
    // result is 0 and *ok is false.
    if (good && (v < INT32_MIN || v > INT32_MAX))
        good = false;
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

double ZnString::toDouble(bool *ok) const noexcept
{
    return ZnCorePrivate::asciiToDouble(asciiForParsing(*this), ok);
}

int ZnString::compare(ZnStringView other, Zn::CaseSensitivity cs) const noexcept
{
    return ZnStringView(unicode(), size()).compare(other, cs);
}

ZnString operator+(const ZnString &a, const ZnString &b)
{
    // r begins by sharing a's buffer; reserve detaches it with room for both, so a is untouched
    // and the append needn't grow it.
    ZnString r(a);
    r.reserve(a.size() + b.size());
    r.append(b);
    return r;
}

ZnString operator+(const ZnString &a, ZnChar b)
{
    ZnString r(a);
    return r.append(b);
}

ZnString operator+(ZnChar a, const ZnString &b)
{
    ZnString r(a);
    return r.append(b);
}

ZnString operator+(const ZnString &a, const char *b)
{
    // A null b becomes a null string, and appending that adds nothing.
    return a + ZnString::fromUtf8(b);
}

ZnString operator+(const char *a, const ZnString &b)
{
    return ZnString::fromUtf8(a) + b;
}

std::ostream &operator<<(std::ostream &out, ZnStringView text)
{
    // The view points into the temporary UTF-8 array, which lives until the end of this full
    // expression, so it must not be stored in a variable first.
    return out << text.toUtf8().view();
}

std::ostream &operator<<(std::ostream &out, const ZnString &text)
{
    return out << ZnStringView(text);
}

std::ostream &operator<<(std::ostream &out, ZnLatin1String text)
{
    return out << ZnString(text);
}
