// Entry points into the regular-expression internals for the unit tests
// (tests/regexp). They are exported so that the tests, linked against the
// shared library, can inspect automata and run each search strategy; they
// are not part of the installed API.
#pragma once

#include "regexp/cache_p.h"
#include "regexp/matcher_p.h"

#include <string>
#include <vector>

namespace ZnRegExpPrivate {
namespace Hooks {

// A freshly compiled automaton (never cached), owned by the caller.
ZN_EXPORT RegExpAutomaton *compile(const ZnString &pattern, int syntax = 0, bool caseSensitive = true);
ZN_EXPORT void destroy(RegExpAutomaton *automaton);
ZN_EXPORT bool setContains(const RegExpAutomaton *automaton, int set, char16_t c, bool caseInsensitive);

struct Outcome {
    std::vector<int> results; // position, length, then a pair per reported capture
    int oneTestLength;
    bool workLimitHit;
};
ZN_EXPORT Outcome match(const RegExpAutomaton *automaton, const std::u16string &subject, int start, bool minimal,
                        bool oneTest, int caret, Strategy strategy);

// MatchWorkspace::matchLast with the given budget for direct attempts (0:
// scan at once; LLONG_MAX: attempts only).
ZN_EXPORT Outcome matchLast(const RegExpAutomaton *automaton, const std::u16string &subject, int offset, bool minimal,
                            int caret, long long directWork);

// Lower limits for the tests; each returns the previous value.
ZN_EXPORT long long setBackReferenceWorkLimit(long long limit);
ZN_EXPORT long long setSubjectLengthLimit(long long limit);

ZN_EXPORT CacheStatistics statistics();
ZN_EXPORT bool idle(const ZnString &pattern, int syntax, int caseSensitivity);

} // namespace Hooks
} // namespace ZnRegExpPrivate
