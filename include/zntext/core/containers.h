// ZnList, ZnMap (ordered) and ZnHash: containers whose copies share their
// data until one of them changes (copy on write), with the usual Zn naming.
//
// They sit on the standard containers; the sharing makes copies O(1), which
// the rest of the library relies on when it hands lists out by value. A
// non-const begin()/end() or operator[] detaches first. One object is used by
// one thread at a time; separate copies may be used on separate threads.
#pragma once

#include <zntext/core/hash.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// A list of values in one contiguous block, shared between copies until one
// of them changes. Indexes are ZnSizeType; the standard iterators and
// range-for work.
//
//     ZnList<ZnString> names;
//     names << ZnString("ada") << ZnString("grace");
//     for (const ZnString &n : names) ...
template <typename T> class ZnList {
public:
    using value_type = T;
    using Vector = std::vector<T>;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;

    ZnList() = default;
    ZnList(std::initializer_list<T> init) : d(std::make_shared<Vector>(init)) {}
    // Taken by value and moved, so a caller that passes a temporary or a moved vector pays for no
    // element copies.
    explicit ZnList(Vector v) : d(std::make_shared<Vector>(std::move(v))) {}
    ZnList(ZnSizeType n, const T &value) : d(std::make_shared<Vector>(std::size_t(n), value)) {}

    ZnSizeType size() const noexcept { return d ? ZnSizeType(d->size()) : 0; }
    ZnSizeType count() const noexcept { return size(); }
    ZnSizeType length() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    bool empty() const noexcept { return isEmpty(); }

    // Dereferences d unchecked: i must be in range, which also rules out a list whose d is null.
    const T &at(ZnSizeType i) const { return (*d)[std::size_t(i)]; }
    const T &operator[](ZnSizeType i) const { return at(i); }
    // The reference points into this list's vector and can dangle once the list grows, shrinks or
    // is cleared. Copying the list while holding it lets writes through it show in the copy too.
    T &operator[](ZnSizeType i) { return mut()[std::size_t(i)]; }
    const T &first() const { return d->front(); }
    const T &last() const { return d->back(); }
    T &first() { return mut().front(); }
    T &last() { return mut().back(); }
    // The range test runs before at(), so an empty list or a negative index returns the fallback
    // without touching d.
    T value(ZnSizeType i, const T &fallback = T()) const { return i >= 0 && i < size() ? at(i) : fallback; }
    const T *constData() const noexcept { return d ? d->data() : nullptr; }

    // Two value-initialised iterators compare equal, so a loop over a list with null d runs zero
    // times.
    const_iterator begin() const noexcept { return d ? d->cbegin() : const_iterator(); }
    const_iterator end() const noexcept { return d ? d->cend() : const_iterator(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    iterator begin() { return mut().begin(); }
    iterator end() { return mut().end(); }

    ZnList &append(const T &v)
    {
        mut().push_back(v);
        return *this;
    }
    ZnList &append(T &&v)
    {
        mut().push_back(std::move(v));
        return *this;
    }
    ZnList &append(const ZnList &o)
    {
        if (!o.isEmpty()) {
            // The extra reference makes mut() copy when o is *this, so the source range stays on
            // the old vector. Appending [1, 2] to itself then reads from keep and yields [1, 2, 1,
            // 2].
            ZnList keep(o); // o may be *this
            // mut() is evaluated before the arguments, so d->end() belongs to the detached vector
            // and d is no longer null.
            mut().insert(d->end(), keep.begin(), keep.end());
        }
        return *this;
    }
    void push_back(const T &v) { append(v); }
    void push_back(T &&v) { append(std::move(v)); }
    template <typename... Args> T &emplaceBack(Args &&...args)
    {
        return mut().emplace_back(std::forward<Args>(args)...);
    }
    ZnList &prepend(const T &v) { return insert(0, v); }
    ZnList &insert(ZnSizeType i, const T &v)
    {
        Vector &m = mut();
        // i may run from 0 to size(); i == size() appends.
        m.insert(m.begin() + i, v);
        return *this;
    }
    void removeAt(ZnSizeType i)
    {
        Vector &m = mut();
        m.erase(m.begin() + i);
    }
    void remove(ZnSizeType i, ZnSizeType n)
    {
        Vector &m = mut();
        // The range i..i+n must lie inside the list. With n == 0 nothing is erased, though the
        // list has still been detached.
        m.erase(m.begin() + i, m.begin() + i + n);
    }
    void removeFirst() { removeAt(0); }
    void removeLast() { mut().pop_back(); }
    T takeAt(ZnSizeType i)
    {
        // Detaching before the move matters: the element is moved out of this list's own vector,
        // so other copies keep theirs. removeAt() then closes the gap.
        T v = std::move(mut()[std::size_t(i)]);
        removeAt(i);
        return v;
    }
    T takeFirst() { return takeAt(0); }
    T takeLast()
    {
        T v = std::move(mut().back());
        mut().pop_back();
        return v;
    }
    bool removeOne(const T &v)
    {
        // The search is const, so a value that is not found leaves the sharing intact and copies
        // nothing.
        ZnSizeType i = indexOf(v);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }
    ZnSizeType removeAll(const T &v)
    {
        if (isEmpty())
            return 0;
        Vector &m = mut();
        // std::remove shifts the kept elements forward and returns the new end. For [1, 2, 1, 3]
        // and v = 1 the front becomes 2, 3, it stands at index 2, and n is 4 - 2 = 2; the erase
        // then cuts off the leftover tail.
        auto it = std::remove(m.begin(), m.end(), v);
        ZnSizeType n = ZnSizeType(m.end() - it);
        m.erase(it, m.end());
        return n;
    }
    void clear() { d.reset(); }
    void reserve(ZnSizeType n) { mut().reserve(std::size_t(n)); }
    void resize(ZnSizeType n) { mut().resize(std::size_t(n)); }
    // The first mut() detaches and the second finds the vector unshared, so both references are
    // into the same vector.
    void swapItemsAt(ZnSizeType i, ZnSizeType j) { std::swap(mut()[std::size_t(i)], mut()[std::size_t(j)]); }

    ZnSizeType indexOf(const T &v, ZnSizeType from = 0) const
    {
        for (ZnSizeType i = std::max<ZnSizeType>(from, 0); i < size(); ++i)
            if (at(i) == v)
                return i;
        return -1;
    }
    ZnSizeType lastIndexOf(const T &v, ZnSizeType from = -1) const
    {
        // A negative from counts back from the end: with 5 elements, -1 starts at 4 and -2 at 3,
        // while 9 is cut to 4. An empty list starts at -1 and skips the loop.
        ZnSizeType i = from < 0 ? size() + from : std::min(from, size() - 1);
        for (; i >= 0; --i)
            if (at(i) == v)
                return i;
        return -1;
    }
    bool contains(const T &v) const { return indexOf(v) >= 0; }
    ZnList mid(ZnSizeType pos, ZnSizeType n = -1) const
    {
        pos = std::clamp<ZnSizeType>(pos, 0, size());
        // A negative n means up to the end. With 5 elements, mid(3, 10) gives end = min(5, 13) = 5
        // and returns the last two. The result has a vector of its own even when it covers the
        // whole list.
        ZnSizeType end = n < 0 ? size() : std::min(size(), pos + n);
        return ZnList(Vector(begin() + pos, begin() + end));
    }
    const Vector &toStdVector() const
    {
        // One static empty vector per element type gives a list with null d something valid to
        // return by reference.
        static const Vector empty;
        return d ? *d : empty;
    }

    bool isSharedWith(const ZnList &o) const noexcept { return d == o.d; }
    friend bool operator==(const ZnList &a, const ZnList &b)
    {
        // Lists sharing a vector are equal without comparing elements. Otherwise toStdVector()
        // makes a null d compare equal to an empty vector.
        return a.d == b.d || a.toStdVector() == b.toStdVector();
    }
    friend bool operator!=(const ZnList &a, const ZnList &b) { return !(a == b); }
    ZnList &operator<<(const T &v) { return append(v); }
    ZnList &operator+=(const T &v) { return append(v); }
    ZnList &operator+=(const ZnList &o) { return append(o); }

private:
    // Every change passes through here: a null d gets a new vector, a shared one is copied, and a
    // sole owner is edited in place. After b = a, b.append(x) sees a use count of 2 and copies, so
    // a keeps its elements. Iterators taken before such a copy still refer to the old vector.
    Vector &mut()
    {
        if (!d)
            d = std::make_shared<Vector>();
        else if (d.use_count() > 1)
            d = std::make_shared<Vector>(*d);
        return *d;
    }
    std::shared_ptr<Vector> d;
};

namespace ZnCorePrivate {

// The copy-on-write core of ZnMap and ZnHash over a standard associative
// container `Map`; `Derived` is the class built on it (for equality).
template <typename Map, typename Derived> class SharedAssociative {
public:
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    SharedAssociative() = default;
    SharedAssociative(std::initializer_list<typename Map::value_type> init) : d(std::make_shared<Map>(init)) {}

    ZnSizeType size() const noexcept { return d ? ZnSizeType(d->size()) : 0; }
    bool isEmpty() const noexcept { return size() == 0; }
    bool contains(const key_type &k) const { return d && d->find(k) != d->end(); }
    // Returns a copy and does not insert a missing key, unlike operator[].
    mapped_type value(const key_type &k, const mapped_type &fallback = mapped_type()) const
    {
        if (!d)
            return fallback;
        auto it = d->find(k);
        return it == d->end() ? fallback : it->second;
    }
    // A pointer to the value for k, or null; valid until the container changes.
    const mapped_type *find(const key_type &k) const
    {
        if (!d)
            return nullptr;
        auto it = d->find(k);
        return it == d->end() ? nullptr : &it->second;
    }
    // A missing key is inserted with a default value, so even a read can grow the container. Use
    // value() or find() to look without changing it.
    mapped_type &operator[](const key_type &k) { return mut()[k]; }
    void insert(const key_type &k, const mapped_type &v) { mut()[k] = v; }
    // Testing for the key first avoids copying a shared container when there is nothing to remove.
    bool remove(const key_type &k) { return d && d->count(k) ? mut().erase(k) > 0 : false; }
    mapped_type take(const key_type &k)
    {
        // The value is copied out before remove() destroys it. A missing key gives a default
        // value, which looks the same as a stored default.
        mapped_type v = value(k);
        remove(k);
        return v;
    }
    // Removes every entry for which pred(key, value) holds; returns how many.
    template <typename Pred> ZnSizeType removeIf(Pred pred)
    {
        if (!d)
            return 0;
        ZnSizeType n = 0;
        Map &m = mut();
        for (auto it = m.begin(); it != m.end();) {
            if (pred(it->first, it->second)) {
                // erase() invalidates the erased iterator and returns the next one, so only the
                // other branch advances; advancing here too would skip an entry.
                it = m.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }
    void clear() { d.reset(); }
    ZnList<key_type> keys() const
    {
        ZnList<key_type> out;
        // *this is const here, so the loop uses the const begin() and does not detach. Keys come
        // out ascending for ZnMap and in no set order for ZnHash.
        for (const auto &kv : *this)
            out.append(kv.first);
        return out;
    }
    ZnList<mapped_type> values() const
    {
        // Follows the same iteration order as keys(), so on an unchanged container the two lists
        // match index by index.
        ZnList<mapped_type> out;
        for (const auto &kv : *this)
            out.append(kv.second);
        return out;
    }
    // With null d, begin() and end() both come from the one static empty container, so they
    // compare equal.
    const_iterator begin() const noexcept { return d ? d->cbegin() : empty().cbegin(); }
    const_iterator end() const noexcept { return d ? d->cend() : empty().cend(); }
    iterator begin() { return mut().begin(); }
    iterator end() { return mut().end(); }

    bool isSharedWith(const Derived &o) const noexcept { return d == o.d; }
    // The shared case skips the comparison. data() lets a null d equal an empty container, and for
    // ZnHash the standard comparison ignores iteration order.
    friend bool operator==(const Derived &a, const Derived &b) { return a.d == b.d || a.data() == b.data(); }
    friend bool operator!=(const Derived &a, const Derived &b) { return !(a == b); }

protected:
    const Map &data() const { return d ? *d : empty(); }
    // Same three cases as ZnList::mut(). When it copies, pointers from an earlier find() still
    // refer to the old container, not to this one.
    Map &mut()
    {
        if (!d)
            d = std::make_shared<Map>();
        else if (d.use_count() > 1)
            d = std::make_shared<Map>(*d);
        return *d;
    }
    static const Map &empty()
    {
        static const Map e;
        return e;
    }
    std::shared_ptr<Map> d;
};

} // namespace ZnCorePrivate

// An ordered map from keys to values, shared between copies until one of
// them changes; iteration is in ascending key order.
//
//     ZnMap<ZnString, int> counts;
//     counts.insert(ZnString("a"), 1);
//     int n = counts.value(ZnString("b"), 0); // 0: not there
template <typename K, typename V> class ZnMap : public ZnCorePrivate::SharedAssociative<std::map<K, V>, ZnMap<K, V>> {
    using Base = ZnCorePrivate::SharedAssociative<std::map<K, V>, ZnMap<K, V>>;
    friend Base;

public:
    using Map = std::map<K, V>;
    using Base::Base;

    typename Base::const_iterator lowerBound(const K &k) const
    {
        // Finds the first key not less than k; upperBound() finds the first one greater. With keys
        // 10, 20, 30 and k = 20 they stop at 20 and 30. Compare the result with the const end(),
        // as the non-const one may detach to another map.
        return this->d ? this->d->lower_bound(k) : this->end();
    }
    typename Base::const_iterator upperBound(const K &k) const
    {
        return this->d ? this->d->upper_bound(k) : this->end();
    }
    const Map &toStdMap() const { return this->data(); }
};

// The hasher ZnHash uses: znHash(key, seed) with the process-wide seed.
template <typename K> struct ZnHasher {
    // The seed has to stay the same while a table holds entries, or lookups would search the wrong
    // bucket.
    std::size_t operator()(const K &k) const noexcept { return std::size_t(znHash(k, znGlobalHashSeed())); }
};

// A hash map from keys to values (znHash with the process-wide seed), shared
// between copies until one of them changes; iteration order is unspecified.
//
//     ZnHash<ZnString, ZnTextCodec *> byName;
//     byName.insert(ZnString("utf-8"), ZnTextCodec::codecForMib(106));
template <typename K, typename V>
class ZnHash : public ZnCorePrivate::SharedAssociative<std::unordered_map<K, V, ZnHasher<K>>, ZnHash<K, V>> {
    using Base = ZnCorePrivate::SharedAssociative<std::unordered_map<K, V, ZnHasher<K>>, ZnHash<K, V>>;
    friend Base;

public:
    using Map = std::unordered_map<K, V, ZnHasher<K>>;
    using Base::Base;

    // Makes room for n entries up front so that filling the table does not rehash on the way.
    void reserve(ZnSizeType n) { this->mut().reserve(std::size_t(n)); }
};
