// ZnString: implicitly shared UTF-16 text; ZnStringView and ZnLatin1String:
// non-owning views of UTF-16 and Latin-1 text.
//
// A default-constructed string is null; a string made from an empty range is
// empty but not null, and most operations keep that difference. Positions and
// lengths count UTF-16 code units. Comparison is by code unit unless a case
// sensitivity says otherwise; case-insensitive operations compare the simple
// case folding of one code unit at a time. data() is always followed by a
// zero unit. Copies share their buffer until one of them changes.
//
// With the standard library: fromUtf8, fromLatin1 and fromLocal8Bit take a
// std::string or std::string_view, fromUtf16 and an explicit constructor a
// std::u16string_view, and view() gives one back; strings made from the
// standard types are never null. std::hash (equal to znHash) and operator<<
// (UTF-8; Latin-1 text is converted) are defined for ZnString, ZnStringView
// and ZnLatin1String; a string, a view and a Latin-1 view of the same text
// hash alike.
//
//     ZnString name = ZnString::fromUtf8(std::string("Zoë"));
//     std::unordered_map<ZnString, int> ages{{name, 31}};
//     std::cout << name << " is " << ages[name] << '\n';
#pragma once

#include <zntext/core/bytearray.h>
#include <zntext/core/char.h>

#include <string>
#include <string_view>

// Stores text as UTF-16 units in a shared array and hands it around through pointer-and-length
// views. Searches and comparisons are declared on ZnStringView, to which a ZnString converts
// implicitly, so string comparisons are done by wrapping both sides in views. A view borrows the
// string's buffer, so the string must outlive it and stay unmodified while the view is in use.
// Null travels in both directions: a null string gives a view with a null pointer, and toString()
// turns that back into a null string. The two conversions that need ZnString to be complete are
// defined at the end, after both classes.
class ZnString;
class ZnLatin1String;

// A non-owning view of UTF-16 text: a pointer and a length, with the
// read-only operations of ZnString. The text must outlive the view. Functions
// that only read text take a ZnStringView, so that a ZnString, a char16_t
// literal or a std::u16string_view can be passed without a copy.
//
//     bool isKeyword(ZnStringView word) { return word == ZnStringView(u"class"); }
//     isKeyword(u"class");                 // no ZnString is made
//     isKeyword(ZnString::fromUtf8(utf8)); // nor copied
class ZnStringView {
public:
    constexpr ZnStringView() noexcept = default;
    constexpr ZnStringView(const ZnChar *data, ZnSizeType size) noexcept : ptr(data), len(size) {}
    // The cast relies on ZnChar having the size and layout of a single char16_t. Adding a member
    // to ZnChar would break this and the other casts between the two pointer types.
    ZnStringView(const char16_t *data, ZnSizeType size) noexcept
        : ptr(reinterpret_cast<const ZnChar *>(data)), len(size) {}
    // A null pointer gives a null view of length 0, while u"" gives an empty view that is not
    // null. The length is found by scanning for a zero unit, so text with embedded zeros needs the
    // constructor that takes a size.
    ZnStringView(const char16_t *cstr) noexcept
        : ptr(reinterpret_cast<const ZnChar *>(cstr)),
          len(cstr ? ZnSizeType(std::char_traits<char16_t>::length(cstr)) : 0) {}
    ZnStringView(std::u16string_view s) noexcept : ZnStringView(s.data(), ZnSizeType(s.size())) {}
    inline ZnStringView(const ZnString &s) noexcept;

    constexpr const ZnChar *data() const noexcept { return ptr; }
    constexpr const ZnChar *constData() const noexcept { return ptr; }
    const char16_t *utf16() const noexcept { return reinterpret_cast<const char16_t *>(ptr); }
    constexpr ZnSizeType size() const noexcept { return len; }
    constexpr ZnSizeType length() const noexcept { return len; }
    constexpr bool isNull() const noexcept { return ptr == nullptr; }
    constexpr bool isEmpty() const noexcept { return len == 0; }
    // There is no bounds check: i must lie in 0 to size() - 1, which rules out calling this on an
    // empty or null view.
    constexpr ZnChar at(ZnSizeType i) const noexcept { return ptr[i]; }
    constexpr ZnChar operator[](ZnSizeType i) const noexcept { return ptr[i]; }
    constexpr const ZnChar *begin() const noexcept { return ptr; }
    constexpr const ZnChar *end() const noexcept { return ptr + len; }
    constexpr ZnChar front() const noexcept { return ptr[0]; }
    // An empty view would index -1 here, so callers test isEmpty() first.
    constexpr ZnChar back() const noexcept { return ptr[len - 1]; }
    // Unlike ZnString's, these do not clamp: the range must lie in the view.
    constexpr ZnStringView mid(ZnSizeType pos) const noexcept { return {ptr + pos, len - pos}; }
    // Here n is taken as the length exactly as given, so -1 does not mean "to the end" as it does
    // for ZnString::mid. Use the one-argument form for that: on a view of 5 units, mid(2) starts
    // at unit 2 and has length 3.
    constexpr ZnStringView mid(ZnSizeType pos, ZnSizeType n) const noexcept { return {ptr + pos, n}; }
    constexpr ZnStringView left(ZnSizeType n) const noexcept { return {ptr, n}; }
    // For a view of 5 units, right(2) starts at ptr + 3 and has length 2. An n above size() would
    // start before the view.
    constexpr ZnStringView right(ZnSizeType n) const noexcept { return {ptr + len - n, n}; }
    // A null view is presented as an empty literal, so the standard view has a valid pointer. The
    // null state is lost here, which is why the operators built on view() treat null and empty as
    // equal.
    std::u16string_view view() const noexcept { return std::u16string_view(utf16() ? utf16() : u"", std::size_t(len)); }
    inline ZnString toString() const;

    ZN_EXPORT int compare(ZnStringView other, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT ZnSizeType indexOf(ZnStringView needle, ZnSizeType from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT ZnSizeType indexOf(ZnChar c, ZnSizeType from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT ZnSizeType lastIndexOf(ZnStringView needle, ZnSizeType from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT ZnSizeType lastIndexOf(ZnChar c, ZnSizeType from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT bool startsWith(ZnStringView prefix, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZN_EXPORT bool endsWith(ZnStringView suffix, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool contains(ZnStringView needle, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept { return indexOf(needle, 0, cs) >= 0; }
    ZN_EXPORT ZnStringView trimmed() const noexcept;
    ZN_EXPORT ZnByteArray toUtf8() const;
    ZN_EXPORT ZnByteArray toLatin1() const;

    friend bool operator==(ZnStringView a, ZnStringView b) noexcept { return a.view() == b.view(); }
    friend bool operator!=(ZnStringView a, ZnStringView b) noexcept { return a.view() != b.view(); }
    // Orders by the value of the 16-bit units, not by code point. U+1F600 starts with the
    // surrogate 0xD83D and therefore sorts before U+FF5E, although its code point is larger.
    friend bool operator<(ZnStringView a, ZnStringView b) noexcept { return a.view() < b.view(); }

private:
    const ZnChar *ptr = nullptr;
    ZnSizeType len = 0;
};

// A view of Latin-1 bytes, used where text is known to be 8-bit.
class ZnLatin1String {
public:
    constexpr ZnLatin1String() noexcept = default;
    constexpr ZnLatin1String(const char *data, ZnSizeType size) noexcept : ptr(data), len(size) {}
    ZnLatin1String(const char *cstr) noexcept : ptr(cstr), len(cstr ? ZnSizeType(std::strlen(cstr)) : 0) {}
    ZnLatin1String(const ZnByteArray &a) noexcept : ptr(a.isNull() ? nullptr : a.constData()), len(a.size()) {}
    // Views the string's own bytes, not those of a temporary ZnByteArray.
    ZnLatin1String(const std::string &s) noexcept : ptr(s.data()), len(ZnSizeType(s.size())) {}
    constexpr const char *data() const noexcept { return ptr; }
    constexpr const char *latin1() const noexcept { return ptr; }
    constexpr ZnSizeType size() const noexcept { return len; }
    constexpr bool isNull() const noexcept { return ptr == nullptr; }
    constexpr bool isEmpty() const noexcept { return len == 0; }
    constexpr ZnChar at(ZnSizeType i) const noexcept { return ZnChar(ptr[i]); }
    constexpr ZnChar operator[](ZnSizeType i) const noexcept { return ZnChar(ptr[i]); }

private:
    const char *ptr = nullptr;
    ZnSizeType len = 0;
};

// Implicitly shared UTF-16 text, the library's string: copies are cheap and
// share their buffer until one of them changes. Built from UTF-8 (the
// const char * constructor and fromUtf8), Latin-1, the locale's encoding,
// UTF-16 and UTF-32, and converted back with toUtf8() and its peers.
// Positions and lengths count UTF-16 code units.
//
//     ZnString greeting = ZnString::fromUtf8(std::string("hello, wörld"));
//     greeting.replace(ZnStringView(u"wörld"), ZnStringView(u"world"));
//     std::cout << greeting.toUpper() << '\n'; // HELLO, WORLD
class ZN_EXPORT ZnString {
public:
    ZnString() noexcept = default;
    ZnString(const ZnChar *unicode, ZnSizeType size = -1);  // -1: up to a zero unit; null pointer: null string
    ZnString(ZnChar c);
    ZnString(ZnSizeType size, ZnChar fill);
    ZnString(const char16_t *s, ZnSizeType size = -1) : ZnString(reinterpret_cast<const ZnChar *>(s), size) {}
    ZnString(ZnLatin1String s);
    explicit ZnString(ZnStringView v);
    // Explicit: an implicit one would make calls that take either a ZnString
    // or a ZnStringView ambiguous.
    explicit ZnString(std::u16string_view s) : ZnString(s.data() ? s.data() : u"", ZnSizeType(s.size())) {}
    // ASCII (or UTF-8) literals.
    ZnString(const char *utf8) : ZnString(fromUtf8(utf8)) {}

    // -1 for size means "up to the terminating NUL"; a null pointer gives a null string.
    static ZnString fromUtf8(const char *s, ZnSizeType size = -1);
    static ZnString fromUtf8(const ZnByteArray &a);
    static ZnString fromUtf8(ZnByteArrayView v);
    static ZnString fromUtf8(std::string_view s) { return fromUtf8(s.data() ? s.data() : "", ZnSizeType(s.size())); }
    static ZnString fromUtf8(const std::string &s) { return fromUtf8(s.data(), ZnSizeType(s.size())); }
    static ZnString fromLatin1(const char *s, ZnSizeType size = -1);
    static ZnString fromLatin1(const ZnByteArray &a) { return a.isNull() ? ZnString() : fromLatin1(a.constData(), a.size()); }
    static ZnString fromLatin1(std::string_view s) { return fromLatin1(s.data() ? s.data() : "", ZnSizeType(s.size())); }
    static ZnString fromLatin1(const std::string &s) { return fromLatin1(s.data(), ZnSizeType(s.size())); }
    static ZnString fromUtf16(const char16_t *s, ZnSizeType size = -1) { return ZnString(s, size); }
    static ZnString fromUtf16(std::u16string_view s) { return ZnString(s); }
    static ZnString fromUcs4(const char32_t *s, ZnSizeType size = -1);
    static ZnString fromStdU16String(const std::u16string &s) { return ZnString(s.data(), ZnSizeType(s.size())); }
    // Text in the encoding of the process's locale.
    static ZnString fromLocal8Bit(const char *s, ZnSizeType size = -1);
    static ZnString fromLocal8Bit(std::string_view s) { return fromLocal8Bit(s.data() ? s.data() : "", ZnSizeType(s.size())); }
    static ZnString fromLocal8Bit(const std::string &s) { return fromLocal8Bit(s.data(), ZnSizeType(s.size())); }
    // An uninitialised string of `size` units, for filling through data().
    static ZnString uninitialized(ZnSizeType size);

    ZnByteArray toUtf8() const;
    ZnByteArray toLatin1() const;  // units above 0xFF become "?"
    ZnByteArray toLocal8Bit() const;
    std::u32string toUcs4() const;
    std::u16string toStdU16String() const { return std::u16string(utf16(), std::size_t(size())); }
    std::string toStdString() const { return toUtf8().toStdString(); }
    // The units in place; valid until the string changes.
    std::u16string_view view() const noexcept { return std::u16string_view(utf16(), std::size_t(size())); }

    bool isNull() const noexcept { return d.isNull(); }
    // True for null and for empty strings alike; use isNull() to tell them apart.
    bool isEmpty() const noexcept { return d.size() == 0; }
    ZnSizeType size() const noexcept { return d.size(); }
    ZnSizeType length() const noexcept { return d.size(); }
    ZnSizeType count() const noexcept { return d.size(); }
    ZnSizeType capacity() const noexcept { return d.capacity(); }

    const ZnChar *unicode() const noexcept { return reinterpret_cast<const ZnChar *>(utf16()); }
    // A null string yields the literal u"", so callers get a zero-terminated pointer without a
    // check. The pointer therefore cannot reveal whether the string is null, and code that cares
    // must ask isNull().
    const char16_t *utf16() const noexcept { return d.isNull() ? u"" : d.data(); }
    const ZnChar *constData() const noexcept { return unicode(); }
    const ZnChar *data() const noexcept { return unicode(); }
    // Detaching first keeps writes away from other strings: after b = a, writing through b.data()
    // leaves a unchanged. Pointers obtained earlier from the const accessors may refer to the old
    // buffer afterwards.
    ZnChar *data();  // detaches
    // Reads the array directly, without the substitute that utf16() has for null, so i must be a
    // valid index of a non-null string.
    ZnChar at(ZnSizeType i) const noexcept { return ZnChar(d.data()[i]); }
    ZnChar operator[](ZnSizeType i) const noexcept { return at(i); }
    // Goes through data() and so checks for sharing on each call; a loop that writes many units
    // can fetch data() once. The reference lasts only until the buffer is replaced.
    ZnChar &operator[](ZnSizeType i) { return data()[i]; }
    ZnChar front() const noexcept { return at(0); }
    ZnChar back() const noexcept { return at(size() - 1); }
    const ZnChar *begin() const noexcept { return unicode(); }
    const ZnChar *end() const noexcept { return unicode() + size(); }
    const ZnChar *cbegin() const noexcept { return begin(); }
    const ZnChar *cend() const noexcept { return end(); }
    ZnChar *begin() { return data(); }
    // Calls data() again, which normally finds the buffer already unshared by begin(). If the
    // string is copied between the two calls, this one detaches again and the two pointers belong
    // to different buffers.
    ZnChar *end() { return data() + size(); }

    // Out-of-range positions are clamped: mid of a position past the end is
    // null, of a position at the end empty.
    ZnString left(ZnSizeType n) const;
    ZnString right(ZnSizeType n) const;
    ZnString mid(ZnSizeType pos, ZnSizeType n = -1) const;
    // With 5 units, chopped(2) is left(3). An n above size() passes a negative count on to left().
    ZnString chopped(ZnSizeType n) const { return left(size() - n); }
    ZnString trimmed() const;
    ZnString simplified() const;
    ZnString toLower() const;
    ZnString toUpper() const;
    ZnString toCaseFolded() const;
    ZnString repeated(ZnSizeType times) const;
    ZnList<ZnString> split(ZnStringView sep, bool keepEmptyParts = true, Zn::CaseSensitivity cs = Zn::CaseSensitive) const;
    ZnList<ZnString> split(ZnChar sep, bool keepEmptyParts = true, Zn::CaseSensitivity cs = Zn::CaseSensitive) const;

    ZnSizeType indexOf(ZnStringView s, ZnSizeType from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZnSizeType indexOf(ZnChar c, ZnSizeType from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    // Also lets a plain "..." literal be searched for: ZnStringView has no constructor from const
    // char *, but ZnString has one, which decodes UTF-8.
    ZnSizeType indexOf(const ZnString &s, ZnSizeType from = 0, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept { return indexOf(ZnStringView(s), from, cs); }
    ZnSizeType lastIndexOf(ZnStringView s, ZnSizeType from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZnSizeType lastIndexOf(ZnChar c, ZnSizeType from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    ZnSizeType lastIndexOf(const ZnString &s, ZnSizeType from = -1, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept { return lastIndexOf(ZnStringView(s), from, cs); }
    bool contains(ZnStringView s, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept { return indexOf(s, 0, cs) >= 0; }
    bool contains(ZnChar c, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept { return indexOf(c, 0, cs) >= 0; }
    ZnSizeType count(ZnStringView s, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(ZnStringView s, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool startsWith(ZnChar c, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(ZnStringView s, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    bool endsWith(ZnChar c, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;

    ZnString &append(ZnChar c);
    ZnString &append(ZnStringView s);
    // The size goes straight into a view, so -1 does not mean "up to a zero unit" here as it does
    // in the constructors.
    ZnString &append(const ZnChar *s, ZnSizeType n) { return append(ZnStringView(s, n)); }
    ZnString &append(const ZnString &s);
    ZnString &append(ZnLatin1String s);
    ZnString &append(const char *utf8) { return append(fromUtf8(utf8)); }
    ZnString &prepend(ZnStringView s) { return insert(0, s); }
    ZnString &insert(ZnSizeType pos, ZnStringView s);
    // The view points at the parameter c, so it is valid only for the duration of this call.
    ZnString &insert(ZnSizeType pos, ZnChar c) { return insert(pos, ZnStringView(&c, 1)); }
    ZnString &remove(ZnSizeType pos, ZnSizeType n);
    // Removal is replacement by an empty, non-null view.
    ZnString &remove(ZnStringView s, Zn::CaseSensitivity cs = Zn::CaseSensitive) { return replace(s, ZnStringView(u"", 0), cs); }
    ZnString &remove(ZnChar c, Zn::CaseSensitivity cs = Zn::CaseSensitive);
    ZnString &replace(ZnSizeType pos, ZnSizeType n, ZnStringView with);
    ZnString &replace(ZnStringView before, ZnStringView after, Zn::CaseSensitivity cs = Zn::CaseSensitive);
    ZnString &replace(ZnChar before, ZnChar after, Zn::CaseSensitivity cs = Zn::CaseSensitive);
    ZnString &operator+=(ZnChar c) { return append(c); }
    ZnString &operator+=(ZnStringView s) { return append(s); }
    ZnString &operator+=(const ZnString &s) { return append(s); }
    ZnString &operator+=(ZnLatin1String s) { return append(s); }
    // Decodes the bytes as UTF-8, unlike the ZnLatin1String overload. The bytes C3 A9 append the
    // single unit U+00E9 here, but two units, U+00C3 and U+00A9, when passed as Latin-1.
    ZnString &operator+=(const char *utf8) { return append(utf8); }
    void push_back(ZnChar c) { append(c); }

    void resize(ZnSizeType n);
    void resize(ZnSizeType n, ZnChar fill);
    void reserve(ZnSizeType n);
    void squeeze();
    // Leaves the string null, not merely empty, and gives up its buffer along with any reserved
    // capacity. Strings that shared the buffer keep their text.
    void clear() { d = ZnCorePrivate::SharedArray<char16_t>(); }
    void truncate(ZnSizeType n);
    void chop(ZnSizeType n);
    ZnString &fill(ZnChar c, ZnSizeType n = -1);
    void detach();  // makes the buffer unshared (and non-null)

    static ZnString number(long long n, int base = 10);
    static ZnString number(unsigned long long n, int base = 10);
    // Without this overload a call such as number(5) would be ambiguous between the long long,
    // unsigned long long and double forms.
    static ZnString number(int n, int base = 10) { return number(static_cast<long long>(n), base); }
    static ZnString number(double n, char format = 'g', int precision = 6);
    long long toLongLong(bool *ok = nullptr, int base = 10) const noexcept;
    int toInt(bool *ok = nullptr, int base = 10) const noexcept;
    double toDouble(bool *ok = nullptr) const noexcept;

    int compare(ZnStringView other, Zn::CaseSensitivity cs = Zn::CaseSensitive) const noexcept;
    static int compare(ZnStringView a, ZnStringView b, Zn::CaseSensitivity cs = Zn::CaseSensitive) noexcept { return a.compare(b, cs); }

    // Compares through views, so a null string equals an empty one although isNull() differs. The
    // remaining relational operators are derived from this and from operator<, so they agree on
    // that.
    friend bool operator==(const ZnString &a, const ZnString &b) noexcept { return ZnStringView(a) == ZnStringView(b); }
    friend bool operator!=(const ZnString &a, const ZnString &b) noexcept { return !(a == b); }
    friend bool operator<(const ZnString &a, const ZnString &b) noexcept { return ZnStringView(a) < ZnStringView(b); }
    friend bool operator>(const ZnString &a, const ZnString &b) noexcept { return b < a; }
    friend bool operator<=(const ZnString &a, const ZnString &b) noexcept { return !(b < a); }
    friend bool operator>=(const ZnString &a, const ZnString &b) noexcept { return !(a < b); }
    // Builds a temporary string from b by decoding UTF-8; a null b becomes a null string and so
    // equals any empty one. The char16_t overload compares in place without a temporary.
    friend bool operator==(const ZnString &a, const char *b) noexcept { return a == ZnString::fromUtf8(b); }
    friend bool operator!=(const ZnString &a, const char *b) noexcept { return !(a == b); }
    friend bool operator==(const ZnString &a, const char16_t *b) noexcept { return ZnStringView(a) == ZnStringView(b); }
    friend bool operator!=(const ZnString &a, const char16_t *b) noexcept { return !(a == b); }

    // Tests for the same buffer, not the same text: equal strings built separately are not shared.
    bool isSharedWith(const ZnString &o) const noexcept { return d.header() == o.d.header(); }
    bool isDetached() const noexcept { return !d.isShared(); }

private:
    // Takes over an array that is already filled, without copying its units.
    explicit ZnString(ZnCorePrivate::SharedArray<char16_t> &&a) noexcept : d(std::move(a)) {}
    // The sole data member. ZnString declares no copy, move or destructor of its own, so sharing
    // and releasing the buffer rest entirely on this array, and a null array is what makes the
    // string null.
    ZnCorePrivate::SharedArray<char16_t> d;
};

ZN_EXPORT ZnString operator+(const ZnString &a, const ZnString &b);
ZN_EXPORT ZnString operator+(const ZnString &a, ZnChar b);
ZN_EXPORT ZnString operator+(ZnChar a, const ZnString &b);
ZN_EXPORT ZnString operator+(const ZnString &a, const char *b);
ZN_EXPORT ZnString operator+(const char *a, const ZnString &b);

// The isNull() test is needed because unicode() returns a non-null literal for a null string;
// without it the null state would be lost in the view. Beware of temporaries: a view initialised
// from a + b dangles once that statement ends.
inline ZnStringView::ZnStringView(const ZnString &s) noexcept
    : ptr(s.isNull() ? nullptr : s.unicode()), len(s.size()) {}
// A non-null pointer with length 0 gives an empty string, a null pointer a null one. The length is
// passed explicitly, so the text needs no terminating zero.
inline ZnString ZnStringView::toString() const { return ptr ? ZnString(ptr, len) : ZnString(); }

// Declared here without the default seed (hash.h adds it) so that std::hash
// needs no more than this header.
ZN_EXPORT std::size_t znHash(const ZnString &key, std::size_t seed) noexcept;
ZN_EXPORT std::size_t znHash(ZnStringView key, std::size_t seed) noexcept;

// The text in UTF-8 (lone surrogates become U+FFFD), with the stream's width
// and fill applied.
ZN_EXPORT std::ostream &operator<<(std::ostream &out, ZnStringView text);
ZN_EXPORT std::ostream &operator<<(std::ostream &out, const ZnString &text);
ZN_EXPORT std::ostream &operator<<(std::ostream &out, ZnLatin1String text);

namespace std {
// Equal to znHash(key) with the default seed.
template <>
struct hash<ZnString> {
    std::size_t operator()(const ZnString &key) const noexcept { return znHash(key, 0); }
};
template <>
struct hash<ZnStringView> {
    std::size_t operator()(ZnStringView key) const noexcept { return znHash(key, 0); }
};
// The hash of the same text as a ZnString, so that it can look up strings.
template <>
struct hash<ZnLatin1String> {
    std::size_t operator()(ZnLatin1String key) const { return znHash(ZnString(key), 0); }
};
} // namespace std
