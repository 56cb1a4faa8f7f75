// The JSON document tree: values, arrays, objects and documents.
// Covered by tests/json/test_jsondocument.cpp.

#include "json_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

using ZnJsonPrivate::ArrayData;
using ZnJsonPrivate::Member;
using ZnJsonPrivate::ObjectData;

// ---------------------------------------------------------------- stores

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
            if (c && c->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                work.emplace_back(c, nullptr);
        } else if (v.t == ZnJsonValue::Object) {
            ObjectData *c = v.u.o;
            v.t = ZnJsonValue::Null;
            if (c && c->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
                work.emplace_back(nullptr, c);
        }
    };
    for (;;) {
        if (a) {
            for (ZnJsonValue &v : a->items)
                unlink(v);
            delete a;
        } else {
            for (Member &m : o->members)
                unlink(m.value);
            delete o;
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

template <typename Data> inline Data *share(Data *d) noexcept
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
    return d;
}

const ZnJsonValue &undefinedValue() noexcept
{
    static const ZnJsonValue undefined(ZnJsonValue::Undefined);
    return undefined;
}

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
        t = Undefined;
        u.d = 0;
        break;
    }
}

ZnJsonValue::ZnJsonValue(bool b) noexcept : t(Bool)
{
    u.b = b;
}
ZnJsonValue::ZnJsonValue(double v) noexcept : t(Double)
{
    u.d = v;
}
ZnJsonValue::ZnJsonValue(const ZnString &s) noexcept : t(String)
{
    new (u.s) ZnString(s);
}
ZnJsonValue::ZnJsonValue(ZnString &&s) noexcept : t(String)
{
    new (u.s) ZnString(std::move(s));
}
ZnJsonValue::ZnJsonValue(ZnStringView s) : ZnJsonValue(s.isNull() ? ZnString() : ZnString(s)) {}
ZnJsonValue::ZnJsonValue(const char *utf8) : ZnJsonValue(ZnString::fromUtf8(utf8)) {}
ZnJsonValue::ZnJsonValue(const char16_t *s) : ZnJsonValue(ZnString(s)) {}
ZnJsonValue::ZnJsonValue(ZnLatin1String s) : ZnJsonValue(ZnString(s)) {}
ZnJsonValue::ZnJsonValue(const ZnJsonArray &a) noexcept : t(Array)
{
    u.a = share(a.d);
}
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

ZnJsonValue::ZnJsonValue(ZnJsonValue &&other) noexcept : t(other.t)
{
    if (t == String) {
        new (u.s) ZnString(std::move(other.str()));
        other.str().~ZnString();
    } else {
        std::memcpy(&u, &other.u, sizeof u);
    }
    other.t = Null;
    other.u.d = 0;
}

ZnJsonValue &ZnJsonValue::operator=(const ZnJsonValue &other) noexcept
{
    if (this != &other) {
        ZnJsonValue copy(other);
        swap(copy);
    }
    return *this;
}

ZnJsonValue &ZnJsonValue::operator=(ZnJsonValue &&other) noexcept
{
    if (this != &other) {
        ZnJsonValue moved(std::move(other));
        swap(moved);
    }
    return *this;
}

ZnJsonValue::~ZnJsonValue()
{
    release();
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

int ZnJsonValue::toInt(int defaultValue) const noexcept
{
    if (t == Double && u.d >= -2147483648.0 && u.d <= 2147483647.0 && u.d == std::floor(u.d))
        return int(u.d);
    return defaultValue;
}

long long ZnJsonValue::toInteger(long long defaultValue) const noexcept
{
    // 2^63 is exact as a double; anything below it in magnitude converts.
    if (t == Double && u.d >= -9223372036854775808.0 && u.d < 9223372036854775808.0 && u.d == std::floor(u.d))
        return static_cast<long long>(u.d);
    return defaultValue;
}

ZnString ZnJsonValue::toString() const
{
    return t == String ? str() : ZnString();
}
ZnString ZnJsonValue::toString(const ZnString &defaultValue) const
{
    return t == String ? str() : defaultValue;
}
ZnJsonArray ZnJsonValue::toArray() const
{
    return t == Array ? ZnJsonArray(share(u.a)) : ZnJsonArray();
}
ZnJsonObject ZnJsonValue::toObject() const
{
    return t == Object ? ZnJsonObject(share(u.o)) : ZnJsonObject();
}

const ZnJsonValue ZnJsonValue::operator[](ZnStringView key) const
{
    if (t != Object || !u.o)
        return undefinedValue();
    const std::vector<Member> &m = u.o->members;
    auto it = std::lower_bound(m.begin(), m.end(), key, keyLess);
    return it != m.end() && ZnStringView(it->key) == key ? it->value : undefinedValue();
}

const ZnJsonValue ZnJsonValue::operator[](const char *key) const
{
    ZnString k = ZnString::fromUtf8(key);
    return operator[](ZnStringView(k));
}

const ZnJsonValue ZnJsonValue::operator[](ZnSizeType i) const
{
    if (t != Array || !u.a || i < 0 || i >= ZnSizeType(u.a->items.size()))
        return undefinedValue();
    return u.a->items[std::size_t(i)];
}

bool operator==(const ZnJsonValue &a, const ZnJsonValue &b) noexcept
{
    // Containers are compared from a work list, so depth costs heap, not stack.
    using Pair = std::pair<const ZnJsonValue *, const ZnJsonValue *>;
    std::vector<Pair> work;
    // Compares the scalars and the shape of containers; queues the members.
    auto step = [&work](const ZnJsonValue &x, const ZnJsonValue &y) -> bool {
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
            std::size_t n = x.u.a ? x.u.a->items.size() : 0;
            if (n != (y.u.a ? y.u.a->items.size() : 0))
                return false;
            for (std::size_t i = 0; i < n; ++i)
                work.emplace_back(&x.u.a->items[i], &y.u.a->items[i]);
            return true;
        }
        case ZnJsonValue::Object: {
            if (x.u.o == y.u.o)
                return true;
            std::size_t n = x.u.o ? x.u.o->members.size() : 0;
            if (n != (y.u.o ? y.u.o->members.size() : 0))
                return false;
            for (std::size_t i = 0; i < n; ++i) {
                if (ZnStringView(x.u.o->members[i].key) != ZnStringView(y.u.o->members[i].key))
                    return false;
                work.emplace_back(&x.u.o->members[i].value, &y.u.o->members[i].value);
            }
            return true;
        }
        default:
            return true;
        }
    };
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
    d = new ArrayData;
    d->items.assign(values.begin(), values.end());
}

ZnJsonArray::ZnJsonArray(const ZnJsonArray &other) noexcept : d(share(other.d)) {}

ZnJsonArray &ZnJsonArray::operator=(const ZnJsonArray &other) noexcept
{
    ArrayData *n = share(other.d);
    ZnJsonPrivate::release(d);
    d = n;
    return *this;
}

ZnJsonArray &ZnJsonArray::operator=(ZnJsonArray &&other) noexcept
{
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

std::vector<ZnJsonValue> &ZnJsonArray::mut()
{
    if (!d) {
        d = new ArrayData;
    } else if (d->ref.load(std::memory_order_acquire) != 1) {
        ArrayData *n = new ArrayData;
        n->items = d->items; // one level: members stay shared
        ZnJsonPrivate::release(d);
        d = n;
    }
    return d->items;
}

ZnSizeType ZnJsonArray::size() const noexcept
{
    return d ? ZnSizeType(d->items.size()) : 0;
}

const ZnJsonValue &ZnJsonArray::at(ZnSizeType i) const noexcept
{
    return i >= 0 && i < size() ? d->items[std::size_t(i)] : undefinedValue();
}

bool ZnJsonArray::contains(const ZnJsonValue &v) const noexcept
{
    return std::find(begin(), end(), v) != end();
}

ZnJsonArray::const_iterator ZnJsonArray::begin() const noexcept
{
    return d ? d->items.data() : nullptr;
}
ZnJsonArray::const_iterator ZnJsonArray::end() const noexcept
{
    return d ? d->items.data() + d->items.size() : nullptr;
}

void ZnJsonArray::reserve(ZnSizeType n)
{
    if (n > 0)
        mut().reserve(std::size_t(n));
}

void ZnJsonArray::append(const ZnJsonValue &v)
{
    ZnJsonValue keep(v); // v may live in this array
    mut().push_back(std::move(keep));
}

void ZnJsonArray::append(ZnJsonValue &&v)
{
    mut().push_back(std::move(v));
}

void ZnJsonArray::insert(ZnSizeType i, const ZnJsonValue &v)
{
    ZnJsonValue keep(v);
    std::vector<ZnJsonValue> &m = mut();
    i = std::clamp<ZnSizeType>(i, 0, ZnSizeType(m.size()));
    m.insert(m.begin() + i, std::move(keep));
}

void ZnJsonArray::replace(ZnSizeType i, const ZnJsonValue &v)
{
    if (i < 0 || i >= size())
        return;
    ZnJsonValue keep(v);
    mut()[std::size_t(i)] = std::move(keep);
}

void ZnJsonArray::removeAt(ZnSizeType i)
{
    if (i < 0 || i >= size())
        return;
    std::vector<ZnJsonValue> &m = mut();
    m.erase(m.begin() + i);
}

ZnJsonValue ZnJsonArray::takeAt(ZnSizeType i)
{
    if (i < 0 || i >= size())
        return ZnJsonValue(ZnJsonValue::Undefined);
    std::vector<ZnJsonValue> &m = mut();
    ZnJsonValue v = std::move(m[std::size_t(i)]);
    m.erase(m.begin() + i);
    return v;
}

bool operator==(const ZnJsonArray &a, const ZnJsonArray &b) noexcept
{
    return a.d == b.d || ZnJsonValue(a) == ZnJsonValue(b);
}

// ---------------------------------------------------------------- objects

ZnJsonObject::ZnJsonObject(std::initializer_list<std::pair<ZnString, ZnJsonValue>> members)
{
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

std::vector<Member> &ZnJsonObject::mut()
{
    if (!d) {
        d = new ObjectData;
    } else if (d->ref.load(std::memory_order_acquire) != 1) {
        ObjectData *n = new ObjectData;
        n->members = d->members;
        ZnJsonPrivate::release(d);
        d = n;
    }
    return d->members;
}

ZnSizeType ZnJsonObject::size() const noexcept
{
    return d ? ZnSizeType(d->members.size()) : 0;
}

ZnList<ZnString> ZnJsonObject::keys() const
{
    ZnList<ZnString> result;
    for (const Member &m : *this)
        result.append(m.key);
    return result;
}

ZnJsonObject::const_iterator ZnJsonObject::find(ZnStringView key) const noexcept
{
    const_iterator b = begin(), e = end();
    const_iterator it = std::lower_bound(b, e, key, keyLess);
    return it != e && ZnStringView(it->key) == key ? it : e;
}

ZnJsonValue ZnJsonObject::value(ZnStringView key) const
{
    const_iterator it = find(key);
    return it != end() ? it->value : ZnJsonValue(ZnJsonValue::Undefined);
}

ZnJsonObject::const_iterator ZnJsonObject::begin() const noexcept
{
    return d ? d->members.data() : nullptr;
}
ZnJsonObject::const_iterator ZnJsonObject::end() const noexcept
{
    return d ? d->members.data() + d->members.size() : nullptr;
}

void ZnJsonObject::reserve(ZnSizeType n)
{
    if (n > 0)
        mut().reserve(std::size_t(n));
}

void ZnJsonObject::insert(const ZnString &key, const ZnJsonValue &value)
{
    insert(ZnString(key), ZnJsonValue(value));
}

void ZnJsonObject::insert(ZnString &&key, ZnJsonValue &&value)
{
    std::vector<Member> &m = mut();
    if (m.empty() || m.back().key < key) {
        m.push_back(Member{std::move(key), std::move(value)});
        return;
    }
    auto it = std::lower_bound(m.begin(), m.end(), ZnStringView(key), keyLess);
    if (it != m.end() && it->key == key)
        it->value = std::move(value);
    else
        m.insert(it, Member{std::move(key), std::move(value)});
}

void ZnJsonObject::remove(ZnStringView key)
{
    const_iterator it = find(key);
    if (it == end())
        return;
    std::size_t i = std::size_t(it - begin());
    std::vector<Member> &m = mut();
    m.erase(m.begin() + std::ptrdiff_t(i));
}

ZnJsonValue ZnJsonObject::take(ZnStringView key)
{
    const_iterator it = find(key);
    if (it == end())
        return ZnJsonValue(ZnJsonValue::Undefined);
    std::size_t i = std::size_t(it - begin());
    std::vector<Member> &m = mut();
    ZnJsonValue v = std::move(m[i].value);
    m.erase(m.begin() + std::ptrdiff_t(i));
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
    if (root.isArray())
        return ZnJsonPrivate::Access::arrayData(root) == nullptr ||
               ZnJsonPrivate::Access::arrayData(root)->items.empty();
    if (root.isObject())
        return ZnJsonPrivate::Access::objectData(root) == nullptr ||
               ZnJsonPrivate::Access::objectData(root)->members.empty();
    return true;
}
