// ZnStringRef. Covered by tests/text/test_stringref.cpp.

#include <zntext/core/numberparse.h>
#include <zntext/stringref.h>

#include <cstring>
#include <memory>

namespace {

// Folding of one code unit: the simple case folding of the Unicode
// database, whose multi-unit foldings leave the unit unchanged.
inline char16_t foldUnit(char16_t c) noexcept
{
    // Folding goes one code unit at a time, so the two halves of a surrogate pair are folded
    // separately and a fold never changes a length. Matches found with it therefore keep their
    // positions.
    return ZnChar(c).toCaseFolded().unicode();
}

// U+0009..U+000D and U+0020 below U+0080; above, U+0085, U+00A0 and what
// the core's space test accepts. No other ASCII unit is white space.
inline bool isTrimSpace(char16_t c) noexcept
{
    // ASCII is settled here without asking the core's test, so a control such as U+001F stays in
    // the text whatever that test says of it.
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    return c == 0x85 || c == 0xa0 || ZnChar::isSpace(char32_t(c));
}

// Callers pass lengths as long long; the cast to the view's size type is kept in this one place.
inline ZnStringView viewOf(const ZnChar *data, long long length) noexcept
{
    return ZnStringView(data, ZnSizeType(length));
}

// Results of searches in a range always fit in int: the range does.
inline int toIndex(ZnSizeType i) noexcept
{
    return int(i);
}

// startsWith/endsWith of a non-null, non-empty reference.
inline bool matchesAt(const ZnStringRef &ref, ZnStringView str, bool atEnd, Zn::CaseSensitivity cs) noexcept
{
    // The size test must come first: with atEnd, a longer str would put start before the beginning
    // of the range.
    if (str.size() > ref.size())
        return false;
    // For a suffix the start is counted back from the end: a reference of 7 units and a str of 3
    // compare from unit 4. An empty str compares zero units and so matches.
    const ZnChar *start = ref.unicode() + (atEnd ? ref.size() - str.size() : 0);
    return ZnStringRef::compare_helper(start, str.size(), str.data(), str.size(), cs) == 0;
}

} // namespace

// Never returns a null pointer, so the other methods can build a view or run a pointer loop from
// it without a null check of their own; a null reference then acts as an empty range.
const ZnChar *ZnStringRef::unicode() const noexcept
{
    // The unit a null reference points at; it belongs to this function so
    // that the pointer is the same for every caller of the library.
    static const ZnChar nullUnit;
    if (!m_string)
        return &nullUnit;
    return m_string->unicode() + m_position;
}

// Null stays null. An empty range of a non-null string falls through to the last line, because the
// whole-string shortcut asks for a non-zero m_size.
ZnString ZnStringRef::toString() const
{
    if (!m_string || m_string->isNull())
        return ZnString();
    // The range covers the whole string, so the string itself is returned and no new one is built
    // from its units.
    if (m_size && m_position == 0 && m_size == m_string->size())
        return *m_string;
    return ZnString(unicode(), m_size);
}

// Appends the range to the given string and returns a reference to the appended text there, not to
// the source. A null target or a result too long for int gives a null reference and leaves the
// target unchanged.
ZnStringRef ZnStringRef::appendTo(ZnString *string) const
{
    if (!string)
        return ZnStringRef();
    // The old size is read before the insertion because it is the position of the new text;
    // afterwards size() would include that text.
    const ZnSizeType pos = string->size();
    // Detect and prevent integer overflow: the result must be nameable.
    if (pos > ZnSizeType(INT_MAX) - m_size)
        return ZnStringRef();
    // The subtraction in the test above cannot overflow, whereas pos + m_size could if both were
    // int. With 5 units to add, a string of INT_MAX - 3 units is refused before it is touched.
    string->insert(pos, ZnStringView(unicode(), m_size));
    return ZnStringRef(string, int(pos), m_size);
}

// ---- ranges -----------------------------------------------------------------

ZnStringRef ZnStringRef::left(int n) const noexcept
{
    // The unsigned comparison covers two cases at once: a negative n turns into a huge value, so
    // it returns the whole range just as an n of m_size or more does.
    if (unsigned(n) >= unsigned(m_size))
        return *this;
    return ZnStringRef(m_string, m_position, n);
}

ZnStringRef ZnStringRef::right(int n) const noexcept
{
    // As in left(), a negative n wraps to a large unsigned value and yields the whole range. Past
    // this test 0 <= n < m_size holds, so the start computed below stays inside the range.
    if (unsigned(n) >= unsigned(m_size))
        return *this;
    return ZnStringRef(m_string, m_position + m_size - n, n);
}

// Cuts a sub-range, where pos may lie before the start and a negative n means up to the end. A
// request wholly outside gives a null reference, while an empty one inside the range still names
// the string. split() builds its parts with this.
ZnStringRef ZnStringRef::mid(int pos, int n) const noexcept
{
    const int s = m_size;
    // Only a pos beyond the end is null; pos == s passes and ends as an empty reference below.
    if (pos > s)
        return ZnStringRef();
    if (pos < 0) {
        // pos < 0 and n >= 0, so pos + n cannot overflow.
        if (n < 0 || pos + n >= s)
            return *this;
        // The part of the request before the range is cut off. On 10 units mid(-2, 5) covers -2 to
        // 2, so pos + n = 3 units are kept from the start; mid(-5, 5) keeps none and is null.
        if (pos + n > 0)
            return ZnStringRef(m_string, m_position, pos + n);
        return ZnStringRef();
    }
    // Here 0 <= pos <= s, so s - pos cannot overflow, while pos + n could with a large n. On 10
    // units mid(7, 5) has n cut to 3.
    if (n < 0 || n > s - pos) {
        if (pos == 0)
            return *this;
        n = s - pos;
    }
    if (pos == 0 && n == s)
        return *this;
    // An empty result keeps the string but sits at position 0, not at its place in the range.
    // Callers cannot learn from position() where an empty part of split() lay.
    if (n == 0)
        return ZnStringRef(m_string, 0, 0);
    return ZnStringRef(m_string, m_position + pos, n);
}

// Moves both ends inwards over the same string; no text is copied.
ZnStringRef ZnStringRef::trimmed() const noexcept
{
    const ZnChar *begin = unicode();
    const ZnChar *end = begin + m_size;
    // The end is trimmed first, so a range of white space alone has end == begin here, the second
    // loop does not run, and the result is empty at the old position. The end > begin test keeps
    // end[-1] inside the range.
    while (end > begin && isTrimSpace(end[-1].unicode()))
        --end;
    const ZnChar *first = begin;
    while (first < end && isTrimSpace(first->unicode()))
        ++first;
    const int leading = int(first - begin);
    const int kept = int(end - first);
    // Nothing was trimmed, which includes the null reference: it is returned as it is and stays
    // null.
    if (kept == m_size)
        return *this;
    return ZnStringRef(m_string, m_position + leading, kept);
}

// ---- searching ----------------------------------------------------------------

int ZnStringRef::indexOf(const ZnString &str, int from, Zn::CaseSensitivity cs) const noexcept
{
    return toIndex(ZnStringView(unicode(), m_size).indexOf(ZnStringView(str.unicode(), str.size()), from, cs));
}

int ZnStringRef::indexOf(ZnLatin1String str, int from, Zn::CaseSensitivity cs) const noexcept
{
    // The needle is short in practice; widen it on the stack when it is.
    ZnChar small[64];
    // Used only for needles of more than 64 units. The function is noexcept, so the allocation
    // below uses nothrow and a failure is reported as not found.
    std::unique_ptr<ZnChar[]> big;
    ZnChar *wide = small;
    if (str.size() > ZnSizeType(sizeof small / sizeof small[0])) {
        big.reset(new (std::nothrow) ZnChar[std::size_t(str.size())]);
        if (!big)
            return -1;
        wide = big.get();
    }
    // A Latin-1 byte has the same value as its Unicode code point, so each character becomes
    // exactly one unit and the needle keeps its size.
    for (ZnSizeType i = 0; i < str.size(); ++i)
        wide[i] = str.at(i);
    return toIndex(ZnStringView(unicode(), m_size).indexOf(ZnStringView(wide, str.size()), from, cs));
}

int ZnStringRef::indexOf(const ZnStringRef &str, int from, Zn::CaseSensitivity cs) const noexcept
{
    return toIndex(ZnStringView(unicode(), m_size).indexOf(ZnStringView(str.unicode(), str.size()), from, cs));
}

int ZnStringRef::indexOf(ZnChar ch, int from, Zn::CaseSensitivity cs) const noexcept
{
    // A negative from counts back from the end: on 5 units -1 starts at 4, and -9 becomes -4,
    // which is clamped to 0.
    if (from < 0) {
        from += m_size;
        if (from < 0)
            from = 0;
    }
    // Also ends the search in an empty or null range, where from is at least 0 and m_size is 0.
    if (from >= m_size)
        return -1;
    const char16_t *units = reinterpret_cast<const char16_t *>(unicode());
    if (cs == Zn::CaseSensitive) {
        const char16_t c = ch.unicode();
        for (int i = from; i < m_size; ++i)
            if (units[i] == c)
                return i;
        return -1;
    }
    // The needle is folded once, outside the loop; each unit of the text is folded as it is
    // reached, so the text is never copied.
    const char16_t folded = foldUnit(ch.unicode());
    for (int i = from; i < m_size; ++i)
        if (foldUnit(units[i]) == folded)
            return i;
    return -1;
}

int ZnStringRef::lastIndexOf(const ZnString &str, int from, Zn::CaseSensitivity cs) const noexcept
{
    return toIndex(ZnStringView(unicode(), m_size).lastIndexOf(ZnStringView(str.unicode(), str.size()), from, cs));
}

int ZnStringRef::lastIndexOf(ZnLatin1String str, int from, Zn::CaseSensitivity cs) const noexcept
{
    return lastIndexOf(ZnString(str), from, cs);
}

int ZnStringRef::lastIndexOf(const ZnStringRef &str, int from, Zn::CaseSensitivity cs) const noexcept
{
    return toIndex(ZnStringView(unicode(), m_size).lastIndexOf(ZnStringView(str.unicode(), str.size()), from, cs));
}

int ZnStringRef::lastIndexOf(ZnChar ch, int from, Zn::CaseSensitivity cs) const noexcept
{
    // The character is searched for as a view of one unit over the parameter, which outlives the
    // call. The view's search therefore interprets from here, as in the other overloads.
    return toIndex(ZnStringView(unicode(), m_size).lastIndexOf(ZnStringView(&ch, 1), from, cs));
}

namespace {

// Shared by the two string overloads of count(). "aa" in "aaa" gives 2: the match at 0 restarts at
// 1, the match at 1 restarts at 2, and nothing is found from there.
int countIn(ZnStringView haystack, ZnStringView needle, Zn::CaseSensitivity cs) noexcept
{
    // Overlapping occurrences: each search starts one past the last match.
    int n = 0;
    ZnSizeType from = 0, at;
    // The bound on from ends the loop after a match at the very end of the haystack, where from
    // becomes size + 1.
    while (from <= haystack.size() && (at = haystack.indexOf(needle, from, cs)) >= 0) {
        ++n;
        from = at + 1;
    }
    return n;
}

} // namespace

int ZnStringRef::count(const ZnString &str, Zn::CaseSensitivity cs) const noexcept
{
    return countIn(ZnStringView(unicode(), m_size), ZnStringView(str.unicode(), str.size()), cs);
}

int ZnStringRef::count(const ZnStringRef &str, Zn::CaseSensitivity cs) const noexcept
{
    return countIn(ZnStringView(unicode(), m_size), ZnStringView(str.unicode(), str.size()), cs);
}

int ZnStringRef::count(ZnChar ch, Zn::CaseSensitivity cs) const noexcept
{
    const char16_t *units = reinterpret_cast<const char16_t *>(unicode());
    int n = 0;
    if (cs == Zn::CaseSensitive) {
        // The comparison yields 0 or 1, so adding it counts the matches without a branch.
        for (int i = 0; i < m_size; ++i)
            n += units[i] == ch.unicode();
        return n;
    }
    const char16_t folded = foldUnit(ch.unicode());
    for (int i = 0; i < m_size; ++i)
        n += foldUnit(units[i]) == folded;
    return n;
}

// ---- prefixes and suffixes -----------------------------------------------------

bool ZnStringRef::startsWith(const ZnString &str, Zn::CaseSensitivity cs) const noexcept
{
    // Null and empty are told apart: a null reference starts only with a null string, an empty one
    // with any empty string. matchesAt() is reached only by a range with units in it, and there an
    // empty str matches.
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    return matchesAt(*this, ZnStringView(str.unicode(), str.size()), false, cs);
}

bool ZnStringRef::startsWith(ZnLatin1String str, Zn::CaseSensitivity cs) const noexcept
{
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    // compare_helper() below is told to read str.size() units of the range, so a longer str has to
    // be turned away before it.
    if (str.size() > m_size)
        return false;
    return compare_helper(unicode(), str.size(), str, cs) == 0;
}

bool ZnStringRef::startsWith(const ZnStringRef &str, Zn::CaseSensitivity cs) const noexcept
{
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    return matchesAt(*this, ZnStringView(str.unicode(), str.size()), false, cs);
}

bool ZnStringRef::startsWith(ZnChar ch, Zn::CaseSensitivity cs) const noexcept
{
    // Guards the read of unit 0 below: an empty range has no first unit, and for a null one
    // unicode() points at a placeholder.
    if (isEmpty())
        return false;
    const char16_t first = unicode()[0].unicode();
    if (cs == Zn::CaseSensitive)
        return first == ch.unicode();
    return foldUnit(first) == foldUnit(ch.unicode());
}

bool ZnStringRef::endsWith(const ZnString &str, Zn::CaseSensitivity cs) const noexcept
{
    // The same null and empty rules as startsWith(), so both give the same answer for a range
    // without text.
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    return matchesAt(*this, ZnStringView(str.unicode(), str.size()), true, cs);
}

bool ZnStringRef::endsWith(ZnLatin1String str, Zn::CaseSensitivity cs) const noexcept
{
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    // Keeps the start computed below from falling before the range, since str.size() is subtracted
    // from its end.
    if (str.size() > m_size)
        return false;
    return compare_helper(unicode() + m_size - str.size(), str.size(), str, cs) == 0;
}

bool ZnStringRef::endsWith(const ZnStringRef &str, Zn::CaseSensitivity cs) const noexcept
{
    if (isNull())
        return str.isNull();
    if (isEmpty())
        return str.isEmpty();
    return matchesAt(*this, ZnStringView(str.unicode(), str.size()), true, cs);
}

bool ZnStringRef::endsWith(ZnChar ch, Zn::CaseSensitivity cs) const noexcept
{
    // Without this an empty range would read index -1.
    if (isEmpty())
        return false;
    const char16_t last = unicode()[m_size - 1].unicode();
    if (cs == Zn::CaseSensitive)
        return last == ch.unicode();
    return foldUnit(last) == foldUnit(ch.unicode());
}

// ---- direction ------------------------------------------------------------------

bool ZnStringRef::isRightToLeft() const noexcept
{
    // The first strong character decides (the paragraph level of the
    // bidirectional algorithm); characters inside isolates do not count.
    const ZnChar *p = unicode();
    const ZnChar *end = p + m_size;
    int isolateDepth = 0;
    while (p < end) {
        // A surrogate pair is joined before its direction is looked up, because the halves alone
        // do not tell the character's direction. An unpaired half is looked up as it stands.
        char32_t c = p->unicode();
        ++p;
        if (ZnChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) {
            c = ZnChar::surrogateToUcs4(char16_t(c), p->unicode());
            ++p;
        }
        switch (ZnChar::direction(c)) {
        case ZnChar::DirRLI:
        case ZnChar::DirLRI:
        case ZnChar::DirFSI:
            ++isolateDepth;
            break;
        case ZnChar::DirPDI:
            // A closing mark without an opener is ignored. Were the depth to go below 0, the tests
            // for depth 0 would miss the strong characters that follow.
            if (isolateDepth > 0)
                --isolateDepth;
            break;
        case ZnChar::DirL:
            // A strong character inside an isolate is passed over. For RLI, a Hebrew letter, PDI,
            // then "a", the letter is seen at depth 1 and skipped, and the "a" at depth 0 answers
            // false.
            if (isolateDepth == 0)
                return false;
            break;
        case ZnChar::DirR:
        case ZnChar::DirAL:
            if (isolateDepth == 0)
                return true;
            break;
        default:
            break;
        }
    }
    // No strong character outside an isolate, as in digits or an empty range, counts as left to
    // right.
    return false;
}

// ---- conversions ---------------------------------------------------------------

ZnByteArray ZnStringRef::toLatin1() const
{
    // There is no separate null case as in toUtf8(): a null reference takes this path as well.
    if (m_size == 0)
        return ZnByteArray("", 0);
    return ZnStringView(unicode(), m_size).toLatin1();
}

ZnByteArray ZnStringRef::toUtf8() const
{
    if (isNull())
        return ZnByteArray();
    if (m_size == 0)
        return ZnByteArray("", 0);
    return ZnUtf8::convertFromUnicode(ZnStringView(unicode(), m_size));
}

ZnByteArray ZnStringRef::toLocal8Bit() const
{
    if (isNull())
        return ZnByteArray();
    if (m_size == 0)
        return ZnByteArray("", 0);
    // The core's locale converter is one-shot: nothing of the range waits
    // for more input, and no state outlives the call.
    return ZnString(unicode(), m_size).toLocal8Bit();
}

// Decodes UTF-16 into code points, with U+FFFD for each unpaired surrogate, so malformed text
// gives a result and not a failure. The points are gathered in a vector that is then moved into
// the list.
ZnList<char32_t> ZnStringRef::toUcs4() const
{
    ZnList<char32_t> out;
    if (isNull())
        return out;
    std::vector<char32_t> points;
    points.reserve(std::size_t(m_size)); // the worst case: one per unit
    const ZnChar *p = unicode();
    const ZnChar *end = p + m_size;
    while (p < end) {
        const char16_t u = p->unicode();
        ++p;
        if (!ZnChar::isSurrogate(u)) {
            points.push_back(u);
        } else if (ZnChar::isHighSurrogate(u)) {
            // A high surrogate as the last unit: p must not be read here, since it is already at
            // the end.
            if (p == end) {
                points.push_back(0xfffd);
                break;
            }
            if (p->isLowSurrogate()) {
                points.push_back(ZnChar::surrogateToUcs4(u, p->unicode()));
                ++p;
            } else {
                // p is not advanced, so the units D83D 0041 give U+FFFD and then U+0041; skipping
                // the second unit would lose the letter.
                points.push_back(0xfffd); // the next unit is looked at on its own
            }
        } else {
            points.push_back(0xfffd); // a low surrogate without its high one
        }
    }
    points.shrink_to_fit();
    return ZnList<char32_t>(std::move(points));
}

// ---- numbers -----------------------------------------------------------------------

namespace {

// Brings a 64-bit result down to T. The range is tested before the cast, so no value is silently
// cut: toShort() of "40000" exceeds 32767 and gives 0 with *ok false. A failed parse also gives 0,
// whatever v holds, and ok may be null.
template <typename T> T narrowSigned(long long v, bool good, bool *ok, long long min, long long max) noexcept
{
    if (good && (v < min || v > max))
        good = false;
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

// The unsigned twin of narrowSigned(); there is no lower bound to test, as v cannot be below 0.
// toUShort() of "65536" exceeds 0xffff and gives 0 with *ok false.
template <typename T> T narrowUnsigned(unsigned long long v, bool good, bool *ok, unsigned long long max) noexcept
{
    if (good && v > max)
        good = false;
    if (ok)
        *ok = good;
    return good ? T(v) : T(0);
}

} // namespace

long long ZnStringRef::toLongLong(bool *ok, int base) const noexcept
{
    return znParseLongLong(ZnStringView(unicode(), m_size), ok, base);
}

unsigned long long ZnStringRef::toULongLong(bool *ok, int base) const noexcept
{
    return znParseULongLong(ZnStringView(unicode(), m_size), ok, base);
}

long ZnStringRef::toLong(bool *ok, int base) const noexcept
{
    // With equal widths the cast below loses nothing, so toLong() needs no narrowing step and can
    // hand ok straight on. toULong() rests on this too, since unsigned long has the size of long.
    static_assert(sizeof(long) == 8, "long is 64 bits on the supported platforms");
    return long(toLongLong(ok, base));
}

unsigned long ZnStringRef::toULong(bool *ok, int base) const noexcept
{
    return static_cast<unsigned long>(toULongLong(ok, base));
}

int ZnStringRef::toInt(bool *ok, int base) const noexcept
{
    // The parser reports into a local flag, because its success is not yet the answer:
    // narrowSigned() adds the range test and only then writes the caller's ok, which may be null.
    bool good = false;
    const long long v = toLongLong(&good, base);
    return narrowSigned<int>(v, good, ok, INT_MIN, INT_MAX);
}

unsigned int ZnStringRef::toUInt(bool *ok, int base) const noexcept
{
    bool good = false;
    const unsigned long long v = toULongLong(&good, base);
    return narrowUnsigned<unsigned int>(v, good, ok, 0xffffffffu);
}

short ZnStringRef::toShort(bool *ok, int base) const noexcept
{
    bool good = false;
    const long long v = toLongLong(&good, base);
    return narrowSigned<short>(v, good, ok, SHRT_MIN, SHRT_MAX);
}

unsigned short ZnStringRef::toUShort(bool *ok, int base) const noexcept
{
    bool good = false;
    const unsigned long long v = toULongLong(&good, base);
    return narrowUnsigned<unsigned short>(v, good, ok, 0xffffu);
}

double ZnStringRef::toDouble(bool *ok) const noexcept
{
    return znParseDouble(ZnStringView(unicode(), m_size), ok);
}

float ZnStringRef::toFloat(bool *ok) const noexcept
{
    return znParseFloat(ZnStringView(unicode(), m_size), ok);
}

// ---- splitting ------------------------------------------------------------------------

ZnList<ZnStringRef> ZnStringRef::split(const ZnString &sep, ZnFlags<Zn::SplitBehaviorFlags> behavior,
                                       Zn::CaseSensitivity cs) const
{
    // Empty parts are kept unless the flag is set. "a,,b" split at "," gives "a", "" and "b", or
    // "a" and "b" with SkipEmptyParts.
    const bool keepEmpty = !(behavior.toInt() & Zn::SkipEmptyParts);
    const ZnStringView range(unicode(), m_size);
    const ZnStringView separator(sep.unicode(), sep.size());
    ZnList<ZnStringRef> parts;
    int start = 0;
    // Added to the search position only, not to start. After an empty separator it is 1, so the
    // next search moves on; otherwise the same empty match would be found again without end.
    int extra = 0;
    ZnSizeType match;
    while ((match = range.indexOf(separator, start + extra, cs)) != -1) {
        // match == start means that nothing lies between two separators. In "a,,b" the second
        // match is at 2, where start already is.
        if (match != start || keepEmpty)
            parts.append(mid(start, int(match) - start));
        start = int(match + separator.size());
        extra = separator.size() == 0 ? 1 : 0;
    }
    // The text after the last separator. An empty range without a match arrives here with start ==
    // m_size == 0, so it gives one empty part, or an empty list when empty parts are skipped.
    if (start != m_size || keepEmpty)
        parts.append(mid(start));
    return parts;
}

ZnList<ZnStringRef> ZnStringRef::split(ZnChar sep, ZnFlags<Zn::SplitBehaviorFlags> behavior,
                                       Zn::CaseSensitivity cs) const
{
    return split(ZnString(sep), behavior, cs);
}

// ---- comparison -------------------------------------------------------------------------

int ZnStringRef::compare(const ZnString &other, Zn::CaseSensitivity cs) const noexcept
{
    return compare_helper(unicode(), m_size, other.unicode(), other.size(), cs);
}

int ZnStringRef::compare(const ZnStringRef &other, Zn::CaseSensitivity cs) const noexcept
{
    return compare_helper(unicode(), m_size, other.unicode(), other.size(), cs);
}

int ZnStringRef::compare(ZnLatin1String other, Zn::CaseSensitivity cs) const noexcept
{
    return compare_helper(unicode(), m_size, other, cs);
}

int ZnStringRef::compare_helper(const ZnChar *data1, long long length1, const ZnChar *data2, long long length2,
                                Zn::CaseSensitivity cs) noexcept
{
    return viewOf(data1, length1).compare(viewOf(data2, length2), cs);
}

int ZnStringRef::compare_helper(const ZnChar *data1, long long length1, ZnLatin1String s2,
                                Zn::CaseSensitivity cs) noexcept
{
    // The same order as the UTF-16 comparison of the widened text: unit by
    // unit (folded under CaseInsensitive), then the shorter first.
    const long long length2 = s2.size();
    const long long n = length1 < length2 ? length1 : length2;
    for (long long i = 0; i < n; ++i) {
        char16_t a = data1[i].unicode();
        // The cast to unsigned char matters where char is signed: the byte 0xE9 would otherwise
        // widen to 0xFFE9 and not to U+00E9.
        char16_t b = static_cast<unsigned char>(s2.data()[i]);
        if (cs == Zn::CaseInsensitive) {
            a = foldUnit(a);
            b = foldUnit(b);
        }
        if (a != b)
            return a < b ? -1 : 1;
    }
    // All n shared units are equal, so length decides: "ab" against "abc" gives -1.
    return length1 == length2 ? 0 : (length1 < length2 ? -1 : 1);
}

// Compares with UTF-8 text by decoding it first. A negative length2 means that data2 ends in a
// zero byte. Unlike the other helpers it is not noexcept.
int ZnStringRef::compare_helper(const ZnChar *data1, long long length1, const char *data2, long long length2,
                                Zn::CaseSensitivity cs)
{
    // No text counts as empty: the result is 0 for an empty range and positive otherwise. The
    // clamp keeps a length beyond INT_MAX from changing sign in the cast.
    if (!data2)
        return int(length1 > INT_MAX ? INT_MAX : length1);
    if (length2 < 0)
        length2 = (long long)std::strlen(data2);
    // A UTF-8 sequence never decodes to more units than it has bytes; the
    // converter wants room for one more.
    constexpr long long stackUnits = 256;
    ZnChar small[stackUnits + 1];
    std::unique_ptr<ZnChar[]> big;
    ZnChar *buffer = small;
    // Text of 256 bytes still fits the 257 units on the stack; from 257 bytes on, the buffer comes
    // from the heap with the same one unit to spare.
    if (length2 > stackUnits) {
        big.reset(new (std::nothrow) ZnChar[std::size_t(length2) + 1]);
        if (!big)
            return int(length1 < length2 ? -1 : 1);
        buffer = big.get();
    }
    ZnChar *end = ZnUtf8::convertToUnicode(buffer, ZnByteArrayView(data2, length2), nullptr);
    // The length is taken from the end the converter returned, as multi-byte sequences make the
    // text shorter in units than in bytes.
    return viewOf(data1, length1).compare(ZnStringView(buffer, end - buffer), cs);
}

// ---- operators ----------------------------------------------------------------------------

bool operator==(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    // Different sizes settle the answer without reading any text. Null and empty references are
    // equal here, as both have size 0.
    return s1.size() == s2.size() && s1.compare(s2) == 0;
}

bool operator==(const ZnString &s1, const ZnStringRef &s2) noexcept
{
    // The operands are swapped to reach the member compare(); that is harmless, as only equality
    // with 0 is tested.
    return s1.size() == s2.size() && s2.compare(s1) == 0;
}

bool operator==(ZnLatin1String s1, const ZnStringRef &s2) noexcept
{
    return s1.size() == s2.size() && s2.compare(s1) == 0;
}

bool operator<(const ZnStringRef &s1, const ZnStringRef &s2) noexcept
{
    return s1.compare(s2) < 0;
}

// ---- the linked-list sentinel ------------------------------------------------------------

// Constant-initialised, so it is in place before any code runs, and
// immutable: nothing ever changes a count of -1.
const ZnLinkedListData ZnLinkedListData::shared_null = {
    const_cast<ZnLinkedListData *>(&ZnLinkedListData::shared_null),
    const_cast<ZnLinkedListData *>(&ZnLinkedListData::shared_null),
    -1,
    0,
    1,
};
