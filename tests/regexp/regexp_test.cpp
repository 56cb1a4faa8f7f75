// ZnRegExp: matching through the public API, captures, caret modes, the
// results after failed and exact matches, copies, and the automaton cache.
#include <zntext/regexp.h>

#include "regexp/testhooks_p.h"

#include <gtest/gtest.h>

namespace {

ZnString S(const char16_t *s)
{
    return ZnString(s);
}

// A pos and length of -1 mean that no match is expected. The size of captures doubles as the
// expected captureCount(), so failing rows list their groups too, and (-1, -1) marks a group that
// took no part.
struct MatchCase {
    const char16_t *pattern;
    const char16_t *subject;
    int offset;
    bool minimal;
    int pos;
    int length;
    std::vector<std::pair<int, int>> captures; // (pos, length) of each reported capture
};

TEST(RegExpMatch, TableOfMatches)
{
    // Several rows fix how captures are chosen. "(a|ab)(c|bcd)(d*)" on "abcd" splits into "ab",
    // "c", "d", the first group taking its longer alternative. A repeated group reports its last
    // pass, so "(a){2}" on "aa" gives position 1. In "((a)|b)+" on "ab" the last pass goes through
    // "b", so the inner group is cleared although it matched earlier. "a{,2}b" has a lower bound
    // of zero and takes at most two "a", so on "aaab" it starts at 1.
    const MatchCase cases[] = {
        {u"a*", u"aaa", 0, false, 0, 3, {}},
        {u"a*", u"aaa", 0, true, 0, 0, {}},
        {u"(a|ab)(c|bcd)(d*)", u"abcd", 0, false, 0, 4, {{0, 2}, {2, 1}, {3, 1}}},
        {u"(a)|b", u"b", 0, false, 0, 1, {{-1, -1}}},
        {u"(a+)\\1", u"aaaa", 0, false, 0, 4, {{0, 2}}},
        {u"(a)(?=b)", u"ab", 0, false, 0, 1, {{0, 1}}},
        {u"(a)(?!b)", u"ab", 0, false, -1, -1, {{-1, -1}}},
        {u"\\bfoo\\b", u"a foo.", 0, false, 2, 3, {}},
        {u"\\bfoo\\b", u"afoo", 0, false, -1, -1, {}},
        {u"x", u"abc", 3, false, -1, -1, {}},
        {u"", u"abc", 3, false, 3, 0, {}},
        {u"b+", u"aaaa", 0, false, -1, -1, {}},
        {u"b+", u"abbbc", 0, false, 1, 3, {}},
        {u"(a){2}", u"aa", 0, false, 0, 2, {{1, 1}}},
        {u"a{2,4}", u"aaaaa", 0, false, 0, 4, {}},
        {u"a{0}b", u"ab", 0, false, 1, 1, {}},
        {u"a{,2}b", u"aaab", 0, false, 1, 3, {}},
        {u"(a)\\3", u"a", 0, false, 0, 1, {{0, 1}}},
        {u"[]a]+", u"x]a]", 0, false, 1, 3, {}},
        {u"[^]]+", u"]]ab]", 0, false, 2, 2, {}},
        {u"[a-]+", u"x-a-", 0, false, 1, 3, {}},
        {u"[z-a]+", u"0mz", 0, false, 1, 2, {}},
        {u"[a-\\d]+", u"x-a5", 0, false, 1, 3, {}},
        {u"\\x41\\0101", u"AA", 0, false, 0, 2, {}},
        {u"(?:ab)+", u"xababa", 0, false, 1, 4, {}},
        {u"a|ab|abc", u"abcd", 0, false, 0, 3, {}},
        {u"x(a)?y", u"xy", 0, false, 0, 2, {{-1, -1}}},
        // A group that matches the empty string takes part with an empty text
        // (reported at position 0); one skipped by "?" does not take part.
        {u"(a*)b", u"b", 0, false, 0, 1, {{0, 0}}},
        {u"x(a*)y", u"xy", 0, false, 0, 2, {{0, 0}}},
        {u"x(a*)y", u"xay", 0, false, 0, 3, {{1, 1}}},
        {u"(a*)|b", u"b", 0, false, 0, 1, {{-1, -1}}},
        {u"(a*)|b", u"c", 0, false, 0, 0, {{0, 0}}},
        {u"x((a)|(b*))y", u"xy", 0, false, 0, 2, {{0, 0}, {-1, -1}, {0, 0}}},
        {u"(a|b)*c", u"zabac", 0, false, 1, 4, {{3, 1}}},
        {u"((a)|b)+", u"ab", 0, false, 0, 2, {{1, 1}, {-1, -1}}},
        {u"a$", u"aa", 0, false, 1, 1, {}},
        {u"\\Bb", u"ab b", 0, false, 1, 1, {}},
        {u"\\d+", u"ab\u0663\u0664", 0, false, 2, 2, {}},
        {u"\\s\\S", u"a \tb", 0, false, 2, 2, {}},
        {u"\\w+", u"--\u00e9_x1-", 0, false, 2, 4, {}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(ZnString(c.pattern).toStdString() + " on " + ZnString(c.subject).toStdString());
        ZnRegExp rx(S(c.pattern));
        rx.setMinimal(c.minimal);
        ASSERT_TRUE(rx.isValid()) << rx.errorString().toStdString();
        EXPECT_EQ(rx.indexIn(S(c.subject), c.offset), c.pos);
        EXPECT_EQ(rx.matchedLength(), c.length);
        // Must stop the row on a mismatch, because the loop below uses the expected size to walk
        // both lists.
        ASSERT_EQ(rx.captureCount(), int(c.captures.size()));
        for (int k = 0; k < int(c.captures.size()); ++k) {
            // Capture 0 is the whole match, so list index k belongs to capture k + 1.
            EXPECT_EQ(rx.pos(k + 1), c.captures[std::size_t(k)].first) << "capture " << k + 1;
            const ZnString text = rx.cap(k + 1);
            // A null text means the group took no part. A group that matched nothing has a text of
            // size 0 instead, so the two cases are checked apart.
            if (c.captures[std::size_t(k)].first < 0)
                EXPECT_TRUE(text.isNull());
            else
                EXPECT_EQ(text.size(), c.captures[std::size_t(k)].second);
        }
    }
}

TEST(RegExpMatch, EscapeWithoutDigitsIsUnitZero)
{
    ZnRegExp rx(S(u"a\\x"));
    // The length is passed explicitly because a zero unit would otherwise end the string after
    // "ba". The match is "a" plus that unit, two in all.
    EXPECT_EQ(rx.indexIn(ZnString(u"ba\0", 3)), 1);
    EXPECT_EQ(rx.matchedLength(), 2);
    // The zero unit read past the end never completes a match.
    EXPECT_EQ(rx.indexIn(S(u"ba")), -1);
}

TEST(RegExpMatch, CaseInsensitive)
{
    ZnRegExp rx(S(u"hello [a-c]+"), Zn::CaseInsensitive);
    // "HeLLo CAB" is 5 + 1 + 3 = 9 units. Folding applies to the literal part and to the class
    // alike.
    EXPECT_EQ(rx.indexIn(S(u"say HeLLo CAB!")), 4);
    EXPECT_EQ(rx.matchedLength(), 9);
    ZnRegExp literal(S(u"stra\u00dfe"), Zn::CaseInsensitive);
    EXPECT_EQ(literal.indexIn(S(u"x STRA\u00dfE")), 2);
    ZnRegExp negated(S(u"[^a]"), Zn::CaseInsensitive);
    EXPECT_EQ(negated.indexIn(S(u"AaAb")), 3); // neither case of "A" is outside [a]
    ZnRegExp backref(S(u"(a)\\1"), Zn::CaseInsensitive);
    // The group captures "a" and the back reference accepts "A", so references are compared
    // without case as well.
    EXPECT_EQ(backref.indexIn(S(u"xaA")), 1);
}

TEST(RegExpMatch, CaretModes)
{
    ZnRegExp rx(S(u"^a"));
    // With the same subject and offset, the caret matches at 1 when it is tied to the start of the
    // search and nowhere when tied to the start of the string, where "b" stands.
    EXPECT_EQ(rx.indexIn(S(u"ba"), 1, ZnRegExp::CaretAtSearchStart), 1);
    EXPECT_EQ(rx.indexIn(S(u"ba"), 1, ZnRegExp::CaretAtStringStart), -1);
    EXPECT_EQ(rx.indexIn(S(u"ab"), 0, ZnRegExp::CaretNeverMatches), -1);
    EXPECT_EQ(rx.indexIn(S(u"ab"), 0), 0);
    ZnRegExp alt(S(u"^a|b"));
    // The "a" at 1 is not at a caret position, so only the unanchored alternative can match, at 2.
    EXPECT_EQ(alt.indexIn(S(u"xab")), 2);
}

TEST(RegExpApi, DefaultsAndErrors)
{
    // An empty pattern is valid, but before the first search there is no match to report, so
    // length and position are -1.
    ZnRegExp empty;
    EXPECT_TRUE(empty.isValid());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.errorString(), S(u"no error occurred"));
    EXPECT_EQ(empty.matchedLength(), -1);
    EXPECT_EQ(empty.pos(0), -1);

    ZnRegExp bad(S(u"("));
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.errorString(), S(u"unexpected end"));
    // The subject is full of the pattern's own character, so -1 shows that an invalid pattern is
    // not searched as literal text.
    EXPECT_EQ(bad.indexIn(S(u"(((")), -1);
    EXPECT_FALSE(bad.exactMatch(S(u"(")));
}

TEST(RegExpApi, OffsetsAndLastIndexIn)
{
    ZnRegExp rx(S(u"c"));
    // A negative offset counts from the end: -1 in "abc" is index 2. An offset of -4 would fall
    // before the start, and the search fails instead of beginning at 0.
    EXPECT_EQ(rx.indexIn(S(u"abc"), -1), 2);
    EXPECT_EQ(rx.indexIn(S(u"abc"), -4), -1);
    ZnRegExp a(S(u"a"));
    EXPECT_EQ(a.lastIndexIn(S(u"aXa"), -1), 2);
    // The search goes backwards: index 1 holds "X", so it moves on to 0.
    EXPECT_EQ(a.lastIndexIn(S(u"aXa"), 1), 0);
    // Offset 4 lies past the end of a three-unit subject. The failure also clears the position and
    // length left by the earlier successes.
    EXPECT_EQ(a.lastIndexIn(S(u"aXa"), 4), -1);
    EXPECT_EQ(a.matchedLength(), -1);
    EXPECT_EQ(a.pos(0), -1);
    ZnRegExp caret(S(u"^b"));
    // The caret moves with each start tried, so the first attempt, at index 2, already matches.
    EXPECT_EQ(caret.lastIndexIn(S(u"abb"), -1, ZnRegExp::CaretAtSearchStart), 2);
    EXPECT_EQ(caret.lastIndexIn(S(u"abb"), -1, ZnRegExp::CaretAtStringStart), -1);
}

TEST(RegExpApi, ExactMatch)
{
    ZnRegExp ab(S(u"ab"));
    // An exact match must cover the whole subject. When it fails, matchedLength() still tells how
    // far the pattern got: 2 for "ab" here, and 2 for "abc" on "abx" below.
    EXPECT_FALSE(ab.exactMatch(S(u"abc")));
    EXPECT_EQ(ab.matchedLength(), 2);
    EXPECT_TRUE(ab.exactMatch(S(u"ab")));
    ZnRegExp abc(S(u"abc"));
    EXPECT_FALSE(abc.exactMatch(S(u"abx")));
    EXPECT_EQ(abc.matchedLength(), 2);
    ZnRegExp star(S(u"a*"));
    star.setMinimal(true);
    // Minimal matching is content with the empty prefix of "aaa", so the subject is not covered.
    // The same object succeeds once the setting is turned back.
    EXPECT_FALSE(star.exactMatch(S(u"aaa")));
    star.setMinimal(false);
    EXPECT_TRUE(star.exactMatch(S(u"aaa")));
}

TEST(RegExpApi, CapturedTexts)
{
    ZnRegExp empty(S(u"x(a*)y"));
    ASSERT_EQ(empty.indexIn(S(u"xy")), 0);
    EXPECT_FALSE(empty.cap(1).isNull());
    EXPECT_TRUE(empty.cap(1).isEmpty());
    // The empty capture sits between "x" and "y" but is reported at 0, not at 1.
    EXPECT_EQ(empty.pos(1), 0);

    ZnRegExp optional(S(u"x(a)?y"));
    ASSERT_EQ(optional.indexIn(S(u"xy")), 0);
    EXPECT_TRUE(optional.cap(1).isNull());
    EXPECT_EQ(optional.pos(1), -1);
    // There is no group 2. A number outside the range gives the same answers as a group that took
    // no part, and so does a negative one.
    EXPECT_TRUE(optional.cap(2).isNull());
    EXPECT_EQ(optional.pos(2), -1);
    EXPECT_EQ(optional.pos(-1), -1);

    ZnRegExp date(S(u"(\\d+)-(\\d+)"));
    ASSERT_EQ(date.indexIn(S(u"on 2024-05!")), 3);
    // The list starts with the whole match, so two groups give three texts.
    const ZnList<ZnString> texts = date.capturedTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0), S(u"2024-05"));
    EXPECT_EQ(texts.at(1), S(u"2024"));
    EXPECT_EQ(texts.at(2), S(u"05"));
    // The match starts at 3 and "2024-" takes five units, so the second group starts at 8.
    EXPECT_EQ(date.pos(2), 8);
    // A copy reports the same match.
    ZnRegExp copy(date);
    EXPECT_EQ(copy.pos(0), 3);
    EXPECT_EQ(copy.matchedLength(), 7);
    EXPECT_EQ(copy.cap(2), S(u"05"));
    EXPECT_TRUE(copy == date);
    // The minimal setting takes part in equality, although pattern and results are still the same.
    copy.setMinimal(true);
    EXPECT_FALSE(copy == date);
}

TEST(RegExpApi, SettersKeepOrDropTheAutomaton)
{
    ZnRegExp rx(S(u"a(b)"));
    ASSERT_EQ(rx.indexIn(S(u"xab")), 1);
    rx.setCaseSensitivity(Zn::CaseSensitive); // unchanged: results stay
    EXPECT_EQ(rx.matchedLength(), 2);
    // Setting an equal pattern keeps the last results; setting a different one, as below, clears
    // them and the group count.
    rx.setPattern(S(u"a(b)"));
    EXPECT_EQ(rx.matchedLength(), 2);
    rx.setPattern(S(u"b"));
    EXPECT_EQ(rx.matchedLength(), -1);
    EXPECT_EQ(rx.pos(1), -1);
    EXPECT_EQ(rx.captureCount(), 0);
    rx.setPatternSyntax(ZnRegExp::LiteralSyntax);
    rx.setPattern(S(u"a.b"));
    // Under the literal syntax the dot stands for itself, so "axb" is passed over.
    EXPECT_EQ(rx.indexIn(S(u"axb a.b")), 4);
}

TEST(RegExpCache, SharingAndIdleReuse)
{
    using namespace ZnRegExpPrivate;
    // No other test here uses this pattern, so it cannot already be cached. The compilation
    // counter is shared by all tests, hence the difference from a saved value.
    const ZnString pattern = S(u"cache-sharing-[0-9]+");
    const long long before = Hooks::statistics().compilations;
    {
        // Both objects use one compiled automaton. While either holds it, it is not idle; it
        // becomes idle once the block ends and both are gone.
        ZnRegExp one(pattern), two(pattern);
        EXPECT_EQ(Hooks::statistics().compilations, before + 1);
        EXPECT_FALSE(Hooks::idle(pattern, 0, 1));
    }
    EXPECT_TRUE(Hooks::idle(pattern, 0, 1));
    ZnRegExp again(pattern);
    EXPECT_EQ(Hooks::statistics().compilations, before + 1);
    // Reuse takes the automaton out of the idle store without compiling again.
    EXPECT_FALSE(Hooks::idle(pattern, 0, 1));
    EXPECT_EQ(again.indexIn(S(u"x cache-sharing-42")), 2);
}

TEST(RegExpCache, CostBoundAndEviction)
{
    using namespace ZnRegExpPrivate;
    {
        // Locals are destroyed in reverse order, so the pattern of 387 units becomes idle first.
        // The one of 388 is then refused, and must not push out the entry already there.
        ZnRegExp tooLong(ZnString(388, ZnChar(u'q')));
        ZnRegExp fits(ZnString(387, ZnChar(u'r')));
    }
    EXPECT_FALSE(Hooks::idle(ZnString(388, ZnChar(u'q')), 0, 1));
    EXPECT_TRUE(Hooks::idle(ZnString(387, ZnChar(u'r')), 0, 1));
    // The pattern of 387 units alone fills the bound of 100, so idle entries left by earlier tests
    // have been evicted.
    EXPECT_EQ(Hooks::statistics().idleCost, 100);

    // 26 short patterns of cost 4: the first is evicted by the last.
    for (int i = 0; i < 26; ++i)
        ZnRegExp(ZnString(u"e") + ZnString::number(i));
    // Each temporary dies at the end of its statement, so the patterns become idle in the order e0
    // to e25. Twenty-five of them cost 25 * 4 = 100, which still fits; the twenty-sixth makes 104
    // and pushes out the oldest.
    EXPECT_FALSE(Hooks::idle(S(u"e0"), 0, 1));
    EXPECT_TRUE(Hooks::idle(S(u"e1"), 0, 1));
    EXPECT_TRUE(Hooks::idle(S(u"e25"), 0, 1));
    EXPECT_EQ(Hooks::statistics().idleCount, 25);
    EXPECT_LE(Hooks::statistics().idleCost, 100);
}

TEST(RegExpHash, EqualValuesHashEqually)
{
    ZnRegExp a(S(u"a+b")), b(S(u"a+b"));
    EXPECT_EQ(znHash(a, 7), znHash(b, 7));
    b.setMinimal(true);
    // Different values may collide in a hash, so this checks only that the minimal setting, and
    // below it the case sensitivity, changes the result for this seed.
    EXPECT_NE(znHash(a, 7), znHash(b, 7));
    ZnRegExp c(S(u"a+b"), Zn::CaseInsensitive);
    EXPECT_NE(znHash(a, 7), znHash(c, 7));
}

} // namespace
