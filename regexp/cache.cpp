// The automaton cache. Covered by tests/regexp/regexp_test.cpp (cache cases).
#include "regexp/cache_p.h"

#include <unordered_map>

namespace ZnRegExpPrivate {

namespace {

constexpr int MaxIdleCost = 100;

struct AutomatonCache {
    std::unordered_map<AutomatonKey, RegExpAutomaton *, AutomatonKeyHasher> inUse;
    ZnCostCache<AutomatonKey, RegExpAutomaton, AutomatonKeyHasher> idle{MaxIdleCost};
};

// The mutex outlives the cache on purpose: values destroyed during exit,
// after the cache, still lock it. It is never freed.
ZnBasicMutex *cacheMutex()
{
    static ZnBasicMutex *mutex = new ZnBasicMutex;
    return mutex;
}

long long compilations = 0;
bool cacheDestroyed = false;

struct CacheHolder {
    AutomatonCache *cache = nullptr;
    ~CacheHolder()
    {
        ZnMutexLocker<ZnBasicMutex> lock(cacheMutex());
        delete cache; // destroys the idle automata; those in use stay with their users
        cache = nullptr;
        cacheDestroyed = true;
    }
};

// Created on first use (under the lock), destroyed at exit in reverse order of creation.
CacheHolder &holder()
{
    static CacheHolder h;
    return h;
}

AutomatonCache &cache(CacheHolder &h)
{
    if (!h.cache)
        h.cache = new AutomatonCache;
    return *h.cache;
}

int costOf(const AutomatonKey &key)
{
    const ZnSizeType c = 4 + key.pattern.size() / 4;
    return c > MaxIdleCost ? MaxIdleCost + 1 : int(c);
}

} // namespace

RegExpAutomaton *acquireAutomaton(const AutomatonKey &key)
{
    CacheHolder &h = holder();
    ZnMutexLocker<ZnBasicMutex> lock(cacheMutex());
    if (cacheDestroyed) {
        ++compilations;
        return RegExpAutomaton::create(key);
    }
    AutomatonCache &c = cache(h);
    RegExpAutomaton *a = c.idle.take(key);
    if (!a) {
        auto it = c.inUse.find(key);
        if (it != c.inUse.end())
            a = it->second;
    }
    if (a) {
        a->ref.fetch_add(1);
    } else {
        ++compilations;
        a = RegExpAutomaton::create(key);
    }
    c.inUse[key] = a;
    return a;
}

void releaseAutomaton(RegExpAutomaton *a, const AutomatonKey &key)
{
    if (!a)
        return;
    CacheHolder &h = holder();
    ZnMutexLocker<ZnBasicMutex> lock(cacheMutex());
    if (a->ref.fetch_sub(1) != 1)
        return;
    if (cacheDestroyed) {
        delete a;
        return;
    }
    AutomatonCache &c = cache(h);
    const int cost = costOf(key);
    if (cost > MaxIdleCost) {
        c.idle.remove(key);
        delete a;
    } else {
        c.idle.trim(MaxIdleCost - cost);
        c.idle.insert(key, a, cost);
    }
    auto it = c.inUse.find(key);
    if (it != c.inUse.end() && it->second == a)
        c.inUse.erase(it);
}

CacheStatistics cacheStatistics()
{
    CacheHolder &h = holder();
    ZnMutexLocker<ZnBasicMutex> lock(cacheMutex());
    CacheStatistics s{0, 0, 0, compilations};
    if (h.cache) {
        s.idleCount = int(h.cache->idle.size());
        s.idleCost = h.cache->idle.totalCost();
        s.inUseCount = int(h.cache->inUse.size());
    }
    return s;
}

bool isIdle(const AutomatonKey &key)
{
    CacheHolder &h = holder();
    ZnMutexLocker<ZnBasicMutex> lock(cacheMutex());
    return h.cache && h.cache->idle.contains(key);
}

} // namespace ZnRegExpPrivate
