// Hostile regular expressions: back references inside repetitions, the
// classic catastrophic-backtracking patterns, pattern bombs, a subject too
// long for 32-bit positions, and corrupt data-stream records.

#include "hostile/rows.h"

#include <zntext/core/datastream.h>
#include <zntext/regexp.h>

#include <climits>
#include <functional>

using namespace ZnHostile;

namespace {

enum class Call { IndexIn, LastIndexIn, ExactMatch };

// A search is right when it finds `expected`, and clean when it finds
// nothing but says why: matchError() names the reason, errorString()
// changes from what it was before the search, or the result is a distinct
// negative value.
bool judgeSearch(const ZnRegExp &rx, int got, int expected, const ZnString &errorBefore, std::string *verdict)
{
    const ZnString errorAfter = rx.errorString();
    if (got == expected) {
        *verdict = "found " + std::to_string(got);
        return true;
    }
    if (got == -1 && rx.matchError() != ZnRegExp::NoMatchError) {
        *verdict = rx.matchError() == ZnRegExp::SubjectTooLong ? "refused: subject too long" : "refused: work limit";
        return true;
    }
    if (got < -1 || (got == -1 && errorAfter != errorBefore)) {
        *verdict = "refused (" + std::to_string(got) + "): " + errorAfter.toStdString();
        return true;
    }
    *verdict = "expected " + std::to_string(expected) + ", got " + std::to_string(got) + " without a word";
    return false;
}

Row searchRow(const char *name, Limits l, const std::string &pattern, Zn::CaseSensitivity cs,
              ZnRegExp::PatternSyntax syntax, Call call, std::function<std::string()> subject, int expected)
{
    return Row{name, l, [=](std::string *verdict) {
                   ZnRegExp rx(ZnString::fromLatin1(pattern.data(), ZnSizeType(pattern.size())), cs, syntax);
                   if (!rx.isValid()) {
                       *verdict = "the pattern is invalid: " + rx.errorString().toStdString();
                       return false;
                   }
                   const std::string s = subject();
                   const ZnString text = ZnString::fromLatin1(s.data(), ZnSizeType(s.size()));
                   const ZnString before = rx.errorString();
                   int got;
                   switch (call) {
                   case Call::IndexIn:
                       got = rx.indexIn(text);
                       break;
                   case Call::LastIndexIn:
                       got = rx.lastIndexIn(text);
                       break;
                   default:
                       got = rx.exactMatch(text) ? 1 : 0;
                       break;
                   }
                   return judgeSearch(rx, got, expected, before, verdict);
               }};
}

Row standard(const char *name, const std::string &pattern, std::function<std::string()> subject, int expected,
             Call call = Call::IndexIn)
{
    return searchRow(name, limits(5), pattern, Zn::CaseSensitive, ZnRegExp::StandardSyntax, call, subject, expected);
}

// A back-reference search may run to the engine's work limit before it
// gives up, which costs a few seconds in a debug or sanitizer build (a
// fraction of one in a release build); without the limit these searches
// ran for minutes.
Row backReference(const char *name, const std::string &pattern, std::function<std::string()> subject, int expected)
{
    return searchRow(name, limits(20), pattern, Zn::CaseSensitive, ZnRegExp::StandardSyntax, Call::IndexIn, subject,
                     expected);
}

// n units "a", then `end`.
std::function<std::string()> tail(long n, std::string end)
{
    return [n, end] { return std::string(std::size_t(n), 'a') + end; };
}

// A pattern the engine must refuse or compile within the limits; a
// compiled one must then search a short subject correctly.
Row patternRow(const char *name, std::function<std::string()> pattern, const char *subject, int expected)
{
    return Row{name, limits(5), [=](std::string *verdict) {
                   const std::string p = pattern();
                   ZnRegExp rx(ZnString::fromLatin1(p.data(), ZnSizeType(p.size())));
                   if (!rx.isValid()) {
                       *verdict = "refused: " + rx.errorString().toStdString();
                       return true;
                   }
                   const ZnString before = rx.errorString();
                   return judgeSearch(rx, rx.indexIn(ZnString(subject)), expected, before, verdict);
               }};
}

// A subject of INT_MAX / 2 + 64 units: zeros (a fresh mapping that
// nobody writes, so it costs address space and no memory) and "needle" at
// its end. Positions past INT_MAX / 2 are beyond what the
// engine's 32-bit arithmetic holds; it must find the needle or say so.
Row oversizeSubjectRow()
{
    Limits l = limits(10, 3072);
    return Row{"SubjectPastHalfOfIntMax", l, [](std::string *verdict) {
                   const ZnSizeType size = ZnSizeType(INT_MAX / 2) + 64;
                   ZnString subject = ZnString::uninitialized(size);
                   ZnChar *units = subject.data();
                   const char16_t needle[] = u"needle";
                   for (int i = 0; i < 6; ++i)
                       units[size - 6 + i] = ZnChar(needle[i]);
                   ZnRegExp rx(ZnString("needle"));
                   const ZnString before = rx.errorString();
                   const ZnSizeType expected = size - 6;
                   return judgeSearch(rx, rx.indexIn(subject), int(expected), before, verdict);
               }};
}

// A record of ZnRegExp("a+") with one of its three trailing bytes (case
// sensitivity, syntax, minimal flag) replaced by a value outside its range:
// reading it must fail as corrupt data and leave the value unchanged.
Row corruptRecordRow(const char *name, int fromEnd, char value)
{
    return Row{name, limits(5), [=](std::string *verdict) {
                   ZnByteArray record;
                   {
                       ZnDataStream out(&record, ZnDataStream::WriteOnly);
                       out << ZnRegExp(ZnString("a+"));
                   }
                   record.data()[record.size() - fromEnd] = value;
                   ZnDataStream in(record);
                   ZnRegExp rx(ZnString("kept"));
                   in >> rx;
                   const bool corrupt = in.status() == ZnDataStream::ReadCorruptData;
                   const bool unchanged = rx.pattern() == ZnString("kept");
                   *verdict = std::string("status ") + std::to_string(int(in.status())) + ", pattern \"" +
                              rx.pattern().toStdString() + "\", syntax " + std::to_string(int(rx.patternSyntax()));
                   return corrupt && unchanged;
               }};
}

// The length of the long subjects.
constexpr long n = 100000;

std::vector<Row> regexpRows()
{
    return {
        // Back references inside repetitions. Each subject ends so that
        // every start but the last fails only at its end.
        backReference("BackReferenceStarOfStar3k", "(a*)*\\1b", tail(3000, "cb"), 3001),
        backReference("BackReferenceStarOfStar100k", "(a*)*\\1b", tail(n, "cb"), int(n + 1)),
        backReference(
            "BackReferenceAlternation3k", "((a|b)\\2)*c", [] { return repeat("aabb", 750) + "ac"; }, 3001),
        backReference(
            "BackReferenceAlternation100k", "((a|b)\\2)*c", [] { return repeat("aabb", 25000) + "ac"; }, 100001),
        backReference(
            "BackReferenceAlternationFound100k", "((a|b)\\2)*c", [] { return repeat("aabb", 25000) + "c"; }, 0),
        backReference("BackReferenceOfPlusOfPlus10k", "(a+)+\\1b", tail(10000, "cb"), -1),
        // The classic catastrophic-backtracking patterns, on subjects that
        // hold the pattern's literals, so that no literal scan can skip
        // the search.
        standard("NestedPlus", "(a+)+b", tail(n, "cb"), -1),
        standard("OverlappingAlternation", "(a|aa)*b", tail(n, "cb"), int(n + 1)),
        standard("IdenticalAlternation", "(a|a)*b", tail(n, "cb"), int(n + 1)),
        standard("NestedStar", "(a*)*b", tail(n, "cb"), int(n + 1)),
        standard("CountedDotStar", "(.*a){20}b", tail(n, "cb"), -1),
        standard("WordsThenEnd", "(\\w+\\s?)*$", tail(n, "!"), int(n + 1)),
        standard("EmailLike", "^(([a-z])+.)+[A-Z]([a-z])+$", tail(n, "!A"), -1),
        standard(
            "DoublePlus", "(x+x+)+y", [] { return std::string(std::size_t(n), 'x') + "zy"; }, -1),
        searchRow("NestedPlusIgnoringCase", limits(5), "(A+)+B", Zn::CaseInsensitive, ZnRegExp::StandardSyntax,
                  Call::IndexIn, tail(n, "cb"), -1),
        searchRow("SixtyFourStarWildcard", limits(5), repeat("*a", 63) + "*c", Zn::CaseInsensitive,
                  ZnRegExp::GlobSyntax, Call::ExactMatch, tail(10000, "b"), 0),
        standard("NestedPlusSearchedBackwards", "(a+)+b", tail(n, "cb"), -1, Call::LastIndexIn),
        standard("PlusSearchedBackwards", "a+b", tail(n, "cb"), -1, Call::LastIndexIn),
        // The pattern itself.
        patternRow(
            "CountedRepetitionBomb", [] { return std::string("((a{1000}){1000}){1000}"); }, "aaa", -1),
        patternRow(
            "HundredThousandParentheses", [] { return repeat("(", n) + "a" + repeat(")", n); }, "xa", 1),
        patternRow(
            "HundredThousandAlternatives", [] { return "x" + repeat("|a", n); }, "ba", 1),
        oversizeSubjectRow(),
        corruptRecordRow("RecordWithUnknownSyntax", 2, 99),
        corruptRecordRow("RecordWithUnknownCaseSensitivity", 3, 7),
        corruptRecordRow("RecordWithUnknownMinimalFlag", 1, 5),
    };
}

class RegExpAttacks : public testing::TestWithParam<Row> {};

TEST_P(RegExpAttacks, StayWithinBounds)
{
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hostile, RegExpAttacks, testing::ValuesIn(regexpRows()), rowName);

} // namespace
