// The block writers: records, the object and array builders, room making,
// key search and compaction. Covered by tests/json/test_binaryjson.cpp.

#include "builder_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace ZnBinaryJsonPrivate;

namespace {

// Builds blocks: malloc buffers with a header and a top-level container whose entries and payloads
// are followed by a table of slots. A builder holds a counted record of the buffer and a pointer
// to its container, and values and other builders may share that record. Each insertion calls
// makeWritable for a private buffer with enough space, then makeRoom to move the table up, and
// writes into the gap. Replaced entries stay behind as dead bytes until compact rewrites the
// block. Build converts JSON trees bottom-up by the same steps, and takeBlock gives the buffer
// away.
constexpr char Tag[4] = {'z', 'b', 'j', 's'};

void writeHeader(char *block)
{
    std::memcpy(block, Tag, 4);
    store32(block + 4, 1);
}

// The storage of an entry's key (its length field and characters, padded).
std::uint32_t keyStorage(const Base *base, std::uint32_t e)
{
    const char *p = base->bytes() + e;
    // The key follows the entry's value word, and its own flag tells whether the length field has
    // 16 or 32 bits.
    return Value(load32(p)).isLatin1Key() ? latin1Storage(load16(p + 4)) : utf16Storage(load32(p + 4));
}

// The payload storage a value word points at, in a container of a built block.
std::uint32_t payloadStorage(const Base *base, Value w)
{
    const char *p = base->bytes() + w.field();
    switch (w.type()) {
    case ZnJsonValue::Double:
        return w.isCompressed() ? 0 : 8;
    case ZnJsonValue::String:
        return w.isCompressed() ? latin1Storage(load16(p)) : utf16Storage(load32(p));
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        // A container's first word is its full size, nested payloads included.
        return load32(p);
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- records and encodings

MutableData::~MutableData()
{
    std::free(rawData);
}

void ZnBinaryJsonPrivate::release(MutableData *d) noexcept
{
    // Whoever drops the last reference deletes the record. The acquire-release order makes the
    // other owners' accesses happen before the delete.
    if (d && d->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete d;
}

std::uint32_t ZnBinaryJsonPrivate::latin1Storage(std::uint32_t length) noexcept
{
    // Two length bytes plus the characters, rounded up to a multiple of 4: length 2 gives 7 & ~3 =
    // 4, length 3 gives 8.
    return (length + 5) & ~3u;
}

std::uint32_t ZnBinaryJsonPrivate::utf16Storage(std::uint64_t length) noexcept
{
    // Lengths that big never reach a block (the size limit refuses them);
    // saturate rather than wrap so the limit sees them.
    if (length > 0x7FFFFFF0u)
        return 0xFFFFFFF0u;
    // Four length bytes plus two per unit, rounded up to a multiple of 4: length 2 gives 11 & ~3 =
    // 8, length 3 gives 13 & ~3 = 12.
    return std::uint32_t((2 * length + 7) & ~std::uint64_t(3));
}

bool ZnBinaryJsonPrivate::useLatin1(ZnStringView s) noexcept
{
    // The Latin-1 form has a 16-bit length field, so a longer string goes to UTF-16 even if all
    // its characters would fit.
    if (s.size() > ZnSizeType(MaxLatin1Length))
        return false;
    for (ZnChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Rewrites the top-level container in slot order into a block of exactly the needed size. The
// first loop adds up what the slots reach, the second copies it; replaced entries have no slot and
// are left behind. The caller must be the only owner, since the old block is freed.
void MutableData::compact()
{
    Base *b = topLevel();
    const bool object = b->isObject();
    const std::uint32_t len = b->length();
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < len; ++i) {
        if (object) {
            std::uint32_t e = b->slot(i);
            total += 4 + keyStorage(b, e) + payloadStorage(b, Value(load32(b->bytes() + e)));
        } else {
            total += payloadStorage(b, Value(b->slot(i)));
        }
    }
    const std::uint64_t containerSize = BaseSize + total + 4 * std::uint64_t(len);
    char *block = static_cast<char *>(std::malloc(std::size_t(HeaderSize + containerSize)));
    if (!block)
        return; // the loose layout stays readable
    writeHeader(block);
    Base *n = reinterpret_cast<Base *>(block + HeaderSize);
    n->setSize(std::uint32_t(containerSize));
    n->setLength(len, object);
    n->setTableOffset(std::uint32_t(BaseSize + total));
    std::uint32_t pos = BaseSize;
    for (std::uint32_t i = 0; i < len; ++i) {
        if (object) {
            std::uint32_t e = b->slot(i);
            Value w(load32(b->bytes() + e));
            std::uint32_t entrySize = 4 + keyStorage(b, e);
            std::uint32_t s = payloadStorage(b, w);
            std::memcpy(n->bytes() + pos, b->bytes() + e, entrySize);
            // With no payload the word holds the value itself, so it must not be overwritten with
            // an offset.
            if (s) {
                std::memcpy(n->bytes() + pos + entrySize, b->bytes() + w.field(), s);
                // The low five bits, type and flags, stay; only the offset above them changes. An
                // entry at 40 with an entrySize of 8 has its payload at 48. A nested container
                // needs no other change, as its offsets are relative to itself.
                w = Value((w.word & 0x1F) | ((pos + entrySize) << Value::ValueShift));
                store32(n->bytes() + pos, w.word);
            }
            n->setSlot(i, pos);
            pos += entrySize + s;
        } else {
            Value w(b->slot(i));
            std::uint32_t s = payloadStorage(b, w);
            if (s) {
                std::memcpy(n->bytes() + pos, b->bytes() + w.field(), s);
                w = Value((w.word & 0x1F) | (pos << Value::ValueShift));
                pos += s;
            }
            n->setSlot(i, w.word);
        }
    }
    // Pointers into the old block are invalid from here on, so callers fetch topLevel() again.
    std::free(rawData);
    rawData = block;
    alloc = std::uint32_t(HeaderSize + containerSize);
    replacedCount = 0;
}

// Opens a gap of n bytes where the slot table starts, moves the table behind it and returns the
// gap's offset. With replace, the m slots from p are pointed at the gap and the old entries become
// dead bytes; otherwise m new slots are inserted at p. The caller must already have reserved n
// bytes plus 4 for each new slot. A return of 0 means failure, which no real gap can have, as the
// container's header lies there.
std::uint32_t ZnBinaryJsonPrivate::makeRoom(Base *base, std::uint32_t n, std::uint32_t p, std::uint32_t m, bool replace)
{
    const std::uint64_t size = base->size();
    // Checked size arithmetic: 64-bit sums cannot wrap.
    if (size + n >= MaxSize) {
        ZnMessageLogger().warning("ZnJson: Document too large to store in data structure %d %d %d", int(size), int(n),
                                  int(MaxSize));
        return 0;
    }
    const std::uint32_t offset = base->tableOffset();
    const std::uint32_t len = base->length();
    char *table = base->bytes() + offset;
    if (replace) {
        std::memmove(table + n, table, 4 * std::size_t(len));
        base->setTableOffset(offset + n);
        for (std::uint32_t i = p; i < p + m; ++i)
            base->setSlot(i, offset);
        base->setSize(std::uint32_t(size + n));
    } else {
        // The slots after p move first; moving the front ones up first could overwrite them. With
        // n = 8, p = 1, m = 1 and three slots, the last two go from byte 4 to 16, the first from 0
        // to 8, and the new slot lands at 12.
        std::memmove(table + 4 * std::size_t(p) + n + 4 * std::size_t(m), table + 4 * std::size_t(p),
                     4 * std::size_t(len - p));
        std::memmove(table + n, table, 4 * std::size_t(p));
        base->setTableOffset(offset + n);
        for (std::uint32_t i = p; i < p + m; ++i)
            base->setSlot(i, offset);
        base->setSize(std::uint32_t(size + n + 4 * std::uint64_t(m)));
        base->setLength(len + m, base->isObject());
    }
    return offset;
}

// Returns a negative, zero or positive result as the entry's key sorts before, equal to or after
// key. Both storage forms compare by UTF-16 code unit, so the order does not depend on how a key
// is stored; a key that is a prefix of another sorts first.
int ZnBinaryJsonPrivate::compareEntryKey(const Base *base, std::uint32_t e, ZnStringView key) noexcept
{
    const char *p = base->bytes() + e;
    const ZnSizeType klen = key.size();
    if (Value(load32(p)).isLatin1Key()) {
        const ZnSizeType len = load16(p + 4);
        // Unsigned, so that characters from 0x80 up compare as their code and not as negative
        // numbers.
        const unsigned char *c = reinterpret_cast<const unsigned char *>(p + 6);
        const ZnSizeType n = std::min(len, klen);
        for (ZnSizeType i = 0; i < n; ++i) {
            char16_t a = c[i], b = key.at(i).unicode();
            if (a != b)
                return a < b ? -1 : 1;
        }
        return len < klen ? -1 : (len > klen ? 1 : 0);
    }
    const ZnSizeType len = load32(p + 4);
    const ZnSizeType n = std::min(len, klen);
    for (ZnSizeType i = 0; i < n; ++i) {
        char16_t a = load16(p + 8 + 2 * i), b = key.at(i).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    return len < klen ? -1 : (len > klen ? 1 : 0);
}

ZnString ZnBinaryJsonPrivate::entryKey(const Base *base, std::uint32_t e)
{
    const char *p = base->bytes() + e;
    if (Value(load32(p)).isLatin1Key())
        return latin1String(p + 6, load16(p + 4));
    const std::uint32_t len = load32(p + 4);
    ZnString s = ZnString::uninitialized(len);
    ZnChar *out = s.data();
    for (std::uint32_t i = 0; i < len; ++i)
        out[i] = ZnChar(char16_t(load16(p + 8 + 2 * std::size_t(i))));
    return s;
}

// Binary search for the first slot whose key is not less than key; the slots must be sorted by
// key. Looking for "d" among "a", "c", "e" tests "c", then "e", and returns 2 with *exists false,
// which is the index where insert puts the new slot.
std::uint32_t ZnBinaryJsonPrivate::findKey(const Base *base, ZnStringView key, bool *exists)
{
    std::uint32_t lo = 0, count = base->length();
    while (count > 0) {
        std::uint32_t half = count / 2, mid = lo + half;
        if (compareEntryKey(base, base->slot(mid), key) >= 0) {
            count = half;
        } else {
            lo = mid + 1;
            count -= half + 1;
        }
    }
    *exists = lo < base->length() && compareEntryKey(base, base->slot(lo), key) == 0;
    return lo;
}

// ---------------------------------------------------------------- shared builder steps

bool Build::makeWritable(MutableData *&d, Base *&o, bool isObject, std::uint32_t r)
{
    // The first write creates the block with an empty container. On each failure in this function
    // d and o are left as they were.
    if (!d) {
        if (r >= MaxSize) {
            warnTooLarge();
            return false;
        }
        const std::uint32_t a = r + 24;
        char *block = static_cast<char *>(std::malloc(a));
        if (!block)
            return false;
        writeHeader(block);
        Base *b = reinterpret_cast<Base *>(block + HeaderSize);
        b->setSize(BaseSize);
        b->setLength(0, isObject);
        b->setTableOffset(BaseSize);
        d = new MutableData(block, a);
        o = b;
        return true;
    }
    const std::uint64_t size = HeaderSize + std::uint64_t(o->size());
    const bool unshared = d->ref.load(std::memory_order_acquire) == 1;
    std::uint64_t newAlloc;
    if (r == 0) {
        // Without a request for space, being the only owner is enough; a shared container is
        // copied at its exact size.
        if (unshared)
            return true;
        newAlloc = size;
    } else {
        if (unshared && o == d->topLevel() && d->alloc >= size + r)
            return true;
        // Growing adds at least 128 bytes and doubles the size where that is more, so repeated
        // insertions rarely copy. Size 100 with r = 40 gives max(228, 200) = 228; size 1000 gives
        // max(1128, 2000) = 2000. Near the limit, doubling gives way to MaxSize itself.
        const std::uint64_t a = size + std::max<std::uint64_t>(r, 128);
        // Checked size arithmetic: 64-bit sums cannot wrap.
        if (2 * size < MaxSize)
            newAlloc = std::max(a, 2 * size);
        else
            newAlloc = a < MaxSize ? MaxSize : a;
        if (newAlloc > MaxSize) {
            ZnMessageLogger().warning("ZnJson: Document too large to store in data structure");
            return false;
        }
    }
    char *block = static_cast<char *>(std::malloc(std::size_t(newAlloc)));
    if (!block)
        return false;
    writeHeader(block);
    std::memcpy(block + HeaderSize, o->bytes(), o->size());
    MutableData *n = new MutableData(block, std::uint32_t(newAlloc));
    // Only a copy of the whole top-level container carries its dead entries along.
    n->replacedCount = o == d->topLevel() ? d->replacedCount : 0;
    release(d);
    d = n;
    o = n->topLevel();
    return true;
}

// Gives the buffer to the caller, who must release it with std::free, and leaves the builder
// empty. The reported size is the allocated one, which equals the used size after compact.
char *Build::takeBlock(MutableData *&d, Base *&o, int *size)
{
    if (!d || !d->rawData) {
        *size = 0;
        return nullptr;
    }
    // A block that values still point into is not given away: the caller
    // gets a copy of exactly this container.
    if (d->ref.load(std::memory_order_acquire) != 1 || o != d->topLevel())
        makeWritable(d, o, o->isObject(), 0);
    char *block = d->rawData;
    *size = int(d->alloc);
    // Cleared so that the record's destructor, run by release below, does not free the block just
    // given away.
    d->rawData = nullptr;
    d->alloc = 0;
    release(d);
    d = nullptr;
    o = nullptr;
    return block;
}

// Trims the spare space that growing left and drops replaced entries. A builder that never got an
// element has no block and stays that way.
void Build::finish(MutableData *&d, Base *&o)
{
    if (!d)
        return;
    ++d->replacedCount; // forces the final compaction
    if (d->replacedCount && makeWritable(d, o, o->isObject(), 0)) {
        d->compact();
        o = d->topLevel();
    }
}

void ZnBinaryJsonPrivate::warnTooDeep()
{
    ZnMessageLogger().warning("ZnBinaryJson: Document nested too deeply to store in data structure");
}

void ZnBinaryJsonPrivate::warnTooLarge()
{
    ZnMessageLogger().warning("ZnBinaryJson: Document too large to store in data structure");
}

ZnBinaryJsonObject Build::object(const ZnJsonObject &object, int depth, bool *tooDeep)
{
    ZnBinaryJsonObject b;
    if (depth > ZnJsonDocument::MaximumDepth) {
        *tooDeep = true;
        return b;
    }
    for (const ZnJsonObject::Member &m : object) {
        ZnBinaryJsonValue v = value(m.value, depth, tooDeep);
        // A container nested too deeply discards the part built so far, and each outer level does
        // the same.
        if (*tooDeep)
            return ZnBinaryJsonObject();
        b.insert(m.key, v);
    }
    finish(b.d, b.o);
    return b;
}

ZnBinaryJsonArray Build::array(const ZnJsonArray &array, int depth, bool *tooDeep)
{
    ZnBinaryJsonArray b;
    if (depth > ZnJsonDocument::MaximumDepth) {
        *tooDeep = true;
        return b;
    }
    for (const ZnJsonValue &e : array) {
        ZnBinaryJsonValue v = value(e, depth, tooDeep);
        if (*tooDeep)
            return ZnBinaryJsonArray();
        b.append(v);
    }
    finish(b.d, b.o);
    return b;
}

// depth is the depth of the enclosing container, so only arrays and objects add 1. Each nested
// container comes back finished and is then copied into its parent as a payload.
ZnBinaryJsonValue Build::value(const ZnJsonValue &v, int depth, bool *tooDeep)
{
    switch (v.type()) {
    case ZnJsonValue::Null:
        return ZnBinaryJsonValue();
    case ZnJsonValue::Bool:
        return ZnBinaryJsonValue(v.toBool());
    case ZnJsonValue::Double:
        return ZnBinaryJsonValue(v.toDouble());
    case ZnJsonValue::String:
        return ZnBinaryJsonValue(v.toString());
    case ZnJsonValue::Array:
        return ZnBinaryJsonValue(array(v.toArray(), depth + 1, tooDeep));
    case ZnJsonValue::Object:
        return ZnBinaryJsonValue(object(v.toObject(), depth + 1, tooDeep));
    default: {
        ZnBinaryJsonValue u;
        u.t = ZnJsonValue::Undefined;
        return u;
    }
    }
}

// ---------------------------------------------------------------- the object builder

ZnBinaryJsonObject::ZnBinaryJsonObject(const ZnBinaryJsonObject &other) noexcept : d(other.d), o(other.o)
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

ZnBinaryJsonObject &ZnBinaryJsonObject::operator=(const ZnBinaryJsonObject &other) noexcept
{
    // Taken before the release below, for the case that both sides share a record or are the same
    // object.
    if (other.d)
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
    release(d);
    d = other.d;
    o = other.o;
    return *this;
}

ZnBinaryJsonObject::~ZnBinaryJsonObject()
{
    release(d);
}

ZnBinaryJsonObject ZnBinaryJsonObject::buildFrom(const ZnJsonObject &object)
{
    bool tooDeep = false;
    ZnBinaryJsonObject b = Build::object(object, 1, &tooDeep);
    if (tooDeep)
        warnTooDeep();
    return b;
}

bool ZnBinaryJsonObject::makeWritable(std::uint32_t extra)
{
    return Build::makeWritable(d, o, true, extra);
}

char *ZnBinaryJsonObject::takeBlock(int *size)
{
    return Build::takeBlock(d, o, size);
}

// Adds a member or replaces the one with an equal key. An entry is the value word, the key and the
// payload: "id" with 7.5 takes 4 + 4 + 8 = 16 bytes, plus 4 for its slot, which a replacement
// reserves but does not use.
bool ZnBinaryJsonObject::insert(const ZnString &key, const ZnBinaryJsonValue &value)
{
    bool compressed = false;
    const std::uint32_t s = value.payloadSize(&compressed);
    const bool latin1Key = useLatin1(key);
    const std::uint64_t ks = latin1Key ? latin1Storage(std::uint32_t(key.size())) : utf16Storage(key.size());
    const std::uint64_t entry = 4 + ks + s;
    // Checked size arithmetic: 64-bit sums cannot wrap; anything past 32 bits
    // is already far past the size limit, which makeWritable reports.
    const std::uint32_t need = std::uint32_t(std::min<std::uint64_t>(entry + 4, 0xFFFFFFFFu));
    // If value points into this builder's own block, its reference makes the block shared, so the
    // builder moves to a copy and value stays readable.
    if (!makeWritable(need))
        return false;
    // An empty container may carry table offset 0, as writePayload writes it. makeRoom would
    // return that 0, which means failure.
    if (o->length() == 0)
        o->setTableOffset(BaseSize);
    bool exists = false;
    const std::uint32_t p = findKey(o, key, &exists);
    if (exists)
        ++d->replacedCount;
    const std::uint32_t offset = makeRoom(o, std::uint32_t(entry), p, 1, exists);
    if (!offset)
        return false;
    char *e = o->bytes() + offset;
    const std::uint32_t payloadOffset = offset + 4 + std::uint32_t(ks);
    store32(e, Value::make(value.type(), compressed, latin1Key, value.valueField(payloadOffset)).word);
    if (!latin1Key || !writeLatin1(e + 4, key))
        writeUtf16(e + 4, key);
    if (s > 0)
        value.writePayload(o->bytes() + payloadOffset, compressed);
    // Both conditions keep the cost of compacting low: with 10 members it waits for 33
    // replacements, with 100 members for 50.
    if (d->replacedCount >= 33 && d->replacedCount >= o->length() / 2) {
        if (makeWritable(0)) {
            d->compact();
            o = d->topLevel();
        }
    }
    return true;
}

ZnBinaryJsonValue ZnBinaryJsonObject::valueAt(ZnSizeType i) const
{
    if (!o || i < 0 || i >= size())
        return ZnBinaryJsonValue();
    return ZnBinaryJsonValue(d, o, Value(load32(o->bytes() + o->slot(std::uint32_t(i)))));
}

ZnString ZnBinaryJsonObject::keyAt(ZnSizeType i) const
{
    if (!o || i < 0 || i >= size())
        return ZnString();
    return entryKey(o, o->slot(std::uint32_t(i)));
}

// ---------------------------------------------------------------- the array builder

ZnBinaryJsonArray::ZnBinaryJsonArray(const ZnBinaryJsonArray &other) noexcept : d(other.d), o(other.o)
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

ZnBinaryJsonArray &ZnBinaryJsonArray::operator=(const ZnBinaryJsonArray &other) noexcept
{
    if (other.d)
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
    release(d);
    d = other.d;
    o = other.o;
    return *this;
}

ZnBinaryJsonArray::~ZnBinaryJsonArray()
{
    release(d);
}

ZnBinaryJsonArray ZnBinaryJsonArray::buildFrom(const ZnJsonArray &array)
{
    bool tooDeep = false;
    ZnBinaryJsonArray b = Build::array(array, 1, &tooDeep);
    if (tooDeep)
        warnTooDeep();
    return b;
}

bool ZnBinaryJsonArray::makeWritable(std::uint32_t extra)
{
    return Build::makeWritable(d, o, false, extra);
}

char *ZnBinaryJsonArray::takeBlock(int *size)
{
    return Build::takeBlock(d, o, size);
}

// Adds one element at the end. Unlike an object, an array keeps the value words directly in its
// slots, so an inline value costs just the 4 bytes of its slot.
bool ZnBinaryJsonArray::append(const ZnBinaryJsonValue &value)
{
    const std::uint32_t n = o ? o->length() : 0;
    bool compressed = false;
    const std::uint32_t s = value.payloadSize(&compressed);
    // Checked size arithmetic: s is below 2^32 - 4 or already refused by the limit.
    if (!makeWritable(std::uint32_t(std::min<std::uint64_t>(std::uint64_t(s) + 4, 0xFFFFFFFFu))))
        return false;
    if (o->length() == 0)
        o->setTableOffset(BaseSize);
    const std::uint32_t offset = makeRoom(o, s, n, 1, false);
    if (!offset)
        return false;
    // Overwrites the gap offset that makeRoom left in the new slot with the real value word.
    o->setSlot(n, Value::make(value.type(), compressed, false, value.valueField(offset)).word);
    if (s > 0)
        value.writePayload(o->bytes() + offset, compressed);
    return true;
}

ZnBinaryJsonValue ZnBinaryJsonArray::valueAt(ZnSizeType i) const
{
    if (!o || i < 0 || i >= size())
        return ZnBinaryJsonValue();
    return ZnBinaryJsonValue(d, o, Value(o->slot(std::uint32_t(i))));
}
