// The JSON document tree: ZnJsonValue, ZnJsonArray, ZnJsonObject and
// ZnJsonDocument, with JSON text in and out (UTF-8).
//
// Invariants:
// - A value has one of the types of ZnJsonValue::Type; numbers are doubles.
// - An object holds each key once and iterates its members in ascending key
//   order, keys compared as UTF-16 code units (case-sensitive); inserting an
//   existing key replaces its value.
// - A document holds nothing (null), an object or an array; JSON text whose
//   top level is a scalar is refused.
// - Arrays and objects share their members between copies until one copy
//   changes (copy on write); a change copies one level, not the whole tree.
// - Containers nest at most MaximumDepth levels in what fromJson (and the
//   binary reader) produce; trees built by hand may nest deeper, and
//   destroying, comparing and printing them never recurses.
//
// Cost: appending to an array and inserting keys in ascending order are
// amortised O(1); other inserts are O(n). Lookups are O(log n). fromJson is
// linear in the text; each thread that calls it keeps the buffers of its
// last parse of a text up to 1 MiB (about 17 bytes per byte of text) for the next.
// Thread rules: one object is used by one thread at a time; copies sharing
// data may be used on different threads (reference counts are atomic).
#pragma once

#include <zntext/core/bytearray.h>
#include <zntext/core/containers.h>
#include <zntext/core/string.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

class ZnJsonValue;
class ZnJsonArray;
class ZnJsonObject;
class ZnJsonDocument;

namespace ZnJsonPrivate {
struct Member;
struct Access;

// The member store behind an array or an object: a header and `capacity`
// elements in one malloc'ed block. Elements are relocated bytewise (a value
// is a tag and a union of scalars and one-pointer handles), so growing
// reallocates and inserting moves memory. Shared while ref > 1.
template <typename T> struct Store {
    std::atomic<int> ref;
    std::uint32_t unused;
    std::size_t size;
    std::size_t capacity;
    T *data() noexcept { return reinterpret_cast<T *>(this + 1); }
    const T *data() const noexcept { return reinterpret_cast<const T *>(this + 1); }
    bool isUnshared() const noexcept { return ref.load(std::memory_order_acquire) == 1; }
};
using ArrayData = Store<ZnJsonValue>;
using ObjectData = Store<Member>;

// Drops one owner of a store; frees it (and every store only it owned) at zero.
ZN_EXPORT void release(ArrayData *d) noexcept;
ZN_EXPORT void release(ObjectData *d) noexcept;
} // namespace ZnJsonPrivate

// One JSON value: null, a boolean, a number (a double), a string, an array or
// an object; the accessors fall back to a default for any other type.
//
//     ZnJsonValue price = doc.object().value("price");
//     double p = price.toDouble(-1);
class ZN_EXPORT ZnJsonValue {
public:
    enum Type : std::uint32_t {
        Null = 0x0,      // JSON null
        Bool = 0x1,      // true or false
        Double = 0x2,    // every number
        String = 0x3,    // UTF-16 text
        Array = 0x4,     // ZnJsonArray
        Object = 0x5,    // ZnJsonObject
        Undefined = 0x80 // no value: a missing key or index
    };

    ZnJsonValue(Type type = Null) noexcept; // the empty value of that type
    ZnJsonValue(bool b) noexcept : t(Bool) { u.b = b; }
    ZnJsonValue(double v) noexcept : t(Double) { u.d = v; }
    ZnJsonValue(int v) noexcept : ZnJsonValue(double(v)) {}
    ZnJsonValue(long v) noexcept : ZnJsonValue(double(v)) {}
    ZnJsonValue(long long v) noexcept : ZnJsonValue(double(v)) {}
    ZnJsonValue(const ZnString &s) noexcept;
    ZnJsonValue(ZnString &&s) noexcept : t(String) { new (u.s) ZnString(std::move(s)); }
    ZnJsonValue(ZnStringView s);
    ZnJsonValue(const char *utf8);
    ZnJsonValue(const char16_t *s);
    ZnJsonValue(ZnLatin1String s);
    ZnJsonValue(const ZnJsonArray &a) noexcept;
    ZnJsonValue(ZnJsonArray &&a) noexcept;
    ZnJsonValue(const ZnJsonObject &o) noexcept;
    ZnJsonValue(ZnJsonObject &&o) noexcept;
    ZnJsonValue(const void *) = delete; // no silent pointer-to-bool
    ZnJsonValue(const ZnJsonValue &other) noexcept;
    // Values relocate bytewise: the moved-from value becomes null.
    ZnJsonValue(ZnJsonValue &&other) noexcept : t(other.t)
    {
        std::memcpy(static_cast<void *>(&u), &other.u, sizeof u);
        other.t = Null;
    }
    ZnJsonValue &operator=(const ZnJsonValue &other) noexcept;
    ZnJsonValue &operator=(ZnJsonValue &&other) noexcept;
    ~ZnJsonValue()
    {
        if (t == String || t == Array || t == Object)
            release();
    }

    Type type() const noexcept { return t; }
    bool isNull() const noexcept { return t == Null; }
    bool isBool() const noexcept { return t == Bool; }
    bool isDouble() const noexcept { return t == Double; }
    bool isString() const noexcept { return t == String; }
    bool isArray() const noexcept { return t == Array; }
    bool isObject() const noexcept { return t == Object; }
    bool isUndefined() const noexcept { return t == Undefined; }

    // Each returns `defaultValue` (or an empty or null result) for another type.
    bool toBool(bool defaultValue = false) const noexcept { return t == Bool ? u.b : defaultValue; }
    double toDouble(double defaultValue = 0) const noexcept { return t == Double ? u.d : defaultValue; }
    // The number when it is an integer that fits, else `defaultValue`.
    int toInt(int defaultValue = 0) const noexcept;
    long long toInteger(long long defaultValue = 0) const noexcept;
    ZnString toString() const; // null string unless a string
    ZnString toString(const ZnString &defaultValue) const;
    ZnJsonArray toArray() const;
    ZnJsonObject toObject() const;

    // Member or element, Undefined when absent or when this is not a container.
    const ZnJsonValue operator[](ZnStringView key) const;
    const ZnJsonValue operator[](const char *key) const;
    const ZnJsonValue operator[](ZnSizeType i) const;
    const ZnJsonValue operator[](int i) const { return operator[](ZnSizeType(i)); }

    void swap(ZnJsonValue &other) noexcept;

    // Deep comparison (no recursion); numbers compare as doubles.
    friend ZN_EXPORT bool operator==(const ZnJsonValue &a, const ZnJsonValue &b) noexcept;
    friend bool operator!=(const ZnJsonValue &a, const ZnJsonValue &b) noexcept { return !(a == b); }

private:
    friend class ZnJsonArray;
    friend class ZnJsonObject;
    friend struct ZnJsonPrivate::Access;

    ZnString &str() noexcept { return *reinterpret_cast<ZnString *>(u.s); }
    const ZnString &str() const noexcept { return *reinterpret_cast<const ZnString *>(u.s); }
    void release() noexcept;

    union {
        bool b;
        double d;
        ZnJsonPrivate::ArrayData *a;  // null for an empty array
        ZnJsonPrivate::ObjectData *o; // null for an empty object
        alignas(ZnString) unsigned char s[sizeof(ZnString)];
    } u;
    Type t;
};

namespace ZnJsonPrivate {
struct Member {
    ZnString key;
    ZnJsonValue value;
};
} // namespace ZnJsonPrivate

// A JSON array: values in order, shared between copies until one changes.
//
//     ZnJsonArray primes{2, 3, 5};
//     primes.append(7);
class ZN_EXPORT ZnJsonArray {
public:
    using const_iterator = const ZnJsonValue *;

    ZnJsonArray() noexcept = default;
    ZnJsonArray(std::initializer_list<ZnJsonValue> values);
    ZnJsonArray(const ZnJsonArray &other) noexcept;
    ZnJsonArray(ZnJsonArray &&other) noexcept : d(other.d) { other.d = nullptr; }
    ZnJsonArray &operator=(const ZnJsonArray &other) noexcept;
    ZnJsonArray &operator=(ZnJsonArray &&other) noexcept;
    ~ZnJsonArray();

    ZnSizeType size() const noexcept;
    ZnSizeType count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    // Undefined for an index out of range.
    const ZnJsonValue &at(ZnSizeType i) const noexcept;
    const ZnJsonValue &operator[](ZnSizeType i) const noexcept { return at(i); }
    const ZnJsonValue &first() const noexcept { return at(0); }
    const ZnJsonValue &last() const noexcept { return at(size() - 1); }
    bool contains(const ZnJsonValue &v) const noexcept;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    void reserve(ZnSizeType n);
    void append(const ZnJsonValue &v);
    void append(ZnJsonValue &&v)
    {
        if (d && d->size < d->capacity && d->isUnshared()) {
            new (d->data() + d->size) ZnJsonValue(std::move(v));
            ++d->size;
            return;
        }
        appendSlow(std::move(v));
    }
    void prepend(const ZnJsonValue &v) { insert(0, v); }
    void insert(ZnSizeType i, const ZnJsonValue &v);  // i is clamped to [0, size]
    void replace(ZnSizeType i, const ZnJsonValue &v); // no effect out of range
    void removeAt(ZnSizeType i);                      // no effect out of range
    ZnJsonValue takeAt(ZnSizeType i);                 // Undefined out of range

    bool isSharedWith(const ZnJsonArray &o) const noexcept { return d && d == o.d; }

    friend ZN_EXPORT bool operator==(const ZnJsonArray &a, const ZnJsonArray &b) noexcept;
    friend bool operator!=(const ZnJsonArray &a, const ZnJsonArray &b) noexcept { return !(a == b); }

private:
    friend class ZnJsonValue;
    friend struct ZnJsonPrivate::Access;
    explicit ZnJsonArray(ZnJsonPrivate::ArrayData *data) noexcept : d(data) {}
    // Makes the store unshared with room for `needed` elements.
    ZnJsonPrivate::ArrayData *mut(std::size_t needed);
    void appendSlow(ZnJsonValue &&v);
    ZnJsonPrivate::ArrayData *d = nullptr; // null while empty and never written
};

// A JSON object: each key once, in ascending key order, shared between copies
// until one changes.
//
//     ZnJsonObject item{{ZnString("sku"), ZnString("A-100")}, {ZnString("count"), 12}};
//     item.insert(ZnString("count"), 13); // replaces
class ZN_EXPORT ZnJsonObject {
public:
    using Member = ZnJsonPrivate::Member;
    using const_iterator = const Member *; // ascending key order

    ZnJsonObject() noexcept = default;
    // Later pairs replace earlier ones with the same key.
    ZnJsonObject(std::initializer_list<std::pair<ZnString, ZnJsonValue>> members);
    ZnJsonObject(const ZnJsonObject &other) noexcept;
    ZnJsonObject(ZnJsonObject &&other) noexcept : d(other.d) { other.d = nullptr; }
    ZnJsonObject &operator=(const ZnJsonObject &other) noexcept;
    ZnJsonObject &operator=(ZnJsonObject &&other) noexcept;
    ~ZnJsonObject();

    ZnSizeType size() const noexcept;
    ZnSizeType count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }
    ZnList<ZnString> keys() const;
    bool contains(ZnStringView key) const noexcept { return find(key) != end(); }
    bool contains(const char *key) const { return contains(ZnStringView(ZnString::fromUtf8(key))); }
    // Undefined when absent.
    ZnJsonValue value(ZnStringView key) const;
    ZnJsonValue value(const char *key) const { return value(ZnStringView(ZnString::fromUtf8(key))); }
    ZnJsonValue operator[](ZnStringView key) const { return value(key); }
    ZnJsonValue operator[](const char *key) const { return value(key); }
    const_iterator find(ZnStringView key) const noexcept; // end() when absent

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const Member &memberAt(ZnSizeType i) const noexcept { return begin()[i]; }

    void reserve(ZnSizeType n);
    // Adds or replaces the member; ascending keys take the O(1) path.
    void insert(const ZnString &key, const ZnJsonValue &value);
    void insert(ZnString &&key, ZnJsonValue &&value)
    {
        if (d && d->size < d->capacity && d->isUnshared() && (d->size == 0 || d->data()[d->size - 1].key < key)) {
            new (d->data() + d->size) Member{std::move(key), std::move(value)};
            ++d->size;
            return;
        }
        insertSlow(std::move(key), std::move(value));
    }
    void remove(ZnStringView key);
    ZnJsonValue take(ZnStringView key); // Undefined when absent

    bool isSharedWith(const ZnJsonObject &o) const noexcept { return d && d == o.d; }

    friend ZN_EXPORT bool operator==(const ZnJsonObject &a, const ZnJsonObject &b) noexcept;
    friend bool operator!=(const ZnJsonObject &a, const ZnJsonObject &b) noexcept { return !(a == b); }

private:
    friend class ZnJsonValue;
    friend struct ZnJsonPrivate::Access;
    explicit ZnJsonObject(ZnJsonPrivate::ObjectData *data) noexcept : d(data) {}
    ZnJsonPrivate::ObjectData *mut(std::size_t needed);
    void insertSlow(ZnString &&key, ZnJsonValue &&value);
    ZnJsonPrivate::ObjectData *d = nullptr;
};

// Where and why JSON text was refused.
struct ZN_EXPORT ZnJsonParseError {
    enum ParseError {
        NoError = 0,
        EmptyDocument,         // nothing but white space
        GarbageAtEnd,          // more text after the top-level value
        IllegalValue,          // a token that starts no value
        MissingName,           // an object member without a quoted name
        MissingNameSeparator,  // no ':' after a name
        UnterminatedObject,    // neither ',' nor '}' after a member
        UnterminatedArray,     // neither ',' nor ']' after an element
        IllegalNumber,         // malformed or out of the range of a double
        IllegalEscapeSequence, // unknown escape or bad \u digits
        IllegalSurrogate,      // a \u escape that pairs no surrogates
        IllegalUTF8String,     // bytes that are not UTF-8
        UnterminatedString,    // no closing quote
        DeepNesting,           // containers nested past ZnJsonDocument::MaximumDepth
        NotAContainer,         // the top-level value is a scalar
        DocumentTooLarge       // the text is longer than the parser can address
    };

    ZnSizeType offset = 0; // byte offset in the text where the fault was found
    ParseError error = NoError;

    ZnString errorString() const; // a fixed English text for `error`
};

// A JSON document (a top-level object or array) with JSON text in and out.
//
//     ZnJsonParseError error;
//     ZnJsonDocument doc = ZnJsonDocument::fromJson(ZnByteArrayView("{\"a\": [1, 2]}"), &error);
//     ZnByteArray text = doc.toJson(ZnJsonDocument::Compact); // {"a":[1,2]}
class ZN_EXPORT ZnJsonDocument {
public:
    enum JsonFormat {
        Indented, // four spaces per level, one member per line, final newline
        Compact   // no white space at all
    };
    // Containers nested deeper than this are refused by fromJson and by the
    // binary reader, so every document they hand out can be printed and read back.
    static constexpr int MaximumDepth = 1024;

    ZnJsonDocument() noexcept = default; // null
    explicit ZnJsonDocument(const ZnJsonObject &object);
    explicit ZnJsonDocument(const ZnJsonArray &array);

    bool isNull() const noexcept { return root.isUndefined(); }
    bool isEmpty() const noexcept; // null, or an empty container
    bool isArray() const noexcept { return root.isArray(); }
    bool isObject() const noexcept { return root.isObject(); }
    ZnJsonArray array() const { return root.toArray(); }    // empty unless an array
    ZnJsonObject object() const { return root.toObject(); } // empty unless an object
    void setArray(const ZnJsonArray &array) { root = array; }
    void setObject(const ZnJsonObject &object) { root = object; }

    // UTF-8 JSON text to a document; a null document (and *error set) when
    // the text is not JSON, nests too deeply or holds a scalar at the top.
    static ZnJsonDocument fromJson(ZnByteArrayView json, ZnJsonParseError *error = nullptr);
    // UTF-8 JSON text; a null document gives "[]". Numbers that
    // JSON cannot hold (infinities, NaN) are written as null; lone
    // surrogates as U+FFFD.
    ZnByteArray toJson(JsonFormat format = Indented) const;

    friend bool operator==(const ZnJsonDocument &a, const ZnJsonDocument &b) noexcept { return a.root == b.root; }
    friend bool operator!=(const ZnJsonDocument &a, const ZnJsonDocument &b) noexcept { return !(a == b); }

private:
    ZnJsonValue root = ZnJsonValue(ZnJsonValue::Undefined);
};
