// ZnBinaryJsonValue: one value on its way into a block, or read out of one.
// Covered by tests/json/test_binaryjson.cpp.

#include "builder_p.h"

#include <cstdlib>
#include <cstring>

using namespace ZnBinaryJsonPrivate;

// Holds a single JSON value outside its container and converts it to and from its form in a block.
// Numbers, booleans and strings live in the value itself, while an array or object is a pointer
// into a block that a counted reference keeps alive. A writer asks payloadSize how much to
// reserve, forms the value word from valueField and then fills the space with writePayload, so the
// three must agree on which numbers and strings are compact.
bool ZnBinaryJsonPrivate::isInlineInteger(double v) noexcept
{
    // Binary exponent 0 to 25 and no fraction bits below the binary point.
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    const int exponent = int((bits >> 52) & 0x7FF) - 1023;
    // Zero has an exponent field of 0, and infinities and NaN have the highest one, so all of them
    // fail here and take an 8-byte payload.
    if (exponent < 0 || exponent > 25)
        return false;
    // 5.5 has exponent 2, so its low 50 fraction bits lie below the binary point; one of them is
    // set and the number is not inline. 5.0 has them all clear and is.
    const std::uint64_t fractionBelowPoint = (std::uint64_t(1) << (52 - exponent)) - 1;
    return (bits & fractionBelowPoint) == 0;
}

bool ZnBinaryJsonPrivate::writeLatin1(char *dest, ZnStringView s) noexcept
{
    const std::size_t len = std::size_t(s.size());
    // The padding: the last word is zeroed first, the bytes overwrite it.
    store32(dest + latin1Storage(std::uint32_t(len)) - 4, 0);
    if (!narrowToLatin1(s.utf16(), len, dest + 2))
        return false;
    // With up to two characters the storage is a single word, and the zeroing above covers the
    // length field too, so the length has to be stored afterwards.
    store16(dest, std::uint16_t(len));
    return true;
}

void ZnBinaryJsonPrivate::writeUtf16(char *dest, ZnStringView s) noexcept
{
    const std::size_t len = std::size_t(s.size());
    store32(dest, std::uint32_t(len));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (std::size_t i = 0; i < len; ++i)
        store16(dest + 4 + 2 * i, s.utf16()[i]);
#else
    if (len)
        std::memcpy(dest + 4, s.utf16(), 2 * len);
#endif
    // Three units fill 4 + 6 = 10 bytes of a 12-byte storage; an odd length leaves two bytes to
    // clear.
    if (len & 1)
        store16(dest + 4 + 2 * len, 0);
}

ZnBinaryJsonValue::ZnBinaryJsonValue(ZnString string) noexcept : stringData(std::move(string)), t(ZnJsonValue::String)
{
    value.d = 0;
}

// Shares the array's block instead of copying it. The added reference makes the builder's next
// append work on a copy, so this value keeps its contents.
ZnBinaryJsonValue::ZnBinaryJsonValue(const ZnBinaryJsonArray &array) noexcept : d(array.d), t(ZnJsonValue::Array)
{
    value.base = array.o;
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

ZnBinaryJsonValue::ZnBinaryJsonValue(const ZnBinaryJsonObject &object) noexcept : d(object.d), t(ZnJsonValue::Object)
{
    value.base = object.o;
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

// Decodes a word against parent, the container that holds it, because payload offsets count from
// that container's start and not from the block's. Strings are copied out; arrays and objects stay
// in place and take a reference on data.
ZnBinaryJsonValue::ZnBinaryJsonValue(MutableData *data, Base *parent, const Value &word)
    : t(ZnJsonValue::Type(word.type()))
{
    value.d = 0;
    // Only the types with a payload form its address.
    auto payloadAt = [&] { return parent->bytes() + word.field(); };
    switch (word.type()) {
    case ZnJsonValue::Null:
        break;
    case ZnJsonValue::Bool:
        value.b = word.field() != 0;
        break;
    case ZnJsonValue::Double:
        if (word.isCompressed()) {
            value.d = double(word.inlineInteger());
        } else {
            const char *payload = payloadAt();
            std::uint64_t bits = std::uint64_t(load32(payload)) | (std::uint64_t(load32(payload + 4)) << 32);
            std::memcpy(&value.d, &bits, 8);
        }
        break;
    case ZnJsonValue::String:
        if (word.isCompressed()) {
            const char *payload = payloadAt();
            stringData = latin1String(payload + 2, load16(payload));
        } else {
            const char *payload = payloadAt();
            const std::uint32_t len = load32(payload);
            stringData = ZnString::uninitialized(len);
            ZnChar *out = stringData.data();
            for (std::uint32_t i = 0; i < len; ++i)
                out[i] = ZnChar(char16_t(load16(payload + 4 + 2 * std::size_t(i))));
        }
        break;
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        d = data;
        if (d)
            d->ref.fetch_add(1, std::memory_order_relaxed);
        value.base = reinterpret_cast<Base *>(payloadAt());
        break;
    default:
        break; // types 6 and 7: only the type
    }
}

ZnBinaryJsonValue::ZnBinaryJsonValue(const ZnBinaryJsonValue &other) noexcept
    : value(other.value), stringData(other.stringData), d(other.d), t(other.t)
{
    if (d)
        d->ref.fetch_add(1, std::memory_order_relaxed);
}

ZnBinaryJsonValue &ZnBinaryJsonValue::operator=(const ZnBinaryJsonValue &other) noexcept
{
    // The new reference is taken before the old one is dropped, so that assigning a value to
    // itself cannot free the block in between.
    if (other.d)
        other.d->ref.fetch_add(1, std::memory_order_relaxed);
    release(d);
    value = other.value;
    stringData = other.stringData;
    d = other.d;
    t = other.t;
    return *this;
}

ZnBinaryJsonValue::~ZnBinaryJsonValue()
{
    release(d);
}

ZnBinaryJsonValue ZnBinaryJsonValue::fromJsonValue(const ZnJsonValue &v)
{
    bool tooDeep = false;
    // Past the depth bound the recursion returns an empty container, so the result keeps its type.
    // The warning is given once here, not at each level on the way out.
    ZnBinaryJsonValue result = Build::value(v, 1, &tooDeep);
    if (tooDeep)
        warnTooDeep();
    return result;
}

ZnString ZnBinaryJsonValue::toString() const
{
    return t == ZnJsonValue::String ? stringData : ZnString();
}

void ZnBinaryJsonValue::detach()
{
    if (!d)
        return;
    Base *b = value.base;
    // The block is kept only if nobody else holds the record, this container is the outermost one
    // and the block has room for all of it. A nested container is copied out even when unshared.
    if (d->ref.load(std::memory_order_acquire) == 1 && b == d->topLevel() &&
        std::uint64_t(d->alloc) >= HeaderSize + std::uint64_t(b->size()))
        return;
    const std::uint32_t size = b->size();
    char *block = static_cast<char *>(std::malloc(std::size_t(HeaderSize) + size));
    if (!block)
        return;
    std::memcpy(block, "zbjs", 4);
    store32(block + 4, 1);
    // Offsets in a container count from its own start, so its bytes can move to another block
    // unchanged.
    std::memcpy(block + HeaderSize, b->bytes(), size);
    MutableData *n = new MutableData(block, HeaderSize + size);
    // A copy of the top-level container brings its replaced entries along, so their count goes
    // with it; a nested container starts again at 0.
    n->replacedCount = b == d->topLevel() ? d->replacedCount : 0;
    release(d);
    d = n;
    value.base = n->topLevel();
}

std::uint32_t ZnBinaryJsonValue::payloadSize(bool *compressed) const noexcept
{
    *compressed = false;
    switch (t) {
    case ZnJsonValue::Double:
        if (isInlineInteger(value.d)) {
            *compressed = true;
            return 0;
        }
        return 8;
    case ZnJsonValue::String:
        if (useLatin1(stringData)) {
            *compressed = true;
            return latin1Storage(std::uint32_t(stringData.size()));
        }
        return utf16Storage(std::uint64_t(stringData.size()));
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        // An empty container may have no block at all; writePayload then writes a bare header of
        // BaseSize bytes for it.
        return value.base ? value.base->size() : BaseSize;
    default:
        return 0;
    }
}

// Gives the part of the value word above its type and flags: the value itself for booleans and
// inline integers, and the given payload offset for strings, containers and other numbers.
std::uint32_t ZnBinaryJsonValue::valueField(std::uint32_t offset) const noexcept
{
    switch (t) {
    case ZnJsonValue::Bool:
        return value.b ? 1 : 0;
    case ZnJsonValue::Double:
        if (isInlineInteger(value.d))
            return std::uint32_t(std::int32_t(value.d)); // two's complement; the word keeps 27 bits
        return offset;
    case ZnJsonValue::String:
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        return offset;
    default:
        return 0;
    }
}

void ZnBinaryJsonValue::writePayload(char *dest, bool compressed) const noexcept
{
    switch (t) {
    case ZnJsonValue::Double:
        if (!compressed) {
            std::uint64_t bits;
            std::memcpy(&bits, &value.d, 8);
            store32(dest, std::uint32_t(bits));
            store32(dest + 4, std::uint32_t(bits >> 32));
        }
        break;
    case ZnJsonValue::String:
        if (!compressed || !writeLatin1(dest, stringData))
            writeUtf16(dest, stringData);
        break;
    case ZnJsonValue::Array:
    case ZnJsonValue::Object:
        if (value.base) {
            std::memcpy(dest, value.base->bytes(), value.base->size());
        } else {
            store32(dest, BaseSize);
            // The low bit marks an object and the bits above it hold the length, which is 0 here.
            store32(dest + 4, t == ZnJsonValue::Object ? 1 : 0);
            store32(dest + 8, 0);
        }
        break;
    default:
        break;
    }
}
