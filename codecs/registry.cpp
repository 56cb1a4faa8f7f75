// The process-wide codec registry: registration, look-up by name and MIB
// number, listing, and exit-time teardown.
//
// Invariants: `allCodecs` holds every live registered codec, most recently
// constructed first; the cache maps requested names and "MIB: n" keys to
// codecs in that list only (a destructor erases its entries). The registry
// and its recursive mutex are created on first use and destroyed at exit,
// the registry first; after that look-ups return null and destructors do
// nothing, and operations run unlocked once the mutex is gone.
//
// A codec registers itself from the base-class constructor, before its own
// constructor has run, and unregisters from the base-class destructor,
// after its own destructor has run. Calling its virtuals in either window
// would reach a half-made object, so the registry never calls them from
// another thread: each entry keeps a copy of the codec's name, aliases and
// number, taken by the constructing thread at its next registry call (by
// then the constructor has returned). Until then the entry is pending and
// only its own thread's look-ups, which take the copy first, can see it.
// Covered by tests/codecs/test_registry.cpp.

#include "codecs/registry_p.h"

#include <zntext/core/system.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

enum Phase : int { NotCreated = 0, Alive = 1, TornDown = 2 };

struct Entry {
    ZnTextCodec *codec = nullptr;
    std::thread::id constructedBy;
    bool ready = false;  // name, aliases and mib below are valid
    ZnByteArray name;
    ZnList<ZnByteArray> aliases;
    int mib = 0;
};

struct CodecRegistry {
    std::vector<Entry> allCodecs;  // most recently constructed first
    std::size_t pendingEntries = 0; // entries not ready yet; look-ups skip the scan for them at 0
    std::atomic<ZnTextCodec *> localeCodec{nullptr};
    ZnHash<ZnByteArray, ZnTextCodec *> *codecCache = nullptr;
};

// Constant-initialised, so they are valid before and after every static
// object's lifetime.
std::atomic<int> registryPhase{NotCreated};
std::atomic<int> mutexPhase{NotCreated};
std::atomic<bool> builtinsRegistered{false};
CodecRegistry *theRegistry = nullptr;

struct MutexHolder {
    ZnRecursiveMutex mutex;
    MutexHolder() { mutexPhase.store(Alive); }
    ~MutexHolder() { mutexPhase.store(TornDown); }
};

ZnRecursiveMutex *registryMutex()
{
    if (mutexPhase.load() == TornDown)
        return nullptr;
    static MutexHolder holder;
    return mutexPhase.load() == Alive ? &holder.mutex : nullptr;
}

using Locker = ZnMutexLocker<ZnRecursiveMutex>;

void teardown();

struct RegistryHolder {
    CodecRegistry registry;
    RegistryHolder()
    {
        theRegistry = &registry;
        registryPhase.store(Alive);
    }
    ~RegistryHolder() { teardown(); }
};

// The registry, created on first use (call with the mutex held); null once
// torn down.
CodecRegistry *registry()
{
    if (registryPhase.load() == TornDown)
        return nullptr;
    static RegistryHolder holder;
    return registryPhase.load() == Alive ? theRegistry : nullptr;
}

void teardown()
{
    Locker lock(registryMutex());
    CodecRegistry *r = theRegistry;
    r->localeCodec.store(nullptr);
    std::vector<ZnTextCodec *> snapshot;
    for (const Entry &e : r->allCodecs)
        snapshot.push_back(e.codec);
    for (ZnTextCodec *codec : snapshot)
        delete codec;  // each destructor removes its codec from the list and the cache
    delete r->codecCache;
    r->codecCache = nullptr;
    r->allCodecs.clear();
    registryPhase.store(TornDown);
    theRegistry = nullptr;
}

// Copies name, aliases and number of the codecs this thread constructed:
// their constructors have returned by the time the thread calls again.
void takeCopiesOfOwnCodecs(CodecRegistry *r)
{
    if (r->pendingEntries == 0)
        return;
    const std::thread::id self = std::this_thread::get_id();
    for (Entry &e : r->allCodecs) {
        if (!e.ready && e.constructedBy == self) {
            e.name = e.codec->codecName();
            e.aliases = e.codec->aliases();
            e.mib = e.codec->mibNumber();
            e.ready = true;
            --r->pendingEntries;
        }
    }
}

void runBuiltinSetUp(CodecRegistry *r)
{
    builtinsRegistered.store(true);  // before constructing, so the constructions do not re-enter
    ZnTextCodecPrivate::registerBuiltinCodecs();
    takeCopiesOfOwnCodecs(r);
}

// The common start of every registry operation: the registry (null once torn
// down), with the built-ins created when `setUpIf` says so and this thread's
// codecs ready.
CodecRegistry *prepare(bool onlyWhenEmpty)
{
    CodecRegistry *r = registry();
    if (!r)
        return nullptr;
    if (!builtinsRegistered.load() && (!onlyWhenEmpty || r->allCodecs.empty()))
        runBuiltinSetUp(r);
    takeCopiesOfOwnCodecs(r);
    return r;
}

void remember(CodecRegistry *r, const ZnByteArray &key, ZnTextCodec *codec)
{
    if (!r->codecCache)
        r->codecCache = new ZnHash<ZnByteArray, ZnTextCodec *>;
    r->codecCache->insert(key, codec);
}

ZnTextCodec *cached(CodecRegistry *r, const ZnByteArray &key)
{
    if (!r->codecCache)
        return nullptr;
    const auto *hit = r->codecCache->find(key);
    return hit ? *hit : nullptr;
}

inline bool asciiAlnum(unsigned char c) noexcept
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool nameAnswers(const ZnByteArray &candidate, const ZnByteArray &requested)
{
    return znstricmp(candidate.constData(), requested.constData()) == 0 ||
           ZnTextCodecPrivate::codecNamesMatch(candidate.constData(), requested.constData());
}

bool entryAnswers(const Entry &e, const ZnByteArray &requested)
{
    if (nameAnswers(e.name, requested))
        return true;
    for (const ZnByteArray &alias : e.aliases)
        if (nameAnswers(alias, requested))
            return true;
    return false;
}

}  // namespace

namespace ZnTextCodecPrivate {

bool codecNamesMatch(const char *candidate, const char *requested) noexcept
{
    if (!candidate || !requested)
        return false;
    const unsigned char *a = reinterpret_cast<const unsigned char *>(candidate);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(requested);
    for (;;) {
        while (*a && !asciiAlnum(*a))
            ++a;
        while (*b && !asciiAlnum(*b))
            ++b;
        if (!*a || !*b)
            return !*a && !*b;
        if ((*a | 0x20) != (*b | 0x20) || ((*a <= '9') != (*b <= '9')))
            return false;
        ++a;
        ++b;
    }
}

bool ensureBuiltinCodecs()
{
    Locker lock(registryMutex());
    return prepare(true) != nullptr;
}

bool registryTornDown() noexcept
{
    return registryPhase.load() == TornDown;
}

std::atomic<ZnTextCodec *> *localeCodecSlot() noexcept
{
    Locker lock(registryMutex());
    CodecRegistry *r = registry();
    return r ? &r->localeCodec : nullptr;
}

}  // namespace ZnTextCodecPrivate

ZnTextCodec::ZnTextCodec()
{
    Locker lock(registryMutex());
    CodecRegistry *r = prepare(true);
    if (!r)
        return;  // constructed after teardown: there is no registry to join
    Entry e;
    e.codec = this;
    e.constructedBy = std::this_thread::get_id();
    r->allCodecs.insert(r->allCodecs.begin(), std::move(e));
    ++r->pendingEntries;
}

ZnTextCodec::~ZnTextCodec()
{
    if (registryPhase.load() != Alive)
        return;
    CodecRegistry *r = theRegistry;
    ZnTextCodec *self = this;
    r->localeCodec.compare_exchange_strong(self, nullptr);
    Locker lock(registryMutex());
    auto it = std::find_if(r->allCodecs.begin(), r->allCodecs.end(), [this](const Entry &e) { return e.codec == this; });
    if (it != r->allCodecs.end()) {
        if (!it->ready)
            --r->pendingEntries;
        r->allCodecs.erase(it);
    }
    if (r->codecCache)
        r->codecCache->removeIf([this](const ZnByteArray &, ZnTextCodec *c) { return c == this; });
}

ZnList<ZnByteArray> ZnTextCodec::aliases() const
{
    return ZnList<ZnByteArray>();
}

ZnTextCodec *ZnTextCodec::codecForName(const ZnByteArray &name)
{
    if (name.isEmpty())
        return nullptr;
    Locker lock(registryMutex());
    CodecRegistry *r = prepare(false);
    if (!r)
        return nullptr;
    if (ZnTextCodec *hit = cached(r, name))
        return hit;
    for (const Entry &e : r->allCodecs) {
        if (e.ready && entryAnswers(e, name)) {
            remember(r, name, e.codec);
            return e.codec;
        }
    }
    return nullptr;
}

ZnTextCodec *ZnTextCodec::codecForMib(int mib)
{
    Locker lock(registryMutex());
    CodecRegistry *r = prepare(true);
    if (!r)
        return nullptr;
    const ZnByteArray key = ZnByteArray("MIB: ") + ZnByteArray::number(mib);
    if (ZnTextCodec *hit = cached(r, key))
        return hit;
    for (const Entry &e : r->allCodecs) {
        if (e.ready && e.mib == mib) {
            remember(r, key, e.codec);
            return e.codec;
        }
    }
    return nullptr;
}

ZnList<ZnByteArray> ZnTextCodec::availableCodecs()
{
    Locker lock(registryMutex());
    CodecRegistry *r = prepare(true);
    ZnList<ZnByteArray> names;
    if (!r)
        return names;
    for (const Entry &e : r->allCodecs) {
        if (e.ready) {
            names.append(e.name);
            names.append(e.aliases);
        }
    }
    return names;
}

ZnList<int> ZnTextCodec::availableMibs()
{
    Locker lock(registryMutex());
    CodecRegistry *r = prepare(true);
    ZnList<int> mibs;
    if (!r)
        return mibs;
    for (const Entry &e : r->allCodecs)
        if (e.ready)
            mibs.append(e.mib);
    return mibs;
}
