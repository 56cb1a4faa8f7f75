// ZnByteArray: an implicitly shared array of bytes; ZnByteArrayView: a
// non-owning view of bytes.
//
// A default-constructed array is null; an array made from an empty range is
// empty but not null. Copies share their buffer until one of them changes
// (copy on write). data() is always followed by a zero byte.
//
// With the standard library: an array is made from a std::string implicitly
// and from a std::string_view explicitly (an implicit one would make calls
// that take either a ZnByteArray or a ZnByteArrayView ambiguous), and gives
// back toStdString() and view(); arrays made from the standard types are
// never null. A ZnByteArrayView views a std::string or std::string_view in
// place. std::hash and operator<< (the bytes as they are) are
// defined for ZnByteArray and ZnByteArrayView.
//
//     ZnByteArray bytes = std::string("caf\xc3\xa9");
//     std::unordered_set<ZnByteArray> seen{bytes};
//     std::cout << bytes << '\n';
#pragma once

#include <zntext/core/arraydata.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// The forward declaration is enough to declare split(); code that calls split() needs the full
// ZnList definition from containers.h.
template <typename T>
class ZnList;

// Declared ahead because ZnByteArray takes views by value in its declarations. The full class has
// to come after ZnByteArray, since its inline members call isNull(), constData() and a constructor
// of the array.
class ZnByteArrayView;

// An implicitly shared array of bytes: encoded text, file contents, binary
// blocks. Copies share their buffer until one of them changes; data() is
// always followed by a zero byte, so it can be handed to C functions.
//
//     ZnByteArray line("key=value");
//     const ZnSizeType eq = line.indexOf('=');
//     ZnByteArray key = line.left(eq), value = line.mid(eq + 1);
class ZN_EXPORT ZnByteArray {
public:
    ZnByteArray() noexcept = default;
    // -1 for size means "up to the terminating NUL"; a null pointer gives a null array.
    ZnByteArray(const char *data, ZnSizeType size = -1);
    ZnByteArray(ZnSizeType size, char fill);
    explicit ZnByteArray(ZnByteArrayView view);
    ZnByteArray(const std::string &s) : ZnByteArray(s.data(), ZnSizeType(s.size())) {}
    explicit ZnByteArray(std::string_view s) : ZnByteArray(s.data() ? s.data() : "", ZnSizeType(s.size())) {}
    static ZnByteArray fromStdString(const std::string &s) { return ZnByteArray(s.data(), ZnSizeType(s.size())); }
    // An uninitialised array of `size` bytes, for filling through data().
    static ZnByteArray uninitialized(ZnSizeType size);

    bool isNull() const noexcept { return d.isNull(); }
    bool isEmpty() const noexcept { return d.size() == 0; }
    ZnSizeType size() const noexcept { return d.size(); }
    ZnSizeType length() const noexcept { return d.size(); }
    ZnSizeType capacity() const noexcept { return d.capacity(); }

    // A null array yields the literal "" here, so callers get a readable, terminated string. A
    // non-null result therefore says nothing about isNull().
    const char *constData() const noexcept { return d.isNull() ? "" : d.data(); }
    const char *data() const noexcept { return constData(); }
    char *data();  // detaches
    // There is no bounds check and no "" fallback as in constData(), so i must lie in 0..size()-1.
    char at(ZnSizeType i) const noexcept { return d.data()[i]; }
    char operator[](ZnSizeType i) const noexcept { return d.data()[i]; }
    // Goes through the detaching data(), and overload resolution picks it on a non-const array
    // even for a plain read. Use at() to read without giving up a shared buffer.
    char &operator[](ZnSizeType i) { return data()[i]; }
    char front() const noexcept { return at(0); }
    // An empty array would give index -1, so the caller checks isEmpty() first.
    char back() const noexcept { return at(size() - 1); }

    const char *begin() const noexcept { return constData(); }
    const char *end() const noexcept { return constData() + size(); }
    const char *cbegin() const noexcept { return begin(); }
    const char *cend() const noexcept { return end(); }
    // Whichever of begin() and end() runs first detaches, and the other then finds the buffer
    // unshared, so the pair spans one buffer. Copying the array between the two calls breaks that.
    char *begin() { return data(); }
    char *end() { return data() + size(); }

    ZnByteArray &append(char c);
    ZnByteArray &append(const char *s, ZnSizeType n = -1);
    ZnByteArray &append(const ZnByteArray &a);
    ZnByteArray &append(ZnByteArrayView v);
    ZnByteArray &append(const std::string &s) { return append(s.data(), ZnSizeType(s.size())); }
    ZnByteArray &prepend(const ZnByteArray &a) { return insert(0, a); }
    ZnByteArray &insert(ZnSizeType pos, const ZnByteArray &a);
    ZnByteArray &insert(ZnSizeType pos, const char *s, ZnSizeType n);
    ZnByteArray &remove(ZnSizeType pos, ZnSizeType n);
    ZnByteArray &replace(ZnSizeType pos, ZnSizeType n, const ZnByteArray &with);
    ZnByteArray &operator+=(char c) { return append(c); }
    ZnByteArray &operator+=(const char *s) { return append(s); }
    ZnByteArray &operator+=(const ZnByteArray &a) { return append(a); }
    void push_back(char c) { append(c); }

    void resize(ZnSizeType n);
    void resize(ZnSizeType n, char fill);
    void reserve(ZnSizeType n);
    void squeeze();
    // Swapping in a fresh SharedArray makes the array null, not just empty, and leaves the bytes
    // seen by other copies alone.
    void clear() { d = ZnCorePrivate::SharedArray<char>(); }
    void truncate(ZnSizeType n);
    void chop(ZnSizeType n);
    ZnByteArray &fill(char c, ZnSizeType n = -1);

    // Out-of-range positions are clamped; mid(pos) with pos past the end is empty.
    ZnByteArray left(ZnSizeType n) const;
    ZnByteArray right(ZnSizeType n) const;
    ZnByteArray mid(ZnSizeType pos, ZnSizeType n = -1) const;
    ZnByteArray trimmed() const;
    ZnByteArray toLower() const;  // ASCII only
    ZnByteArray toUpper() const;  // ASCII only
    ZnList<ZnByteArray> split(char sep) const;

    ZnSizeType indexOf(char c, ZnSizeType from = 0) const noexcept;
    ZnSizeType indexOf(ZnByteArrayView needle, ZnSizeType from = 0) const noexcept;
    ZnSizeType lastIndexOf(char c, ZnSizeType from = -1) const noexcept;
    ZnSizeType lastIndexOf(ZnByteArrayView needle, ZnSizeType from = -1) const noexcept;
    bool contains(char c) const noexcept { return indexOf(c) >= 0; }
    bool contains(ZnByteArrayView needle) const noexcept;
    bool startsWith(ZnByteArrayView prefix) const noexcept;
    bool endsWith(ZnByteArrayView suffix) const noexcept;
    // The size test must come first, because at(0) has no byte to read in an empty array.
    bool startsWith(char c) const noexcept { return size() > 0 && at(0) == c; }
    bool endsWith(char c) const noexcept { return size() > 0 && back() == c; }

    // Decimal (or base-`base`) text of a number; toLongLong parses it back
    // (base 0 takes the C prefixes 0x and 0), setting *ok.
    static ZnByteArray number(long long n, int base = 10);
    static ZnByteArray number(unsigned long long n, int base = 10);
    // Without this overload number(5) would be ambiguous: int converts equally well to long long,
    // unsigned long long and double.
    static ZnByteArray number(int n, int base = 10) { return number(static_cast<long long>(n), base); }
    static ZnByteArray number(double n, char format = 'g', int precision = 6);
    long long toLongLong(bool *ok = nullptr, int base = 10) const noexcept;
    int toInt(bool *ok = nullptr, int base = 10) const noexcept;
    double toDouble(bool *ok = nullptr) const noexcept;

    std::string toStdString() const { return std::string(constData(), std::size_t(size())); }
    // The result points into this array's buffer, so it must not be used after the array is
    // changed or destroyed.
    std::string_view view() const noexcept { return std::string_view(constData(), std::size_t(size())); }

    int compare(ZnByteArrayView other) const noexcept;
    friend ZN_EXPORT bool operator==(const ZnByteArray &a, const ZnByteArray &b) noexcept;
    friend bool operator!=(const ZnByteArray &a, const ZnByteArray &b) noexcept { return !(a == b); }
    friend ZN_EXPORT bool operator<(const ZnByteArray &a, const ZnByteArray &b) noexcept;
    // The remaining orderings are derived from operator<, so they stay consistent with it: a > b
    // is b < a, and a <= b is !(b < a).
    friend bool operator>(const ZnByteArray &a, const ZnByteArray &b) noexcept { return b < a; }
    friend bool operator<=(const ZnByteArray &a, const ZnByteArray &b) noexcept { return !(b < a); }
    friend bool operator>=(const ZnByteArray &a, const ZnByteArray &b) noexcept { return !(a < b); }
    friend ZN_EXPORT bool operator==(const ZnByteArray &a, const char *b) noexcept;
    friend bool operator!=(const ZnByteArray &a, const char *b) noexcept { return !(a == b); }

    // Compares buffer identity, not content: equal bytes held in two separate buffers give false.
    bool isSharedWith(const ZnByteArray &o) const noexcept { return d.header() == o.d.header(); }

private:
    // The named parameter a is an lvalue, so std::move is needed to take over its buffer instead
    // of copying the handle.
    explicit ZnByteArray(ZnCorePrivate::SharedArray<char> &&a) noexcept : d(std::move(a)) {}
    ZnCorePrivate::SharedArray<char> d;
};

ZN_EXPORT ZnByteArray operator+(const ZnByteArray &a, const ZnByteArray &b);
ZN_EXPORT ZnByteArray operator+(const ZnByteArray &a, const char *b);
ZN_EXPORT ZnByteArray operator+(const ZnByteArray &a, char b);

// A non-owning view of bytes: a pointer and a length. Functions that only
// read bytes take one, so that a ZnByteArray, a C string, a std::string or a
// std::string_view can be passed without a copy; the bytes must outlive it.
//
//     ZnJsonDocument doc = ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())));
class ZnByteArrayView {
public:
    constexpr ZnByteArrayView() noexcept = default;
    constexpr ZnByteArrayView(const char *data, ZnSizeType size) noexcept : ptr(data), len(size) {}
    ZnByteArrayView(const char *cstr) noexcept : ptr(cstr), len(cstr ? ZnSizeType(std::strlen(cstr)) : 0) {}
    ZnByteArrayView(const unsigned char *data, ZnSizeType size) noexcept
        : ptr(reinterpret_cast<const char *>(data)), len(size) {}
    ZnByteArrayView(const ZnByteArray &a) noexcept : ptr(a.isNull() ? nullptr : a.constData()), len(a.size()) {}
    ZnByteArrayView(std::string_view s) noexcept : ptr(s.data()), len(ZnSizeType(s.size())) {}
    // Views the string's own bytes (without it, ZnByteArrayView(aStdString)
    // could also mean a view of a temporary ZnByteArray).
    ZnByteArrayView(const std::string &s) noexcept : ptr(s.data()), len(ZnSizeType(s.size())) {}

    constexpr const char *data() const noexcept { return ptr; }
    constexpr const char *constData() const noexcept { return ptr; }
    constexpr ZnSizeType size() const noexcept { return len; }
    constexpr ZnSizeType length() const noexcept { return len; }
    constexpr bool isNull() const noexcept { return ptr == nullptr; }
    constexpr bool isEmpty() const noexcept { return len == 0; }
    constexpr char at(ZnSizeType i) const noexcept { return ptr[i]; }
    constexpr char operator[](ZnSizeType i) const noexcept { return ptr[i]; }
    constexpr const char *begin() const noexcept { return ptr; }
    constexpr const char *end() const noexcept { return ptr + len; }
    // The caller must ensure that pos + n does not exceed size(). On "hello", mid(1, 3) points at
    // "ell".
    constexpr ZnByteArrayView mid(ZnSizeType pos, ZnSizeType n) const noexcept { return {ptr + pos, n}; }
    // With size 5, mid(2) has length 3. A pos past the end would make the length negative.
    constexpr ZnByteArrayView mid(ZnSizeType pos) const noexcept { return {ptr + pos, len - pos}; }
    constexpr ZnByteArrayView left(ZnSizeType n) const noexcept { return {ptr, n}; }
    // Both pointer and length are handed over, so a null view gives a null array and embedded NUL
    // bytes do not cut the text short.
    ZnByteArray toByteArray() const { return ZnByteArray(ptr, len); }
    std::string_view view() const noexcept { return std::string_view(ptr ? ptr : "", std::size_t(len)); }

    // Comparison goes through view(), which replaces a null pointer with "", so a null view equals
    // an empty one.
    friend bool operator==(ZnByteArrayView a, ZnByteArrayView b) noexcept { return a.view() == b.view(); }
    friend bool operator!=(ZnByteArrayView a, ZnByteArrayView b) noexcept { return a.view() != b.view(); }

private:
    const char *ptr = nullptr;
    ZnSizeType len = 0;
};

// Declared here without the default seed (hash.h adds it) so that std::hash
// needs no more than this header.
ZN_EXPORT std::size_t znHash(const ZnByteArray &key, std::size_t seed) noexcept;
ZN_EXPORT std::size_t znHash(ZnByteArrayView key, std::size_t seed) noexcept;

// The bytes as they are, with the stream's width and fill applied.
ZN_EXPORT std::ostream &operator<<(std::ostream &out, ZnByteArrayView bytes);
ZN_EXPORT std::ostream &operator<<(std::ostream &out, const ZnByteArray &bytes);

// Equal to znHash(key) with the default seed; a byte array and a view of the
// same bytes hash alike.
namespace std {
template <>
struct hash<ZnByteArray> {
    std::size_t operator()(const ZnByteArray &key) const noexcept { return znHash(key, 0); }
};
template <>
struct hash<ZnByteArrayView> {
    std::size_t operator()(ZnByteArrayView key) const noexcept { return znHash(key, 0); }
};
} // namespace std
