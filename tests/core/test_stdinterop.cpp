// ZnString, ZnByteArray and their views with the standard library: made from
// and given back as std::string, std::string_view and std::u16string_view,
// hashed by std::hash like znHash, written to a std::ostream; and the calls
// that compiled before these overloads still resolve as they did.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

template <typename T> std::string printed(const T &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

TEST(StdInterop, StringsFromStandardStringsKeepEveryByteAndAreNeverNull)
{
    // An embedded NUL, a two-byte and a four-byte sequence, and a bad byte.
    const std::string utf8 = "a\0\xc3\xa9\xf0\x9f\x98\x80\xff"s;
    const ZnString expected = ZnString::fromUtf8(utf8.data(), ZnSizeType(utf8.size()));
    ASSERT_EQ(expected.size(), 6); // a, NUL, é, a surrogate pair, U+FFFD
    EXPECT_EQ(ZnString::fromUtf8(utf8), expected);
    EXPECT_EQ(ZnString::fromUtf8(std::string_view(utf8)), expected);

    const std::string latin1 = "caf\xe9\0!"s;
    EXPECT_EQ(ZnString::fromLatin1(latin1), ZnString(u"caf\u00e9\0!", 6));
    EXPECT_EQ(ZnString::fromLatin1(std::string_view(latin1)), ZnString(u"caf\u00e9\0!", 6));
    EXPECT_EQ(ZnString::fromLocal8Bit("plain ascii"s), ZnString("plain ascii"));
    EXPECT_EQ(ZnString::fromLocal8Bit("plain ascii"sv), ZnString("plain ascii"));

    // No standard string is null, not even a default string_view, whose
    // data() is a null pointer.
    for (const ZnString &s : {ZnString::fromUtf8(std::string()), ZnString::fromUtf8(std::string_view()),
                              ZnString::fromLatin1(std::string()), ZnString::fromLatin1(std::string_view()),
                              ZnString::fromLocal8Bit(std::string()), ZnString::fromLocal8Bit(std::string_view()),
                              ZnString(std::u16string_view()), ZnString::fromUtf16(std::u16string_view())}) {
        EXPECT_FALSE(s.isNull());
        EXPECT_TRUE(s.isEmpty());
    }
    EXPECT_FALSE(ZnByteArray(std::string()).isNull());
    EXPECT_FALSE(ZnByteArray(std::string_view()).isNull());
}

TEST(StdInterop, ByteArraysFromStandardStrings)
{
    const std::string bytes = "x\0y\xff"s;
    ZnByteArray implicitly = bytes; // from std::string, implicitly
    EXPECT_EQ(implicitly.size(), 4);
    EXPECT_EQ(implicitly.toStdString(), bytes);
    const ZnByteArray fromView(std::string_view(bytes).substr(1));
    EXPECT_EQ(fromView.view(), "\0y\xff"sv);
    // A function taking a ZnByteArray accepts a std::string.
    auto size = [](const ZnByteArray &a) { return a.size(); };
    EXPECT_EQ(size(bytes), 4);
    ZnByteArray appended("<");
    appended.append(bytes);
    EXPECT_EQ(appended.size(), 5);

    // The views made from a std::string look at its own bytes, not at those
    // of a temporary copy.
    const ZnByteArrayView view(bytes);
    EXPECT_EQ(view.data(), bytes.data());
    EXPECT_EQ(view.size(), 4);
    const ZnLatin1String latin1(bytes);
    EXPECT_EQ(latin1.data(), bytes.data());
    EXPECT_EQ(latin1.size(), 4);
}

TEST(StdInterop, U16StringViewBothWays)
{
    const std::u16string text = u"h\u00e9llo \U0001F600"s;
    const ZnString s(text);
    EXPECT_EQ(s.size(), ZnSizeType(text.size()));
    EXPECT_EQ(s.view(), text);
    EXPECT_EQ(ZnString::fromUtf16(std::u16string_view(text).substr(1, 4)), ZnString(u"\u00e9llo"));
    // view() looks at the string's own units; a null string views as empty.
    EXPECT_EQ(s.view().data(), s.utf16());
    EXPECT_TRUE(ZnString().view().empty());
    EXPECT_EQ(ZnStringView(s).view(), s.view());
}

TEST(StdInterop, StdHashIsZnHashAndAgreesAcrossTheStringTypes)
{
    const struct {
        const char *latin1;
        ZnSizeType size;
    } cases[] = {{"", 0}, {"a", 1}, {"caf\xe9", 4}, {"seven b", 7}, {"exactly eight!!\0tail", 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.latin1);
        const ZnLatin1String latin1(c.latin1, c.size);
        const ZnString s(latin1);
        const ZnByteArray bytes(c.latin1, c.size);
        EXPECT_EQ(std::hash<ZnString>()(s), znHash(s));
        EXPECT_EQ(std::hash<ZnStringView>()(ZnStringView(s)), znHash(s));
        EXPECT_EQ(std::hash<ZnLatin1String>()(latin1), znHash(s));
        EXPECT_EQ(std::hash<ZnByteArray>()(bytes), znHash(bytes));
        EXPECT_EQ(std::hash<ZnByteArrayView>()(ZnByteArrayView(bytes)), znHash(bytes));
    }
    // Null and empty are equal, so they must hash alike.
    EXPECT_EQ(std::hash<ZnString>()(ZnString()), std::hash<ZnString>()(ZnString("")));
    EXPECT_EQ(std::hash<ZnByteArray>()(ZnByteArray()), std::hash<ZnByteArray>()(ZnByteArray("")));

    std::unordered_set<ZnString> names{ZnString("alpha"), ZnString(u"\u00e9t\u00e9"), ZnString("alpha")};
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.count(ZnString::fromLatin1("\xe9t\xe9")), 1u);
    std::unordered_map<ZnByteArray, int> counts;
    ++counts[ZnByteArray("k")];
    ++counts[std::string("k")];
    EXPECT_EQ(counts.at("k"), 2);
}

TEST(StdInterop, StreamsWriteUtf8)
{
    EXPECT_EQ(printed(ZnString(u"caf\u00e9 \U0001F600")), "caf\xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_EQ(printed(ZnStringView(u"view")), "view");
    EXPECT_EQ(printed(ZnLatin1String("caf\xe9")), "caf\xc3\xa9");
    // A lone surrogate cannot be written in UTF-8: U+FFFD stands for it.
    EXPECT_EQ(printed(ZnString(u"a\xd800z", 3)), "a\xef\xbf\xbdz");
    // Byte arrays go out as they are, NUL included.
    EXPECT_EQ(printed(ZnByteArray("\xff\0b", 3)), "\xff\0b"s);
    EXPECT_EQ(printed(ZnByteArrayView("raw")), "raw");
    EXPECT_EQ(printed(ZnString()), "");

    // Width, fill and adjustment apply as to a std::string, and the width is
    // reset after one value.
    std::ostringstream out;
    out << std::setw(6) << std::setfill('.') << ZnString("ab") << '|' << std::left << std::setw(4) << ZnByteArray("cd")
        << '|' << ZnString("ef");
    EXPECT_EQ(out.str(), "....ab|cd..|ef");
}

// The calls that compiled before the standard-library overloads pick what
// they picked then (checked when this file compiles).
namespace overloads {

struct TakesString {};
struct TakesStringView {};
TakesString pick(const ZnString &);
TakesStringView pick(ZnStringView);

struct TakesArray {};
struct TakesArrayView {};
TakesArray pickBytes(const ZnByteArray &);
TakesArrayView pickBytes(ZnByteArrayView);

// Declared only: they stand in unevaluated operands.
extern const char *const cstr;
extern const ZnString zstr;
extern const ZnByteArray zbytes;

// The view overloads keep what converts to a view only.
static_assert(std::is_same_v<decltype(pick(std::u16string_view())), TakesStringView>);
static_assert(std::is_same_v<decltype(pick(zstr)), TakesString>);
static_assert(std::is_same_v<decltype(pickBytes(std::string_view())), TakesArrayView>);
static_assert(std::is_same_v<decltype(pickBytes(zbytes)), TakesArray>);

// Each of these has one best overload (an ambiguity would not compile).
static_assert(std::is_same_v<decltype(ZnString::fromUtf8("literal")), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromUtf8(cstr)), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromUtf8(nullptr)), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromUtf8(zbytes)), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromUtf8(ZnByteArrayView())), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromLatin1("literal")), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromLatin1(zbytes)), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromLocal8Bit(cstr)), ZnString>);
static_assert(std::is_same_v<decltype(ZnString::fromUtf16(u"literal")), ZnString>);
static_assert(std::is_constructible_v<ZnByteArrayView, std::string>);
static_assert(std::is_constructible_v<ZnLatin1String, std::string>);
static_assert(std::is_constructible_v<ZnByteArray, const char *>);
static_assert(std::is_constructible_v<ZnByteArray, std::nullptr_t>);
static_assert(std::is_constructible_v<ZnString, const char16_t *>);
static_assert(std::is_convertible_v<const char *, ZnString>);
// What must stay explicit, or the overload pairs above would be ambiguous.
static_assert(!std::is_convertible_v<std::string_view, ZnByteArray>);
static_assert(!std::is_convertible_v<std::u16string_view, ZnString>);
static_assert(std::is_convertible_v<std::string, ZnByteArray>);

} // namespace overloads

TEST(StdInterop, ExistingCallsStillMeanWhatTheyMeant)
{
    // Null pointers still make null strings; literals are still C strings.
    EXPECT_TRUE(ZnString::fromUtf8(nullptr).isNull());
    EXPECT_TRUE(ZnByteArray(nullptr).isNull());
    EXPECT_EQ(ZnString::fromUtf8("a\0b"), ZnString("a")); // up to the NUL
    EXPECT_EQ(printed("literal"), "literal");
    ZnString s = "utf-8 \xc3\xa9";
    EXPECT_EQ(s, ZnString(u"utf-8 \u00e9"));
}
