// ZnByteArray.

#include <zntext/core/bytearray.h>
#include <zntext/core/containers.h>

#include "corelib/numbers_p.h"
#include "corelib/range_p.h"

#include <algorithm>
#include <cstring>
#include <ostream>

using ZnCorePrivate::SharedArray;

namespace {
// Tests byte values directly, so unlike std::isspace the answer does not depend on the locale.
// '\t' to '\r' is 9 to 13.
inline bool isAsciiSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

// Three outcomes must stay distinct: null data leaves d null whatever the size, a size of 0 gives
// a non-null empty array, and a negative size means a zero-terminated string to be measured.
ZnByteArray::ZnByteArray(const char *data, ZnSizeType size)
{
    if (!data)
        return;
    if (size < 0)
        size = ZnSizeType(std::strlen(data));
    if (size == 0) {
        d = SharedArray<char>::empty();
        return;
    }
    d = SharedArray<char>::withCapacity(size);
    std::memcpy(d.mutableData(), data, std::size_t(size));
    d.setSize(size);
}

ZnByteArray::ZnByteArray(ZnSizeType size, char fill)
{
    if (size <= 0) {
        d = SharedArray<char>::empty();
        return;
    }
    d = SharedArray<char>::withCapacity(size);
    std::memset(d.mutableData(), fill, std::size_t(size));
    d.setSize(size);
}

ZnByteArray::ZnByteArray(ZnByteArrayView view) : ZnByteArray(view.data(), view.isNull() ? 0 : view.size())
{
    if (view.isNull())
        d = SharedArray<char>();
}

ZnByteArray ZnByteArray::uninitialized(ZnSizeType size)
{
    if (size <= 0)
        return ZnByteArray(SharedArray<char>::empty());
    SharedArray<char> a = SharedArray<char>::withCapacity(size);
    a.setSize(size);
    return ZnByteArray(std::move(a));
}

char *ZnByteArray::data()
{
    // A shared or static block may also be in use by other arrays, so it is replaced by a private
    // copy before a writable pointer is handed out.
    if (d.isNull() || d.isShared() || d.isStatic())
        d.detach(d.size());
    return d.mutableData();
}

ZnByteArray &ZnByteArray::append(char c)
{
    const ZnSizeType n = size();
    d.reserveForAppend(n + 1);
    d.mutableData()[n] = c;
    d.setSize(n + 1);
    return *this;
}

// A null s changes nothing, a negative n measures s, and an n of 0 with a real pointer turns a
// null array into an empty one.
ZnByteArray &ZnByteArray::append(const char *s, ZnSizeType n)
{
    if (!s)
        return *this;
    if (n < 0)
        n = ZnSizeType(std::strlen(s));
    if (n == 0) {
        if (d.isNull())
            d = SharedArray<char>::empty();
        return *this;
    }
    const ZnSizeType old = size();
    if (s >= constData() && s < constData() + old) {
        // Appending a part of ourselves: copy first, the buffer may move.
        ZnByteArray copy(s, n);
        return append(copy);
    }
    d.reserveForAppend(old + n);
    std::memcpy(d.mutableData() + old, s, std::size_t(n));
    d.setSize(old + n);
    return *this;
}

ZnByteArray &ZnByteArray::append(const ZnByteArray &a)
{
    // With no bytes and no capacity of its own, the array takes over a's value as a whole. An
    // empty array with reserved capacity goes through the byte copy instead, so that the room from
    // reserve() is kept.
    if (d.isNull() || (isEmpty() && !d.isShared() && d.capacity() == 0)) {
        if (!a.isNull())
            *this = a;
        return *this;
    }
    return append(a.constData(), a.size());
}

ZnByteArray &ZnByteArray::append(ZnByteArrayView v)
{
    return v.isNull() ? *this : append(v.data(), v.size());
}

// Unlike append(), a negative n does nothing. A negative pos inserts at the front and one past the
// end appends.
ZnByteArray &ZnByteArray::insert(ZnSizeType pos, const char *s, ZnSizeType n)
{
    if (!s || n <= 0)
        return *this;
    const ZnSizeType old = size();
    pos = std::clamp<ZnSizeType>(pos, 0, old);
    ZnByteArray copy(s, n);  // s may point into this array
    d.detach(old + n);
    char *p = d.mutableData();
    // The tail moves first to open the gap, with memmove because the two areas can overlap.
    // Inserting "XY" at 1 in "abcd" moves "bcd" from 1 to 3, then fills 1 and 2, giving "aXYbcd".
    std::memmove(p + pos + n, p + pos, std::size_t(old - pos));
    std::memcpy(p + pos, copy.constData(), std::size_t(n));
    d.setSize(old + n);
    return *this;
}

ZnByteArray &ZnByteArray::insert(ZnSizeType pos, const ZnByteArray &a)
{
    return insert(pos, a.constData(), a.size());
}

ZnByteArray &ZnByteArray::remove(ZnSizeType pos, ZnSizeType n)
{
    const ZnSizeType old = size();
    if (pos < 0 || pos >= old || n <= 0)
        return *this;
    // Bounding n by what follows pos keeps pos + n inside the array below: with 6 bytes, pos 4 and
    // n 10, n becomes 2 and nothing is left to move.
    n = std::min(n, old - pos);
    d.detach(old);
    char *p = d.mutableData();
    std::memmove(p + pos, p + pos + n, std::size_t(old - pos - n));
    d.setSize(old - n);
    return *this;
}

ZnByteArray &ZnByteArray::replace(ZnSizeType pos, ZnSizeType n, const ZnByteArray &with)
{
    // The argument may be this very array, which remove() would shorten before the insertion; keep
    // holds the old content. With pos past the end, nothing is removed and the bytes are appended.
    ZnByteArray keep(with);
    remove(pos, n);
    return insert(pos, keep);
}

// Bytes gained by growing are not given a value here; the overload with fill sets them. Going to 0
// swaps the storage for the empty block and drops reserved capacity, while a null array stays
// null.
void ZnByteArray::resize(ZnSizeType n)
{
    if (n <= 0) {
        if (!d.isNull())
            d = SharedArray<char>::empty();
        return;
    }
    d.detach(n);
    d.setSize(n);
}

void ZnByteArray::resize(ZnSizeType n, char fill)
{
    const ZnSizeType old = size();
    resize(n);
    if (n > old)
        std::memset(d.mutableData() + old, fill, std::size_t(n - old));
}

void ZnByteArray::reserve(ZnSizeType n)
{
    // A shared or null array gets here even with a small n, so the larger of n and size() is taken
    // to keep the existing bytes.
    if (n > capacity() || d.isShared() || d.isNull())
        d.detach(std::max(n, size()));
}

void ZnByteArray::squeeze()
{
    if (!d.isNull() && !d.isStatic() && d.capacity() > d.size()) {
        ZnByteArray copy(constData(), size());
        *this = copy;
    }
}

void ZnByteArray::truncate(ZnSizeType n)
{
    if (n < size())
        resize(n);
}

void ZnByteArray::chop(ZnSizeType n)
{
    if (n > 0)
        resize(std::max<ZnSizeType>(0, size() - n));
}

// A negative n keeps the current size and overwrites what is there.
ZnByteArray &ZnByteArray::fill(char c, ZnSizeType n)
{
    if (n >= 0)
        resize(n);
    if (size() > 0)
        std::memset(data(), c, std::size_t(size()));
    return *this;
}

ZnByteArray ZnByteArray::left(ZnSizeType n) const
{
    if (n >= size() || d.isNull())
        return *this;
    // n must not stay negative: the constructor would take it as a request to measure the string
    // and copy the text instead of giving an empty array.
    return ZnByteArray(constData(), std::max<ZnSizeType>(n, 0));
}

ZnByteArray ZnByteArray::right(ZnSizeType n) const
{
    if (n >= size() || d.isNull())
        return *this;
    n = std::max<ZnSizeType>(n, 0);
    return ZnByteArray(constData() + size() - n, n);
}

ZnByteArray ZnByteArray::mid(ZnSizeType pos, ZnSizeType n) const
{
    if (isNull())
        return ZnByteArray();
    switch (ZnCorePrivate::clampRange(size(), &pos, &n)) {
    case ZnCorePrivate::RangeResult::Null:
        return ZnByteArray();
    case ZnCorePrivate::RangeResult::Whole:
        return *this;
    case ZnCorePrivate::RangeResult::Part:
        break;
    }
    return ZnByteArray(constData() + pos, n);
}

ZnByteArray ZnByteArray::trimmed() const
{
    const char *b = constData();
    const char *e = b + size();
    while (b < e && isAsciiSpace(*b))
        ++b;
    while (e > b && isAsciiSpace(e[-1]))
        --e;
    if (b == constData() && e == constData() + size())
        return *this;
    return ZnByteArray(b, e - b);
}

ZnByteArray ZnByteArray::toLower() const
{
    ZnByteArray r(*this);
    if (isEmpty())
        return r;
    // Only A to Z change, 'A' 65 becoming 'a' 97; bytes from 0x80 up pass unchanged, so UTF-8
    // sequences stay intact.
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

ZnByteArray ZnByteArray::toUpper() const
{
    ZnByteArray r(*this);
    if (isEmpty())
        return r;
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return r;
}

ZnList<ZnByteArray> ZnByteArray::split(char sep) const
{
    ZnList<ZnByteArray> out;
    ZnSizeType start = 0;
    for (ZnSizeType i = 0; i < size(); ++i) {
        if (at(i) == sep) {
            out.append(mid(start, i - start));
            start = i + 1;
        }
    }
    // The piece after the last separator is always added, so there is one more piece than
    // separators: "a,,b" split at ',' gives three, and an array without sep gives one.
    out.append(mid(start));
    return out;
}

ZnSizeType ZnByteArray::indexOf(char c, ZnSizeType from) const noexcept
{
    // A negative from counts from the end: with 5 bytes, -2 starts at 3 and -9 at 0.
    if (from < 0)
        from = std::max<ZnSizeType>(from + size(), 0);
    if (from >= size())
        return -1;
    const void *p = std::memchr(constData() + from, c, std::size_t(size() - from));
    return p ? static_cast<const char *>(p) - constData() : -1;
}

ZnSizeType ZnByteArray::indexOf(ZnByteArrayView needle, ZnSizeType from) const noexcept
{
    if (from < 0)
        from = std::max<ZnSizeType>(from + size(), 0);
    if (needle.size() == 0)
        return from <= size() ? from : -1;
    // The last possible start is size() minus the needle's length, 2 for 5 bytes and a needle of
    // 3. A needle longer than the array makes the difference negative, so it is rejected here too.
    if (from > size() - needle.size())
        return -1;
    std::string_view hay(constData() + from, std::size_t(size() - from));
    auto pos = hay.find(needle.view());
    return pos == std::string_view::npos ? -1 : from + ZnSizeType(pos);
}

ZnSizeType ZnByteArray::lastIndexOf(char c, ZnSizeType from) const noexcept
{
    if (from < 0)
        from += size();
    else if (from >= size())
        from = size() - 1;
    // A from still negative after adding size(), or a search in an empty array, skips the loop and
    // gives -1.
    for (ZnSizeType i = from; i >= 0; --i)
        if (at(i) == c)
            return i;
    return -1;
}

ZnSizeType ZnByteArray::lastIndexOf(ZnByteArrayView needle, ZnSizeType from) const noexcept
{
    const ZnSizeType n = needle.size();
    if (from < 0)
        from += size();
    if (from < 0)
        return -1;
    // Pulls the start back so that memcmp does not read past the end: with 5 bytes and a needle of
    // 2, from 4 becomes 3. A needle longer than the array makes from negative, and nothing is
    // compared.
    if (from > size() - n)
        from = size() - n;
    for (ZnSizeType i = from; i >= 0; --i)
        if (std::memcmp(constData() + i, needle.data(), std::size_t(n)) == 0)
            return i;
    return -1;
}

bool ZnByteArray::contains(ZnByteArrayView needle) const noexcept
{
    return indexOf(needle) >= 0;
}

bool ZnByteArray::startsWith(ZnByteArrayView prefix) const noexcept
{
    return prefix.size() <= size() && std::memcmp(constData(), prefix.data(), std::size_t(prefix.size())) == 0;
}

bool ZnByteArray::endsWith(ZnByteArrayView suffix) const noexcept
{
    return suffix.size() <= size() &&
           std::memcmp(constData() + size() - suffix.size(), suffix.data(), std::size_t(suffix.size())) == 0;
}

ZnByteArray ZnByteArray::number(long long n, int base)
{
    std::string s = ZnCorePrivate::integerToAscii(n, base);
    return ZnByteArray(s.data(), ZnSizeType(s.size()));
}

ZnByteArray ZnByteArray::number(unsigned long long n, int base)
{
    std::string s = ZnCorePrivate::unsignedToAscii(n, base);
    return ZnByteArray(s.data(), ZnSizeType(s.size()));
}

ZnByteArray ZnByteArray::number(double n, char format, int precision)
{
    std::string s = ZnCorePrivate::doubleToAscii(n, format, precision);
    return ZnByteArray(s.data(), ZnSizeType(s.size()));
}

long long ZnByteArray::toLongLong(bool *ok, int base) const noexcept
{
    return ZnCorePrivate::asciiToInteger(view(), base, ok);
}

int ZnByteArray::toInt(bool *ok, int base) const noexcept
{
    bool good = false;
    long long v = toLongLong(&good, base);
    // 3000000000 parses as a long long but does not fit an int, so it reports failure and gives 0
    // rather than a cut-off value.
    if (good && (v < INT32_MIN || v > INT32_MAX))
        good = false;
    if (ok)
        *ok = good;
    return good ? int(v) : 0;
}

double ZnByteArray::toDouble(bool *ok) const noexcept
{
    return ZnCorePrivate::asciiToDouble(view(), ok);
}

int ZnByteArray::compare(ZnByteArrayView other) const noexcept
{
    int r = view().compare(other.view());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Only length and bytes count, so a null array equals an empty one. The length test comes first
// and keeps memcmp inside both buffers.
bool operator==(const ZnByteArray &a, const ZnByteArray &b) noexcept
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

bool operator<(const ZnByteArray &a, const ZnByteArray &b) noexcept
{
    return a.view() < b.view();
}

bool operator==(const ZnByteArray &a, const char *b) noexcept
{
    // A null b counts as "", and b ends at its first zero byte, so an array containing one never
    // compares equal.
    return a.view() == std::string_view(b ? b : "");
}

ZnByteArray operator+(const ZnByteArray &a, const ZnByteArray &b)
{
    ZnByteArray r(a);
    r.reserve(a.size() + b.size());
    return r.append(b);
}

ZnByteArray operator+(const ZnByteArray &a, const char *b)
{
    ZnByteArray r(a);
    return r.append(b);
}

ZnByteArray operator+(const ZnByteArray &a, char b)
{
    ZnByteArray r(a);
    return r.append(b);
}

std::ostream &operator<<(std::ostream &out, ZnByteArrayView bytes)
{
    return out << bytes.view();
}

std::ostream &operator<<(std::ostream &out, const ZnByteArray &bytes)
{
    return out << bytes.view();
}
