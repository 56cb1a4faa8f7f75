// Seeded hashing and the process-wide seed. Covered by tests/core/test_string.cpp.

#include <zntext/core/hash.h>
#include <zntext/core/system.h>

#include <atomic>
#include <cstring>
#include <random>

namespace {

std::atomic<std::size_t> globalSeed{0};
// A separate flag is needed because 0 is itself a valid seed.
std::atomic<bool> seedChosen{false};

inline std::uint64_t mix(std::uint64_t x) noexcept
{
    // A multiplication carries only upwards, so each shift brings high bits back down for the next
    // step.
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    return x;
}

}  // namespace

std::size_t znGlobalHashSeed() noexcept
{
    if (!seedChosen.load(std::memory_order_acquire)) {
        std::size_t seed = 0;
        ZnByteArray fixed = zngetenv("ZN_HASH_SEED");
        bool ok = false;
        if (!fixed.isNull())
            seed = std::size_t(fixed.toLongLong(&ok, 0));
        if (!ok) {
            std::random_device rd;
            seed = (std::size_t(rd()) << 32) ^ rd();
        }
        std::size_t expected = 0;
        // Threads racing here may draw different seeds; the exchange fails once a nonzero one is
        // stored, and the load below returns the stored one.
        globalSeed.compare_exchange_strong(expected, seed);
        // Set after the seed, so that a thread seeing the flag through the acquire load also sees
        // the seed.
        seedChosen.store(true, std::memory_order_release);
    }
    return globalSeed.load(std::memory_order_relaxed);
}

void znSetGlobalHashSeed(std::size_t seed) noexcept
{
    globalSeed.store(seed, std::memory_order_relaxed);
    seedChosen.store(true, std::memory_order_release);
}

std::size_t znHashBits(const void *data, std::size_t size, std::size_t seed) noexcept
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // The length goes in first, so that runs of zero bytes of different lengths do not start
    // alike.
    std::uint64_t h = mix(std::uint64_t(seed) ^ (0x9e3779b97f4a7c15ULL * (size + 1)));
    while (size >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h ^ w) + 0x9e3779b97f4a7c15ULL;
        p += 8;
        size -= 8;
    }
    std::uint64_t tail = 0;
    // 0 to 7 bytes remain: a key of 13 bytes gives one full word and a tail of 5, the rest of the
    // word staying zero.
    std::memcpy(&tail, p, size);
    return std::size_t(mix(h ^ tail ^ (std::uint64_t(size) << 59)));
}

std::size_t znHash(const ZnByteArray &key, std::size_t seed) noexcept
{
    return znHashBits(key.constData(), std::size_t(key.size()), seed);
}

std::size_t znHash(ZnByteArrayView key, std::size_t seed) noexcept
{
    return znHashBits(key.data(), std::size_t(key.size()), seed);
}

// Two bytes per UTF-16 unit, as in the view overload, so a string and a view of equal text hash
// alike under the same seed.
std::size_t znHash(const ZnString &key, std::size_t seed) noexcept
{
    return znHashBits(key.utf16(), std::size_t(key.size()) * 2, seed);
}

std::size_t znHash(ZnStringView key, std::size_t seed) noexcept
{
    return znHashBits(key.utf16(), std::size_t(key.size()) * 2, seed);
}
