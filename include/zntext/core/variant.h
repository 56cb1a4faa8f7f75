// ZnMetaType: a process-wide registry of value types by name, with the
// operations the library needs to handle a value it does not know at compile
// time; ZnVariant: one value of any registered type.
//
// Declaring and registering a type:
//
//   ZN_DECLARE_METATYPE(Point)                    // at namespace scope, after Point
//   ZnMetaType t = ZnMetaType::fromType<Point>(); // registers "Point" on first use
//   ZnVariant v = ZnVariant::fromValue(Point{1, 2});
//   Point p = v.value<Point>();
//
// A type's interface records its size, alignment, construction, copy, move
// and destruction, and, when the type has them, equality (==), ordering (<),
// debug output (ZnDebug << T) and data-stream writing and reading
// (ZnDataStream << T, >> T); the template below detects each one. Built-in
// types have fixed ids below User (1024); registered types get ids from User
// upwards in order of registration. A name is registered once: registering
// it again (from another library, say) returns the first id and keeps the
// first interface. Names are normalised first ("const ZnString &" is
// "ZnString", "unsigned" is "unsigned int", white space is collapsed).
//
// ZnVariant holds its value in place when it fits in 16 bytes (strings,
// byte arrays, lists, pointers, numbers), on the heap otherwise; copies copy
// the value through the type's copy construction. value<T>() converts
// between the built-in types (numbers, ZnChar, ZnString, ZnByteArray and the
// string list) as described at ZnVariant::convert; a registered type
// converts only to itself. Data-stream form of a variant (format version 1):
// the normalised type name as a ZnByteArray (a null array for an invalid
// variant), then the value in its type's own form; reading an unknown type
// name, or a type without data-stream operators, is ReadCorruptData.
//
// Thread rules: registration and look-up are thread-safe (one mutex). A
// ZnMetaType is a small immutable value. A ZnVariant is used by one thread
// at a time. The registry is destroyed at process exit; after that,
// registration and look-up by name or id fail (ids 0, invalid types), while
// ZnMetaType values and variants that exist keep working.
#pragma once

#include <zntext/core/datastream.h>
#include <zntext/core/debug.h>

#include <new>
#include <type_traits>
#include <utility>

class ZnVariant;

// A registered value type: its name, size and the operations that let the
// library construct, copy, compare and stream a value it knows only by type.
class ZN_EXPORT ZnMetaType {
public:
    enum Type : int {
        UnknownType = 0,
        Bool = 1,        // bool
        Int = 2,         // int
        UInt = 3,        // unsigned int
        LongLong = 4,    // long long
        ULongLong = 5,   // unsigned long long
        Double = 6,      // double
        Float = 7,       // float
        Char = 8,        // ZnChar
        String = 9,      // ZnString
        ByteArray = 10,  // ZnByteArray
        StringList = 11, // ZnList<ZnString>
        LastBuiltinType = StringList,
        User = 1024 // the first id of a registered type
    };

    enum TypeFlag : std::uint32_t {
        NeedsConstruction = 0x1,     // default construction is not just zeroing
        NeedsDestruction = 0x2,      // destruction is not trivial
        NeedsCopyConstruction = 0x4, // copying is not a byte copy
        NeedsMoveConstruction = 0x8, // moving is not a byte copy
        IsEnumeration = 0x10,        // an enum type
        IsPointer = 0x20             // a pointer type
    };
    using TypeFlags = ZnFlags<TypeFlag>;

    // What the registry knows of a type. Instances live in static storage
    // for as long as the process runs; a null operation means "not available".
    struct Interface {
        const char *name; // as declared; the registry keeps the normalised form
        std::uint32_t size;
        std::uint32_t alignment;
        std::uint32_t flags; // TypeFlag bits
        void (*defaultCtr)(void *where);
        void (*copyCtr)(void *where, const void *from);
        void (*moveCtr)(void *where, void *from);
        void (*dtor)(void *where);
        bool (*equals)(const void *a, const void *b);
        bool (*lessThan)(const void *a, const void *b);
        void (*debugStream)(ZnDebug &dbg, const void *a);
        void (*dataStreamOut)(ZnDataStream &s, const void *a);
        void (*dataStreamIn)(ZnDataStream &s, void *a);
    };

    constexpr ZnMetaType() noexcept = default; // invalid
    // The type with this id; invalid when there is none.
    explicit ZnMetaType(int id) noexcept;
    explicit ZnMetaType(const Interface *iface) noexcept;

    // The registered type of that (normalised) name; invalid when none.
    static ZnMetaType fromName(ZnByteArrayView name) noexcept;
    // The type T, registering it under its declared name on first use.
    template <typename T> static ZnMetaType fromType();
    // Registers `iface` under its normalised name and returns the id (the
    // existing one if the name is taken), or 0 for a missing name or after
    // the registry was destroyed.
    static int registerType(const Interface *iface) noexcept;
    // Makes `alias` another name of the registered type `id`; false when
    // the alias names a different type already or `id` is not registered.
    static bool registerAlias(const char *alias, int id) noexcept;
    static ZnByteArray normalizedType(ZnByteArrayView name);

    bool isValid() const noexcept { return m_iface != nullptr; }
    int id() const noexcept { return m_id; }
    const char *name() const noexcept; // normalised; null for an invalid type
    ZnSizeType sizeOf() const noexcept { return m_iface ? m_iface->size : 0; }
    ZnSizeType alignOf() const noexcept { return m_iface ? m_iface->alignment : 0; }
    TypeFlags flags() const noexcept { return TypeFlags::fromInt(m_iface ? m_iface->flags : 0); }
    const Interface *iface() const noexcept { return m_iface; }

    bool isEqualityComparable() const noexcept { return m_iface && m_iface->equals; }
    bool isOrdered() const noexcept { return m_iface && m_iface->lessThan; }
    bool hasRegisteredDebugStreamOperator() const noexcept { return m_iface && m_iface->debugStream; }
    bool hasRegisteredDataStreamOperators() const noexcept
    {
        return m_iface && m_iface->dataStreamOut && m_iface->dataStreamIn;
    }

    // Constructs a value at `where` (suitably sized and aligned): a copy of
    // *copy, or a default value when copy is null. Destructs one there.
    void construct(void *where, const void *copy = nullptr) const;
    void destruct(void *where) const noexcept;
    // A value on the heap (free it with destroy), or null for an invalid type.
    void *create(const void *copy = nullptr) const;
    void destroy(void *data) const noexcept;

    // False when the type lacks the operation.
    bool equals(const void *a, const void *b) const;
    bool lessThan(const void *a, const void *b) const;
    bool debugStream(ZnDebug &dbg, const void *a) const;
    bool save(ZnDataStream &s, const void *a) const;
    bool load(ZnDataStream &s, void *a) const;

    // Converts the value *from of type `fromType` into *to, an existing
    // value of type `toType`; false (and *to unchanged) when it cannot.
    static bool convert(ZnMetaType fromType, const void *from, ZnMetaType toType, void *to);
    // Whether values of `fromType` can convert to `toType` in general (a
    // particular value may still fail, as "x" does to int).
    static bool canConvert(ZnMetaType fromType, ZnMetaType toType) noexcept;

    friend bool operator==(ZnMetaType a, ZnMetaType b) noexcept { return a.m_id == b.m_id; }
    friend bool operator!=(ZnMetaType a, ZnMetaType b) noexcept { return a.m_id != b.m_id; }

private:
    int m_id = 0;
    const Interface *m_iface = nullptr;
};

// The compile-time identity of a type: its name and, for built-in types, its
// fixed id. ZN_DECLARE_METATYPE(T) provides it for T.
template <typename T> struct ZnMetaTypeId {
    enum { Defined = 0, BuiltinId = 0 };
};

#define ZN_DECLARE_METATYPE(TYPE)                                                                                      \
    template <> struct ZnMetaTypeId<TYPE> {                                                                            \
        enum { Defined = 1, BuiltinId = 0 };                                                                           \
        static constexpr const char *name() noexcept { return #TYPE; }                                                 \
    };

#define ZN_DECLARE_BUILTIN_METATYPE(TYPE, ID, NAME)                                                                    \
    template <> struct ZnMetaTypeId<TYPE> {                                                                            \
        enum { Defined = 1, BuiltinId = ID };                                                                          \
        static constexpr const char *name() noexcept { return NAME; }                                                  \
    };

ZN_DECLARE_BUILTIN_METATYPE(bool, ZnMetaType::Bool, "bool")
ZN_DECLARE_BUILTIN_METATYPE(int, ZnMetaType::Int, "int")
ZN_DECLARE_BUILTIN_METATYPE(unsigned int, ZnMetaType::UInt, "unsigned int")
ZN_DECLARE_BUILTIN_METATYPE(long long, ZnMetaType::LongLong, "long long")
ZN_DECLARE_BUILTIN_METATYPE(unsigned long long, ZnMetaType::ULongLong, "unsigned long long")
ZN_DECLARE_BUILTIN_METATYPE(double, ZnMetaType::Double, "double")
ZN_DECLARE_BUILTIN_METATYPE(float, ZnMetaType::Float, "float")
ZN_DECLARE_BUILTIN_METATYPE(ZnChar, ZnMetaType::Char, "ZnChar")
ZN_DECLARE_BUILTIN_METATYPE(ZnString, ZnMetaType::String, "ZnString")
ZN_DECLARE_BUILTIN_METATYPE(ZnByteArray, ZnMetaType::ByteArray, "ZnByteArray")
ZN_DECLARE_BUILTIN_METATYPE(ZnList<ZnString>, ZnMetaType::StringList, "ZnList<ZnString>")

namespace ZnMetaTypePrivate {

template <typename T, typename = void> struct HasEquals : std::false_type {
};
template <typename T>
struct HasEquals<T, std::void_t<decltype(bool(std::declval<const T &>() == std::declval<const T &>()))>>
    : std::true_type {
};

template <typename T, typename = void> struct HasLess : std::false_type {
};
template <typename T>
struct HasLess<T, std::void_t<decltype(bool(std::declval<const T &>() < std::declval<const T &>()))>> : std::true_type {
};

template <typename T, typename = void> struct HasDebug : std::false_type {
};
template <typename T>
struct HasDebug<T, std::void_t<decltype(std::declval<ZnDebug &>() << std::declval<const T &>())>> : std::true_type {
};

template <typename T, typename = void> struct HasStreamOut : std::false_type {
};
template <typename T>
struct HasStreamOut<T, std::void_t<decltype(std::declval<ZnDataStream &>() << std::declval<const T &>())>>
    : std::true_type {
};

template <typename T, typename = void> struct HasStreamIn : std::false_type {
};
template <typename T>
struct HasStreamIn<T, std::void_t<decltype(std::declval<ZnDataStream &>() >> std::declval<T &>())>> : std::true_type {
};

template <typename T> struct Ops {
    static void defaultCtr(void *where) { new (where) T(); }
    static void copyCtr(void *where, const void *from) { new (where) T(*static_cast<const T *>(from)); }
    static void moveCtr(void *where, void *from) { new (where) T(std::move(*static_cast<T *>(from))); }
    static void dtor(void *where) { static_cast<T *>(where)->~T(); }
    static bool equals(const void *a, const void *b)
    {
        return bool(*static_cast<const T *>(a) == *static_cast<const T *>(b));
    }
    static bool lessThan(const void *a, const void *b)
    {
        return bool(*static_cast<const T *>(a) < *static_cast<const T *>(b));
    }
    static void debugStream(ZnDebug &dbg, const void *a) { dbg << *static_cast<const T *>(a); }
    static void dataStreamOut(ZnDataStream &s, const void *a) { s << *static_cast<const T *>(a); }
    static void dataStreamIn(ZnDataStream &s, void *a) { s >> *static_cast<T *>(a); }
};

template <typename T> constexpr std::uint32_t flagsFor()
{
    std::uint32_t f = 0;
    if (!std::is_trivially_default_constructible_v<T>)
        f |= ZnMetaType::NeedsConstruction;
    if (!std::is_trivially_destructible_v<T>)
        f |= ZnMetaType::NeedsDestruction;
    if (!std::is_trivially_copy_constructible_v<T>)
        f |= ZnMetaType::NeedsCopyConstruction;
    if (!std::is_trivially_move_constructible_v<T>)
        f |= ZnMetaType::NeedsMoveConstruction;
    if (std::is_enum_v<T>)
        f |= ZnMetaType::IsEnumeration;
    if (std::is_pointer_v<T>)
        f |= ZnMetaType::IsPointer;
    return f;
}

// A pointer would reach the data-stream operators through bool; that is
// never what a caller means, so pointers get no data-stream operations.
template <typename T>
inline constexpr bool streamable = !std::is_pointer_v<T> && HasStreamOut<T>::value && HasStreamIn<T>::value;

// Each operation the type lacks is a null pointer; if constexpr keeps the
// missing ones from being instantiated at all.
template <typename T> constexpr auto equalsFor()
{
    if constexpr (HasEquals<T>::value)
        return &Ops<T>::equals;
    else
        return static_cast<bool (*)(const void *, const void *)>(nullptr);
}
template <typename T> constexpr auto lessThanFor()
{
    if constexpr (HasLess<T>::value)
        return &Ops<T>::lessThan;
    else
        return static_cast<bool (*)(const void *, const void *)>(nullptr);
}
template <typename T> constexpr auto debugStreamFor()
{
    if constexpr (HasDebug<T>::value)
        return &Ops<T>::debugStream;
    else
        return static_cast<void (*)(ZnDebug &, const void *)>(nullptr);
}
template <typename T> constexpr auto dataStreamOutFor()
{
    if constexpr (streamable<T>)
        return &Ops<T>::dataStreamOut;
    else
        return static_cast<void (*)(ZnDataStream &, const void *)>(nullptr);
}
template <typename T> constexpr auto dataStreamInFor()
{
    if constexpr (streamable<T>)
        return &Ops<T>::dataStreamIn;
    else
        return static_cast<void (*)(ZnDataStream &, void *)>(nullptr);
}

template <typename T> struct InterfaceFor {
    static_assert(std::is_default_constructible_v<T> && std::is_copy_constructible_v<T>,
                  "a meta type needs default and copy construction");
    static constexpr ZnMetaType::Interface iface = {
        ZnMetaTypeId<T>::name(), std::uint32_t(sizeof(T)), std::uint32_t(alignof(T)), flagsFor<T>(),
        &Ops<T>::defaultCtr,     &Ops<T>::copyCtr,         &Ops<T>::moveCtr,          &Ops<T>::dtor,
        equalsFor<T>(),          lessThanFor<T>(),         debugStreamFor<T>(),       dataStreamOutFor<T>(),
        dataStreamInFor<T>(),
    };
};

} // namespace ZnMetaTypePrivate

template <typename T> ZnMetaType ZnMetaType::fromType()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    static_assert(ZnMetaTypeId<U>::Defined, "declare the type with ZN_DECLARE_METATYPE first");
    if constexpr (int(ZnMetaTypeId<U>::BuiltinId) != 0) {
        return ZnMetaType(int(ZnMetaTypeId<U>::BuiltinId));
    } else {
        // One registration per library that asks; the registry gives each
        // the same id because it goes by name.
        static const int id = registerType(&ZnMetaTypePrivate::InterfaceFor<U>::iface);
        return id ? ZnMetaType(id) : ZnMetaType();
    }
}

// Registers T (declared with ZN_DECLARE_METATYPE) and returns its id.
template <typename T> inline int znRegisterMetaType()
{
    return ZnMetaType::fromType<T>().id();
}
// Registers T and makes `alias` (a typedef's name, say) a second name of it.
template <typename T> inline int znRegisterMetaType(const char *alias)
{
    const int id = ZnMetaType::fromType<T>().id();
    if (id)
        ZnMetaType::registerAlias(alias, id);
    return id;
}

// One value of any registered type, copied with it.
//
//     ZnVariant v = ZnVariant::fromValue(ZnString("text"));
//     ZnString s = v.value<ZnString>();
class ZN_EXPORT ZnVariant {
public:
    ZnVariant() noexcept = default; // invalid
    ZnVariant(const ZnVariant &other);
    ZnVariant(ZnVariant &&other) noexcept;
    ZnVariant &operator=(const ZnVariant &other);
    ZnVariant &operator=(ZnVariant &&other) noexcept;
    ~ZnVariant();

    // A value of `type`: a copy of *copy, or a default value when copy is null.
    explicit ZnVariant(ZnMetaType type, const void *copy = nullptr);

    ZnVariant(bool v);
    ZnVariant(int v);
    ZnVariant(unsigned int v);
    ZnVariant(long v) : ZnVariant(static_cast<long long>(v)) {}
    ZnVariant(unsigned long v) : ZnVariant(static_cast<unsigned long long>(v)) {}
    ZnVariant(long long v);
    ZnVariant(unsigned long long v);
    ZnVariant(double v);
    ZnVariant(float v);
    ZnVariant(ZnChar v);
    ZnVariant(const ZnString &v);
    ZnVariant(ZnLatin1String v);
    ZnVariant(const char *utf8);      // a ZnString
    ZnVariant(const void *) = delete; // a pointer would silently become a bool
    ZnVariant(const ZnByteArray &v);
    ZnVariant(const ZnList<ZnString> &v);

    template <typename T> static ZnVariant fromValue(const T &value)
    {
        if constexpr (std::is_same_v<T, ZnVariant>)
            return value;
        else
            return ZnVariant(ZnMetaType::fromType<T>(), &value);
    }

    // The value as T: itself when it has that type, else converted (see
    // convert()), else a default T.
    template <typename T> T value() const
    {
        if constexpr (std::is_same_v<T, ZnVariant>) {
            return *this;
        } else {
            const ZnMetaType target = ZnMetaType::fromType<T>();
            if (m_type.isValid() && target == m_type)
                return *static_cast<const T *>(constData());
            T out{};
            if (m_type.isValid())
                ZnMetaType::convert(m_type, constData(), target, &out);
            return out;
        }
    }
    template <typename T> bool canConvert() const { return canConvert(ZnMetaType::fromType<T>()); }
    bool canConvert(ZnMetaType target) const noexcept;
    // Converts the value in place. Between the built-in types: numbers and
    // bool convert among themselves (floating-point to integer rounds to the
    // nearest; a value out of the target's range fails), to and from
    // ZnString and ZnByteArray as decimal text (integers read only integer
    // text; "true"/"false" for bool, where the text "", "0" and "false" are
    // false and other text true), ZnChar to and from its code unit and to
    // and from a one-unit string, ZnString and ZnByteArray
    // through UTF-8, and a string list to and from a string (a list of one).
    // On failure the variant holds a default value of `target` and the
    // result is false; an invalid target makes the variant invalid.
    bool convert(ZnMetaType target);

    ZnMetaType metaType() const noexcept { return m_type; }
    int typeId() const noexcept { return m_type.id(); }
    int userType() const noexcept { return m_type.id(); }
    const char *typeName() const noexcept { return m_type.name(); }
    bool isValid() const noexcept { return m_type.isValid(); }
    // Invalid, or holding a null ZnString or ZnByteArray.
    bool isNull() const noexcept;
    void clear() noexcept;

    const void *constData() const noexcept;
    const void *data() const noexcept { return constData(); }
    void *data() noexcept;

    bool toBool() const;
    int toInt(bool *ok = nullptr) const;
    unsigned int toUInt(bool *ok = nullptr) const;
    long long toLongLong(bool *ok = nullptr) const;
    unsigned long long toULongLong(bool *ok = nullptr) const;
    double toDouble(bool *ok = nullptr) const;
    float toFloat(bool *ok = nullptr) const;
    ZnChar toChar() const;
    ZnString toString() const;
    ZnByteArray toByteArray() const;
    ZnList<ZnString> toStringList() const;

    // What the operators below do (see there).
    static bool equals(const ZnVariant &a, const ZnVariant &b);
    void save(ZnDataStream &s) const;
    void load(ZnDataStream &s);
    void debugStream(ZnDebug &dbg) const;

private:
    bool isInline() const noexcept;
    void construct(ZnMetaType type, const void *copy);
    void destroyValue() noexcept;

    ZnMetaType m_type;
    union {
        alignas(16) unsigned char m_inline[16];
        void *m_heap;
    };
};

// Equal when both are invalid, when both hold the same type and its equality
// says so, or when both hold numbers (bool excluded) of equal value.
//
// These operators are templates that take exactly ZnVariant: a type with an
// implicit conversion to ZnVariant (as value classes offer) must not reach
// them through the conversion, or the detection of its own operators above
// would find these, which call back into the type's interface without end.
template <typename V, std::enable_if_t<std::is_same_v<V, ZnVariant>, int> = 0>
inline bool operator==(const V &a, const V &b)
{
    return ZnVariant::equals(a, b);
}
template <typename V, std::enable_if_t<std::is_same_v<V, ZnVariant>, int> = 0>
inline bool operator!=(const V &a, const V &b)
{
    return !ZnVariant::equals(a, b);
}
template <typename V, std::enable_if_t<std::is_same_v<V, ZnVariant>, int> = 0>
inline ZnDataStream &operator<<(ZnDataStream &s, const V &v)
{
    v.save(s);
    return s;
}
template <typename V, std::enable_if_t<std::is_same_v<V, ZnVariant>, int> = 0>
inline ZnDataStream &operator>>(ZnDataStream &s, V &v)
{
    v.load(s);
    return s;
}
// "ZnVariant(TYPE, VALUE)", or "ZnVariant(Invalid)".
template <typename V, std::enable_if_t<std::is_same_v<V, ZnVariant>, int> = 0>
inline ZnDebug operator<<(ZnDebug dbg, const V &v)
{
    v.debugStream(dbg);
    return dbg;
}
