// The wildcard rewritings and escaping, and the wildcard syntaxes matching.
#include <zntext/regexp.h>

#include <gtest/gtest.h>

namespace {

TEST(RegExpSyntax, Rewritings)
{
    // The C++ literals double each backslash, so the input `u"\\*"` is the two units `\*`.
    // UnixGlobSyntax keeps that pair as an escaped star, while GlobSyntax takes the backslash as
    // text and yields `\\\*`, a literal backslash and then a literal star.
    const struct {
        const char16_t *in;
        ZnRegExp::PatternSyntax syntax;
        const char16_t *out;
    } cases[] = {
        {u"*.txt", ZnRegExp::GlobSyntax, u".*\\.txt"},
        {u"file?.[ch]", ZnRegExp::GlobSyntax, u"file.\\.[ch]"},
        {u"[!a]", ZnRegExp::GlobSyntax, u"[!a]"},
        {u"[^a]", ZnRegExp::GlobSyntax, u"[^a]"},
        {u"[]a]", ZnRegExp::GlobSyntax, u"[]a]"},
        {u"\\*", ZnRegExp::UnixGlobSyntax, u"\\*"},
        {u"\\*", ZnRegExp::GlobSyntax, u"\\\\\\*"},
        {u"a\\b", ZnRegExp::UnixGlobSyntax, u"a\\\\b"},
        {u"a\\b", ZnRegExp::GlobSyntax, u"a\\\\\\\\b"},
        {u"a\\", ZnRegExp::UnixGlobSyntax, u"a\\\\"},
        {u"\\\\", ZnRegExp::UnixGlobSyntax, u"\\\\\\\\"},
        {u"[a\\b]", ZnRegExp::GlobSyntax, u"[a\\\\b]"},
        {u"[ab", ZnRegExp::GlobSyntax, u"[ab"},
        {u"\\[x]", ZnRegExp::UnixGlobSyntax, u"\\[x\\]"},
        {u"a+(b)|{c}^$", ZnRegExp::GlobSyntax, u"a\\+\\(b\\)\\|\\{c\\}\\^\\$"},
        {u"\\.", ZnRegExp::UnixGlobSyntax, u"\\\\\\."},
        {u"a]b", ZnRegExp::GlobSyntax, u"a\\]b"},
        {u"[a]]", ZnRegExp::GlobSyntax, u"[a]\\]"},
        {u"a+b", ZnRegExp::StandardSyntax, u"a+b"},
        {u"a+b", ZnRegExp::GreedySyntax, u"a+b"},
        {u"a.b*c", ZnRegExp::LiteralSyntax, u"a\\.b\\*c"},
    };
    // Both sides become std::string, so a mismatch prints as readable text, and the streamed input
    // tells which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(zn_regexp_toCanonical(ZnString(c.in), c.syntax).toStdString(), ZnString(c.out).toStdString())
            << ZnString(c.in).toStdString();
}

TEST(RegExpSyntax, Escape)
{
    EXPECT_EQ(ZnRegExp::escape(ZnString(u"a.b*c")), ZnString(u"a\\.b\\*c"));
    EXPECT_EQ(ZnRegExp::escape(ZnString(u"a-b")), ZnString(u"a-b"));
    // Each of the fourteen ASCII operators gains a backslash, while the two letters above U+007F
    // must pass through unchanged.
    const ZnString all(u"$()*+.?[\\]^{|}\u00e9\u4e2d");
    EXPECT_EQ(ZnRegExp::escape(all), ZnString(u"\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}\u00e9\u4e2d"));
    // An escaped string matches exactly itself.
    ZnRegExp rx(ZnRegExp::escape(all));
    EXPECT_TRUE(rx.exactMatch(all));
}

TEST(RegExpSyntax, WildcardsMatch)
{
    // The rewriting `.*\.txt` is unanchored. exactMatch refuses `notes.txt.bak` because it needs
    // the whole subject to match, whereas indexIn accepts a match anywhere.
    ZnRegExp glob(ZnString(u"*.txt"), Zn::CaseSensitive, ZnRegExp::GlobSyntax);
    EXPECT_TRUE(glob.exactMatch(ZnString(u"notes.txt")));
    EXPECT_FALSE(glob.exactMatch(ZnString(u"notes.txt.bak")));
    EXPECT_EQ(glob.indexIn(ZnString(u"a b.txt")), 0); // no anchors: substrings are found
    ZnRegExp unixGlob(ZnString(u"a\\*"), Zn::CaseSensitive, ZnRegExp::UnixGlobSyntax);
    EXPECT_TRUE(unixGlob.exactMatch(ZnString(u"a*")));
    EXPECT_FALSE(unixGlob.exactMatch(ZnString(u"ab")));
    // The pattern is the same as for unixGlob, but here the backslash is part of the text, so the
    // subject must contain it.
    ZnRegExp windows(ZnString(u"a\\*"), Zn::CaseSensitive, ZnRegExp::GlobSyntax);
    EXPECT_TRUE(windows.exactMatch(ZnString(u"a\\*")));
    // Literal parentheses are escaped and open no group, hence the capture count of 0. The match
    // starts at 1, after the `a`.
    ZnRegExp literal(ZnString(u"(x)"), Zn::CaseInsensitive, ZnRegExp::LiteralSyntax);
    EXPECT_EQ(literal.indexIn(ZnString(u"a(X)")), 1);
    EXPECT_EQ(literal.captureCount(), 0);
}

} // namespace
