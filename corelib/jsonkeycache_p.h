// The key sharing of the JSON loaders (the text parser in jsonparser.cpp, the
// block reader in json/reader.cpp): keys repeat across the objects of a
// document, so short keys are shared between members (copies of one
// ZnString) instead of allocated each time.
//
// Direct-mapped: a miss costs one conversion, as without the cache, and a
// key longer than MaxLength bytes is never kept. About 10 KiB: allocate it
// for one load, not on a deep stack. One load at a time: not thread-safe.
// Internal; not installed (the JSON benchmark uses it so that its peer path
// builds the tree at the library's cost).
#pragma once

#include <zntext/core/string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ZnJsonPrivate {

class KeyCache {
public:
    // The key of the `length` bytes at `bytes`: a copy of the one kept for
    // the same bytes, or what `make()` gives (then kept in its slot).
    template <typename Make> ZnString get(const char *bytes, std::size_t length, Make make)
    {
        if (length > MaxLength)
            return make();
        // XXH3 reads short keys a word at a time (a byte loop showed in
        // profiles of the block reader).
        const std::uint64_t h = XXH3_64bits(bytes, length);
        Slot &s = slots[(h ^ (h >> 32)) % SlotCount];
        if (s.used && s.length == length && std::memcmp(s.bytes, bytes, length) == 0)
            return s.key;
        s.key = make();
        s.used = true;
        s.length = std::uint8_t(length);
        std::memcpy(s.bytes, bytes, length);
        return s.key;
    }

private:
    static constexpr std::size_t MaxLength = 23;
    static constexpr std::size_t SlotCount = 256;
    struct Slot {
        ZnString key;
        bool used = false;
        std::uint8_t length = 0;
        char bytes[MaxLength];
    };
    Slot slots[SlotCount];
};

} // namespace ZnJsonPrivate
