// znHash: seeded hashing of the core types, hash combining and the
// process-wide seed.
//
// The seed is chosen at random once per process (so hash order cannot be
// predicted from outside), unless the environment variable ZN_HASH_SEED
// fixes it; znSetGlobalHashSeed() lets a test fix it too.
#pragma once

#include <zntext/core/string.h>

#include <type_traits>

ZN_EXPORT std::size_t znGlobalHashSeed() noexcept;
ZN_EXPORT void znSetGlobalHashSeed(std::size_t seed) noexcept;

// Hash of raw bytes (a 64-bit mixing hash over 8-byte words).
ZN_EXPORT std::size_t znHashBits(const void *data, std::size_t size, std::size_t seed = 0) noexcept;

ZN_EXPORT std::size_t znHash(const ZnByteArray &key, std::size_t seed = 0) noexcept;
ZN_EXPORT std::size_t znHash(ZnByteArrayView key, std::size_t seed = 0) noexcept;
ZN_EXPORT std::size_t znHash(const ZnString &key, std::size_t seed = 0) noexcept;
ZN_EXPORT std::size_t znHash(ZnStringView key, std::size_t seed = 0) noexcept;

inline std::size_t znHash(ZnChar key, std::size_t seed = 0) noexcept { return std::size_t(key.unicode()) ^ seed; }

template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
inline std::size_t znHash(T key, std::size_t seed = 0) noexcept
{
    // A 64-bit finaliser: integers that differ in one bit land far apart.
    std::uint64_t x = std::uint64_t(key) ^ std::uint64_t(seed);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return std::size_t(x);
}

template <typename T>
inline std::size_t znHash(T *key, std::size_t seed = 0) noexcept
{
    return znHash(reinterpret_cast<std::uintptr_t>(key), seed);
}

// Mixes the hash of one more value into `seed` (for hashing compound values).
inline std::size_t znHashCombine(std::size_t seed, std::size_t hash) noexcept
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
