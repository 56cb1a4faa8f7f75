// The process-wide codec registry: registration, look-up by name and MIB
// number, listing, and exit-time teardown.
//
// Invariants: `allCodecs` holds every live registered codec, most recently
// constructed first; the cache maps requested names and "MIB: n" keys to
// codecs in that list only (a destructor erases its entries). The registry
// and its recursive mutex are created on first use and destroyed at exit,
// the registry first; after that look-ups return null and destructors do
// nothing, and operations run unlocked once the mutex is gone.
// Covered by tests/codecs/test_registry.cpp.

#include "codecs/registry_p.h"

#include <zntext/core/system.h>

#include <atomic>

namespace {

enum Phase : int { NotCreated = 0, Alive = 1, TornDown = 2 };

struct CodecRegistry {
    ZnList<ZnTextCodec *> allCodecs;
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
    const ZnList<ZnTextCodec *> snapshot = r->allCodecs;
    for (ZnTextCodec *codec : snapshot)
        delete codec;  // each destructor removes its codec from the list and the cache
    delete r->codecCache;
    r->codecCache = nullptr;
    r->allCodecs.clear();
    registryPhase.store(TornDown);
    theRegistry = nullptr;
}

void runBuiltinSetUp()
{
    builtinsRegistered.store(true);  // before constructing, so the constructions do not re-enter
    ZnTextCodecPrivate::registerBuiltinCodecs();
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
    CodecRegistry *r = registry();
    if (!r)
        return false;
    if (r->allCodecs.isEmpty() && !builtinsRegistered.load())
        runBuiltinSetUp();
    return true;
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
    CodecRegistry *r = registry();
    if (!r)
        return;  // constructed after teardown: there is no registry to join
    if (r->allCodecs.isEmpty() && !builtinsRegistered.load())
        runBuiltinSetUp();
    r->allCodecs.prepend(this);
}

ZnTextCodec::~ZnTextCodec()
{
    if (registryPhase.load() != Alive)
        return;
    CodecRegistry *r = theRegistry;
    ZnTextCodec *self = this;
    r->localeCodec.compare_exchange_strong(self, nullptr);
    Locker lock(registryMutex());
    r->allCodecs.removeOne(this);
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
    CodecRegistry *r = registry();
    if (!r)
        return nullptr;
    if (!builtinsRegistered.load())
        runBuiltinSetUp();
    if (ZnTextCodec *hit = cached(r, name))
        return hit;
    for (ZnTextCodec *codec : r->allCodecs) {
        bool answers = nameAnswers(codec->codecName(), name);
        if (!answers) {
            for (const ZnByteArray &alias : codec->aliases()) {
                if (nameAnswers(alias, name)) {
                    answers = true;
                    break;
                }
            }
        }
        if (answers) {
            remember(r, name, codec);
            return codec;
        }
    }
    return nullptr;
}

ZnTextCodec *ZnTextCodec::codecForMib(int mib)
{
    Locker lock(registryMutex());
    CodecRegistry *r = registry();
    if (!r)
        return nullptr;
    if (r->allCodecs.isEmpty() && !builtinsRegistered.load())
        runBuiltinSetUp();
    const ZnByteArray key = ZnByteArray("MIB: ") + ZnByteArray::number(mib);
    if (ZnTextCodec *hit = cached(r, key))
        return hit;
    for (ZnTextCodec *codec : r->allCodecs) {
        if (codec->mibNumber() == mib) {
            remember(r, key, codec);
            return codec;
        }
    }
    return nullptr;
}

ZnList<ZnByteArray> ZnTextCodec::availableCodecs()
{
    Locker lock(registryMutex());
    CodecRegistry *r = registry();
    ZnList<ZnByteArray> names;
    if (!r)
        return names;
    if (r->allCodecs.isEmpty() && !builtinsRegistered.load())
        runBuiltinSetUp();
    for (ZnTextCodec *codec : r->allCodecs) {
        names.append(codec->codecName());
        names.append(codec->aliases());
    }
    return names;
}

ZnList<int> ZnTextCodec::availableMibs()
{
    Locker lock(registryMutex());
    CodecRegistry *r = registry();
    ZnList<int> mibs;
    if (!r)
        return mibs;
    if (r->allCodecs.isEmpty() && !builtinsRegistered.load())
        runBuiltinSetUp();
    for (ZnTextCodec *codec : r->allCodecs)
        mibs.append(codec->mibNumber());
    return mibs;
}
