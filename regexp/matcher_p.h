// MatchWorkspace: the per-ZnRegExp state of the breadth-first matcher.
//
// All live threads advance one code unit per step, each with its own capture
// positions; when two reach the same state in one step the preference rule
// keeps one. There is no backtracking: one attempt costs at most
// (subject length) x (transitions). A search tries start positions in
// ascending order; the accelerations skip only positions where no match can
// start, so every strategy returns what attempting each position would.
// Lookahead results are remembered per absolute position for the duration
// of one search, which keeps nested lookaheads polynomial.
//
// One workspace belongs to one ZnRegExp value and is used by one thread at a
// time; the automaton it runs is shared and only read.
#pragma once

#include "regexp/automaton_p.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZnRegExpPrivate {

// The work one search of an automaton with back references may do, counted
// in transitions examined (its own and its lookaheads'); beyond it the
// search stops and reports no match with workLimitHit(). Changed only by
// the tests.
extern std::atomic<long long> backReferenceWorkLimit;
// The longest subject searched (ZnRegExp::MaxSubjectLength; changed only by the tests).
extern std::atomic<long long> subjectLengthLimit;

// Search strategies; Auto is what ZnRegExp uses, the others exist so that
// tests can compare each against the exhaustive one.
enum class Strategy {
    Auto,       // literal, start-anchored, then the choice below
    Exhaustive, // an attempt at every position
    GoodString, // attempts only near occurrences of the required string
    BadChar,    // attempts only where the occurrence table allows
    Parallel    // one pass over all starts at once (no back references)
};

class MatchWorkspace {
public:
    MatchWorkspace() = default;
    MatchWorkspace(const MatchWorkspace &) = delete;
    MatchWorkspace &operator=(const MatchWorkspace &) = delete;

    void prepare(const RegExpAutomaton *automaton);
    void release(); // frees the work block; results read as -1 afterwards
    const RegExpAutomaton *automaton() const { return aut; }

    // Runs one attempt at `start` (oneTest) or a search from it; fills the results.
    void match(const char16_t *subject, int length, int start, bool minimal, bool oneTest, int caret,
               Strategy strategy = Strategy::Auto);

    // The attempt at the largest start <= offset that matches, as repeated
    // one-test matches from offset down would find it. caret PerStartCaret:
    // "^" holds at each attempt's own start. Attempts near offset are tried
    // directly for a few thousand steps; then one forward scan over all
    // starts from the leftmost match (keeping the latest start per state)
    // finds the answer, so the whole search stays linear in the subject
    // (without back references, and without lookaheads under PerStartCaret,
    // which keep the attempts).
    static constexpr int PerStartCaret = -2;
    // directWork >= 0 replaces that budget (tests use 0 to scan at once).
    void matchLast(const char16_t *subject, int length, int offset, bool minimal, int caret, long long directWork = -1);

    // results()[0], [1]: match position and length; [2 + 2k], [3 + 2k]:
    // reported capture k + 1. All -1 when nothing matched.
    // Captures found by the lazy automaton are worked out on the first
    // call of results() (the subject must still be there); matchPosition()
    // and matchLength() never need them.
    const int *results()
    {
        if (capturesPending)
            completeCaptures();
        return res;
    }
    int matchPosition() const { return res[0]; }
    int matchLength() const { return res[1]; }
    int resultCount() const { return 2 + 2 * R; }
    // For writing results over: drops captures still pending (their subject
    // may be gone).
    int *mutableResults()
    {
        capturesPending = false;
        return res;
    }
    // Where capture k + 1 of the last match stood when results() report it
    // empty (they give 0 as its position then).
    int emptyCaptureStart(int k) const { return emptyStarts[std::size_t(k)]; }
    int oneTestMatchedLength() const { return oneTestLength; }
    // Whether the last match() or matchLast() stopped at the work limit.
    bool workLimitHit() const { return *rootWork > workLimit; }
    // Makes the unit before position `pos` read as `unit` (-1: no unit, as
    // before the subject's start) for the word tests; pos -1 clears it. Used
    // to search the rest of a subject as if earlier text had been rewritten.
    void setUnitBefore(int pos, int unit)
    {
        overridePos = pos;
        overrideUnit = unit;
    }

private:
    friend class SubMatcher;
    struct Sleeper {
        int wake;
        int state;
        int caps; // index into sleeperCaps (2K ints)
    };

    bool attempt(int P);
    bool anchorTest(int i, AnchorWord a, const int *begins);
    bool choiceTest(int i, std::uint32_t index, const int *begins);
    void applyActions(AnchorWord a, int i, int *b, int *e) const;
    bool lookahead(int k, int p);
    void updateCaptures(int from, int to, int reentry, int i, int *b, int *e) const;
    bool better(const int *ab, const int *ae, const int *bb, const int *be) const;
    bool isWordAt(int p) const;
    bool search(int from, Strategy strategy);
    bool searchGoodString(int s);
    bool searchBadChar(int s);
    bool searchParallel(int s);
    bool searchDfa(int s);
    int threadScan(int pos, int lastStart, bool latest, bool perStartCaret);
    void newGeneration();
    int nextCandidate(int pos) const; // first position >= pos whose unit may start a match
    // The first position >= pos where a match may start, from the next
    // required string and the run of inner units before it (-1: none).
    int runCandidate(int pos);
    void fillResults(bool ok, int position);
    void completeCaptures();

    const RegExpAutomaton *aut = nullptr;
    const char16_t *subject = nullptr;
    int length = 0;
    int start = 0;
    int caret = -1;
    bool minimal = false;
    int matchedLength = -1;
    int oneTestLength = -1;

    int noResults[2] = {-1, -1}; // the results while no work block exists
    int S = 0, K = 0, R = 0, T = 0;
    std::vector<int> block;
    int *inNext = nullptr, *curStack = nullptr, *nextStack = nullptr;
    int *curBegins = nullptr, *nextBegins = nullptr, *curEnds = nullptr, *nextEnds = nullptr;
    int *tmpBegins = nullptr, *tmpEnds = nullptr, *resBegins = nullptr, *resEnds = nullptr;
    int *slide = nullptr, *res = noResults;
    std::vector<int> emptyStarts;
    std::vector<Sleeper> sleepers;
    std::vector<int> sleeperCaps;

    // Lookaheads: results per absolute position, valid for one search
    // generation; sub-workspaces are kept between calls.
    struct LookaheadMemo {
        std::vector<std::uint32_t> stamps;    // generation << 1 | result
        std::unordered_map<int, bool> sparse; // for very long subjects
        std::unique_ptr<MatchWorkspace> sub;
    };
    std::vector<LookaheadMemo> memos;
    int overridePos = -1, overrideUnit = -1;
    // A match of the lazy automaton whose captures are not worked out yet.
    bool capturesPending = false;
    int pendingStart = 0, pendingOverridePos = -1, pendingOverrideUnit = -1;
    int attemptEnd = INT_MAX; // an attempt stops after this position
    bool nested = false;      // a lookahead's workspace (shares the outer search's memo generation)
    bool keepWork = false;    // matchLast: its attempts share one work count
    long long work = 0;       // transitions examined by this search (the outermost workspace's)
    long long workLimit = LLONG_MAX;
    bool limitedWork = false; // the automaton or a lookahead has back references
    long long *rootWork = &work;
    int base = 0;       // absolute offset of `subject` in the outermost subject
    int rootLength = 0; // length of the outermost subject
    std::uint32_t generation = 0;
    std::uint32_t *rootGeneration = nullptr; // the outermost workspace's counter
    std::vector<std::uint32_t> choiceStamps; // memo of anchor choices within one test
    std::uint32_t choiceGeneration = 0;

    // Parallel search: threads of all starts, keeping the earliest start per state.
    std::vector<int> parCur, parNext, parCurStart, parNextStart, parIndex;

    // The same search as a lazily built deterministic automaton (dfa.cpp).
    // A state is the threads of one step grouped by start, in start order,
    // plus two flags; the starts themselves live beside it in a small array.
    struct DfaTransition {
        int next;       // state id
        int matchGroup; // first group that reached the final state, -1 none
        int remapBegin; // into DfaCache::remap: per group of `next`, its origin group (-1 new)
        int remapCount;
        int kind; // 0: the groups go on unchanged; 1: the same plus a start at this position; 2: other
    };
    struct Exits {
        int count = 0; // 0: the state is not skipped through
        char16_t units[3] = {0, 0, 0};
    };
    struct DfaCache {
        std::unordered_map<std::string, int> ids; // encoded state -> id
        std::vector<std::vector<int>> states;     // [flags, n1, states..., n2, states...]
        std::vector<int> groups;                  // group count per state
        std::vector<int> table;                   // id * 128 + unit -> transition, -1 unknown
        std::vector<int> direct; // the same for kinds 0 and 1 (next << 4 | skip 8 | stop << 1 | kind), else -1
        std::vector<DfaTransition> transitions;
        std::vector<int> remap;
        std::vector<int> claimed; // per automaton state: stamp of the step that reached it
        int stamp = 0;
        std::vector<int> flags;         // per state: its flags word
        std::vector<std::uint8_t> stop; // per state: 0 threads live, 1 none, 2 none after a match
        std::vector<int> selfLoops;     // per state: cached transitions back to it
        std::vector<Exits> exits;       // per state: the ASCII units that leave it, when few
        std::vector<int> endGroup;      // per state: the group matching at the end, -1 none, -2 unknown
        std::vector<int> exactRemap;    // the remap of the last uncached step
        // Scratch space of dfaStep and dfaIntern, kept to spare allocations.
        std::vector<int> scratchIn, scratchOut, scratchOrigins, scratchKept, scratchKeptOrigins;
        std::string key;
        int initial[2] = {-1, -1}; // the state without threads, by the word status before it
        std::size_t bytes = 0;     // memory held by the entries above, roughly
        long long flushes = 0;     // times the cache was emptied for its budget
    };
    std::unique_ptr<DfaCache> dfa;
    long long skipCalls = 0, skipUnits = 0; // how far the first-unit scan skipped
    long long runCalls = 0, runUnits = 0;   // how far runCandidate skipped
    long long runString = -1;               // runCandidate: the occurrence found last (per search)
    int runLow = 0;                         //   and the start of the inner run before it
    int dfaIntern(const std::vector<int> &state);
    DfaTransition dfaStep(int id, char16_t c, int pos, bool exact);
    DfaTransition dfaAdvance(int id, int pos);
    void dfaReset(int *id);
    int dfaCache(int id, char16_t c);
    int directEntry(int next, int kind) const;
    void dfaAccelerate(int id);
    static int skipLoop(const char16_t *text, int pos, int end, const Exits &exits);
};

} // namespace ZnRegExpPrivate
