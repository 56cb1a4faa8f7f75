// ZnRegularExpression and ZnRegularExpressionMatch: captures and their
// UTF-16 positions, offsets, options, invalid patterns, replacement, and
// subjects large or hostile enough to exhaust a backtracking engine.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

ZnString u(const char *utf8)
{
    return ZnString::fromUtf8(utf8);
}

TEST(RegularExpression, CapturesAndTheirPositions)
{
    const ZnRegularExpression re(u("(\\w+)@(\\w+)(\\.org)?"));
    ASSERT_TRUE(re.isValid());
    EXPECT_TRUE(re.errorString().isNull());
    const ZnRegularExpressionMatch m = re.match(u("mail: ann@example now"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.lastCapturedIndex(), 3);
    EXPECT_EQ(m.captured(0), u("ann@example"));
    EXPECT_EQ(m.capturedStart(0), 6);
    EXPECT_EQ(m.capturedLength(0), 11);
    EXPECT_EQ(m.capturedEnd(0), 17);
    EXPECT_EQ(m.captured(1), u("ann"));
    EXPECT_EQ(m.captured(2), u("example"));
    // A group that took no part, and groups the pattern does not have.
    for (int g : {3, 4, -1}) {
        EXPECT_EQ(m.capturedStart(g), -1) << g;
        EXPECT_EQ(m.capturedLength(g), 0) << g;
        EXPECT_EQ(m.capturedEnd(g), -1) << g;
        EXPECT_TRUE(m.captured(g).isNull()) << g;
    }

    const ZnRegularExpressionMatch none = re.match(u("no address"));
    EXPECT_FALSE(none.hasMatch());
    EXPECT_EQ(none.capturedStart(0), -1);
}

TEST(RegularExpression, PositionsCountUtf16UnitsAndDotTakesWholeCodePoints)
{
    // U+1F600 is two UTF-16 units and one code point.
    const ZnString subject = u("a\xF0\x9F\x98\x80"
                               "b\xC3\xA9"
                               "c");
    const ZnRegularExpressionMatch m = ZnRegularExpression(u("a(.)b(.)c")).match(subject);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.capturedStart(1), 1);
    EXPECT_EQ(m.capturedLength(1), 2);
    EXPECT_EQ(m.captured(1), u("\xF0\x9F\x98\x80"));
    EXPECT_EQ(m.capturedStart(2), 4);
    EXPECT_EQ(m.capturedLength(2), 1);
    EXPECT_EQ(m.capturedEnd(0), subject.size());
}

TEST(RegularExpression, OffsetsAndAnchors)
{
    const ZnRegularExpression word(u("[a-z]+"));
    EXPECT_EQ(word.match(u("ab cd"), 1).captured(0), u("b"));
    EXPECT_EQ(word.match(u("ab cd"), 2).capturedStart(0), 3);
    EXPECT_FALSE(word.match(u("ab"), 3).hasMatch()); // past the end
    EXPECT_FALSE(word.match(u("ab"), -1).hasMatch());
    EXPECT_FALSE(word.match(u("ab cd"), 5).hasMatch()); // at the end: nothing left
    EXPECT_TRUE(ZnRegularExpression(u("$")).match(u("ab"), 2).hasMatch());

    // An offset inside a surrogate pair starts at the next code point.
    const ZnString pair = u("\xF0\x9F\x98\x80x");
    EXPECT_EQ(ZnRegularExpression(u(".")).match(pair, 1).capturedStart(0), 2);

    // ^ is the subject's start, not the offset; with MultilineOption it is
    // also the start of each line.
    EXPECT_FALSE(ZnRegularExpression(u("^b")).match(u("ab"), 1).hasMatch());
    EXPECT_TRUE(ZnRegularExpression(u("^b")).match(u("b"), 0).hasMatch());
    const ZnRegularExpression lines(u("^b$"), ZnRegularExpression::MultilineOption);
    EXPECT_EQ(lines.match(u("a\nb\nc")).capturedStart(0), 2);
    EXPECT_FALSE(ZnRegularExpression(u("^b$")).match(u("a\nb\nc")).hasMatch());
    EXPECT_TRUE(lines.patternOptions().testFlag(ZnRegularExpression::MultilineOption));
}

TEST(RegularExpression, CaseInsensitiveOption)
{
    const ZnRegularExpression re(u("xml"), ZnRegularExpression::CaseInsensitiveOption);
    EXPECT_EQ(re.match(u("<?XmL?>")).capturedStart(0), 2);
    EXPECT_FALSE(ZnRegularExpression(u("xml")).match(u("<?XmL?>")).hasMatch());
}

TEST(RegularExpression, InvalidPatternsMatchNothingAndSayWhy)
{
    for (const char *p : {"(", "[a-", "a{2,1}", "*a", "\\"}) {
        SCOPED_TRACE(p);
        const ZnRegularExpression re(u(p));
        EXPECT_FALSE(re.isValid());
        EXPECT_FALSE(re.errorString().isEmpty());
        EXPECT_EQ(re.pattern(), u(p));
        EXPECT_FALSE(re.match(u("a(b")).hasMatch());
        EXPECT_EQ(re.replace(u("a(b"), u("x")), u("a(b"));
    }
    // The default expression is the empty pattern, which matches everywhere.
    EXPECT_TRUE(ZnRegularExpression().isValid());
    EXPECT_TRUE(ZnRegularExpression().match(u("")).hasMatch());
}

TEST(RegularExpression, Replace)
{
    const struct {
        const char *pattern, *subject, *after, *result;
    } cases[] = {
        {"(\\w+)=(\\w+)", "a=1, b=2", "\\2:\\1", "1:a, 2:b"},
        {"b", "abcb", "[\\0]", "a[b]c[b]"},
        {"b", "abc", "\\\\x\\", "a\\x\\c"}, // \\ is a backslash; a lone one at the end stays
        {"(b)", "abc", "\\7", "ac"},        // a group the pattern lacks gives nothing
        {"x*", "abc", "-", "-a-b-c-"},      // empty matches between the characters and at the end
        {"b*", "abbc", "-", "-a--c-"},      // and right after a non-empty one
        {"z", "abc", "-", "abc"},           // no match leaves the subject
        {".",
         "\xF0\x9F\x98\x80"
         "a",
         "<\\0>", "<\xF0\x9F\x98\x80><a>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ZnRegularExpression(u(c.pattern)).replace(u(c.subject), u(c.after)).toStdString(), c.result);
    }
}

TEST(RegularExpression, CopiesShareTheCompiledExpression)
{
    ZnRegularExpression a(u("a+"));
    ZnRegularExpression b = a;
    a = ZnRegularExpression(u("b+"));
    EXPECT_EQ(b.match(u("xaab")).captured(0), u("aa"));
    EXPECT_EQ(a.match(u("xaab")).captured(0), u("b"));
    EXPECT_EQ(b.pattern(), u("a+"));
}

// Subjects that make a backtracking engine recurse once per character, or
// take cubic time, run on the breadth-first one without harm.
TEST(RegularExpression, LongAndHostileSubjects)
{
    const auto start = std::chrono::steady_clock::now();
    const ZnString as(300000, ZnChar(u'a'));
    const ZnRegularExpressionMatch all = ZnRegularExpression(u("a+")).match(as);
    ASSERT_TRUE(all.hasMatch());
    EXPECT_EQ(all.capturedLength(0), as.size());
    EXPECT_EQ(ZnRegularExpression(u("(a|b)*")).match(as).capturedLength(0), as.size());
    EXPECT_EQ(ZnRegularExpression(u("^[a]*$")).match(as).capturedLength(0), as.size());

    // Three adjacent runs of optional whitespace before a character that is
    // not there: cubic for a backtracking matcher.
    const ZnString spaces = u("<?xml") + ZnString(20000, ZnChar(u' ')) + u("x?>");
    EXPECT_FALSE(ZnRegularExpression(u("^<\\?xml\\s+(version)?\\s*(encoding)?\\s*\\?>")).match(spaces).hasMatch());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);

    // With a back-reference the backtracking engine runs: short subjects work.
    const ZnRegularExpression quoted(u("(['\"])[a-z]*\\1"));
    ASSERT_TRUE(quoted.isValid());
    EXPECT_EQ(quoted.match(u("x='abc' y")).captured(0), u("'abc'"));
    EXPECT_FALSE(quoted.match(u("x='abc\" y")).hasMatch());
}

} // namespace
