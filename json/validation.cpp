// Validation of untrusted blocks: every offset and length is checked against
// the bytes the caller vouches for before anything is read through it.
// Covered by tests/json/test_binaryjson.cpp (the corruption table) and
// fuzz/binaryjson.
//
// What must stay true: nothing is read outside [block, block + size), for
// any contents; sums of untrusted 32-bit fields are formed in 64 bits so
// that they cannot wrap; recursion is bounded by ZnJsonDocument::MaximumDepth;
// the work is bounded by the block size. Table slots may point at one piece
// (a shared child container, entry or string), which a reader would visit
// once per slot: every base, table, entry and payload visited is charged to
// a budget of the block's size, and a block that overdraws it is refused.
// A block as written holds each piece once, all disjoint, so it never does.

#include <zntext/binaryjson.h>

#include <algorithm>
#include <cstring>

using namespace ZnBinaryJsonPrivate;

namespace {

// A key inside a container: Latin-1 bytes or little-endian UTF-16 units.
struct KeyRef {
    const char *chars;
    std::uint32_t length;
    bool latin1;
    char16_t at(std::uint32_t i) const noexcept
    {
        return latin1 ? char16_t(static_cast<unsigned char>(chars[i])) : char16_t(load16(chars + 2 * std::size_t(i)));
    }
};

// Called only once the key is known to fit.
KeyRef keyOf(const char *base, std::uint64_t e) noexcept
{
    const char *p = base + e;
    if (Value(load32(p)).isLatin1Key())
        return KeyRef{p + 6, load16(p + 4), true};
    return KeyRef{p + 8, load32(p + 4), false};
}

int compareKeys(const KeyRef &a, const KeyRef &b) noexcept
{
    const std::uint32_t n = std::min(a.length, b.length);
    for (std::uint32_t i = 0; i < n; ++i) {
        char16_t x = a.at(i), y = b.at(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

// The bytes left to visit; false once a piece would overdraw them.
bool charge(std::uint64_t *budget, std::uint64_t bytes) noexcept
{
    if (bytes > *budget)
        return false;
    *budget -= bytes;
    return true;
}

bool validateContainer(const char *base, std::uint64_t available, bool object, int depth,
                       std::uint64_t *budget) noexcept;

// A value word against the container (base, table offset) that holds it.
// Every payload lies before the table, which holds at least one slot, so
// the 8 bytes of a double read at o with o + 4 <= table offset stay inside.
bool validateValue(const char *base, std::uint64_t tableOffset, Value w, int depth, std::uint64_t *budget) noexcept
{
    const std::uint64_t o = w.field();
    switch (w.type()) {
    case ZnJsonValue::Null:
    case ZnJsonValue::Bool:
        return true;
    case ZnJsonValue::Double:
        // Checked size arithmetic: 64-bit sums cannot wrap.
        return w.isCompressed() || (o >= BaseSize && o + 4 <= tableOffset && charge(budget, 8));
    case ZnJsonValue::String: {
        // Checked size arithmetic: 64-bit sums cannot wrap.
        if (o < BaseSize || o + 4 > tableOffset)
            return false;
        const std::uint64_t r = tableOffset - o;
        if (w.isCompressed()) {
            const std::uint64_t n = load16(base + o);
            return r >= n + 2 && charge(budget, n + 2);
        }
        const std::uint64_t n = load32(base + o);
        return (r - 4) / 2 >= n && charge(budget, 4 + 2 * n);
    }
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        // Checked size arithmetic: 64-bit sums cannot wrap.
        if (o < BaseSize || o + 4 > tableOffset)
            return false;
        return validateContainer(base + o, tableOffset - o, w.type() == ZnJsonValue::Object, depth + 1, budget);
    default:
        return false; // types 6 and 7
    }
}

bool validateContainer(const char *base, std::uint64_t available, bool object, int depth,
                       std::uint64_t *budget) noexcept
{
    if (depth > ZnJsonDocument::MaximumDepth)
        return false;
    // Checked size arithmetic: the base itself must fit before it is read.
    if (available < BaseSize)
        return false;
    const std::uint64_t size = load32(base);
    const std::uint64_t length = load32(base + 4) >> 1;
    const std::uint64_t tableOffset = load32(base + 8);
    // Checked size arithmetic: 64-bit sums cannot wrap.
    if (size > available || tableOffset + 4 * length > size || !charge(budget, BaseSize + 4 * length))
        return false;
    if (length == 0)
        return true;
    const char *table = base + tableOffset;
    if (!object) {
        for (std::uint64_t i = 0; i < length; ++i)
            if (!validateValue(base, tableOffset, Value(load32(table + 4 * i)), depth, budget))
                return false;
        return true;
    }
    KeyRef previous{nullptr, 0, true};
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint64_t e = load32(table + 4 * i);
        // Checked size arithmetic: 64-bit sums cannot wrap.
        if (e + 4 >= tableOffset)
            return false;
        const std::uint64_t t = tableOffset - e - 4;
        const Value w(load32(base + e));
        if (w.isLatin1Key()) {
            const std::uint64_t n = t < 2 ? 0 : load16(base + e + 4);
            if (t < 2 || t < n + 2 || !charge(budget, 4 + 2 + n))
                return false;
        } else {
            const std::uint64_t n = t < 4 ? 0 : load32(base + e + 4);
            if (t < 4 || (t - 4) / 2 < n || !charge(budget, 4 + 4 + 2 * n))
                return false;
        }
        const KeyRef key = keyOf(base, e);
        if (i > 0 && compareKeys(key, previous) < 0)
            return false; // equal neighbours pass; reading keeps the later
        if (!validateValue(base, tableOffset, w, depth, budget))
            return false;
        previous = key;
    }
    return true;
}

} // namespace

bool ZnBinaryJsonPrivate::validate(const char *block, std::uint64_t size) noexcept
{
    // Checked size arithmetic: the header and a base must fit.
    if (!block || size < HeaderSize + BaseSize)
        return false;
    if (std::memcmp(block, "zbjs", 4) != 0 || load32(block + 4) != 1)
        return false;
    const char *top = block + HeaderSize;
    std::uint64_t budget = size - HeaderSize;
    return validateContainer(top, size - HeaderSize, (load32(top + 4) & 1) != 0, 1, &budget);
}
