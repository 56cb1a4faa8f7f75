// ZnRegExp: the value class over the shared automata.
// Covered by tests/regexp/regexp_test.cpp.
#include <zntext/regexp.h>

#include "regexp/cache_p.h"
#include "regexp/regexpdata_p.h"

#include <climits>

using namespace ZnRegExpPrivate;

namespace {

// Each value owns a private data block holding its key, a reference to a shared automaton and a
// workspace with the last results. Changing the key drops the automaton, and the next call that
// needs one acquires it again. A match stores the subject, checks its length, runs the workspace
// and records the error code; position, length and captures are then read from the workspace.
// Const methods change this state too, because matching and text building work through the data
// pointer.
static_assert(ZnRegExp::MaxSubjectLength == INT_MAX / 2, "positions and lengths must fit in int");

// Must run after prepareMatch(), so that resultCount() fits the current automaton, and before the
// size is narrowed to int. Taking the results through mutableResults() also drops pending
// captures, so a later results() call leaves the -1 entries alone.
bool tooLong(RegExpData *d, const ZnString &subject)
{
    if (subject.size() <= subjectLengthLimit.load(std::memory_order_relaxed))
        return false;
    int *r = d->workspace.mutableResults();
    for (int k = 0; k < d->workspace.resultCount(); ++k)
        r[k] = -1;
    d->matchError = ZnRegExp::SubjectTooLong;
    return true;
}

void noteWork(RegExpData *d)
{
    d->matchError = d->workspace.workLimitHit() ? ZnRegExp::WorkLimitExceeded : ZnRegExp::NoMatchError;
}

void acquire(RegExpData *d)
{
    if (!d->automaton)
        d->automaton = acquireAutomaton(d->key);
}

// Call this before changing any key field: the automaton is released under the key it was acquired
// with.
void invalidate(RegExpData *d)
{
    if (d->automaton) {
        releaseAutomaton(d->automaton, d->key);
        d->automaton = nullptr;
        d->workspace.release();
    }
}

// Acquires, prepares the workspace, stores the subject, empties the captured texts.
void prepareMatch(RegExpData *d, const ZnString &subject)
{
    acquire(d);
    if (d->workspace.automaton() != d->automaton)
        d->workspace.prepare(d->automaton);
    d->subject = subject;
    // An empty list tells capturedTexts() to build the texts from the new results.
    d->capturedTexts.clear();
}

int caretFor(ZnRegExp::CaretMode mode, int offset)
{
    switch (mode) {
    case ZnRegExp::CaretAtStringStart:
        return 0;
    case ZnRegExp::CaretAtSearchStart:
        return offset;
    default:
        return -1;
    }
}

} // namespace

ZnRegExp::ZnRegExp() : d(new RegExpData)
{
    acquire(d);
}

ZnRegExp::ZnRegExp(const ZnString &pattern, Zn::CaseSensitivity cs, PatternSyntax syntax) : d(new RegExpData)
{
    d->key.pattern = pattern;
    d->key.syntax = int(syntax);
    d->key.caseSensitivity = cs != 0 ? 1 : 0;
    acquire(d);
}

ZnRegExp::ZnRegExp(const ZnRegExp &other) : d(new RegExpData)
{
    *this = other;
}

ZnRegExp &ZnRegExp::operator=(const ZnRegExp &other)
{
    if (this == &other)
        return *this;
    RegExpData *o = other.d;
    acquire(o);
    // Taking the new reference before giving up the old one keeps the count above zero even when
    // both values hold the same automaton.
    o->automaton->ref.fetch_add(1); // o holds it, so the count is not 0 here
    // Has to precede the key copy below, since the old automaton is released under this value's
    // old key.
    invalidate(d);
    d->automaton = o->automaton;
    d->key = o->key;
    d->minimal = o->minimal;
    d->matchError = o->matchError;
    d->subject = o->subject;
    d->capturedTexts = o->capturedTexts;
    d->workspace.prepare(d->automaton);
    // Results are copied only if the other workspace ran its current automaton. Reading them
    // through results() completes pending captures there, so the copy receives finished numbers.
    if (o->workspace.automaton() == o->automaton) {
        const int n = std::min(d->workspace.resultCount(), o->workspace.resultCount());
        for (int k = 0; k < n; ++k)
            d->workspace.mutableResults()[k] = o->workspace.results()[k];
    }
    return *this;
}

ZnRegExp::~ZnRegExp()
{
    // RegExpData has no destructor of its own to return the reference, so it is given back here.
    invalidate(d);
    delete d;
}

bool ZnRegExp::operator==(const ZnRegExp &other) const
{
    // The outcome of the last match plays no part in equality.
    return d->key == other.d->key && d->minimal == other.d->minimal;
}

bool ZnRegExp::isEmpty() const
{
    return d->key.pattern.isEmpty();
}

bool ZnRegExp::isValid() const
{
    if (d->key.pattern.isEmpty())
        return true;
    acquire(d);
    return d->automaton->valid;
}

ZnString ZnRegExp::pattern() const
{
    return d->key.pattern;
}

void ZnRegExp::setPattern(const ZnString &pattern)
{
    if (d->key.pattern == pattern)
        return;
    invalidate(d);
    d->key.pattern = pattern;
}

Zn::CaseSensitivity ZnRegExp::caseSensitivity() const
{
    return Zn::CaseSensitivity(d->key.caseSensitivity);
}

void ZnRegExp::setCaseSensitivity(Zn::CaseSensitivity cs)
{
    // Reduced to 0 or 1, as in the constructor, so that equal settings give equal keys.
    const int value = cs != 0 ? 1 : 0;
    if (value == d->key.caseSensitivity)
        return;
    invalidate(d);
    d->key.caseSensitivity = value;
}

ZnRegExp::PatternSyntax ZnRegExp::patternSyntax() const
{
    return PatternSyntax(d->key.syntax);
}

void ZnRegExp::setPatternSyntax(PatternSyntax syntax)
{
    if (int(syntax) == d->key.syntax)
        return;
    invalidate(d);
    d->key.syntax = int(syntax);
}

bool ZnRegExp::isMinimal() const
{
    return d->minimal;
}

void ZnRegExp::setMinimal(bool minimal)
{
    // The flag is not part of the key but is passed to each match, so the automaton stays.
    d->minimal = minimal;
}

bool ZnRegExp::exactMatch(const ZnString &subject) const
{
    prepareMatch(d, subject);
    if (tooLong(d, subject))
        return false;
    const int length = int(subject.size());
    d->workspace.match(subject.utf16(), length, 0, d->minimal, true, 0);
    noteWork(d);
    int *r = d->workspace.mutableResults();
    // Success needs the match at 0 to span the whole subject: length 2 in a subject of 3 units
    // fails, and matchedLength() then returns the one-test length stored below.
    if (r[1] == length)
        return true;
    r[0] = 0;
    r[1] = d->workspace.oneTestMatchedLength();
    return false;
}

int ZnRegExp::indexIn(const ZnString &subject, int offset, CaretMode caretMode) const
{
    prepareMatch(d, subject);
    if (tooLong(d, subject))
        return -1;
    const int length = int(subject.size());
    // Negative offsets count from the end: -1 with length 5 becomes 4. This precedes caretFor(),
    // which needs the resolved offset.
    if (offset < 0)
        offset += length;
    d->workspace.match(subject.utf16(), length, offset, d->minimal, false, caretFor(caretMode, offset));
    noteWork(d);
    return d->workspace.matchPosition();
}

int ZnRegExp::lastIndexIn(const ZnString &subject, int offset, CaretMode caretMode) const
{
    prepareMatch(d, subject);
    if (tooLong(d, subject))
        return -1;
    const int length = int(subject.size());
    if (offset < 0)
        offset += length;
    // Each attempt has its own start here, so a single caret offset cannot express
    // CaretAtSearchStart. The other modes ignore the 0 passed as offset.
    const int caret = caretMode == CaretAtSearchStart ? MatchWorkspace::PerStartCaret : caretFor(caretMode, 0);
    d->workspace.matchLast(subject.utf16(), length, offset, d->minimal, caret);
    noteWork(d);
    return d->workspace.matchPosition();
}

int ZnRegExp::matchedLength() const
{
    return d->workspace.matchLength();
}

ZnRegExp::MatchError ZnRegExp::matchError() const
{
    return MatchError(d->matchError);
}

int ZnRegExp::captureCount() const
{
    acquire(d);
    return d->automaton->reportedCaptures;
}

ZnList<ZnString> ZnRegExp::capturedTexts() const
{
    // A built list has at least the entry for the whole match, so empty can only mean not built
    // yet.
    if (d->capturedTexts.isEmpty()) {
        acquire(d);
        const int pairs = 1 + d->automaton->reportedCaptures;
        // False when the key changed after the last match; the numbers then belong to another
        // automaton and every entry becomes a default string.
        const bool have = d->workspace.automaton() == d->automaton;
        // Has to come before the subject is dropped below, because pending captures are worked out
        // from its text.
        const int *r = d->workspace.results();
        ZnList<ZnString> list;
        list.reserve(pairs);
        for (int k = 0; k < pairs; ++k) {
            const int p = have ? r[2 * k] : -1;
            const int n = have ? r[2 * k + 1] : -1;
            // Tested before the position, so an empty match is kept apart from a missing one. For
            // results 2, 3, 4, 1 the list holds mid(2, 3) and mid(4, 1).
            if (n == 0)
                list.append(ZnString(u"", 0));
            else if (p == -1)
                list.append(ZnString());
            else
                list.append(d->subject.mid(p, n));
        }
        d->capturedTexts = list;
        d->subject = ZnString();
    }
    return d->capturedTexts;
}

ZnList<ZnString> ZnRegExp::capturedTexts()
{
    return static_cast<const ZnRegExp *>(this)->capturedTexts();
}

ZnString ZnRegExp::cap(int nth) const
{
    const ZnList<ZnString> list = capturedTexts();
    return nth >= 0 && nth < list.size() ? list.at(nth) : ZnString();
}

ZnString ZnRegExp::cap(int nth)
{
    return static_cast<const ZnRegExp *>(this)->cap(nth);
}

int ZnRegExp::pos(int nth) const
{
    if (nth < 0)
        return -1;
    if (nth > 0) {
        acquire(d);
        // Without a work block the results array has just two entries, so higher indexes are read
        // only when the workspace was prepared for this automaton and the capture exists. Index 0
        // needs no such check.
        if (nth > d->automaton->reportedCaptures || d->workspace.automaton() != d->automaton)
            return -1;
    }
    return d->workspace.results()[2 * nth];
}

int ZnRegExp::pos(int nth)
{
    return static_cast<const ZnRegExp *>(this)->pos(nth);
}

ZnString ZnRegExp::errorString() const
{
    if (isValid())
        return ZnString::fromLatin1("no error occurred");
    // isValid() returns false only after acquiring, so the automaton is set here.
    return d->automaton->errorText;
}

ZnString ZnRegExp::errorString()
{
    return static_cast<const ZnRegExp *>(this)->errorString();
}

// Combines the key fields and the minimal flag, the same values operator== compares, and ignores
// match results, so searching does not change the hash.
std::size_t znHash(const ZnRegExp &key, std::size_t seed) noexcept
{
    AutomatonKey k;
    k.pattern = key.pattern();
    k.syntax = int(key.patternSyntax());
    k.caseSensitivity = int(key.caseSensitivity());
    std::size_t h = seed;
    h = znHashCombine(h, keyHash(k));
    h = znHashCombine(h, znHash(int(key.isMinimal()), 0));
    return h;
}
