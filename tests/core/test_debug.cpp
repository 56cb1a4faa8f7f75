// ZnDebug: the text of each kind of item, spacing and quoting, the state
// saver used by operators for user types, and delivery to the handler.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs write on a stream bound to a local string. The inner block ends the stream's life before
// the string is read, so the result is the text as it stands after destruction, and a separator
// left at the end would show up in the comparison.
template <typename Write> std::string debugText(Write write)
{
    ZnString s;
    {
        ZnDebug dbg(&s);
        write(dbg);
    }
    return s.toStdString();
}

struct Point {
    int x, y;
};

ZnDebug operator<<(ZnDebug dbg, const Point &p)
{
    // The saver has to be created before nospace() so that it holds the caller's settings and puts
    // them back on return. That is why 1, Point{2, 3}, 4 gives "1 Point(2, 3) 4" on a spaced
    // stream and "1Point(2, 3)4" after nospace().
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << "Point(" << p.x << ", " << p.y << ')';
    return dbg;
}

// Shaped like the operators of the library's value classes: a label, then a
// string written as the stream writes strings.
struct Pattern {
    int syntax;
    ZnString text;
};

ZnDebug operator<<(ZnDebug dbg, const Pattern &p)
{
    ZnDebugStateSaver saver(dbg);
    // The single quotes belong to the label, while p.text goes through the stream's own string
    // output. Quoting is left as the caller set it: a+b appears as '"a+b"' by default and as 'a+b'
    // after noquote().
    dbg.nospace() << "Pattern(syntax=" << p.syntax << ", text='" << p.text << "')";
    return dbg;
}

struct Captured {
    ZnMsgType type;
    std::string category;
    std::string message;
};
// Filled by capture(), which is installed as a plain function and so has no other place to keep
// its records. A test has to clear it before use.
std::vector<Captured> captured;

void capture(ZnMsgType type, const ZnMessageLogContext &context, const ZnString &message)
{
    // A null category becomes an empty string, because std::string must not be built from a null
    // pointer.
    captured.push_back({type, context.category ? context.category : "", message.toStdString()});
}

} // namespace

TEST(Debug, ItemText)
{
    // Each got is computed while the array is initialised, so every stream has finished before the
    // loop compares the first case.
    struct Case {
        const char *what;
        std::string got;
        const char *want;
    } cases[] = {
        {"bool", debugText([](ZnDebug &d) { d << true << false; }), "true false"},
        {"integers", debugText([](ZnDebug &d) { d << -1 << 2u << -3LL << 18446744073709551615ULL << short(4); }),
         "-1 2 -3 18446744073709551615 4"},
        {"floating point", debugText([](ZnDebug &d) { d << 1.5 << 0.1f << 1e100; }), "1.5 0.1 1e+100"},
        {"C strings are labels, not quoted", debugText([](ZnDebug &d) {
             d << "label:"
               << "x y";
         }),
         "label: x y"},
        {"char is the character", debugText([](ZnDebug &d) { d << 'c'; }), "c"},
        {"a string is quoted and escaped", debugText([](ZnDebug &d) { d << ZnString(u"a\"b\\c\n\t'\u00e9"); }),
         "\"a\\\"b\\\\c\\n\\t'\u00e9\""},
        {"controls and invisible characters", debugText([](ZnDebug &d) { d << ZnString(u"\x01\x7f\u200b"); }),
         "\"\\u0001\\u007f\\u200b\""},
        {"a lone surrogate, a printable pair", debugText([](ZnDebug &d) { d << ZnString(u"\xd800\U0001f600"); }),
         "\"\\ud800\U0001f600\""},
        {"null and empty strings", debugText([](ZnDebug &d) { d << ZnString() << ZnString(u"", 0); }), "\"\" \"\""},
        {"views and Latin-1", debugText([](ZnDebug &d) { d << ZnStringView(u"v") << ZnLatin1String("l\xe9"); }),
         "\"v\" \"l\u00e9\""},
        {"ZnChar in single quotes", debugText([](ZnDebug &d) { d << ZnChar(u'x') << ZnChar(u'\'') << u'"'; }),
         "'x' '\\'' '\"'"},
        {"a code point", debugText([](ZnDebug &d) { d << U'\U0001f600' << U'\n'; }), "'\U0001f600' '\\n'"},
        {"bytes: hex escapes, split before a hex digit", debugText([](ZnDebug &d) {
             // The literal is split because \xff followed by ab would be read as one longer hex
             // escape. The six bytes are 01, ff, a, b, a double quote and z. The expected output
             // splits at the same place for the same reason.
             d << ZnByteArray("\x01\xff"
                              "ab\"z",
                              6);
         }),
         "\"\\x01\\xff\"\"ab\\\"z\""},
        {"pointers", debugText([](ZnDebug &d) { d << nullptr << static_cast<const void *>(nullptr); }),
         "(nullptr) (nullptr)"},
        {"a list", debugText([](ZnDebug &d) {
             d << ZnList<int>{1, 2, 3};
         }),
         "(1, 2, 3)"},
        {"a list of strings", debugText([](ZnDebug &d) {
             d << ZnList<ZnString>{ZnString(u"a"), ZnString(u"b")};
         }),
         "(\"a\", \"b\")"},
        {"a map", debugText([](ZnDebug &d) {
             ZnMap<ZnString, int> m;
             // Inserted in reverse, so the expected text also checks that the map is written in
             // key order.
             m.insert(ZnString(u"b"), 2);
             m.insert(ZnString(u"a"), 1);
             d << m;
         }),
         "ZnMap((\"a\", 1)(\"b\", 2))"},
        {"a pair", debugText([](ZnDebug &d) { d << std::make_pair(1, ZnString(u"one")); }), "std::pair(1, \"one\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Debug, SpacingQuotingAndTheStateSaver)
{
    struct Case {
        const char *what;
        std::string got;
        const char *want;
    } cases[] = {
        {"one space between items, none at the end", debugText([](ZnDebug &d) { d << "a" << 1 << ZnString(u"x"); }),
         "a 1 \"x\""},
        {"nospace", debugText([](ZnDebug &d) { d.nospace() << "a" << 1 << "b"; }), "a1b"},
        {"switching off after an item keeps its separator", debugText([](ZnDebug &d) {
             // The space after "a" is already due when spacing goes off, so only the gap between
             // "b" and "c" disappears.
             d << "a";
             d.nospace() << "b"
                         << "c";
         }),
         "a bc"},
        {"noquote writes text as it stands",
         debugText([](ZnDebug &d) { d.noquote() << ZnString(u"a\"b") << ZnByteArray("\x01") << ZnChar(u'c'); }),
         "a\"b \x01 c"},
        {"a user type is one item", debugText([](ZnDebug &d) {
             d << 1 << Point{2, 3} << 4;
         }),
         "1 Point(2, 3) 4"},
        {"the saver restores nospace too", debugText([](ZnDebug &d) {
             d.nospace() << 1 << Point{2, 3} << 4;
         }),
         "1Point(2, 3)4"},
        {"a quoted string inside a label", debugText([](ZnDebug &d) {
             d << Pattern{0, ZnString(u"a+b")};
         }),
         "Pattern(syntax=0, text='\"a+b\"')"},
        {"quoting switched off reaches inside", debugText([](ZnDebug &d) {
             // The string after the pattern checks that the saver gives back the caller's
             // noquote() and not the default quoting.
             d.noquote() << Pattern{2, ZnString(u"a+b")} << ZnString(u"q");
         }),
         "Pattern(syntax=2, text='a+b') q"},
        {"user types in a list", debugText([](ZnDebug &d) {
             d << ZnList<Point>{{1, 2}, {3, 4}};
         }),
         "(Point(1, 2), Point(3, 4))"},
        {"resetFormat", debugText([](ZnDebug &d) { d.nospace().noquote().resetFormat() << ZnString(u"x") << 1; }),
         "\"x\" 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }

    ZnString s(u"kept: ");
    // The temporary stream ends with this statement, so the string is complete when it is
    // compared.
    ZnDebug(&s) << 5;
    EXPECT_EQ(s, u"kept: 5"); // a string target is appended to
}

TEST(Debug, MessagesGoToTheHandlerOnceTheLastCopyIsGone)
{
    captured.clear();
    const ZnMessageHandler previous = znInstallMessageHandler(&capture);
    {
        ZnDebug first = znDebug();
        first << "value" << 42;
        {
            // Both copies write to one message. The end of second delivers nothing while first is
            // alive; the closing of the outer block sends value 42 "s" as a single message.
            ZnDebug second = first;
            second << ZnString(u"s");
        }
        EXPECT_TRUE(captured.empty());
    }
    ZnDebug(ZnWarningMsg) << "careful";
    // Restored before the checks, since a failing ASSERT_EQ returns at once and would leave
    // capture() installed for later tests.
    znInstallMessageHandler(previous);

    // Stops the test here if the count differs, so the indexing below stays within the vector.
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].type, ZnDebugMsg);
    EXPECT_EQ(captured[0].category, "default");
    EXPECT_EQ(captured[0].message, "value 42 \"s\"");
    EXPECT_EQ(captured[1].type, ZnWarningMsg);
    EXPECT_EQ(captured[1].message, "careful");
}
