// The pattern parser: every error message (the first raised wins), the
// structure of compiled automata, sets and escapes, and the search data
// each pattern yields.
#include <zntext/regexp.h>

#include "regexp/testhooks_p.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ZnRegExpPrivate;

namespace {

// Lets unique_ptr release an automaton through the test hook instead of a plain delete.
struct Deleter {
    void operator()(RegExpAutomaton *a) const { Hooks::destroy(a); }
};
using Automaton = std::unique_ptr<RegExpAutomaton, Deleter>;

// The caller owns the result. A pattern that does not compile is reported through the automaton's
// valid flag, so tests look at that before they rely on the structure.
Automaton compile(const char16_t *pattern, int syntax = 0, bool cs = true)
{
    return Automaton(Hooks::compile(ZnString(pattern), syntax, cs));
}

// An empty string means the pattern is valid, which lets one table hold both accepted and rejected
// patterns.
std::string error(const ZnString &pattern, ZnRegExp::PatternSyntax syntax = ZnRegExp::StandardSyntax)
{
    ZnRegExp rx(pattern, Zn::CaseSensitive, syntax);
    return rx.isValid() ? std::string() : rx.errorString().toStdString();
}

TEST(RegExpParser, ErrorMessages)
{
    // Several rows come in pairs on either side of a bound: a count of 1024 passes and 1025 fails,
    // octal 377 (255) passes and 400 (256) fails, and back reference 14 passes where 15 meets the
    // limit. In a{3,2}] both the interval and the stray bracket are wrong, and the interval is
    // reported because it is read first.
    const struct {
        const char16_t *pattern;
        ZnRegExp::PatternSyntax syntax;
        const char *message; // empty: valid
    } cases[] = {
        {u"", ZnRegExp::StandardSyntax, ""},
        {u"a**", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a*?", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"*a", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"(+a)", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a|?", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a{2", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a{1025}", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a{1,99999}", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"a{1024}", ZnRegExp::StandardSyntax, ""},
        {u"a{}", ZnRegExp::StandardSyntax, ""},
        {u"a{3,2}", ZnRegExp::StandardSyntax, "invalid interval"},
        {u"a{3,2}]", ZnRegExp::StandardSyntax, "invalid interval"},
        {u"a)", ZnRegExp::StandardSyntax, "missing left delim"},
        {u"a]", ZnRegExp::StandardSyntax, "missing left delim"},
        {u"a}", ZnRegExp::StandardSyntax, "missing left delim"},
        {u"(a", ZnRegExp::StandardSyntax, "unexpected end"},
        {u"a\\", ZnRegExp::StandardSyntax, "unexpected end"},
        {u"[ab", ZnRegExp::StandardSyntax, "unexpected end"},
        {u"[^", ZnRegExp::StandardSyntax, "unexpected end"},
        {u"[\\b]", ZnRegExp::StandardSyntax, "bad char class syntax"},
        {u"[\\B]", ZnRegExp::StandardSyntax, "bad char class syntax"},
        {u"[\\1]", ZnRegExp::StandardSyntax, "bad char class syntax"},
        {u"\\0400", ZnRegExp::StandardSyntax, "invalid octal value"},
        {u"\\0377", ZnRegExp::StandardSyntax, ""},
        {u"(?x)", ZnRegExp::StandardSyntax, "bad lookahead syntax"},
        {u"(?", ZnRegExp::StandardSyntax, "bad lookahead syntax"},
        {u"(?=a", ZnRegExp::StandardSyntax, "bad lookahead syntax"},
        {u"(?=(a)", ZnRegExp::StandardSyntax, "bad lookahead syntax"},
        {u"(?<=a)", ZnRegExp::StandardSyntax, "lookbehinds not supported, see ZNBUG-2371"},
        {u"(?<!a)", ZnRegExp::StandardSyntax, "lookbehinds not supported, see ZNBUG-2371"},
        {u"\\14", ZnRegExp::StandardSyntax, ""},
        {u"\\15", ZnRegExp::StandardSyntax, "met internal limit"},
        {u"\\p{L}", ZnRegExp::StandardSyntax, "bad repetition syntax"},
        {u"\\p{L}", ZnRegExp::XmlSchemaSyntax, ""},
        {u"\\p{Xx}", ZnRegExp::XmlSchemaSyntax, "invalid category"},
        {u"\\p{Lx}", ZnRegExp::XmlSchemaSyntax, "invalid category"},
        {u"\\p{IsFoo}", ZnRegExp::XmlSchemaSyntax, "invalid category"},
        {u"\\p{IsBasicLatin}", ZnRegExp::XmlSchemaSyntax, ""},
        {u"\\pL", ZnRegExp::XmlSchemaSyntax, "bad char class syntax"},
        {u"\\p{L", ZnRegExp::XmlSchemaSyntax, "unexpected end"},
        {u"[ab", ZnRegExp::GlobSyntax, "unexpected end"},
        {u"a(b", ZnRegExp::GlobSyntax, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ZnString(c.pattern).toStdString());
        EXPECT_EQ(error(ZnString(c.pattern), c.syntax), c.message);
    }
}

TEST(RegExpParser, LookaheadLimit)
{
    ZnString thirteen, fourteen;
    for (int i = 0; i < 13; ++i)
        thirteen += ZnString(u"(?=a)");
    // The fourteenth lookahead is a negative one, so this also shows that both kinds count against
    // the same limit.
    fourteen = thirteen + ZnString(u"(?!b)");
    EXPECT_EQ(error(thirteen), "");
    EXPECT_EQ(error(fourteen), "met internal limit");
    // At 0 the lookaheads see b and fail. At 1 all thirteen hold without consuming anything, and
    // the final a then matches, hence 1.
    ZnRegExp rx(thirteen + ZnString(u"a"));
    EXPECT_EQ(rx.indexIn(ZnString(u"ba")), 1);
}

TEST(RegExpAutomaton, Structure)
{
    // Even an empty pattern has two states, joined by a single edge from state 0 to state 1. The
    // size and edge count are asserted, not just expected, because the next lines index into both
    // arrays.
    Automaton empty = compile(u"");
    ASSERT_TRUE(empty->valid);
    ASSERT_EQ(empty->cnodes.size(), 2u);
    ASSERT_EQ(empty->cnodes[0].edgeEnd - empty->cnodes[0].edgeBegin, 1);
    EXPECT_EQ(empty->edges[std::size_t(empty->cnodes[0].edgeBegin)].to, 1);
    EXPECT_EQ(empty->minimumLength, 0);
    EXPECT_EQ(empty->reportedCaptures, 0);

    // A pattern counts as anchored only if no alternative can begin elsewhere: ^a|b is not, since
    // b may match at any position. (^a)+ is, because at least one pass through the group is
    // required.
    const struct {
        const char16_t *pattern;
        bool anchored;
    } anchors[] = {{u"a|b", false}, {u"^a", true}, {u"^a|b", false}, {u"^a|^b", true}, {u"(^a)+", true}};
    for (const auto &c : anchors)
        EXPECT_EQ(compile(c.pattern)->startAnchored, c.anchored) << ZnString(c.pattern).toStdString();

    Automaton two = compile(u"(a)(b)");
    EXPECT_EQ(two->reportedCaptures, 2);
    EXPECT_EQ(two->captureMap, (std::vector<int>{0, 1}));
    Automaton none = compile(u"ab");
    EXPECT_EQ(none->reportedCaptures, 0);
    EXPECT_EQ(none->trackedCaptures, 0);
    // The back reference names group 3 although only one group exists. The map grows to three
    // entries to cover it, but the number of groups reported to the caller stays at 1.
    Automaton backref = compile(u"(a)\\3");
    EXPECT_EQ(backref->reportedCaptures, 1);
    EXPECT_EQ(backref->captureMap.size(), 3u);
    Automaton look = compile(u"(?=a)");
    EXPECT_EQ(look->lookaheads.size(), 1u);
    // Greedy captures track unreported slots but report the same groups.
    Automaton greedy = compile(u"(?:a)+(b)", ZnRegExp::GreedySyntax);
    EXPECT_EQ(greedy->reportedCaptures, 1);
    EXPECT_GT(greedy->trackedCaptures, 1);
}

// Membership of the single set of a one-set pattern.
bool member(const char16_t *pattern, char16_t c, int syntax = 0)
{
    Automaton a = compile(pattern, syntax);
    EXPECT_TRUE(a->valid) << ZnString(pattern).toStdString();
    // The initial and final states share one empty set; then this one.
    EXPECT_EQ(a->sets.size(), 2u) << ZnString(pattern).toStdString();
    // Index 1 is the pattern's own set only as long as the empty set sits at 0, which is why the
    // number of sets is checked first. A pattern with more than one set does not fit this helper.
    return Hooks::setContains(a.get(), 1, c, false);
}

TEST(RegExpAutomaton, SetsAndEscapes)
{
    EXPECT_TRUE(member(u"[\\x0000-\\xffff]", 0));
    EXPECT_TRUE(member(u"[\\x0000-\\xffff]", 0xffff));
    // This block starts at U+10000, beyond what one UTF-16 unit can hold. Cut down to 16 bits, its
    // bounds would turn into 0x0000 and 0x007f, so these two units must not be members.
    EXPECT_FALSE(member(u"\\p{IsLinearBSyllabary}", 0x0000, 5));
    EXPECT_FALSE(member(u"\\p{IsLinearBSyllabary}", 0x007f, 5));
    // A range with its bounds reversed is accepted and covers the same units as a-z: m lies
    // inside, while A stays outside.
    EXPECT_TRUE(member(u"[z-a]", 'm'));
    EXPECT_FALSE(member(u"[z-a]", 'A'));
    EXPECT_TRUE(member(u".", 0x2028));
    // 0x85 is the next-line control, which counts as white space; its neighbour 0x84 does not. The
    // pair pins down the edge of the set.
    EXPECT_TRUE(member(u"\\S", 0x85 - 1));
    EXPECT_FALSE(member(u"\\S", 0x85));
    EXPECT_FALSE(member(u"\\S", ' '));
    EXPECT_TRUE(member(u"\\s", 0x0b));
    EXPECT_TRUE(member(u"\\s", 0x3000));
    EXPECT_TRUE(member(u"\\w", '_'));
    EXPECT_TRUE(member(u"\\w", 0x0301)); // a mark
    EXPECT_FALSE(member(u"\\W", '_'));
    // U+203F is connector punctuation like the underscore, yet only the underscore counts as a
    // word unit.
    EXPECT_TRUE(member(u"\\W", 0x203f));
    EXPECT_TRUE(member(u"\\D", 'x'));
    EXPECT_FALSE(member(u"\\D", '7'));
    EXPECT_TRUE(member(u"\\p{L}", 0x00e9, 5));
    EXPECT_FALSE(member(u"\\p{L}", '1', 5));
    EXPECT_TRUE(member(u"\\P{Lu}", 'a', 5));
    EXPECT_FALSE(member(u"\\P{Lu}", 'A', 5));
    // The block ends at 0x7f, so 0x80 is the first unit outside it.
    EXPECT_TRUE(member(u"\\p{IsBasicLatin}", 0x7f, 5));
    EXPECT_FALSE(member(u"\\p{IsBasicLatin}", 0x80, 5));
    EXPECT_TRUE(member(u"\\p{IsYijingHexagramSymbols}", 0x4dc0, 5));
    EXPECT_TRUE(member(u"\\i", ':', 5));
    EXPECT_FALSE(member(u"\\i", '-', 5));
    EXPECT_TRUE(member(u"\\c", '-', 5));
    EXPECT_FALSE(member(u"\\I", 'a', 5));
    EXPECT_TRUE(member(u"\\C", ' ', 5));
    // Outside the schema syntax these letters are themselves.
    Automaton plain = compile(u"\\i");
    EXPECT_TRUE(plain->literalOnly);
}

TEST(RegExpAutomaton, SearchData)
{
    Automaton abc = compile(u"abc");
    EXPECT_TRUE(abc->literalOnly);
    EXPECT_EQ(abc->goodString, u"abc");
    // c may repeat, so abc is certain to appear in a match but abcd is not: abccd matches without
    // containing it. Nothing precedes the string, hence offset 0 for both bounds.
    Automaton plus = compile(u"abc+d");
    EXPECT_FALSE(plus->literalOnly);
    EXPECT_EQ(plus->goodString, u"abc");
    EXPECT_EQ(plus->goodEarliest, 0);
    EXPECT_EQ(plus->goodLatest, 0);
    // Either alternative is one unit long, so cd is found exactly one unit after the start of a
    // match.
    Automaton alt = compile(u"(a|b)cd");
    EXPECT_EQ(alt->goodString, u"cd");
    EXPECT_EQ(alt->goodEarliest, 1);
    EXPECT_EQ(alt->goodLatest, 1);
    // After an unbounded factor the string is still required, at an offset
    // without bound: no filter by itself.
    Automaton star = compile(u"x*abc");
    EXPECT_EQ(star->goodString, u"abc");
    EXPECT_EQ(star->goodEarliest, 0);
    EXPECT_EQ(star->goodLatest, Unbounded);
    EXPECT_FALSE(star->useGoodString);
    // The class takes at least one unit before ing, which puts the earliest offset at 1.
    Automaton run = compile(u"[a-z]+ing");
    EXPECT_EQ(run->goodString, u"ing");
    EXPECT_EQ(run->goodEarliest, 1);
    EXPECT_FALSE(run->innerAll);
    Automaton b = compile(u"b+");
    EXPECT_TRUE(b->useGoodString);
    // a* also matches the empty string, so there is no string a subject must contain; b+ above
    // needs at least one b.
    Automaton a = compile(u"a*");
    EXPECT_FALSE(a->useGoodString);
    Automaton ci = compile(u"ab[cd]", 0, false);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(ci->occurrence[k], 0);
    // The string is kept in lower case when case does not matter, so subject units have to be
    // lowered before they are compared with it.
    Automaton upper = compile(u"ABC", 0, false);
    EXPECT_EQ(upper->goodString, u"abc");
    // A long literal is searched whole.
    ZnString longLiteral(300, ZnChar(u'k'));
    longLiteral += ZnString(u"z");
    ZnRegExp rx(longLiteral);
    // The subject has 301 k before the z. An attempt at 0 meets a k where the literal has its z,
    // so the match starts at 1; the next subject is one unit shorter than the literal and cannot
    // match.
    EXPECT_EQ(rx.indexIn(ZnString(u"k") + longLiteral), 1);
    EXPECT_EQ(rx.indexIn(ZnString(300, ZnChar(u'k'))), -1);
}

} // namespace
