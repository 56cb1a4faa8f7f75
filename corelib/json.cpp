// The JSON document tree: values, arrays, objects and documents.
// Covered by tests/json/test_jsondocument.cpp.

#include "json_p.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using ZnJsonPrivate::ArrayData;
using ZnJsonPrivate::Member;
using ZnJsonPrivate::ObjectData;

// ---------------------------------------------------------------- stores

namespace {

// Elements move by memcpy (see Store); a ZnString is one pointer.
static_assert(sizeof(ZnString) == sizeof(void *), "ZnString is expected to be one pointer");

// One malloc block holds the header and the elements, so detachStore can grow it with realloc and
// teardown can free it in one call. The elements are raw memory: callers construct them in place
// and raise size themselves.
template <typename T> ZnJsonPrivate::Store<T> *allocateStore(std::size_t capacity)
{
    using S = ZnJsonPrivate::Store<T>;
    // Checked size arithmetic: a count this large cannot be allocated anyway.
    if (capacity > (std::size_t(1) << 40) / sizeof(T))
        std::abort();
    S *s = static_cast<S *>(std::malloc(sizeof(S) + capacity * sizeof(T)));
    if (!s)
        std::abort(); // like operator new, without throwing
    // The caller owns this first reference and gives it up through release.
    new (&s->ref) std::atomic<int>(1);
    s->unused = 0;
    s->size = 0;
    s->capacity = capacity;
    return s;
}

// Makes d unshared with room for `needed` elements, copying one level when
// it is shared and growing geometrically otherwise.
template <typename T> ZnJsonPrivate::Store<T> *detachStore(ZnJsonPrivate::Store<T> *&d, std::size_t needed)
{
    using S = ZnJsonPrivate::Store<T>;
    // A null store stands for an empty container, so the first change allocates here, with room
    // for at least 4 elements.
    if (!d) {
        d = allocateStore<T>(std::max<std::size_t>(needed, 4));
    } else if (!d->isUnshared()) {
        // Copying an element shares the stores below it, so the cost is this level alone. The copy
        // gets max(needed, size) slots, without the spare capacity of the old store.
        S *n = allocateStore<T>(std::max(needed, d->size));
        for (std::size_t i = 0; i < d->size; ++i)
            new (n->data() + i) T(d->data()[i]);
        n->size = d->size;
        // This comes after the copy: another owner may have let go meanwhile, and then this call
        // frees the old store.
        ZnJsonPrivate::release(d);
        d = n;
    } else if (d->capacity < needed) {
        // With capacity 4 and 5 needed this gives max(5, 6) = 6, then 9 when 7 are needed.
        // Repeated appends thus move each element a bounded number of times on average.
        const std::size_t capacity = std::max(needed, d->capacity + d->capacity / 2);
        // Checked size arithmetic: a count this large cannot be allocated anyway.
        if (capacity > (std::size_t(1) << 40) / sizeof(T))
            std::abort();
        // realloc moves the elements as bytes, without running constructors or destructors. That
        // holds because this store has one owner and a value or key does not depend on its own
        // address. Element pointers taken before the call are stale afterwards.
        S *n = static_cast<S *>(std::realloc(static_cast<void *>(d), sizeof(S) + capacity * sizeof(T)));
        if (!n)
            std::abort();
        n->capacity = capacity;
        d = n;
    }
    return d;
}

// Relaxed order is enough for taking a reference, since the caller already holds one that keeps
// the store alive. Null passes through as the empty container.
template <typename T> inline ZnJsonPrivate::Store<T> *share(ZnJsonPrivate::Store<T> *d) noexcept
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
    return d;
}

} // namespace

ArrayData *ZnJsonPrivate::allocateArrayData(std::size_t capacity)
{
    return allocateStore<ZnJsonValue>(capacity);
}
ObjectData *ZnJsonPrivate::allocateObjectData(std::size_t capacity)
{
    return allocateStore<Member>(capacity);
}

// Exactly one of the two pointers is set on entry, and the same goes for each queued pair: a null
// `a` selects the object branch.
void ZnJsonPrivate::Access::teardown(ArrayData *a, ObjectData *o) noexcept
{
    // Members whose store dies with their parent are unlinked (their value
    // turned into null so that their destructor does nothing) and queued, so
    // a tree of any depth is freed with constant stack.
    std::vector<std::pair<ArrayData *, ObjectData *>> work;
    auto unlink = [&work](ZnJsonValue &v) {
        if (v.t == ZnJsonValue::Array) {
            ArrayData *c = v.u.a;
            v.t = ZnJsonValue::Null;
            // A child that still has another owner just loses this reference and stays intact.
            // Acquire-release order makes the other owners' earlier use of the store visible
            // before it is freed.
            if (c && c->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                work.emplace_back(c, nullptr);
        } else if (v.t == ZnJsonValue::Object) {
            ObjectData *c = v.u.o;
            v.t = ZnJsonValue::Null;
            if (c && c->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                work.emplace_back(nullptr, c);
        }
    };
    // One pass per store: containers are unlinked, strings destroyed, and the
    // block freed without a second walk over its elements.
    for (;;) {
        if (a) {
            ZnJsonValue *p = a->data();
            for (std::size_t i = 0; i < a->size; ++i) {
                if (p[i].t == ZnJsonValue::String)
                    p[i].str().~ZnString();
                else
                    unlink(p[i]);
            }
            std::free(a);
        } else {
            Member *p = o->data();
            for (std::size_t i = 0; i < o->size; ++i) {
                p[i].key.~ZnString();
                if (p[i].value.t == ZnJsonValue::String)
                    p[i].value.str().~ZnString();
                else
                    unlink(p[i].value);
            }
            std::free(o);
        }
        if (work.empty())
            return;
        a = work.back().first;
        o = work.back().second;
        work.pop_back();
    }
}

void ZnJsonPrivate::release(ArrayData *d) noexcept
{
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Access::teardown(d, nullptr);
}

void ZnJsonPrivate::release(ObjectData *d) noexcept
{
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Access::teardown(nullptr, d);
}

// The count is not raised: the reference held by the caller passes to the value.
ZnJsonValue ZnJsonPrivate::Access::fromArrayData(ArrayData *d) noexcept
{
    ZnJsonValue v(ZnJsonValue::Array);
    v.u.a = d;
    return v;
}

ZnJsonValue ZnJsonPrivate::Access::fromObjectData(ObjectData *d) noexcept
{
    ZnJsonValue v(ZnJsonValue::Object);
    v.u.o = d;
    return v;
}

namespace {

const ZnJsonValue &undefinedValue() noexcept
{
    static const ZnJsonValue undefined(ZnJsonValue::Undefined);
    return undefined;
}

// The order used by every binary search over members here; insertSlow keeps the store sorted by
// it.
inline bool keyLess(const Member &m, ZnStringView key) noexcept
{
    return ZnStringView(m.key) < key;
}

} // namespace

// ---------------------------------------------------------------- values

ZnJsonValue::ZnJsonValue(Type type) noexcept : t(type)
{
    switch (type) {
    case String:
        new (u.s) ZnString();
        break;
    case Array:
        u.a = nullptr;
        break;
    case Object:
        u.o = nullptr;
        break;
    case Bool:
        u.b = false;
        break;
    case Null:
    case Double:
        u.d = 0;
        break;
    default:
        // Undefined itself arrives here, and so does a number outside the enum, so the tag always
        // names a known type.
        t = Undefined;
        u.d = 0;
        break;
    }
}

ZnJsonValue::ZnJsonValue(const ZnString &s) noexcept : t(String)
{
    new (u.s) ZnString(s);
}
ZnJsonValue::ZnJsonValue(ZnStringView s) : ZnJsonValue(s.isNull() ? ZnString() : ZnString(s)) {}
ZnJsonValue::ZnJsonValue(const char *utf8) : ZnJsonValue(ZnString::fromUtf8(utf8)) {}
ZnJsonValue::ZnJsonValue(const char16_t *s) : ZnJsonValue(ZnString(s)) {}
ZnJsonValue::ZnJsonValue(ZnLatin1String s) : ZnJsonValue(ZnString(s)) {}
ZnJsonValue::ZnJsonValue(const ZnJsonArray &a) noexcept : t(Array)
{
    u.a = share(a.d);
}
// Takes over the store without touching its count and leaves the source array empty but usable.
ZnJsonValue::ZnJsonValue(ZnJsonArray &&a) noexcept : t(Array)
{
    u.a = a.d;
    a.d = nullptr;
}
ZnJsonValue::ZnJsonValue(const ZnJsonObject &o) noexcept : t(Object)
{
    u.o = share(o.d);
}
ZnJsonValue::ZnJsonValue(ZnJsonObject &&o) noexcept : t(Object)
{
    u.o = o.d;
    o.d = nullptr;
}

// A copy costs at most one count or string copy, whatever the depth of the tree; the levels are
// separated later, when one side is changed.
ZnJsonValue::ZnJsonValue(const ZnJsonValue &other) noexcept : t(other.t)
{
    switch (t) {
    case String:
        new (u.s) ZnString(other.str());
        break;
    case Array:
        u.a = share(other.u.a);
        break;
    case Object:
        u.o = share(other.u.o);
        break;
    default:
        std::memcpy(&u, &other.u, sizeof u); // bool, double or nothing
        break;
    }
}

ZnJsonValue &ZnJsonValue::operator=(const ZnJsonValue &other) noexcept
{
    if (this != &other) {
        // The copy is made before the old content goes, because other may sit inside the tree this
        // value owns. After the swap, the old content dies with the temporary.
        ZnJsonValue copy(other);
        swap(copy);
    }
    return *this;
}

ZnJsonValue &ZnJsonValue::operator=(ZnJsonValue &&other) noexcept
{
    if (this != &other) {
        // The content leaves other before the old tree is destroyed, so assigning a child of this
        // value to the value itself works.
        ZnJsonValue moved(std::move(other));
        swap(moved);
    }
    return *this;
}

void ZnJsonValue::release() noexcept
{
    switch (t) {
    case String:
        str().~ZnString();
        break;
    case Array:
        ZnJsonPrivate::release(u.a);
        break;
    case Object:
        ZnJsonPrivate::release(u.o);
        break;
    default:
        break;
    }
    // The union still holds the old bytes; the Null tag keeps a second release from acting on
    // them.
    t = Null;
}

void ZnJsonValue::swap(ZnJsonValue &other) noexcept
{
    // ZnString is one pointer and relocates by copying its bytes, so the
    // storage of any two values can be exchanged bytewise.
    static_assert(sizeof(ZnString) == sizeof(void *), "ZnString is expected to be one pointer");
    unsigned char tmp[sizeof u];
    std::memcpy(tmp, &u, sizeof u);
    std::memcpy(&u, &other.u, sizeof u);
    std::memcpy(&other.u, tmp, sizeof u);
    std::swap(t, other.t);
}

// Accepts whole numbers in the int range: 3.0 gives 3, while 3.5, 2147483648.0 and NaN (which
// fails the comparisons) give the default.
int ZnJsonValue::toInt(int defaultValue) const noexcept
{
    if (t == Double && u.d >= -2147483648.0 && u.d <= 2147483647.0 && u.d == std::floor(u.d))
        return int(u.d);
    return defaultValue;
}

// The upper bound is strict because 2^63 does not fit, while -2^63 does and is accepted. Fractions
// and NaN give the default.
long long ZnJsonValue::toInteger(long long defaultValue) const noexcept
{
    // 2^63 is exact as a double; anything below it in magnitude converts.
    if (t == Double && u.d >= -9223372036854775808.0 && u.d < 9223372036854775808.0 && u.d == std::floor(u.d))
        return static_cast<long long>(u.d);
    return defaultValue;
}

// There is no conversion: a number or a bool yields an empty string here, or the default in the
// overload below.
ZnString ZnJsonValue::toString() const
{
    return t == String ? str() : ZnString();
}
ZnString ZnJsonValue::toString(const ZnString &defaultValue) const
{
    return t == String ? str() : defaultValue;
}
// The result shares the store with this value. Changing the result detaches it first, so this
// value keeps its members.
ZnJsonArray ZnJsonValue::toArray() const
{
    return t == Array ? ZnJsonArray(share(u.a)) : ZnJsonArray();
}
ZnJsonObject ZnJsonValue::toObject() const
{
    return t == Object ? ZnJsonObject(share(u.o)) : ZnJsonObject();
}

// Returns a value, not a reference, so assigning through the result cannot change the object. A
// wrong type, an empty object and a missing key all give Undefined.
const ZnJsonValue ZnJsonValue::operator[](ZnStringView key) const
{
    if (t != Object || !u.o)
        return undefinedValue();
    const Member *b = u.o->data(), *e = b + u.o->size;
    const Member *it = std::lower_bound(b, e, key, keyLess);
    // lower_bound stops at the first key that is not less, which may be a different one, hence the
    // equality test.
    return it != e && ZnStringView(it->key) == key ? it->value : undefinedValue();
}

const ZnJsonValue ZnJsonValue::operator[](const char *key) const
{
    ZnString k = ZnString::fromUtf8(key);
    return operator[](ZnStringView(k));
}

const ZnJsonValue ZnJsonValue::operator[](ZnSizeType i) const
{
    if (t != Array || !u.a || i < 0 || i >= ZnSizeType(u.a->size))
        return undefinedValue();
    return u.a->data()[i];
}

bool operator==(const ZnJsonValue &a, const ZnJsonValue &b) noexcept
{
    // Containers are compared from a work list, so depth costs heap, not stack.
    using Pair = std::pair<const ZnJsonValue *, const ZnJsonValue *>;
    std::vector<Pair> work;
    // Compares the scalars and the shape of containers; queues the members.
    auto step = [&work](const ZnJsonValue &x, const ZnJsonValue &y) -> bool {
        // Null and Undefined differ here by their tags; two values that share either tag are equal
        // through the default case.
        if (x.t != y.t)
            return false;
        switch (x.t) {
        case ZnJsonValue::Bool:
            return x.u.b == y.u.b;
        case ZnJsonValue::Double:
            return x.u.d == y.u.d;
        case ZnJsonValue::String:
            return ZnStringView(x.str()) == ZnStringView(y.str());
        case ZnJsonValue::Array: {
            if (x.u.a == y.u.a)
                return true;
            // A null store and an allocated one of size 0 both count as empty, so an array emptied
            // by removals equals a fresh one.
            std::size_t n = x.u.a ? x.u.a->size : 0;
            if (n != (y.u.a ? y.u.a->size : 0))
                return false;
            for (std::size_t i = 0; i < n; ++i)
                work.emplace_back(x.u.a->data() + i, y.u.a->data() + i);
            return true;
        }
        case ZnJsonValue::Object: {
            if (x.u.o == y.u.o)
                return true;
            std::size_t n = x.u.o ? x.u.o->size : 0;
            if (n != (y.u.o ? y.u.o->size : 0))
                return false;
            for (std::size_t i = 0; i < n; ++i) {
                // Members are sorted by key, so comparing position by position is enough, and the
                // order of insertion has no effect on equality.
                if (ZnStringView(x.u.o->data()[i].key) != ZnStringView(y.u.o->data()[i].key))
                    return false;
                work.emplace_back(&x.u.o->data()[i].value, &y.u.o->data()[i].value);
            }
            return true;
        }
        default:
            return true;
        }
    };
    // Queued pointers lead into the stores of a and b, which do not change during the comparison.
    // The first mismatch ends it and drops the rest of the queue.
    if (!step(a, b))
        return false;
    while (!work.empty()) {
        Pair p = work.back();
        work.pop_back();
        if (!step(*p.first, *p.second))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- arrays

ZnJsonArray::ZnJsonArray(std::initializer_list<ZnJsonValue> values)
{
    if (values.size() == 0)
        return;
    // The store has exactly the needed room; size rises with each value constructed.
    d = ZnJsonPrivate::allocateArrayData(values.size());
    for (const ZnJsonValue &v : values)
        new (d->data() + d->size++) ZnJsonValue(v);
}

ZnJsonArray::ZnJsonArray(const ZnJsonArray &other) noexcept : d(share(other.d)) {}

ZnJsonArray &ZnJsonArray::operator=(const ZnJsonArray &other) noexcept
{
    // Sharing comes before the release. On self-assignment with one owner the count goes 1, 2, 1;
    // the other order would free the store first.
    ArrayData *n = share(other.d);
    ZnJsonPrivate::release(d);
    d = n;
    return *this;
}

ZnJsonArray &ZnJsonArray::operator=(ZnJsonArray &&other) noexcept
{
    // Without this test, moving an array onto itself would free its store and leave it empty.
    if (this != &other) {
        ZnJsonPrivate::release(d);
        d = other.d;
        other.d = nullptr;
    }
    return *this;
}

ZnJsonArray::~ZnJsonArray()
{
    ZnJsonPrivate::release(d);
}

// `needed` is the total element count, not the number to add. The store may be replaced, so
// callers compute element pointers from the result.
ArrayData *ZnJsonArray::mut(std::size_t needed)
{
    return detachStore(d, needed);
}

ZnSizeType ZnJsonArray::size() const noexcept
{
    return d ? ZnSizeType(d->size) : 0;
}

// An index out of range gives the shared Undefined value. A reference into the store is good until
// the array changes or dies.
const ZnJsonValue &ZnJsonArray::at(ZnSizeType i) const noexcept
{
    return i >= 0 && i < size() ? d->data()[i] : undefinedValue();
}

// A linear search in which each comparison may walk whole subtrees.
bool ZnJsonArray::contains(const ZnJsonValue &v) const noexcept
{
    return std::find(begin(), end(), v) != end();
}

ZnJsonArray::const_iterator ZnJsonArray::begin() const noexcept
{
    // Both ends are null for a null store, which makes an empty range.
    return d ? d->data() : nullptr;
}
ZnJsonArray::const_iterator ZnJsonArray::end() const noexcept
{
    return d ? d->data() + d->size : nullptr;
}

void ZnJsonArray::reserve(ZnSizeType n)
{
    // This also detaches a shared array. A count below the current size drops nothing, since a
    // copy has room for at least all the elements.
    if (n > 0)
        mut(std::size_t(n));
}

void ZnJsonArray::append(const ZnJsonValue &v)
{
    ZnJsonValue keep(v); // v may live in this array
    append(std::move(keep));
}

void ZnJsonArray::appendSlow(ZnJsonValue &&v)
{
    ZnJsonValue keep(std::move(v)); // v may live in the store about to move
    ArrayData *s = mut(std::size_t(size()) + 1);
    // The slot is raw memory, so the value is constructed there; an assignment would try to
    // release whatever bytes it holds.
    new (s->data() + s->size) ZnJsonValue(std::move(keep));
    ++s->size;
}

void ZnJsonArray::insert(ZnSizeType i, const ZnJsonValue &v)
{
    // v may refer to an element that the steps below move. If v holds this same array, its
    // reference makes mut copy the store, so the array does not come to contain itself.
    ZnJsonValue keep(v);
    ArrayData *s = mut(std::size_t(size()) + 1);
    // An index outside the range goes to the nearest end: with 4 elements, -3 inserts at 0 and 99
    // appends.
    i = std::clamp<ZnSizeType>(i, 0, ZnSizeType(s->size));
    ZnJsonValue *p = s->data() + i;
    // With 5 elements and i = 2, three values move up by one slot. Slot 2 keeps stale bytes that
    // now belong to slot 3, so the new value is constructed, not assigned.
    std::memmove(static_cast<void *>(p + 1), p, (s->size - std::size_t(i)) * sizeof(ZnJsonValue));
    new (p) ZnJsonValue(std::move(keep));
    ++s->size;
}

void ZnJsonArray::replace(ZnSizeType i, const ZnJsonValue &v)
{
    if (i < 0 || i >= size())
        return;
    ZnJsonValue keep(v);
    // The slot holds a live value, so this is an assignment, which also releases the old one.
    // Passing the current size to mut detaches without growing.
    mut(std::size_t(size()))->data()[i] = std::move(keep);
}

void ZnJsonArray::removeAt(ZnSizeType i)
{
    takeAt(i);
}

// Detaches, moves the element out and closes the gap; an index out of range returns Undefined and
// changes nothing.
ZnJsonValue ZnJsonArray::takeAt(ZnSizeType i)
{
    if (i < 0 || i >= size())
        return ZnJsonValue(ZnJsonValue::Undefined);
    ArrayData *s = mut(std::size_t(size()));
    ZnJsonValue *p = s->data() + i;
    ZnJsonValue v(std::move(*p));
    p->~ZnJsonValue();
    // With 5 elements and i = 1, three values move down. The last slot then duplicates its
    // neighbour's bytes, and lowering size leaves it out without a destructor call.
    std::memmove(static_cast<void *>(p), p + 1, (s->size - std::size_t(i) - 1) * sizeof(ZnJsonValue));
    --s->size;
    return v;
}

bool operator==(const ZnJsonArray &a, const ZnJsonArray &b) noexcept
{
    // Wrapping each array in a value just adds a reference, and the comparison then runs from the
    // work list of the value operator.
    return a.d == b.d || ZnJsonValue(a) == ZnJsonValue(b);
}

// ---------------------------------------------------------------- objects

ZnJsonObject::ZnJsonObject(std::initializer_list<std::pair<ZnString, ZnJsonValue>> members)
{
    // The list may come in any order, so members go through insert, which puts each key at its
    // sorted place.
    for (const auto &m : members)
        insert(m.first, m.second);
}

ZnJsonObject::ZnJsonObject(const ZnJsonObject &other) noexcept : d(share(other.d)) {}

ZnJsonObject &ZnJsonObject::operator=(const ZnJsonObject &other) noexcept
{
    ObjectData *n = share(other.d);
    ZnJsonPrivate::release(d);
    d = n;
    return *this;
}

ZnJsonObject &ZnJsonObject::operator=(ZnJsonObject &&other) noexcept
{
    if (this != &other) {
        ZnJsonPrivate::release(d);
        d = other.d;
        other.d = nullptr;
    }
    return *this;
}

ZnJsonObject::~ZnJsonObject()
{
    ZnJsonPrivate::release(d);
}

ObjectData *ZnJsonObject::mut(std::size_t needed)
{
    return detachStore(d, needed);
}

ZnSizeType ZnJsonObject::size() const noexcept
{
    return d ? ZnSizeType(d->size) : 0;
}

// The names come out in sorted key order, not in the order of insertion.
ZnList<ZnString> ZnJsonObject::keys() const
{
    ZnList<ZnString> result;
    for (const Member &m : *this)
        result.append(m.key);
    return result;
}

// Returns end() for a missing key. With keys a and c, a search for b stops at c, and the equality
// test turns that into end().
ZnJsonObject::const_iterator ZnJsonObject::find(ZnStringView key) const noexcept
{
    const_iterator b = begin(), e = end();
    const_iterator it = std::lower_bound(b, e, key, keyLess);
    return it != e && ZnStringView(it->key) == key ? it : e;
}

ZnJsonValue ZnJsonObject::value(ZnStringView key) const
{
    const_iterator it = find(key);
    // A missing key gives Undefined, which callers can tell from a member stored as Null.
    return it != end() ? it->value : ZnJsonValue(ZnJsonValue::Undefined);
}

ZnJsonObject::const_iterator ZnJsonObject::begin() const noexcept
{
    return d ? d->data() : nullptr;
}
ZnJsonObject::const_iterator ZnJsonObject::end() const noexcept
{
    return d ? d->data() + d->size : nullptr;
}

void ZnJsonObject::reserve(ZnSizeType n)
{
    if (n > 0)
        mut(std::size_t(n));
}

void ZnJsonObject::insert(const ZnString &key, const ZnJsonValue &value)
{
    // Both arguments are copied up front, as either may refer to a member of this object.
    insert(ZnString(key), ZnJsonValue(value));
}

void ZnJsonObject::insertSlow(ZnString &&key, ZnJsonValue &&value)
{
    ZnString k(std::move(key));
    ZnJsonValue v(std::move(value)); // may live in the store about to move
    ObjectData *s = mut(std::size_t(size()) + 1);
    Member *b = s->data(), *e = b + s->size;
    // The search runs after mut, because b and e must point into the store that will be changed.
    Member *it = std::lower_bound(b, e, ZnStringView(k), keyLess);
    if (it != e && it->key == k) {
        // An existing key is kept and its value replaced, so keys stay unique and size is
        // unchanged.
        it->value = std::move(v);
        return;
    }
    // Inserting b among a, c and d finds slot 1 and moves two members up. The freed slot holds
    // stale bytes, so the member is constructed there.
    std::memmove(static_cast<void *>(it + 1), it, std::size_t(e - it) * sizeof(Member));
    new (it) Member{std::move(k), std::move(v)};
    ++s->size;
}

void ZnJsonObject::remove(ZnStringView key)
{
    take(key);
}

ZnJsonValue ZnJsonObject::take(ZnStringView key)
{
    const_iterator it = find(key);
    // A missing key returns before mut, so a shared store is not copied for nothing.
    if (it == end())
        return ZnJsonValue(ZnJsonValue::Undefined);
    // The position is kept as an index because mut may replace the store, which would leave the
    // iterator pointing into the old one.
    const std::size_t i = std::size_t(it - begin());
    ObjectData *s = mut(std::size_t(size()));
    Member *p = s->data() + i;
    ZnJsonValue v(std::move(p->value));
    // The value has been moved out, so this mainly ends the key; the members behind it then slide
    // down over the slot.
    p->~Member();
    std::memmove(static_cast<void *>(p), p + 1, (s->size - i - 1) * sizeof(Member));
    --s->size;
    return v;
}

bool operator==(const ZnJsonObject &a, const ZnJsonObject &b) noexcept
{
    return a.d == b.d || ZnJsonValue(a) == ZnJsonValue(b);
}

// ---------------------------------------------------------------- documents

ZnJsonDocument::ZnJsonDocument(const ZnJsonObject &object) : root(object) {}
ZnJsonDocument::ZnJsonDocument(const ZnJsonArray &array) : root(array) {}

bool ZnJsonDocument::isEmpty() const noexcept
{
    // The store is null before anything is added and has size 0 after everything is removed; both
    // count as empty. A root that is neither array nor object does too.
    if (root.isArray())
        return ZnJsonPrivate::Access::arrayData(root) == nullptr || ZnJsonPrivate::Access::arrayData(root)->size == 0;
    if (root.isObject())
        return ZnJsonPrivate::Access::objectData(root) == nullptr || ZnJsonPrivate::Access::objectData(root)->size == 0;
    return true;
}
