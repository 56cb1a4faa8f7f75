// Test entry points (see testhooks_p.h). Used by tests/regexp/*.
#include "regexp/testhooks_p.h"

namespace ZnRegExpPrivate {
namespace Hooks {

// Builds the key by hand and calls create directly, so each call gives a new automaton that the
// caller must hand back to destroy.
RegExpAutomaton *compile(const ZnString &pattern, int syntax, bool caseSensitive)
{
    AutomatonKey key;
    key.pattern = pattern;
    key.syntax = syntax;
    // The key holds case sensitivity as an int: 1 for sensitive, 0 for insensitive.
    key.caseSensitivity = caseSensitive ? 1 : 0;
    return RegExpAutomaton::create(key);
}

void destroy(RegExpAutomaton *automaton)
{
    delete automaton;
}

bool setContains(const RegExpAutomaton *automaton, int set, char16_t c, bool caseInsensitive)
{
    // The index is not checked: set must lie in the range of automaton->sets, and a negative one
    // would wrap to a huge size_t.
    const CharSet &s = automaton->sets[std::size_t(set)];
    return caseInsensitive ? s.containsCaseInsensitive(c) : s.contains(c);
}

Outcome match(const RegExpAutomaton *automaton, const std::u16string &subject, int start, bool minimal, bool oneTest,
              int caret, Strategy strategy)
{
    MatchWorkspace ws;
    // The workspace is bound to the automaton before it runs.
    ws.prepare(automaton);
    ws.match(subject.data(), int(subject.size()), start, minimal, oneTest, caret, strategy);
    Outcome out;
    // The results are copied out because the workspace ends with this call.
    out.results.assign(ws.results(), ws.results() + ws.resultCount());
    out.oneTestLength = ws.oneTestMatchedLength();
    out.workLimitHit = ws.workLimitHit();
    return out;
}

Outcome matchLast(const RegExpAutomaton *automaton, const std::u16string &subject, int offset, bool minimal, int caret,
                  long long directWork)
{
    MatchWorkspace ws;
    ws.prepare(automaton);
    ws.matchLast(subject.data(), int(subject.size()), offset, minimal, caret, directWork);
    Outcome out;
    out.results.assign(ws.results(), ws.results() + ws.resultCount());
    out.oneTestLength = ws.oneTestMatchedLength();
    out.workLimitHit = ws.workLimitHit();
    return out;
}

long long setBackReferenceWorkLimit(long long limit)
{
    // exchange stores the new limit and returns the old one, so a test can restore it by passing
    // that value back; until then the change outlasts the test.
    return backReferenceWorkLimit.exchange(limit);
}

long long setSubjectLengthLimit(long long limit)
{
    return subjectLengthLimit.exchange(limit);
}

CacheStatistics statistics()
{
    return cacheStatistics();
}

bool idle(const ZnString &pattern, int syntax, int caseSensitivity)
{
    AutomatonKey key;
    key.pattern = pattern;
    key.syntax = syntax;
    // Taken as the raw int, unlike the bool of compile, which writes 1 for sensitive.
    key.caseSensitivity = caseSensitivity;
    return isIdle(key);
}

} // namespace Hooks
} // namespace ZnRegExpPrivate
