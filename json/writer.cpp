// toRawData: a document tree written as one block in one pass. Each
// container's base is reserved, its members written after it (nested
// containers in place, depth first), and its table appended from a stack of
// slots shared by all levels; the base is filled in last. The block grows
// geometrically, so each byte is written once and moved at most by realloc.
// Gives the same bytes as the builders' compact layout.
// Covered by tests/json/test_binaryjson.cpp.

#include "builder_p.h"

#include "corelib/json_p.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ZnBinaryJsonPrivate;
using ZnJsonPrivate::Access;
using ZnJsonPrivate::ArrayData;
using ZnJsonPrivate::ObjectData;

namespace {

class Writer {
public:
    ~Writer() { std::free(block); }

    // Writes the top-level container; false (and `result` set) on failure.
    bool write(const ZnJsonValue &root)
    {
        if (!room(HeaderSize))
            return false;
        std::memcpy(block, "zbjs", 4);
        store32(block + 4, 1);
        used = HeaderSize;
        return container(root, 1);
    }
    char *take(int *size)
    {
        *size = int(used);
        char *b = block;
        block = nullptr;
        return b;
    }

    ZnBinaryJson::EncodingResult result = ZnBinaryJson::Encoded;

private:
    // Room for n more bytes; false past the size limit.
    bool room(std::size_t n)
    {
        if (used + n - HeaderSize >= MaxSize) {
            result = ZnBinaryJson::TooLarge;
            return false;
        }
        if (used + n <= allocated)
            return true;
        std::size_t a = allocated ? 2 * allocated : 4096;
        while (a < used + n)
            a *= 2;
        char *b = static_cast<char *>(std::realloc(block, a));
        if (!b) {
            result = ZnBinaryJson::TooLarge;
            return false;
        }
        block = b;
        allocated = a;
        return true;
    }

    // The payload of v at the end of the block (nothing for values held in
    // their word); the value word, with offsets from the container at `base`.
    bool value(const ZnJsonValue &v, std::size_t base, int depth, std::uint32_t *word)
    {
        const std::uint32_t offset = std::uint32_t(used - base);
        switch (v.type()) {
        case ZnJsonValue::Bool:
            *word = Value::make(ZnJsonValue::Bool, false, false, Access::boolean(v) ? 1 : 0).word;
            return true;
        case ZnJsonValue::Double: {
            const double d = Access::number(v);
            if (isInlineInteger(d)) {
                *word = Value::make(ZnJsonValue::Double, true, false, std::uint32_t(std::int32_t(d))).word;
                return true;
            }
            if (!room(8))
                return false;
            std::uint64_t bits;
            std::memcpy(&bits, &d, 8);
            store32(block + used, std::uint32_t(bits));
            store32(block + used + 4, std::uint32_t(bits >> 32));
            used += 8;
            *word = Value::make(ZnJsonValue::Double, false, false, offset).word;
            return true;
        }
        case ZnJsonValue::String: {
            bool latin1 = false;
            if (!string(ZnStringView(Access::string(v)), &latin1))
                return false;
            *word = Value::make(ZnJsonValue::String, latin1, false, offset).word;
            return true;
        }
        case ZnJsonValue::Array:
        case ZnJsonValue::Object:
            if (!container(v, depth + 1))
                return false;
            *word = Value::make(v.type(), false, false, offset).word;
            return true;
        default:
            *word = 0; // null, and undefined, which the format cannot say
            return true;
        }
    }

    // A string or key at the end of the block, Latin-1 when it can be.
    bool string(ZnStringView s, bool *latin1)
    {
        const std::size_t length = std::size_t(s.size());
        if (length <= MaxLatin1Length) {
            if (!room(latin1Storage(std::uint32_t(length))))
                return false;
            if (writeLatin1(block + used, s)) {
                used += latin1Storage(std::uint32_t(length));
                *latin1 = true;
                return true;
            }
        }
        const std::uint32_t storage = utf16Storage(length);
        if (!room(storage))
            return false;
        writeUtf16(block + used, s);
        used += storage;
        *latin1 = false;
        return true;
    }

    bool container(const ZnJsonValue &v, int depth)
    {
        if (depth > ZnJsonDocument::MaximumDepth) {
            result = ZnBinaryJson::NestedTooDeeply;
            return false;
        }
        const bool object = v.isObject();
        const ArrayData *a = object ? nullptr : Access::arrayData(v);
        const ObjectData *o = object ? Access::objectData(v) : nullptr;
        const std::size_t n = object ? (o ? o->size : 0) : (a ? a->size : 0);
        const std::size_t base = used;
        if (!room(BaseSize))
            return false;
        used += BaseSize;
        const std::size_t first = slots.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t word = 0;
            if (!object) {
                if (!value(a->data()[i], base, depth, &word))
                    return false;
                slots.push_back(word);
                continue;
            }
            // An entry: its value word, the key, then the payload.
            const ZnJsonPrivate::Member &m = o->data()[i];
            const std::size_t entry = used;
            bool latin1Key = false;
            if (!room(4))
                return false;
            used += 4;
            if (!string(ZnStringView(m.key), &latin1Key) || !value(m.value, base, depth, &word))
                return false;
            store32(block + entry, word | (latin1Key ? std::uint32_t(Value::Latin1Key) : 0u));
            slots.push_back(std::uint32_t(entry - base));
        }
        // An empty container has table offset 0, as the builders leave it.
        const std::size_t tableOffset = n ? used - base : 0;
        if (!room(4 * n))
            return false;
        for (std::size_t i = 0; i < n; ++i)
            store32(block + used + 4 * i, slots[first + i]);
        used += 4 * n;
        slots.resize(first);
        Base *b = reinterpret_cast<Base *>(block + base);
        b->setSize(std::uint32_t(used - base));
        b->setLength(std::uint32_t(n), object);
        b->setTableOffset(std::uint32_t(tableOffset));
        return true;
    }

    char *block = nullptr;
    std::size_t used = 0;
    std::size_t allocated = 0;
    std::vector<std::uint32_t> slots; // the tables of the open containers
};

} // namespace

char *ZnBinaryJsonPrivate::writeBlock(const ZnJsonDocument &document, int *size, ZnBinaryJson::EncodingResult *result)
{
    *size = 0;
    if (document.isEmpty()) {
        *result = ZnBinaryJson::NothingToEncode;
        return nullptr;
    }
    Writer writer;
    const ZnJsonValue root = document.isObject() ? ZnJsonValue(document.object()) : ZnJsonValue(document.array());
    if (!writer.write(root)) {
        *result = writer.result;
        if (writer.result == ZnBinaryJson::NestedTooDeeply)
            warnTooDeep();
        else
            warnTooLarge();
        return nullptr;
    }
    *result = ZnBinaryJson::Encoded;
    return writer.take(size);
}
