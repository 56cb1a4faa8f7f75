// ZnRegExp::globalMatch: the matches replaceIn would rewrite, with their
// captures, and iteration over one shared value from several threads.
#include <zntext/regexp.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

ZnString S(const char16_t *s)
{
    return ZnString(s);
}

// "start+length" per match, captures in brackets ("-" unset).
std::string describe(const ZnRegExp &rx, const ZnString &subject, int offset = 0)
{
    std::string out;
    for (const ZnRegExpMatch &m : rx.globalMatch(subject, offset)) {
        out += std::to_string(m.capturedStart()) + "+" + std::to_string(m.capturedLength());
        // Group 0 is the whole match and is already printed, so the loop starts at 1. A negative
        // start marks an unset group, which keeps it apart from a group that matched nothing: that
        // one prints as [1+0].
        for (int k = 1; k <= m.captureCount(); ++k)
            out += m.capturedStart(k) < 0
                       ? "[-]"
                       : "[" + std::to_string(m.capturedStart(k)) + "+" + std::to_string(m.capturedLength(k)) + "]";
        out += " ";
    }
    return out;
}

TEST(RegExpGlobalMatch, TableOfMatches)
{
    // Take a* on baab: nothing matches at 0, so the search moves on to 1, finds aa and ends at 3;
    // the empty matches at 3 and 4 follow, 4 being the end of the subject. Offset -1 on aXa counts
    // back from the end to 2, while offset 4 lies past its three units and finds nothing.
    const struct {
        const char16_t *pattern, *subject;
        int offset;
        const char *expected;
    } cases[] = {
        {u"a+", u"baaacab", 0, "1+3 5+1 "},
        {u"a*", u"baab", 0, "0+0 1+2 3+0 4+0 "}, // empty matches: one unit further
        {u"", u"ab", 0, "0+0 1+0 2+0 "},
        {u"^a", u"aaa", 0, "0+1 "}, // "^" holds at 0 only
        {u"^a", u"aaa", 1, ""},
        {u"\\bx", u"x xx", 1, "2+1 "}, // the unit before the offset counts
        {u"(a)|(b)", u"ab", 0, "0+1[0+1][-] 1+1[-][1+1] "},
        {u"x(a*)y", u"xy xay", 0, "0+2[1+0] 3+3[4+1] "}, // an empty capture keeps its place
        {u"a", u"aXa", -1, "2+1 "},
        {u"a", u"aXa", 4, ""},
        {u"q", u"abc", 0, ""},
    };
    for (const auto &c : cases) {
        const ZnRegExp rx{ZnString(c.pattern)};
        EXPECT_EQ(describe(rx, ZnString(c.subject), c.offset), c.expected)
            << ZnString(c.pattern).toStdString() << " on " << ZnString(c.subject).toStdString();
    }
}

// The same matches replaceIn rewrites, and the value searched keeps its results.
TEST(RegExpGlobalMatch, AgreesWithReplaceInAndLeavesTheValueAlone)
{
    const ZnString subject(u"one two  three\tfour, five six");
    for (const char16_t *p : {u"\\w+", u"\\s*", u"o|e", u"\\b", u"[a-z]*e"}) {
        // Braces are needed here: with parentheses this would declare a function taking a ZnString
        // named p.
        ZnRegExp rx{ZnString(p)};
        const int before = rx.indexIn(S(u"xx one"));
        const int beforeLength = rx.matchedLength();
        ZnString rebuilt;
        int copied = 0;
        for (const ZnRegExpMatch &m : rx.globalMatch(subject)) {
            // Copy the gap since the last match, then the match in angle brackets. An empty match
            // ends where it starts, so no unit of the subject is lost or copied twice.
            rebuilt += subject.mid(copied, m.capturedStart() - copied) + S(u"<") + m.captured() + S(u">");
            copied = m.capturedEnd();
        }
        rebuilt += subject.mid(copied);
        // None of the patterns has a group of its own, so the added one is number 1 and \1 stands
        // for the whole match.
        ZnRegExp wrap(S(u"(") + ZnString(p) + S(u")"));
        EXPECT_EQ(rebuilt, wrap.replaceIn(subject, S(u"<\\1>"))) << ZnString(p).toStdString();
        EXPECT_EQ(rx.pos(0), before); // the results of the value's own last search
        EXPECT_EQ(rx.matchedLength(), beforeLength);
    }
}

TEST(RegExpGlobalMatch, IteratorsAndTexts)
{
    const ZnRegExp rx(S(u"(\\d+)-(\\d+)?"));
    // The subject is a temporary that is gone after this statement, so the loops below need a
    // range that keeps the text alive itself.
    ZnRegExpMatchRange range = rx.globalMatch(S(u"1-2 30- x 4-56"));
    std::vector<ZnList<ZnString>> texts;
    for (auto it = range.begin(); it != range.end(); ++it)
        texts.push_back(it->capturedTexts());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], (ZnList<ZnString>{S(u"1-2"), S(u"1"), S(u"2")}));
    EXPECT_EQ(texts[1].at(2), ZnString());
    EXPECT_TRUE(texts[1].at(2).isNull());
    EXPECT_EQ(texts[2].at(0), S(u"4-56"));
    // Each begin() starts again; the end compares equal to a finished iterator.
    auto again = range.begin();
    EXPECT_EQ(again->captured(), S(u"1-2"));
    EXPECT_NE(again, range.end());
    EXPECT_EQ(ZnRegExpMatchIterator(), range.end());
    // Out-of-range captures.
    EXPECT_EQ(again->capturedStart(3), -1);
    EXPECT_EQ(again->capturedStart(-1), -1);
    EXPECT_TRUE(again->captured(9).isNull());
}

TEST(RegExpGlobalMatch, SharedValueOnSeveralThreads)
{
    const ZnRegExp rx(S(u"([a-z]+)ing"));
    ZnString subject;
    // Each copy holds two matches, walking and talking, whose captures walk and talk are four
    // units long: 2000 copies give the 4000 expected per thread.
    for (int i = 0; i < 2000; ++i)
        subject += S(u"walking and talking, ");
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while threads run. Each thread
    // writes only its own element of counts, so no lock is needed, and the joins come before the
    // counts are read.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (const ZnRegExpMatch &m : rx.globalMatch(subject))
                counts[std::size_t(t)] += m.captured(1).size() == 4 ? 1 : 0;
        });
    for (std::thread &t : threads)
        t.join();
    for (int c : counts)
        EXPECT_EQ(c, 4000);
}

} // namespace
