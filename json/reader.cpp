// Reading a block into a ZnJsonDocument, in place and without copying the
// block. Covered by tests/json/test_binaryjson.cpp.
//
// The reader trusts the block (validation ran, or the caller vouched for
// it) except for depth: a container past ZnJsonDocument::MaximumDepth makes
// the whole document null, so that no block can exhaust the stack.

#include "builder_p.h"

#include "corelib/jsonkeycache_p.h"

#include <cstring>
#include <memory>

using namespace ZnBinaryJsonPrivate;
using ZnJsonPrivate::KeyCache;

namespace {

// Walks a block recursively and builds the matching JSON tree. readDocument picks readObject or
// readArray by the top-level container's object bit; these go through the slot table and hand each
// value word to readValue, which calls them again for nested containers. All levels share one ok
// flag and one key cache. Once the flag is cleared the loops stop, and readDocument drops what has
// been built.
ZnJsonValue readArray(const char *base, int depth, bool *ok, KeyCache *keys);
ZnJsonValue readObject(const char *base, int depth, bool *ok, KeyCache *keys);

ZnString readUtf16(const char *p, std::uint32_t length)
{
    ZnString s = ZnString::uninitialized(length);
    // The units are stored little-endian, so the plain copy is already right on such a machine; a
    // big-endian one swaps each unit afterwards.
    std::memcpy(s.data(), p, 2 * std::size_t(length));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (ZnChar &c : s)
        c = ZnChar(char16_t(__builtin_bswap16(c.unicode())));
#endif
    return s;
}

// base is the start of the container holding the word, since payload offsets count from there.
// depth is that container's own depth, so only a nested container adds 1.
inline ZnJsonValue readValue(const char *base, Value w, int depth, bool *ok, KeyCache *keys)
{
    switch (w.type()) {
    case ZnJsonValue::Bool:
        return ZnJsonValue(w.field() != 0);
    case ZnJsonValue::Double:
        if (w.isCompressed())
            return ZnJsonValue(double(w.inlineInteger()));
        else {
            const char *p = base + w.field();
            std::uint64_t bits = std::uint64_t(load32(p)) | (std::uint64_t(load32(p + 4)) << 32);
            double d;
            std::memcpy(&d, &bits, 8);
            return ZnJsonValue(d);
        }
    case ZnJsonValue::String: {
        const char *p = base + w.field();
        if (w.isCompressed())
            return ZnJsonValue(latin1String(p + 2, load16(p)));
        return ZnJsonValue(readUtf16(p + 4, load32(p)));
    }
    case ZnJsonValue::Array:
        return readArray(base + w.field(), depth + 1, ok, keys);
    case ZnJsonValue::Object:
        return readObject(base + w.field(), depth + 1, ok, keys);
    default:
        return ZnJsonValue(ZnJsonValue::Null); // null, and the invalid types 6 and 7
    }
}

ZnJsonValue readArray(const char *base, int depth, bool *ok, KeyCache *keys)
{
    if (depth > ZnJsonDocument::MaximumDepth) {
        *ok = false;
        return ZnJsonValue(ZnJsonValue::Array);
    }
    const std::uint32_t length = load32(base + 4) >> 1;
    // The table offset also counts from the container's start; in an array each slot is itself a
    // value word.
    const char *table = base + load32(base + 8);
    ZnJsonArray array;
    array.reserve(length);
    for (std::uint32_t i = 0; i < length && *ok; ++i)
        array.append(readValue(base, Value(load32(table + 4 * std::size_t(i))), depth, ok, keys));
    return ZnJsonValue(std::move(array));
}

ZnJsonValue readObject(const char *base, int depth, bool *ok, KeyCache *keys)
{
    if (depth > ZnJsonDocument::MaximumDepth) {
        *ok = false;
        return ZnJsonValue(ZnJsonValue::Object);
    }
    const std::uint32_t length = load32(base + 4) >> 1;
    const char *table = base + load32(base + 8);
    ZnJsonObject object;
    object.reserve(length);
    for (std::uint32_t i = 0; i < length && *ok; ++i) {
        // In an object a slot holds the offset of an entry instead. The value word comes first and
        // the key's length at 4, so the characters start at 6 after a 16-bit length and at 8 after
        // a 32-bit one.
        const char *entry = base + load32(table + 4 * std::size_t(i));
        const Value w(load32(entry));
        ZnJsonValue v = readValue(base, w, depth, ok, keys);
        ZnString key;
        if (w.isLatin1Key()) {
            const char *chars = entry + 6;
            const std::uint16_t length = load16(entry + 4);
            key = keys->get(chars, length, [&] { return latin1String(chars, length); });
        } else {
            key = readUtf16(entry + 8, load32(entry + 4));
        }
        object.insert(std::move(key), std::move(v)); // a later equal key replaces the earlier
    }
    return ZnJsonValue(std::move(object));
}

} // namespace

ZnJsonDocument ZnBinaryJsonPrivate::readDocument(const char *block)
{
    const char *top = block + HeaderSize;
    bool ok = true;
    // One cache serves all objects of the tree and is freed when this call returns.
    std::unique_ptr<KeyCache> keys(new KeyCache);
    if (load32(top + 4) & 1) {
        ZnJsonValue v = readObject(top, 1, &ok, keys.get());
        // After a depth failure v is only partly filled, so a null document is returned in its
        // place.
        return ok ? ZnJsonDocument(v.toObject()) : ZnJsonDocument();
    }
    ZnJsonValue v = readArray(top, 1, &ok, keys.get());
    return ok ? ZnJsonDocument(v.toArray()) : ZnJsonDocument();
}
