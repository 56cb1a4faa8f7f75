// replaceIn, splitString, countIn, filterList, the list searches, and the
// value in the data stream, the debug stream and variants.
#include <zntext/regexp.h>

#include <gtest/gtest.h>

namespace {

ZnString S(const char16_t *s)
{
    return ZnString(s);
}

ZnList<ZnString> L(std::initializer_list<const char16_t *> items)
{
    ZnList<ZnString> out;
    for (const char16_t *i : items)
        out.append(ZnString(i));
    return out;
}

TEST(RegExpReplace, Table)
{
    // Backslashes are doubled for C++, so "\\2\\1" is the text \2\1. A reference takes a further
    // digit only if that many groups exist: with two groups "\21" is capture 2 then "1", giving
    // "ac1d". With no group at all "\1" stays literal text. An empty match still counts, at the
    // end too: "x*" fits at 0, 1, 2 and 3 of "abc", hence four dashes.
    const struct {
        const char16_t *pattern, *subject, *replacement, *expected;
    } cases[] = {
        {u"a", u"banana", u"o", u"bonono"},
        {u"(a)(n)", u"banana", u"\\2\\1", u"bnanaa"},
        {u"x*", u"abc", u"-", u"-a-b-c-"},
        {u"x*", u"", u"y", u"y"},
        {u"z", u"", u"y", u""},
        {u"^a", u"aaa", u"b", u"baa"},
        {u"a", u"aaa", u"\\1", u"\\1\\1\\1"},
        {u"(a)", u"xa", u"\\\\1", u"x\\a"},
        {u"(a)", u"a", u"[\\1\\1]", u"[aa]"},
        {u"(b)(c)", u"abcd", u"\\21", u"ac1d"},
        {u"(\\w+)@(\\w+)", u"x me@host y", u"\\2 at \\1", u"x host at me y"},
        // Later searches see the rewritten text before them: here a word boundary.
        {u"\\b(x)", u"xx", u"\\1 ", u"x x "},
        {u"\\b(x)", u"xx", u"\\1y", u"xyx"},
    };
    for (const auto &c : cases) {
        const ZnRegExp rx{S(c.pattern)};
        EXPECT_EQ(rx.replaceIn(S(c.subject), S(c.replacement)).toStdString(), ZnString(c.expected).toStdString())
            << ZnString(c.pattern).toStdString();
    }
    // Twelve groups: "\12" is capture 12, "\13" capture 1 then "3".
    const ZnRegExp twelve(S(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"));
    EXPECT_EQ(twelve.replaceIn(S(u"abcdefghijkl"), S(u"\\12\\13")), S(u"la3"));
    // The list form.
    EXPECT_EQ(ZnRegExp(S(u"o")).replaceIn(L({u"foo", u"bar"}), S(u"0")), L({u"f00", u"bar"}));
}

TEST(RegExpReplace, ManyMatchesEqualOnePass)
{
    // More than 2047 matches go in several batches; compare with a rebuild by hand.
    ZnString subject;
    // Each piece holds one run of b, two long when i is a multiple of 3 and otherwise one, so "b+"
    // matches 5000 times with mixed lengths.
    for (int i = 0; i < 5000; ++i)
        subject += ZnString(i % 3 ? u"ab" : u"abb");
    const ZnRegExp rx(S(u"b+"));
    // The three replacements make the text shrink, mix kept and shortened lengths, and grow.
    for (const char16_t *replacement : {u"", u"X", u"XYZ"}) {
        ZnString expected;
        // Searching stores the match in the object, and matchedLength() reads it from there, so
        // the loop works on a non-const copy.
        ZnRegExp scan(rx);
        int previous = 0, at = 0;
        while ((at = scan.indexIn(subject, at)) >= 0) {
            expected += subject.mid(previous, at - previous) + S(replacement);
            // Both positions move past the match. The loop ends because "b+" never matches empty;
            // a pattern that could would find the same place for ever.
            previous = at += scan.matchedLength();
        }
        expected += subject.mid(previous);
        EXPECT_EQ(rx.replaceIn(subject, S(replacement)), expected);
    }
    // With references every match is rewritten in turn; the same result.
    ZnString expected;
    ZnRegExp scan(S(u"(b+)"));
    int previous = 0, at = 0;
    while ((at = scan.indexIn(subject, at)) >= 0) {
        // cap(1) belongs to the latest search, so it has to be read before the next indexIn.
        expected += subject.mid(previous, at - previous) + S(u"<") + scan.cap(1) + S(u">");
        previous = at += scan.matchedLength();
    }
    expected += subject.mid(previous);
    EXPECT_EQ(ZnRegExp(S(u"(b+)")).replaceIn(subject, S(u"<\\1>")), expected);

    // The value's own results are untouched by the operations on copies.
    ZnRegExp mine(S(u"q"));
    // The subject has no q, so if the calls below stored their searches in this object, pos(0)
    // would no longer be 1.
    mine.indexIn(S(u"xq"));
    mine.replaceIn(subject, S(u"z"));
    mine.countIn(subject);
    EXPECT_EQ(mine.pos(0), 1);
}

TEST(RegExpSplitCount, Table)
{
    EXPECT_EQ(ZnRegExp(S(u",")).splitString(S(u"a,,b")), L({u"a", u"", u"b"}));
    EXPECT_EQ(ZnRegExp(S(u",")).splitString(S(u"a,,b"), Zn::SkipEmptyParts), L({u"a", u"b"}));
    // Empty matches at 0, 1 and 2 cut "ab" into four parts, the outer two empty.
    EXPECT_EQ(ZnRegExp(S(u"x*")).splitString(S(u"ab")), L({u"", u"a", u"b", u""}));
    EXPECT_EQ(ZnRegExp(S(u",")).splitString(S(u",a,")), L({u"", u"a", u""}));
    EXPECT_EQ(ZnRegExp(S(u",")).splitString(S(u",a,"), Zn::SkipEmptyParts), L({u"a"}));
    // Matches may overlap: "aa" is found at 0, 1 and 2, as the search moves on by one character
    // and not by the match length.
    EXPECT_EQ(ZnRegExp(S(u"aa")).countIn(S(u"aaaa")), 3);
    // Counting tries only positions that hold a character, so the empty match at the end is left
    // out and an empty subject gives 0.
    EXPECT_EQ(ZnRegExp(S(u"")).countIn(S(u"abc")), 3);
    EXPECT_EQ(ZnRegExp(S(u"")).countIn(S(u"")), 0);
    EXPECT_EQ(ZnRegExp(S(u"^a")).countIn(S(u"aaa")), 1);
}

TEST(RegExpLists, FilterAndSearch)
{
    const ZnList<ZnString> list = L({u"a", u"b", u"ab"});
    const ZnRegExp rx(S(u"a.*"));
    EXPECT_EQ(rx.indexIn(list, 0), 0);
    EXPECT_EQ(rx.indexIn(list, -1), 2);
    // A negative start counts from the end, -1 being index 2 here. One still negative after adding
    // the size, as -5 + 3, starts at 0.
    EXPECT_EQ(rx.indexIn(list, -5), 0);
    EXPECT_EQ(rx.lastIndexIn(list, 1), 0);
    EXPECT_EQ(rx.lastIndexIn(list, 7), 2);
    // Searching backwards, a start past the end becomes the last index, but -4 + 3 lies before the
    // first element and finds nothing.
    EXPECT_EQ(rx.lastIndexIn(list, -4), -1);
    EXPECT_EQ(rx.lastIndexIn(ZnList<ZnString>(), 3), -1);
    ZnRegExp filter(S(u"b"));
    EXPECT_EQ(filter.filterList(L({u"abc", u"x", u"b"})), L({u"abc", u"b"}));
    EXPECT_EQ(filter.pos(0), 0); // the results of the last element searched
}

TEST(RegExpStream, RoundTripForEverySetting)
{
    // 0 to 5 are all the syntax values the reader accepts; the damaged-input test below has 6
    // refused.
    for (int syntax = 0; syntax <= 5; ++syntax) {
        for (Zn::CaseSensitivity cs : {Zn::CaseInsensitive, Zn::CaseSensitive}) {
            for (bool minimal : {false, true}) {
                ZnRegExp written(S(u"a+[b\u00e9]\\1(x)"), cs, ZnRegExp::PatternSyntax(syntax));
                written.setMinimal(minimal);
                ZnByteArray bytes;
                {
                    ZnDataStream out(&bytes, ZnDataStream::WriteOnly);
                    out << written;
                    ASSERT_EQ(out.status(), ZnDataStream::Ok);
                }
                ZnDataStream in(bytes);
                ZnRegExp read;
                in >> read;
                EXPECT_EQ(in.status(), ZnDataStream::Ok);
                EXPECT_TRUE(read == written) << syntax << " " << cs << " " << minimal;
            }
        }
    }
}

TEST(RegExpStream, TruncatedAndCorruptInputFailCleanly)
{
    ZnByteArray bytes;
    {
        ZnDataStream out(&bytes, ZnDataStream::WriteOnly);
        out << ZnRegExp(S(u"abc"), Zn::CaseInsensitive, ZnRegExp::GlobSyntax);
    }
    // Every proper prefix is tried, the empty one included. The target keeps its old pattern even
    // when only the last byte is missing, so nothing may be assigned before all fields are read.
    for (ZnSizeType n = 0; n < bytes.size(); ++n) {
        ZnDataStream in(bytes.left(n));
        ZnRegExp read(S(u"keep"));
        in >> read;
        EXPECT_NE(in.status(), ZnDataStream::Ok) << n;
        EXPECT_EQ(read.pattern(), S(u"keep")) << n;
    }
    ZnByteArray odd = bytes;
    // "abc" takes 6 bytes as UTF-16, and 5 cannot be a whole number of two-byte units.
    odd.data()[3] = 5; // an odd byte count for the string
    ZnDataStream in(odd);
    ZnRegExp read;
    in >> read;
    EXPECT_EQ(in.status(), ZnDataStream::ReadCorruptData);
    // The three trailing bytes (case sensitivity, syntax, minimal flag) hold
    // only the values a writer produces.
    const ZnSizeType tail = bytes.size() - 3;
    const struct {
        // Offset from the first of the three trailing bytes. The values lie just outside the valid
        // ranges 0 to 1, 0 to 5 and 0 to 1, or at the limits of a signed char.
        int index;
        char value;
    } damaged[] = {{0, 2}, {0, -1}, {1, 6}, {1, 127}, {1, -128}, {2, 2}, {2, -1}};
    for (const auto &d : damaged) {
        ZnByteArray copy = bytes;
        copy.data()[tail + d.index] = d.value;
        ZnDataStream damagedIn(copy);
        ZnRegExp kept(S(u"keep"));
        damagedIn >> kept;
        EXPECT_EQ(damagedIn.status(), ZnDataStream::ReadCorruptData) << d.index << " " << int(d.value);
        EXPECT_EQ(kept.pattern(), S(u"keep"));
    }
}

TEST(RegExpDebugAndVariant, Output)
{
    ZnString text;
    ZnDebug(&text) << ZnRegExp(S(u"a+b"));
    EXPECT_EQ(text, S(u"ZnRegExp(patternSyntax=0, pattern='\"a+b\"')"));
    ZnString unquoted;
    // The trailing 1 shows that the operator leaves automatic spacing on, though its own output
    // has no space around the equals signs.
    ZnDebug(&unquoted).noquote() << ZnRegExp(S(u"x"), Zn::CaseSensitive, ZnRegExp::UnixGlobSyntax) << 1;
    EXPECT_EQ(unquoted, S(u"ZnRegExp(patternSyntax=4, pattern='x') 1"));

    const ZnRegExp rx(S(u"v(a)r"));
    const ZnVariant v = rx;
    EXPECT_STREQ(v.metaType().name(), "ZnRegExp");
    EXPECT_TRUE(v.value<ZnRegExp>() == rx);
    EXPECT_EQ(v.value<ZnRegExp>().captureCount(), 1);
}

} // namespace
