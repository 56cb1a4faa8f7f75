// ZnString, ZnStringView and ZnByteArray: null versus empty, sharing, the
// clamping of substrings, searching, editing, case and numbers.

#include <zntext/core.h>

#include <gtest/gtest.h>

// Pins down the behaviour of the string, byte array, container and character types by comparing
// calls on short literals with fixed results. The tests need no order among themselves, since each
// builds its own values, and several loop over a table whose rows hold the arguments and the
// expected outcome. Two of them touch process-wide state: the environment test sets a variable and
// leaves it set, and the logging test swaps the message handler. That handler passes its arguments
// back through two namespace-level variables, which are read once the previous handler is in place
// again.
TEST(String, NullDiffersFromEmpty)
{
    ZnString null;
    ZnString empty(u"", 0);
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(null, empty);  // equal as text
    EXPECT_TRUE(ZnString::fromUtf8(nullptr).isNull());
    EXPECT_FALSE(ZnString::fromUtf8("").isNull());
    EXPECT_FALSE(ZnString::fromLatin1("", 0).isNull());
    // Even a null string hands out a readable terminator, so callers may read the units without a
    // null check.
    EXPECT_EQ(null.utf16()[0], 0);
    EXPECT_TRUE(ZnByteArray().isNull());
    EXPECT_FALSE(ZnByteArray("").isNull());
    EXPECT_TRUE(ZnByteArray(nullptr).isNull());
}

TEST(String, CopiesShareUntilWritten)
{
    ZnString a = ZnString::fromUtf8("shared text");
    ZnString b = a;
    EXPECT_TRUE(a.isSharedWith(b));
    // Writing through the subscript is what detaches b: it gets text of its own, and a keeps the
    // old content.
    b[0] = ZnChar(u'S');
    EXPECT_FALSE(a.isSharedWith(b));
    EXPECT_EQ(a, "shared text");
    EXPECT_EQ(b, "Shared text");

    ZnByteArray x("bytes");
    ZnByteArray y = x;
    y.append('!');
    EXPECT_EQ(x, "bytes");
    EXPECT_EQ(y, "bytes!");
}

TEST(String, SubstringsClamp)
{
    const ZnString s = ZnString::fromUtf8("abcdef");
    struct Case {
        ZnSizeType pos, n;
        const char *expected;
        // Checked apart from the text because null and empty compare equal, so the comparison with
        // expected cannot tell them apart.
        bool null;
    } cases[] = {
        {0, -1, "abcdef", false}, {2, 2, "cd", false}, {4, 10, "ef", false}, {6, -1, "", false},
        {7, -1, "", true},        {-2, 4, "ab", false}, {-2, -1, "abcdef", false}, {-5, 2, "", false},
    };
    // The window is clipped to the text: position -2 with length 4 covers -2 to 1, of which 0 and
    // 1 exist, giving "ab". Position 6 is the end and gives an empty string, while 7 lies beyond
    // it and gives null. A window wholly before the start, -5 with length 2, is empty but not
    // null.
    for (const Case &c : cases) {
        ZnString m = s.mid(c.pos, c.n);
        EXPECT_EQ(m, c.expected) << c.pos << "," << c.n;
        EXPECT_EQ(m.isNull(), c.null) << c.pos << "," << c.n;
    }
    // A negative length means "up to the end" for mid(), but left() yields no text for it.
    EXPECT_EQ(s.left(-1), "");
    EXPECT_EQ(s.left(3), "abc");
    EXPECT_EQ(s.left(99), "abcdef");
    EXPECT_EQ(s.right(2), "ef");
    EXPECT_EQ(ZnByteArray("abcdef").mid(2, 2), "cd");
    EXPECT_TRUE(ZnByteArray("abc").mid(4).isNull());
}

TEST(String, Searching)
{
    const ZnString s = ZnString::fromUtf8("Hello, hello, HELLO");
    EXPECT_EQ(s.indexOf(ZnString("hello")), 7);
    EXPECT_EQ(s.indexOf(ZnString("hello"), 0, Zn::CaseInsensitive), 0);
    EXPECT_EQ(s.lastIndexOf(ZnString("hello"), -1, Zn::CaseInsensitive), 14);
    EXPECT_EQ(s.lastIndexOf(ZnString("hello")), 7);
    // The 'o' at index 4 lies before the start index, so the next one, at 11, is found.
    EXPECT_EQ(s.indexOf(ZnChar(u'o'), 5), 11);
    EXPECT_EQ(s.indexOf(ZnString("xyz")), -1);
    // An empty needle is found at the start index while it lies within the subject.
    EXPECT_EQ(s.indexOf(ZnString(u"", 0), 3), 3);
    EXPECT_EQ(s.indexOf(ZnString(u"", 0), s.size()), s.size());
    EXPECT_EQ(s.indexOf(ZnString(u"", 0), s.size() + 1), -1);
    EXPECT_EQ(s.count(ZnString("ll"), Zn::CaseInsensitive), 3);
    EXPECT_TRUE(s.startsWith(ZnString("hello"), Zn::CaseInsensitive));
    EXPECT_FALSE(s.startsWith(ZnString("hello")));
    EXPECT_TRUE(s.endsWith(ZnString("LLO")));
    // The empty field between the two adjacent commas counts: "a", "b", "" and "c".
    EXPECT_EQ(ZnByteArray("a,b,,c").split(',').size(), 4);
    EXPECT_EQ(ZnByteArray("abcabc").indexOf("ca"), 2);
    EXPECT_EQ(ZnByteArray("abcabc").lastIndexOf("bc"), 4);
}

TEST(String, Editing)
{
    ZnString s = ZnString::fromUtf8("one two three");
    s.replace(ZnString("two"), ZnString("2"));
    EXPECT_EQ(s, "one 2 three");
    s.insert(0, ZnString(">"));
    // The text is ">one 2 three" here, so the four units from index 1 are "one ".
    s.remove(1, 4);
    EXPECT_EQ(s, ">2 three");
    // The argument is the very string being grown, so append() must not lose its source when the
    // storage changes.
    s.append(s);  // appending itself
    EXPECT_EQ(s, ">2 three>2 three");
    EXPECT_EQ(ZnString::fromUtf8("  a \t b\n").trimmed(), "a \t b");
    EXPECT_EQ(ZnString::fromUtf8("  a \t b\n").simplified(), "a b");
    EXPECT_EQ(ZnString::fromUtf8("aXbXc").split(ZnChar(u'X')).size(), 3);
    // The fields are "", "a", "" and ""; passing false drops the three empty ones.
    EXPECT_EQ(ZnString::fromUtf8("XaXX").split(ZnChar(u'X'), false).size(), 1);
    ZnString r = ZnString::fromUtf8("abc");
    // An empty needle matches before each character and at the end, so three characters take four
    // insertions.
    r.replace(ZnString(u"", 0), ZnString("-"));
    EXPECT_EQ(r, "-a-b-c-");
}

TEST(String, CaseAndConversions)
{
    const ZnString s = ZnString::fromUtf8("Straße ΣΊΣΥΦΟΣ \xf0\x90\x90\x80");  // U+10400 DESERET CAPITAL LONG I
    // The replace() turns the SS at bytes 4 and 5 back into ß: the expected text is "STRAßE",
    // because toUpper() keeps a letter whose capital form would be longer.
    EXPECT_EQ(s.toUpper().toUtf8(), ZnByteArray("STRASSE ΣΊΣΥΦΟΣ \xf0\x90\x90\x80").replace(4, 2, "ß"));
    // The last sigma becomes σ, not the word-final ς, so the mapping ignores context. The
    // surrogate pair is mapped as one code point, U+10400 to U+10428.
    EXPECT_EQ(s.toLower().toUtf8(), ZnByteArray("straße σίσυφοσ \xf0\x90\x90\xa8"));
    EXPECT_EQ(ZnString::fromLatin1("caf\xe9").toUtf8(), "café");
    EXPECT_EQ(ZnString::fromUtf8("café€").toLatin1(), "caf\xe9?");
    std::u32string ucs = ZnString::fromUtf8("a\xf0\x9f\x98\x80").toUcs4();
    EXPECT_EQ(ucs, std::u32string(U"a\U0001F600"));
    EXPECT_EQ(ZnString::fromUcs4(ucs.data(), ZnSizeType(ucs.size())), ZnString::fromUtf8("a\xf0\x9f\x98\x80"));
    EXPECT_EQ(ZnString(ZnLatin1String("latin")), "latin");
}

TEST(String, Numbers)
{
    struct Case {
        const char *text;
        // Base 0 lets the prefix decide: "0x1f" is read as hexadecimal, "017" as octal, giving 15,
        // and "0b101" as binary.
        int base;
        long long value;
        bool ok;
    } cases[] = {
        {"42", 10, 42, true},     {" -17 ", 10, -17, true}, {"0x1f", 0, 31, true},  {"017", 0, 15, true},
        {"0b101", 0, 5, true},    {"ff", 16, 255, true},    {"12a", 10, 0, false},  {"", 10, 0, false},
        {"9223372036854775807", 10, 9223372036854775807LL, true},
        {"9223372036854775808", 10, 0, false},
        {"-9223372036854775808", 10, (-9223372036854775807LL - 1), true},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected flag, so a conversion that never writes it fails
        // the check.
        bool ok = !c.ok;
        EXPECT_EQ(ZnString::fromUtf8(c.text).toLongLong(&ok, c.base), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(ZnByteArray(c.text).toLongLong(&ok, c.base), c.value) << c.text;
    }
    bool ok = true;
    // 3000000000 fits a long long but exceeds the largest 32-bit int, 2147483647, so the result is
    // 0 with the flag cleared instead of a wrapped value.
    EXPECT_EQ(ZnString::fromUtf8("3000000000").toInt(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(ZnString::fromUtf8("1.5e3").toDouble(&ok), 1500.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ZnString::number(-255, 16), "-ff");
    EXPECT_EQ(ZnByteArray::number(106), "106");
    EXPECT_EQ(ZnByteArray::number(-3000), "-3000");
}

TEST(Containers, ShareUntilChanged)
{
    ZnList<int> a{1, 2, 3};
    ZnList<int> b = a;
    EXPECT_TRUE(a.isSharedWith(b));
    b.append(4);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(b.size(), 4);
    b.prepend(0);
    EXPECT_EQ(b.first(), 0);
    EXPECT_TRUE(b.removeOne(2));
    // b held 0, 1, 2, 3, 4 before the removal, so 3 has moved down to index 2.
    EXPECT_EQ(b, (ZnList<int>{0, 1, 3, 4}));
    EXPECT_EQ(b.indexOf(3), 2);
    EXPECT_EQ(b.mid(1, 2), (ZnList<int>{1, 3}));

    ZnMap<ZnString, int> m;
    m.insert(ZnString("b"), 2);
    m.insert(ZnString("a"), 1);
    ZnMap<ZnString, int> m2 = m;
    m2.insert(ZnString("c"), 3);
    EXPECT_EQ(m.size(), 2);
    EXPECT_EQ(m.keys().first(), "a");  // ordered
    EXPECT_EQ(m2.value(ZnString("c")), 3);

    ZnHash<ZnByteArray, int> h;
    h.insert("MIB: 106", 1);
    h.insert("utf8", 2);
    EXPECT_EQ(h.value("utf8"), 2);
    EXPECT_EQ(h.removeIf([](const ZnByteArray &, int v) { return v == 1; }), 1);
    EXPECT_FALSE(h.contains("MIB: 106"));
}

TEST(Containers, HashDependsOnSeedAndContent)
{
    const ZnString s = ZnString::fromUtf8("key");
    // A string and a view of the same text must hash alike, or a lookup by view would miss an
    // entry stored by string.
    EXPECT_EQ(znHash(s, 1), znHash(ZnStringView(s), 1));
    EXPECT_NE(znHash(s, 1), znHash(s, 2));
    EXPECT_NE(znHash(ZnByteArray("ab")), znHash(ZnByteArray("ba")));
    // A single zero byte must differ from no bytes, so the length or the zero itself has to enter
    // the hash.
    EXPECT_NE(znHash(ZnByteArray("")), znHash(ZnByteArray("\0", 1)));
    EXPECT_EQ(znGlobalHashSeed(), znGlobalHashSeed());
}

TEST(Char, PropertiesComeFromTheCharacterDatabase)
{
    EXPECT_EQ(ZnChar(u'A').category(), ZnChar::Letter_Uppercase);
    EXPECT_EQ(ZnChar(char16_t(0x0301)).category(), ZnChar::Mark_NonSpacing);
    EXPECT_EQ(ZnChar(char16_t(0xd800)).category(), ZnChar::Other_Surrogate);
    EXPECT_EQ(ZnChar::category(char32_t(0x10ffff)), ZnChar::Other_NotAssigned);
    // Fixes the enumerator's number, so inserting a value ahead of it shows up here.
    EXPECT_EQ(int(ZnChar::Symbol_Other), 29);
    EXPECT_EQ(ZnChar(char16_t(0x0663)).digitValue(), 3);  // ARABIC-INDIC DIGIT THREE
    EXPECT_TRUE(ZnChar(char16_t(0x3000)).isSpace());
    EXPECT_TRUE(ZnChar(char16_t(0x00e9)).isLetterOrNumber());
    EXPECT_EQ(ZnChar(char16_t(0x03a3)).toCaseFolded().unicode(), 0x03c3);
    EXPECT_EQ(ZnChar(char16_t(0x00df)).toUpper().unicode(), 0x00df);  // no one-unit mapping
    EXPECT_EQ(ZnChar(char16_t(0x05d0)).direction(), ZnChar::DirR);
}

TEST(System, EnvironmentAndComparison)
{
    EXPECT_TRUE(zngetenv("ZNTEXT_SURELY_UNSET_VARIABLE").isNull());
    ::setenv("ZNTEXT_TEST_VARIABLE", "", 1);
    // A variable set to nothing gives an empty, non-null value, which tells it from an unset one.
    EXPECT_FALSE(zngetenv("ZNTEXT_TEST_VARIABLE").isNull());
    EXPECT_EQ(znstricmp("UTF-8", "utf-8"), 0);
    // Case folding decides the order: by raw ASCII codes 'a' (97) would sort after 'B' (66).
    EXPECT_LT(znstricmp("a", "B"), 0);
    EXPECT_LT(znstricmp(nullptr, "a"), 0);
    EXPECT_EQ(znstricmp(nullptr, nullptr), 0);
}

namespace {
ZnString lastWarning;
// Holds the pointer alone, so the category text must outlive the handler call.
const char *lastCategory = nullptr;
void recordWarning(ZnMsgType, const ZnMessageLogContext &context, const ZnString &message)
{
    lastWarning = message;
    lastCategory = context.category;
}
}  // namespace

TEST(Logging, WarningsReachTheInstalledHandler)
{
    ZnMessageHandler previous = znInstallMessageHandler(recordWarning);
    ZnMessageLogger().warning("size %d too large", 42);
    // Restored before the checks, so later messages go where they went before.
    znInstallMessageHandler(previous);
    EXPECT_EQ(lastWarning, "size 42 too large");
    EXPECT_STREQ(lastCategory, "default");
}
