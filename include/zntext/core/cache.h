// ZnCostCache: a map from keys to owned objects whose total cost is bounded;
// inserting evicts the oldest insertions first until the new entry fits.
//
// Invariants: totalCost() <= maxCost() after every call; every object held is
// owned by the cache and deleted when it is evicted, replaced, removed or the
// cache is destroyed; take() hands ownership back to the caller. Entries are
// ordered by insertion (re-inserting a key makes it the newest). Cost: O(1)
// expected per operation plus the evictions. Not thread-safe: the owner locks.
#pragma once

#include <zntext/core/containers.h>

#include <list>
#include <unordered_map>

// A map from keys to objects it owns, whose total cost stays within a bound:
// inserting evicts the oldest entries first.
//
//     ZnCostCache<ZnString, Compiled> cache(1000);
//     cache.insert(pattern, new Compiled(pattern), cost); // owned by the cache now
template <typename Key, typename T, typename Hasher = ZnHasher<Key>> class ZnCostCache {
public:
    explicit ZnCostCache(int maxCost = 100) : limit(maxCost) {}
    ~ZnCostCache() { clear(); }
    ZnCostCache(const ZnCostCache &) = delete;
    ZnCostCache &operator=(const ZnCostCache &) = delete;

    int maxCost() const noexcept { return limit; }
    int totalCost() const noexcept { return total; }
    ZnSizeType size() const noexcept { return ZnSizeType(index.size()); }
    bool contains(const Key &key) const { return index.find(key) != index.end(); }
    T *object(const Key &key) const
    {
        auto it = index.find(key);
        return it == index.end() ? nullptr : it->second->object;
    }

    // Takes ownership of `object`. Returns false (and deletes the object and
    // any entry for the key) when its cost alone exceeds maxCost().
    bool insert(const Key &key, T *object, int cost)
    {
        remove(key);
        if (cost > limit) {
            delete object;
            return false;
        }
        trim(limit - cost);
        entries.push_front(Entry{key, object, cost});
        index.emplace(key, entries.begin());
        total += cost;
        return true;
    }
    // Removes the entry for the key and returns its object (owned by the caller), or null.
    T *take(const Key &key)
    {
        auto it = index.find(key);
        if (it == index.end())
            return nullptr;
        T *object = it->second->object;
        total -= it->second->cost;
        entries.erase(it->second);
        index.erase(it);
        return object;
    }
    bool remove(const Key &key)
    {
        T *object = take(key);
        delete object;
        return object != nullptr;
    }
    void clear()
    {
        for (Entry &e : entries)
            delete e.object;
        entries.clear();
        index.clear();
        total = 0;
    }
    // Evicts the oldest entries until the total cost is at most `cost`.
    void trim(int cost)
    {
        while (total > cost && !entries.empty()) {
            Entry &e = entries.back();
            total -= e.cost;
            delete e.object;
            index.erase(e.key);
            entries.pop_back();
        }
    }

private:
    struct Entry {
        Key key;
        T *object;
        int cost;
    };
    std::list<Entry> entries; // newest first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hasher> index;
    int total = 0;
    int limit;
};
