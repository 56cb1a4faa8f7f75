// Binary JSON: a JSON document whose top level is an object or an array,
// stored as one contiguous block that is read in place.
//
// Block: the tag "zbjs", version 1, then the top-level container. A container
// is a 12-byte base (size, is-object bit and length, table offset), its
// contents and a table of 32-bit slots; every offset inside it counts from
// its base. Values are 32-bit words: type in bits 0-2, inline-or-Latin-1 in
// bit 3, Latin-1 key in bit 4, and in bits 5-31 the value (bool, a 27-bit
// integer) or the offset of the payload. All integers are little-endian and
// every structure starts at a multiple of 4 bytes.
//
// Applications use the four functions of ZnBinaryJson. The builders below
// (ZnBinaryJsonObject, ZnBinaryJsonArray, ZnBinaryJsonValue and the records
// of ZnBinaryJsonPrivate) are the layer those functions write through; they
// are exported for tools and tests.
//
// Trust: fromRawData and fromBinaryData with ValidateData never read outside
// the bytes they are given, whatever the block says; with SkipValidation the
// caller vouches for the block. Containers nested deeper than
// ZnJsonDocument::MaximumDepth fail validation, are not read and are not
// written (a warning says so), so no walk can exhaust the stack.
// Shared pieces: table slots of a block may point at one child container,
// entry or string, which a walk would visit once per slot (40 levels of two
// slots naming one child are 2^40 visits from 820 bytes). Validation charges
// every base, table, entry and payload it visits to a budget of the block's
// size and refuses the block once that is overdrawn; a block as written holds
// each piece once and never overdraws it. So validation visits at most the
// block's size in bytes, and reading a validated block builds a tree of at
// most a small constant times the block's size (a 16-byte value per 4-byte
// slot, the characters of each string once). With SkipValidation neither is
// bounded: the caller vouches for the block.
// Cost: toRawData and toBinaryData write in one pass, linear in the block
// size; the builders below build each level in its own block and copy it
// into its parent (linear per nesting level). Validating and reading are
// linear. Thread rules: builders and values are used by one
// thread at a time; their records are reference counted atomically.
#pragma once

#include <zntext/core.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace ZnBinaryJson {

enum DataValidation {
    ValidateData = 0,  // check the block before reading it (any value but 1)
    SkipValidation = 1 // the caller vouches for the block
};

// Why a document gives a block or none.
enum EncodingResult {
    Encoded = 0,         // the block holds the whole document
    NothingToEncode = 1, // a null document or an empty top-level container
    NestedTooDeeply = 2, // containers deeper than ZnJsonDocument::MaximumDepth
    TooLarge = 3         // a container would reach MaxSize bytes (128 MiB), or no memory
};

// The document as a block allocated with malloc, which the caller frees with
// free(); null and *size 0 when there is none (a warning says why, unless
// there is nothing to encode). Nothing is left out: a document that does
// not fit gives no block.
ZN_EXPORT const char *toRawData(const ZnJsonDocument &document, int *size);
// A copy of that block; empty when there is none.
ZN_EXPORT ZnByteArray toBinaryData(const ZnJsonDocument &document);
// The same, with the reason when it is empty (`result` may be null).
ZN_EXPORT ZnByteArray toBinaryData(const ZnJsonDocument &document, EncodingResult *result);
// `data` must be 4-byte aligned (else a warning and a null document).
ZN_EXPORT ZnJsonDocument fromRawData(const char *data, int size, DataValidation validation = ValidateData);
ZN_EXPORT ZnJsonDocument fromBinaryData(const ZnByteArray &data, DataValidation validation = ValidateData);

} // namespace ZnBinaryJson

namespace ZnBinaryJsonPrivate {

struct Build; // the writing algorithms, shared by the builders (json/builder.cpp)

// Little-endian 32- and 16-bit fields at any address (blocks from outside
// need not keep their promised alignment, so nothing is read as a typed word).
inline std::uint32_t load32(const void *p) noexcept
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}
inline std::uint16_t load16(const void *p) noexcept
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    return v;
}
inline void store32(void *p, std::uint32_t v) noexcept
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}
inline void store16(void *p, std::uint16_t v) noexcept
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap16(v);
#endif
    std::memcpy(p, &v, 2);
}

constexpr std::uint32_t MaxSize = 0x7FFFFFF; // 27 bits: no container may reach this size
constexpr std::uint32_t HeaderSize = 8;      // tag and version
constexpr std::uint32_t BaseSize = 12;
constexpr std::uint32_t MaxLatin1Length = 0x7FFF;

// The 32-bit value word.
class Value {
public:
    enum : std::uint32_t {
        TypeMask = 0x7,       // bits 0-2: ZnJsonValue::Type without the undefined bit
        InlineOrLatin1 = 0x8, // bit 3: inline integer (double) or Latin-1 payload (string)
        Latin1Key = 0x10,     // bit 4: the entry's key is Latin-1 (objects only)
        ValueShift = 5        // bits 5-31: bool, inline integer or payload offset
    };

    constexpr Value() noexcept = default;
    constexpr explicit Value(std::uint32_t w) noexcept : word(w) {}
    static Value make(std::uint32_t type, bool compressed, bool latin1Key, std::uint32_t field) noexcept
    {
        return Value((type & TypeMask) | (compressed ? InlineOrLatin1 : 0u) | (latin1Key ? Latin1Key : 0u) |
                     (field << ValueShift));
    }

    std::uint32_t type() const noexcept { return word & TypeMask; }
    bool isCompressed() const noexcept { return (word & InlineOrLatin1) != 0; }
    bool isLatin1Key() const noexcept { return (word & Latin1Key) != 0; }
    std::uint32_t field() const noexcept { return word >> ValueShift; } // the offset or the bool
    std::int32_t inlineInteger() const noexcept { return std::int32_t(word) >> ValueShift; }

    std::uint32_t word = 0;
};

// A 12-byte container base inside a block; only reached through pointers
// into the block, whose bytes it reads and writes in place.
struct Base {
    std::uint32_t size() const noexcept { return load32(bytes()); }
    std::uint32_t lengthWord() const noexcept { return load32(bytes() + 4); }
    bool isObject() const noexcept { return (lengthWord() & 1) != 0; }
    std::uint32_t length() const noexcept { return lengthWord() >> 1; }
    std::uint32_t tableOffset() const noexcept { return load32(bytes() + 8); }
    std::uint32_t slot(std::uint32_t i) const noexcept { return load32(bytes() + tableOffset() + 4 * i); }

    void setSize(std::uint32_t v) noexcept { store32(bytes(), v); }
    void setLength(std::uint32_t n, bool object) noexcept { store32(bytes() + 4, (n << 1) | (object ? 1u : 0u)); }
    void setTableOffset(std::uint32_t v) noexcept { store32(bytes() + 8, v); }
    void setSlot(std::uint32_t i, std::uint32_t v) noexcept { store32(bytes() + tableOffset() + 4 * i, v); }

    const char *bytes() const noexcept { return reinterpret_cast<const char *>(this); }
    char *bytes() noexcept { return reinterpret_cast<char *>(this); }
};

// The growing block of a builder, shared by the builders and values that
// point into it. The block is malloc'ed and freed with the record.
struct ZN_EXPORT MutableData {
    MutableData(char *block, std::uint32_t allocated) noexcept : alloc(allocated), rawData(block) {}
    ~MutableData();
    MutableData(const MutableData &) = delete;
    MutableData &operator=(const MutableData &) = delete;

    Base *topLevel() const noexcept { return reinterpret_cast<Base *>(rawData + HeaderSize); }
    // Rewrites the top-level container in the compact layout.
    void compact();

    std::atomic<int> ref{1};         // owners: builders and values
    std::uint32_t alloc;             // bytes allocated for the block
    char *rawData;                   // header first; null once taken
    std::uint32_t replacedCount = 0; // 31 bits: garbage entries since the last compaction
};

// Drops one owner; the last frees the block and the record.
ZN_EXPORT void release(MutableData *d) noexcept;

ZN_EXPORT std::uint32_t latin1Storage(std::uint32_t length) noexcept; // (length + 5) & ~3
ZN_EXPORT std::uint32_t utf16Storage(std::uint64_t length) noexcept;  // (2 * length + 7) & ~3
// Whether a string or key is stored as Latin-1 (at most 0x7FFF units, all below U+0100).
ZN_EXPORT bool useLatin1(ZnStringView s) noexcept;

// Reserves n bytes of data (and m table slots at p unless replacing) in a
// container whose block has room; the offset of the data, 0 on failure.
ZN_EXPORT std::uint32_t makeRoom(Base *base, std::uint32_t n, std::uint32_t p, std::uint32_t m, bool replace);
// Lower-bound search of an object's table; *exists when key(result) == key.
ZN_EXPORT std::uint32_t findKey(const Base *base, ZnStringView key, bool *exists);
// The key of an object entry, and its comparison with a string (<0, 0, >0).
ZN_EXPORT ZnString entryKey(const Base *base, std::uint32_t entryOffset);
ZN_EXPORT int compareEntryKey(const Base *base, std::uint32_t entryOffset, ZnStringView key) noexcept;

// Whether the block (header first) of `size` bytes may be read.
ZN_EXPORT bool validate(const char *block, std::uint64_t size) noexcept;
// The document held by a block; null for nesting past ZnJsonDocument::MaximumDepth.
ZN_EXPORT ZnJsonDocument readDocument(const char *block);

} // namespace ZnBinaryJsonPrivate

class ZnBinaryJsonArray;
class ZnBinaryJsonObject;

// One value on its way into a builder (or read out of a block).
class ZN_EXPORT ZnBinaryJsonValue {
public:
    ZnBinaryJsonValue() noexcept : t(ZnJsonValue::Null) { value.d = 0; }
    ZnBinaryJsonValue(bool b) noexcept : t(ZnJsonValue::Bool) { value.b = b; }
    ZnBinaryJsonValue(double v) noexcept : t(ZnJsonValue::Double) { value.d = v; }
    ZnBinaryJsonValue(ZnString string) noexcept;
    ZnBinaryJsonValue(const ZnBinaryJsonArray &array) noexcept;
    ZnBinaryJsonValue(const ZnBinaryJsonObject &object) noexcept;
    // Reads one value word of a block whose container base is `parent`.
    ZnBinaryJsonValue(ZnBinaryJsonPrivate::MutableData *data, ZnBinaryJsonPrivate::Base *parent,
                      const ZnBinaryJsonPrivate::Value &word);
    ZnBinaryJsonValue(const ZnBinaryJsonValue &other) noexcept;
    ZnBinaryJsonValue &operator=(const ZnBinaryJsonValue &other) noexcept;
    ~ZnBinaryJsonValue();

    static ZnBinaryJsonValue fromJsonValue(const ZnJsonValue &value);

    ZnJsonValue::Type type() const noexcept { return t; }
    bool toBool() const noexcept { return t == ZnJsonValue::Bool && value.b; }
    double toDouble() const noexcept { return t == ZnJsonValue::Double ? value.d : 0; }
    ZnString toString() const; // null unless a string
    ZnBinaryJsonPrivate::Base *base() const noexcept { return isContainer() ? value.base : nullptr; }
    ZnBinaryJsonPrivate::MutableData *data() const noexcept { return d; }

    // Gives the container a block of its own (see the builders' makeWritable).
    void detach();

    // The payload storage by the encoding rules; *compressed for an inline
    // double or a Latin-1 string.
    std::uint32_t payloadSize(bool *compressed) const noexcept;
    // Bits 5-31 of the value word when the payload goes at `offset`.
    std::uint32_t valueField(std::uint32_t offset) const noexcept;
    void writePayload(char *destination, bool compressed) const noexcept;

private:
    friend struct ZnBinaryJsonPrivate::Build;
    bool isContainer() const noexcept { return t == ZnJsonValue::Array || t == ZnJsonValue::Object; }

    union {
        bool b;
        double d;
        ZnBinaryJsonPrivate::Base *base; // null for an empty container
    } value;
    ZnString stringData;
    ZnBinaryJsonPrivate::MutableData *d = nullptr;
    ZnJsonValue::Type t;
};

// Builders: each grows one container inside a shared record's block. Copies
// share the record until one of them writes.
class ZN_EXPORT ZnBinaryJsonObject {
public:
    ZnBinaryJsonObject() noexcept = default;
    ZnBinaryJsonObject(const ZnBinaryJsonObject &other) noexcept;
    ZnBinaryJsonObject &operator=(const ZnBinaryJsonObject &other) noexcept;
    ~ZnBinaryJsonObject();

    static ZnBinaryJsonObject buildFrom(const ZnJsonObject &object);

    // Adds or replaces a member; false when it could not be stored.
    bool insert(const ZnString &key, const ZnBinaryJsonValue &value);
    bool makeWritable(std::uint32_t extra);
    char *takeBlock(int *size);

    ZnSizeType size() const noexcept { return o ? o->length() : 0; }
    // The member at table slot i (in key order) and its key.
    ZnBinaryJsonValue valueAt(ZnSizeType i) const;
    ZnString keyAt(ZnSizeType i) const;
    std::uint32_t replacedCount() const noexcept { return d ? d->replacedCount : 0; }
    ZnBinaryJsonPrivate::MutableData *data() const noexcept { return d; }
    ZnBinaryJsonPrivate::Base *base() const noexcept { return o; }

private:
    friend class ZnBinaryJsonValue;
    friend struct ZnBinaryJsonPrivate::Build;
    ZnBinaryJsonPrivate::MutableData *d = nullptr; // null while empty
    ZnBinaryJsonPrivate::Base *o = nullptr;        // the container being built
};

// Builds the block of an array (the layer ZnBinaryJson::toBinaryData writes
// through); applications use the ZnBinaryJson functions.
class ZN_EXPORT ZnBinaryJsonArray {
public:
    ZnBinaryJsonArray() noexcept = default;
    ZnBinaryJsonArray(const ZnBinaryJsonArray &other) noexcept;
    ZnBinaryJsonArray &operator=(const ZnBinaryJsonArray &other) noexcept;
    ~ZnBinaryJsonArray();

    static ZnBinaryJsonArray buildFrom(const ZnJsonArray &array);

    bool append(const ZnBinaryJsonValue &value);
    bool makeWritable(std::uint32_t extra);
    char *takeBlock(int *size);

    ZnSizeType size() const noexcept { return o ? o->length() : 0; }
    ZnBinaryJsonValue valueAt(ZnSizeType i) const;
    std::uint32_t replacedCount() const noexcept { return d ? d->replacedCount : 0; }
    ZnBinaryJsonPrivate::MutableData *data() const noexcept { return d; }
    ZnBinaryJsonPrivate::Base *base() const noexcept { return o; }

private:
    friend class ZnBinaryJsonValue;
    friend struct ZnBinaryJsonPrivate::Build;
    ZnBinaryJsonPrivate::MutableData *d = nullptr;
    ZnBinaryJsonPrivate::Base *o = nullptr;
};
