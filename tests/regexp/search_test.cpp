// Property: every search strategy returns exactly what an attempt at each
// start position in ascending order returns (position, length, captures),
// for random patterns and subjects, in both case sensitivities. Also the
// hostile patterns: deep nesting, huge repetitions and the pathological
// alternation loop stay bounded.
#include <zntext/regexp.h>

#include "regexp/testhooks_p.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

using namespace ZnRegExpPrivate;

namespace {

// The tests own what Hooks::compile returns, and this hands it back through the matching hook.
struct Deleter {
    void operator()(RegExpAutomaton *a) const { Hooks::destroy(a); }
};

// Random patterns over a small alphabet, using every construct the
// strategies treat specially: classes, repetitions, anchors, lookaheads and
// back references.
class PatternMaker {
public:
    explicit PatternMaker(std::uint32_t seed) : rng(seed) {}

    // The group count starts again for each pattern, so back references refer to groups of this
    // pattern and not of an earlier one. The generator is not reset: calling again gives the next
    // pattern.
    std::u16string pattern()
    {
        groups = 0;
        std::u16string p = expression(0);
        return p;
    }
    std::u16string subject(int longest = 14)
    {
        // Mostly ASCII, with units above 0x7F that case mapping, word tests
        // and the vector filters treat specially.
        static const char16_t units[] = u"abcAB. -abcab\u00e9\u0130\u2028\uffff\u0663";
        // The length runs from 0 to longest - 1, so empty subjects occur as well; longest must be
        // above zero.
        const int n = int(rng() % std::uint32_t(longest));
        std::u16string s;
        // Up to the default length only the first eight units are used, all ASCII. Longer subjects
        // draw from all 18, five of which lie above 0x7F. The terminator at index 18 is not
        // reached.
        for (int i = 0; i < n; ++i)
            s += units[rng() % (longest > 14 ? 18 : 8)];
        return s;
    }

private:
    // Gives 0 to n - 1, so n must be above zero. mt19937 yields the same sequence for a seed on
    // every standard library, which keeps a failing pattern reproducible.
    int pick(int n) { return int(rng() % std::uint32_t(n)); }

    std::u16string expression(int depth)
    {
        // Another alternative follows with a chance of one in four, so most patterns have just
        // one.
        std::u16string e = term(depth);
        while (pick(4) == 0)
            e += u"|" + term(depth);
        return e;
    }
    std::u16string term(int depth)
    {
        std::u16string t;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            t += factor(depth);
        return t;
    }
    std::u16string factor(int depth)
    {
        std::u16string a = atom(depth);
        // A bare anchor is returned without a repetition. Anchors still come under one when a
        // group holds them, as in (^)*, because the group's text differs from these four strings.
        if (a == u"^" || a == u"$" || a == u"\\b" || a == u"\\B")
            return a;
        switch (pick(8)) {
        case 0:
            return a + u"*";
        case 1:
            return a + u"+";
        case 2:
            return a + u"?";
        case 3: {
            // Both numbers are at most 2, so the upper bound is at most 4 and one digit is enough.
            // Adding extra to m also keeps the bounds in order: m = 2 and extra = 1 give {2,3}.
            // The other forms are {2} and {2,}.
            const int m = pick(3), extra = pick(3);
            std::u16string r = a + u"{" + char16_t(u'0' + m);
            if (pick(2))
                r += std::u16string(u",") + (pick(3) ? std::u16string(1, char16_t(u'0' + m + extra)) : u"");
            return r + u"}";
        }
        default:
            return a;
        }
    }
    std::u16string atom(int depth)
    {
        // This bounds the recursion: the cases from 11 on open a group, and from depth 3 on they
        // can no longer be picked. Groups therefore nest at most three deep.
        switch (pick(depth < 3 ? 16 : 11)) {
        case 0:
        case 1:
        case 2:
            return u"a";
        case 3:
            return u"b";
        case 4:
            return u"c";
        case 5:
            return u".";
        case 6:
            return pick(2) ? u"[ab]" : u"[^a]";
        case 7: {
            static const char16_t *anchors[] = {u"^", u"$", u"\\b", u"\\B"};
            return anchors[pick(4)];
        }
        case 8:
            return pick(2) ? u"\\w" : u"\\s";
        case 9:
            // Without a group so far there is nothing to refer to, and a plain A takes the place
            // of the back reference.
            return groups > 0 ? u"\\" + std::u16string(1, char16_t(u'1' + pick(groups))) : u"A";
        case 10:
            return u"B";
        case 11:
        case 12:
            // Counted before the contents are made, since groups are numbered by their opening
            // parenthesis. A back reference inside may therefore name the group it stands in, as
            // in (a\1). The other kinds of group below do not capture and are not counted.
            ++groups;
            return u"(" + expression(depth + 1) + u")";
        case 13:
            return u"(?:" + expression(depth + 1) + u")";
        case 14:
            return u"(?=" + expression(depth + 1) + u")";
        default:
            return u"(?!" + expression(depth + 1) + u")";
        }
    }

    std::mt19937 rng;
    int groups = 0;
};

TEST(RegExpSearch, StrategiesAgreeWithExhaustiveSearch)
{
    PatternMaker maker(20240531);
    // Auto is listed beside the fixed strategies so that the matcher's own choice is held to the
    // same answers.
    const Strategy strategies[] = {Strategy::Auto, Strategy::GoodString, Strategy::BadChar, Strategy::Parallel};
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::u16string pattern = maker.pattern();
        for (bool cs : {true, false}) {
            std::unique_ptr<RegExpAutomaton, Deleter> a(Hooks::compile(ZnString::fromStdU16String(pattern), 0, cs));
            if (!a->valid)
                continue;
            for (int s = 0; s < 4; ++s) {
                const std::u16string subject = maker.subject();
                // The end of the subject is a valid start too, where an empty match may still be
                // found.
                for (int start = 0; start <= int(subject.size()); ++start) {
                    // The caret is the position at which ^ holds: the start of the subject, the
                    // start of the search, or nowhere for -1.
                    for (int caret : {0, start, -1}) {
                        // Mixes minimal and longest matching without another loop or a random
                        // draw. With start 1 only caret -1 gives a minimal match; with start 0 the
                        // carets at 0 do.
                        const bool minimal = (start + caret) % 3 == 0;
                        const Hooks::Outcome expected =
                            Hooks::match(a.get(), subject, start, minimal, false, caret, Strategy::Exhaustive);
                        for (Strategy st : strategies) {
                            const Hooks::Outcome got = Hooks::match(a.get(), subject, start, minimal, false, caret, st);
                            ASSERT_EQ(got.results, expected.results)
                                << "pattern " << ZnString::fromStdU16String(pattern).toStdString() << " subject "
                                << ZnString::fromStdU16String(subject).toStdString() << " start " << start << " caret "
                                << caret << " cs " << cs << " minimal " << minimal << " strategy " << int(st);
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // Patterns that do not compile are skipped above, so this makes sure that enough of them were
    // compared for the test to mean something.
    EXPECT_GT(compared, 10000);
}

// The last-start search: its forward scan finds the attempt that one-test
// matches from the offset downwards find (carets fixed, per attempt, none).
TEST(RegExpSearch, LastStartScanAgreesWithAttemptsFromTheEnd)
{
    PatternMaker maker(4111);
    int compared = 0;
    for (int round = 0; round < 1200; ++round) {
        const std::u16string pattern = maker.pattern();
        for (bool cs : {true, false}) {
            std::unique_ptr<RegExpAutomaton, Deleter> a(Hooks::compile(ZnString::fromStdU16String(pattern), 0, cs));
            if (!a->valid)
                continue;
            // Odd rounds pass a limit above 14, which brings in units above 0x7F as well as longer
            // subjects.
            const std::u16string subject = maker.subject(round % 2 ? 40 : 14);
            for (int offset : {int(subject.size()), int(subject.size()) / 2, 0}) {
                for (int caret : {0, MatchWorkspace::PerStartCaret, -1}) {
                    const bool minimal = (offset + round) % 2 == 0;
                    // The answer for no match is -1 in every slot. How many slots there are
                    // depends on the automaton, so a throwaway match supplies the size.
                    std::vector<int> expected(
                        Hooks::match(a.get(), subject, 0, minimal, true, 0, Strategy::Auto).results.size(), -1);
                    // Going down from the offset, the first attempt that succeeds has the greatest
                    // start, so the loop can stop there.
                    for (int o = offset; o >= 0; --o) {
                        const Hooks::Outcome one =
                            Hooks::match(a.get(), subject, o, minimal, true,
                                         caret == MatchWorkspace::PerStartCaret ? o : caret, Strategy::Auto);
                        // The first slot holds the start of the match; it equals o only if the
                        // attempt at o itself succeeded.
                        if (one.results[0] == o) {
                            expected = one.results;
                            break;
                        }
                    }
                    // The amount of direct work may change how the answer is found but not the
                    // answer, so both extremes and a small value between them are held to the same
                    // result.
                    for (long long directWork : {0LL, 5LL, LLONG_MAX}) {
                        ASSERT_EQ(Hooks::matchLast(a.get(), subject, offset, minimal, caret, directWork).results,
                                  expected)
                            << "pattern " << ZnString::fromStdU16String(pattern).toStdString() << " subject "
                            << ZnString::fromStdU16String(subject).toStdString() << " offset " << offset << " caret "
                            << caret << " cs " << cs << " minimal " << minimal << " direct work " << directWork;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

// Longer subjects, so that the vector filters for the first unit and for the
// required string run (they take blocks of 8 and 16 units).
TEST(RegExpSearch, VectorFiltersAgreeWithExhaustiveSearch)
{
    PatternMaker maker(77);
    for (int round = 0; round < 1500; ++round) {
        const std::u16string pattern = maker.pattern();
        for (bool cs : {true, false}) {
            std::unique_ptr<RegExpAutomaton, Deleter> a(Hooks::compile(ZnString::fromStdU16String(pattern), 0, cs));
            if (!a->valid)
                continue;
            // Up to 89 units, enough for several whole blocks and a remainder.
            const std::u16string subject = maker.subject(90);
            // 1, 7 and 20 are not multiples of 8, so the scan also begins off a block boundary.
            // Short subjects skip the starts that lie beyond their end.
            for (int start : {0, 1, 7, 20}) {
                if (start > int(subject.size()))
                    continue;
                const Hooks::Outcome expected =
                    Hooks::match(a.get(), subject, start, false, false, 0, Strategy::Exhaustive);
                const Hooks::Outcome got = Hooks::match(a.get(), subject, start, false, false, 0, Strategy::Auto);
                ASSERT_EQ(got.results, expected.results)
                    << "pattern " << ZnString::fromStdU16String(pattern).toStdString() << " subject "
                    << ZnString::fromStdU16String(subject).toStdString() << " start " << start << " cs " << cs;
            }
        }
    }
}

// States that loop on most units are skipped through by a vector scan for
// the units that leave them once they have looped on enough units: long
// subjects over many distinct units, so that the skipping runs, stopping at
// each kind of exit (listed units, units above 0x7F, the search's bounds).
TEST(RegExpSearch, SkippedLoopsAgreeWithExhaustiveSearch)
{
    std::mt19937 rng(2718);
    static const char16_t units[] = u"abcdefghijklmnopqrstuvwxyz ,.;:!?ABXYZ\n\u00e9\u0130";
    // The element count includes the terminator, which is taken off: 41 units remain.
    const int alphabet = int(sizeof units / sizeof units[0]) - 1;
    for (const char16_t *p :
         {u"a[^\n]*b", u"x.*y", u"[^;]*;", u"a[^!?]*[!?]", u"(b)[^.]*\\.", u"q[^Z]*$", u"\\bc[^ ]*"}) {
        for (bool cs : {true, false}) {
            std::unique_ptr<RegExpAutomaton, Deleter> a(Hooks::compile(ZnString(p), 0, cs));
            ASSERT_TRUE(a->valid);
            for (int round = 0; round < 12; ++round) {
                // With 100 to 599 units, the loops in these patterns can run over long stretches
                // before a unit stops them.
                std::u16string subject;
                const int n = 100 + int(rng() % 500);
                // The last three units are the newline and the two above 0x7F. Every third round
                // draws from all 41; the others leave those three out, so that a loop such as
                // [^\n]* is not cut short by a newline.
                for (int i = 0; i < n; ++i)
                    subject += units[rng() % std::uint32_t(round % 3 ? alphabet - 3 : alphabet)];
                for (int start : {0, 1, n / 2}) {
                    const Hooks::Outcome expected =
                        Hooks::match(a.get(), subject, start, false, false, 0, Strategy::Exhaustive);
                    ASSERT_EQ(Hooks::match(a.get(), subject, start, false, false, 0, Strategy::Auto).results,
                              expected.results)
                        << ZnString(p).toStdString() << " cs " << cs << " round " << round << " start " << start;
                }
            }
        }
    }
}

// The literal path, the good-string search and the vector filters around
// block boundaries.
TEST(RegExpSearch, LongSubjectsAroundBlockBoundaries)
{
    // The lengths sit on and around 16, 64 and 1024, with 7 just below a block of 8. Q stands only
    // at the last position, so Q is found at n - 1, xQ at n - 2, x+Q at 0, and Qx not at all.
    for (int n : {7, 15, 16, 17, 63, 64, 65, 1023, 1024, 1025}) {
        std::u16string subject(std::size_t(n), u'x');
        subject.back() = u'Q';
        const ZnString s(subject.data(), ZnSizeType(subject.size()));
        EXPECT_EQ(ZnRegExp(ZnString(u"Q")).indexIn(s), n - 1) << n;
        EXPECT_EQ(ZnRegExp(ZnString(u"xQ")).indexIn(s), n - 2) << n;
        EXPECT_EQ(ZnRegExp(ZnString(u"q"), Zn::CaseInsensitive).indexIn(s), n - 1) << n;
        EXPECT_EQ(ZnRegExp(ZnString(u"x+Q")).indexIn(s), 0) << n;
        EXPECT_EQ(ZnRegExp(ZnString(u"[PQ]$")).indexIn(s), n - 1) << n;
        EXPECT_EQ(ZnRegExp(ZnString(u"Qx")).indexIn(s), -1) << n;
    }
}

TEST(RegExpHostile, DeepNestingFailsCleanly)
{
    // Each kind of opening is tried by itself, so that none of them can nest without a bound.
    // Parsing must end in an error and not in an exhausted stack.
    for (const char16_t *open : {u"(", u"(?:", u"(?=", u"(?!"}) {
        ZnString p;
        for (int i = 0; i < 100000; ++i)
            p += ZnString(open);
        p += ZnString(u"a");
        for (int i = 0; i < 100000; ++i)
            p += ZnString(u")");
        ZnRegExp rx(p);
        EXPECT_FALSE(rx.isValid());
        EXPECT_EQ(rx.errorString(), ZnString(u"met internal limit"));
        // An invalid pattern finds nothing, even in a subject that holds its only literal.
        EXPECT_EQ(rx.indexIn(ZnString(u"a")), -1);
    }
    // Nesting within the bound still works.
    ZnString p;
    for (int i = 0; i < 150; ++i)
        p += ZnString(u"(?:");
    p += ZnString(u"a");
    for (int i = 0; i < 150; ++i)
        p += ZnString(u")");
    EXPECT_EQ(ZnRegExp(p).indexIn(ZnString(u"xa")), 1);
}

TEST(RegExpHostile, HugeRepetitionsHitTheLimit)
{
    // Three nested counts of 1024 ask for over a thousand million copies. The last pattern does
    // not nest, but each of its 3000 factors may be empty, so any one can be followed directly by
    // any later one: about 4.5 million pairs.
    for (const char16_t *p : {u"((a{1024}){1024}){1024}", u"(((){1024}){1024}){1024}", u"((\\b){1024}){1024}",
                              u"(([ab]|[bc]|[cd]|[de]){1024}){1024}", u"(x*){1000}(y*){1000}(z*){1000}"}) {
        ZnRegExp rx{ZnString(p)};
        EXPECT_FALSE(rx.isValid()) << ZnString(p).toStdString();
        EXPECT_EQ(rx.errorString(), ZnString(u"met internal limit")) << ZnString(p).toStdString();
    }
    // Many states and many captures at once: the workspace would take gigabytes.
    ZnString captures;
    // A thousand groups of a hundred units each make 100000 states, and tracking 1000 captures for
    // each multiplies that again.
    for (int i = 0; i < 1000; ++i)
        captures += ZnString(u"(a{100})");
    ZnRegExp wide(captures);
    EXPECT_FALSE(wide.isValid());
    EXPECT_EQ(wide.errorString(), ZnString(u"met internal limit"));
    EXPECT_EQ(wide.indexIn(ZnString(u"aaaa")), -1);
    EXPECT_EQ(wide.cap(5), ZnString());
    ZnString anchors;
    for (int i = 0; i < 64; ++i)
        anchors += ZnString(u"(^|\\b|$)");
    ZnRegExp rx(anchors + ZnString(u"a"));
    // Whether this compiles is left open, but either outcome is checked. If it does, the match
    // starts at 1: the unit at 0 is a space, and before the a at 1 a word boundary holds for every
    // group.
    if (rx.isValid())
        EXPECT_EQ(rx.indexIn(ZnString(u" a")), 1);
    else
        EXPECT_EQ(rx.errorString(), ZnString(u"met internal limit"));
}

TEST(RegExpHostile, PathologicalPatternsStayLinear)
{
    // With no b to end on, a matcher that backtracks would try every way of splitting the run into
    // a and aa, a number that grows exponentially with its length.
    const ZnString run(200000, ZnChar(u'a'));
    EXPECT_EQ(ZnRegExp(ZnString(u"(a|aa)*b")).indexIn(run), -1);
    EXPECT_EQ(ZnRegExp(ZnString(u"(a*)*b")).indexIn(run), -1);
    EXPECT_EQ(ZnRegExp(ZnString(u"(a|aa)*b")).indexIn(run + ZnString(u"b")), 0);
    // Searches from the end: one forward scan, not an attempt per position.
    const ZnString shorter = run.left(50000);
    EXPECT_EQ(ZnRegExp(ZnString(u"a.*b")).lastIndexIn(shorter), -1);
    // The leading b moves the run to positions 1 to 50000, so the last a that a b follows is at
    // 50000.
    EXPECT_EQ(ZnRegExp(ZnString(u"a.*b")).lastIndexIn(ZnString(u"b") + shorter + ZnString(u"b")), 50000);
    ZnString stars(64, ZnChar(u'*'));
    ZnRegExp wildcard(stars + ZnString(u"Z"), Zn::CaseInsensitive, ZnRegExp::GlobSyntax);
    EXPECT_EQ(wildcard.lastIndexIn(run.left(20000), -1, ZnRegExp::CaretAtSearchStart), -1);
    // Every star may match nothing, so the last possible start is the final z itself, at 20000.
    EXPECT_EQ(wildcard.lastIndexIn(run.left(20000) + ZnString(u"z"), -1, ZnRegExp::CaretAtSearchStart), 20000);
    // Nested lookaheads are evaluated once per position.
    ZnString nested;
    // Each level adds its own a* inside the one before. Were the inner levels evaluated afresh for
    // every unit the outer ones take, the work would multiply ten times over.
    for (int i = 0; i < 10; ++i)
        nested += ZnString(u"(?=a*");
    nested += ZnString(u"b");
    for (int i = 0; i < 10; ++i)
        nested += ZnString(u")");
    ZnRegExp look(nested + ZnString(u"a"));
    ASSERT_TRUE(look.isValid()) << look.errorString().toStdString();
    EXPECT_EQ(look.indexIn(run.left(2000)), -1);
}

// Lowers a limit for one test.
class LimitGuard {
public:
    // The setter returns the value it replaces, and that is kept for the destructor. The limit
    // outlives the test, so it must be put back even when a failed ASSERT leaves the test early.
    LimitGuard(long long (*set)(long long), long long value) : set(set), previous(set(value)) {}
    ~LimitGuard() { set(previous); }

private:
    long long (*set)(long long);
    long long previous;
};

TEST(RegExpHostile, BackReferencesStopAtTheWorkLimit)
{
    LimitGuard guard(Hooks::setBackReferenceWorkLimit, 1000000);
    const ZnString run(3000, ZnChar(u'a'));
    // Each pattern needs a b that the run does not have, so every split between the group and its
    // back reference is tried until the limit ends the search.
    for (const char16_t *p : {u"(a+)\\1*b", u"((a*)\\2)*b", u"(?=(a*)\\1*b)a"}) {
        ZnRegExp rx{ZnString(p)};
        ASSERT_TRUE(rx.isValid()) << ZnString(p).toStdString();
        EXPECT_EQ(rx.indexIn(run), -1);
        EXPECT_EQ(rx.matchError(), ZnRegExp::WorkLimitExceeded) << ZnString(p).toStdString();
        EXPECT_EQ(rx.matchedLength(), -1);
        // Each kind of search has to report the limit itself, and a search that was cut short
        // looks like no match: -1, false or a count of 0. Only matchError tells the two apart.
        EXPECT_EQ(rx.lastIndexIn(run), -1);
        EXPECT_EQ(rx.matchError(), ZnRegExp::WorkLimitExceeded);
        EXPECT_FALSE(rx.exactMatch(run));
        EXPECT_EQ(rx.matchError(), ZnRegExp::WorkLimitExceeded);
        EXPECT_EQ(rx.countIn(run), 0);
        EXPECT_EQ(rx.matchError(), ZnRegExp::WorkLimitExceeded);
        // Within the limit the same value answers and says so.
        EXPECT_EQ(rx.indexIn(ZnString(u"aab")), 0);
        EXPECT_EQ(rx.matchError(), ZnRegExp::NoMatchError);
        // Here the search runs to its end and finds no b, so the same -1 comes without an error.
        // The error of the long run is not carried over.
        EXPECT_EQ(rx.indexIn(ZnString(u"aaa")), -1);
        EXPECT_EQ(rx.matchError(), ZnRegExp::NoMatchError);
    }
    // Without back references nothing is cut short.
    ZnRegExp plain(ZnString(u"(a|aa)*b"));
    EXPECT_EQ(plain.indexIn(run), -1);
    EXPECT_EQ(plain.matchError(), ZnRegExp::NoMatchError);
}

TEST(RegExpHostile, SubjectsOverTheLengthLimitAreRefused)
{
    LimitGuard guard(Hooks::setSubjectLengthLimit, 10);
    // The limit is inclusive: fits has exactly 10 units and is searched, over has 11 and is
    // refused.
    const ZnString fits(u"xxxxneedle"), over(u"xxxxxneedle");
    ZnRegExp rx(ZnString(u"needle"));
    EXPECT_EQ(rx.indexIn(fits), 4);
    EXPECT_EQ(rx.matchError(), ZnRegExp::NoMatchError);
    EXPECT_EQ(rx.indexIn(over), -1);
    EXPECT_EQ(rx.matchError(), ZnRegExp::SubjectTooLong);
    EXPECT_EQ(rx.pos(0), -1);
    EXPECT_EQ(rx.lastIndexIn(over), -1);
    EXPECT_EQ(rx.matchError(), ZnRegExp::SubjectTooLong);
    EXPECT_FALSE(ZnRegExp(ZnString(u".*")).exactMatch(over));
    // A refused subject comes back unchanged from replaceIn, although it contains the needle.
    EXPECT_EQ(rx.replaceIn(over, ZnString(u"-")), over);
    EXPECT_EQ(rx.matchError(), ZnRegExp::SubjectTooLong);
    EXPECT_EQ(rx.lastIndexIn(fits), 4);
    EXPECT_EQ(rx.matchError(), ZnRegExp::NoMatchError);
    // Captures of the search before, not yet worked out, go with it.
    ZnRegExp captures(ZnString(u"(a)b"));
    // Leaves a successful match behind with its captures not yet asked for. The refused search
    // after it must drop that match, or cap(1) would still answer from the old subject.
    EXPECT_EQ(captures.indexIn(ZnString(u"xxxxxab").left(7)), 5);
    EXPECT_EQ(captures.indexIn(over), -1);
    EXPECT_TRUE(captures.cap(1).isNull());
    EXPECT_EQ(captures.pos(1), -1);
}

} // namespace
