// The compiled form of a regular expression: a nondeterministic automaton in
// which every state consumes exactly one UTF-16 code unit, transitions carry
// zero-width conditions (anchor words) and a tree of group scopes tells which
// captures open, close or reset when a transition is taken.
//
// Built bottom-up by the parser (parser.cpp) from Fragment values, then
// finalised and flattened into arrays for the matcher (matcher.cpp). After
// compilation an automaton is immutable: it is shared, read-only, by every
// ZnRegExp with the same key, from any thread. State 0 is the initial state,
// state 1 the final one; no transition leads into state 0. Sizes are bounded
// (nodes, transitions, nesting, lookaheads, back references) so that hostile
// patterns fail with "met internal limit" instead of exhausting memory.
#pragma once

#include <zntext/core.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZnRegExpPrivate {

constexpr int Never = INT_MAX;     // occurrence entry: no unit of this class can occur
constexpr int Unbounded = INT_MAX; // maximum length without bound
constexpr int UnsetPos = INT_MAX;  // capture position not set

// Anchor words: all listed conditions must hold.
// Anchor words are 64 bits wide here: the low 32 are the conditions above,
// the high 32 an addition of this implementation, the capture actions: bit
// 32 + k - 1 marks a transition that passes by the group of reported capture
// k (1-32) while that group matches the empty string, which sets the capture
// to an empty text at that position (so "x(a*)y" on "xy" reports capture 1
// empty, and "x(a)?y" reports it unset). Actions always hold as conditions.
using AnchorWord = std::uint64_t;
constexpr AnchorWord AnchorActionBase = AnchorWord(1) << 32;
constexpr int MaxActionCaptures = 32;

enum : std::uint32_t {
    AnchorEnd = 0x1,                  // at the subject's end
    AnchorStart = 0x2,                // at the caret position of the search
    AnchorWordBoundary = 0x4,         // word status differs on the two sides
    AnchorNonWordBoundary = 0x8,      // word status equal on both sides
    AnchorLookaheadBase = 0x10,       // << k: lookahead k succeeds (k = 0..12)
    AnchorLookaheadMask = 0x1fff0,    // all thirteen lookahead bits
    AnchorEmptyBackRefBase = 0x10000, // << n: capture n not set on this path (n = 1..14)
    AnchorChoiceFlag = 0x80000000u    // low 31 bits index the anchor-choice table
};

constexpr int MaxLookaheads = 13;
constexpr int MaxBackReference = 14;
constexpr int RepeatUnbounded = 1025; // the "no upper bound" repetition count
constexpr int MaxRepeat = 1024;
// Limits that keep hostile patterns cheap; exceeding one raises "met internal limit".
// Groups open at once count 1 each, lookaheads (a whole compilation on the
// stack) 3: about 300 KB of stack at the bound.
constexpr int MaxNesting = 150;
constexpr int LookaheadNestingCost = 3;
constexpr int MaxNodes = 1 << 18;         // states of one compilation (lookaheads included)
constexpr long long MaxEdges = 1LL << 22; // transitions added by one compilation
constexpr int MaxSearchString = 256;      // good, left and right strings are cut to this
// Ints of a matcher workspace: (3 + 4 x tracked captures) x states, at most
// 2^23 (32 MB).
constexpr long long MaxWorkspaceInts = 1LL << 23;

// Match codes of nodes.
enum : int {
    CodeSetBase = 0x10000,    // + set index
    CodeBackRefBase = 0x20000 // + reported capture number (1-14)
};

struct CharSetRange {
    std::uint32_t start;
    std::uint32_t end; // inclusive
};

// A character class: general-category mask, ranges, negation, and the
// 64-entry occurrence table (entry b is 0 when the set may hold a unit c
// with c % 64 == b, otherwise Never).
class CharSet {
public:
    CharSet() { clear(); }
    void addCategories(std::uint32_t mask);
    void addRange(std::uint32_t a, std::uint32_t b);
    void addSingle(std::uint32_t c) { addRange(c, c); }
    void setNegated(bool flag);
    void toggleNegated() { setNegated(!negated); }
    void clear();
    bool contains(char16_t c) const noexcept; // the defining rule
    // Case-insensitive membership: either case mapping is in the set (both
    // for a negated set).
    bool containsCaseInsensitive(char16_t c) const noexcept;
    // Fills the Latin-1 bitmaps below; called once the set is final.
    void prepare();
    bool fastContains(char16_t c, bool caseInsensitive) const noexcept
    {
        if (c < 256)
            return (latin1[caseInsensitive][c >> 6] >> (c & 63)) & 1;
        return caseInsensitive ? containsCaseInsensitive(c) : contains(c);
    }

    std::uint32_t categories;
    std::vector<CharSetRange> ranges;
    bool negated;
    int occurrence[64];
    std::uint64_t latin1[2][4]; // [case-insensitive][unit / 64]
};

struct GroupScope {
    int parent;      // -1 for none; always smaller than this scope's index
    int captureKind; // while parsing: -1 none, -2 reported, -3 unreported; then a slot or -1
    int end;         // one past the last descendant's index (descendants are contiguous)
};

struct AutomatonNode {
    int scope;
    int matchCode;
    std::vector<int> successors;                     // ascending, unique
    std::vector<std::pair<int, int>> reentries;      // successor -> scope, by successor
    std::vector<std::pair<int, AnchorWord>> anchors; // successor -> anchor word, by successor
};

using AnchorMap = std::vector<std::pair<int, AnchorWord>>; // sorted by state

class RegExpAutomaton;

// Search data and shape of a partly built expression (exists only while compiling).
struct Fragment {
    Fragment() { clear(); }
    void clear();

    std::vector<int> left, right; // states a match may start / end with
    AnchorMap leftAnchors, rightAnchors;
    AnchorWord skipAnchors; // required when the fragment matches empty
    int minLength, maxLength;
    std::u16string good, leftStr, rightStr;
    int earliest, latest; // offset bounds of `good` from the match start
    int occurrence[64];
};

struct LookaheadEntry {
    std::unique_ptr<RegExpAutomaton> automaton;
    bool negative;
};

// Flattened transition used by the matcher.
struct Edge {
    int to;
    AnchorWord anchor; // 0: none
    int reentry;       // scope re-entered by taking the transition, -1 none
};

// Node kinds of the flattened form.
enum NodeKind : std::uint8_t {
    KindUnit,    // one code unit
    KindSet,     // member of a set
    KindBackRef, // back reference to a reported capture
    KindFinal    // state 1
};

struct CompiledNode {
    NodeKind kind;
    char16_t unit;      // KindUnit: the unit
    char16_t lowerUnit; // KindUnit: its lower-case mapping
    int arg;            // KindSet: set index; KindBackRef: capture number
    int scope;
    int edgeBegin, edgeEnd; // into edges
};

struct AutomatonKey {
    ZnString pattern;
    int syntax = 0;
    int caseSensitivity = 1;
    friend bool operator==(const AutomatonKey &a, const AutomatonKey &b)
    {
        return a.syntax == b.syntax && a.caseSensitivity == b.caseSensitivity && a.pattern == b.pattern;
    }
};
std::size_t keyHash(const AutomatonKey &key) noexcept;
struct AutomatonKeyHasher {
    std::size_t operator()(const AutomatonKey &k) const noexcept { return keyHash(k); }
};

// Shared by a compilation and the compilations of its lookaheads.
struct CompileBudget {
    int nodes = 0;
    long long edges = 0;
    int depth = 0;
};

class RegExpAutomaton {
public:
    RegExpAutomaton(bool caseSensitive, bool greedyCaptures, bool schemaEscapes);
    ~RegExpAutomaton();
    RegExpAutomaton(const RegExpAutomaton &) = delete;
    RegExpAutomaton &operator=(const RegExpAutomaton &) = delete;

    // Compiles `pattern` (standard syntax) and returns the token start at
    // which parsing stopped (the length when all was read), or -1 after an
    // error. Defined in parser.cpp.
    int compile(const char16_t *pattern, int length, CompileBudget *budget);
    // Builds from a key: rewrites the pattern by its syntax, compiles, sets valid.
    static RegExpAutomaton *create(const AutomatonKey &key);

    // --- construction (parser) ---
    void raise(const char *message);
    bool failed() const noexcept { return !errorText.isEmpty(); }
    int createNode(int matchCode);
    int createSetNode(const CharSet &set);
    int createBackRefNode(int n);
    AnchorWord addLookahead(RegExpAutomaton *sub, bool negative);
    int startScope(bool reported);
    void finishScope(int index, bool wantsCapture);

    AnchorWord anchorChoice(AnchorWord a, AnchorWord b);
    AnchorWord anchorSequence(AnchorWord a, AnchorWord b);
    void addAnchors(int from, int to, AnchorWord a);
    void sequenceTransitions(const std::vector<int> &from, const std::vector<int> &to);
    void loopTransitions(const std::vector<int> &from, const std::vector<int> &to, int scope);
    void linkAnchors(const Fragment &l, const Fragment &r);

    // Fragment operations.
    void fragSingle(Fragment &f, char16_t ch);
    void fragSingle(Fragment &f, const CharSet &set);
    void fragBackRef(Fragment &f, int n);
    void fragAnchorAfter(Fragment &f, AnchorWord a);
    void fragSequence(Fragment &f, const Fragment &b);
    void fragChoice(Fragment &f, const Fragment &b);
    void fragLoop(Fragment &f, int scope);
    void fragOption(Fragment &f);

    // Capture numbering, start-anchored test, anchor cleanup, search data
    // and flattening. Returns false after an error.
    bool finalise(const Fragment &whole);

    // --- the compiled automaton (read-only after compile) ---
    std::atomic<int> ref{1};
    std::vector<CompiledNode> cnodes;
    std::vector<Edge> edges;
    std::vector<GroupScope> scopes;
    std::vector<int> scopeSlot;     // per scope: its tracked slot or -1
    std::vector<int> descSlotBegin; // per scope: slots of its descendants are
    std::vector<int> descSlotEnd;   //   descSlotBegin .. descSlotEnd - 1
    std::vector<int> captureMap;    // reported capture i -> tracked slot
    int reportedCaptures = 0;
    int trackedCaptures = 0;
    std::vector<CharSet> sets;
    std::vector<LookaheadEntry> lookaheads;
    std::vector<std::pair<AnchorWord, AnchorWord>> anchorChoices;
    int reportedScopesStarted = 0; // reported groups opened so far (their capture numbers)
    bool startAnchored = false;
    bool literalOnly = true;
    bool valid = false;
    bool caseSensitive;
    bool greedyCaptures;
    bool schemaEscapes;
    int highestBackRef = 0;
    int minimumLength = 0;
    int maximumLength = Unbounded;
    bool endAnchored = false; // every match ends at the subject's end
    ZnString errorText;

    // Search data.
    std::u16string goodString; // lower-cased when case-insensitive
    int goodEarliest = 0, goodLatest = 0;
    int occurrence[64];
    bool useGoodString = true;
    ZnStringMatcher goodMatcher; // for goodString with the automaton's case sensitivity
    // Units that can be examined first by a successful attempt (Latin-1
    // bitmap; anyHigh when some unit above 0xFF may start one). firstAll:
    // no restriction known.
    std::uint64_t firstUnits[4] = {0, 0, 0, 0};
    bool firstHigh = false;
    bool firstAll = true;
    std::vector<char16_t> firstList; // when few units can start a match (vector scan)
    // The ASCII part of the first units as nibble tables for a byte shuffle
    // (bit h of lowNibbles[l] set: unit 16 h + l may start a match);
    // firstNonAscii: some unit above 0x7F may.
    std::uint8_t lowNibbles[16] = {};
    bool firstNonAscii = true;
    // Units some state may consume (Latin-1 bitmap; innerHigh: some unit
    // above 0xFF may be consumed; innerAll: no restriction known). No match
    // spans a unit outside them, so a search may start after the last such
    // unit before the next occurrence of the required string.
    std::uint64_t innerUnits[4] = {0, 0, 0, 0};
    bool innerHigh = true;
    bool innerAll = true;
    bool hasAnchors = false;   // some transition carries an anchor word
    bool wordAnchors = false;  // some anchor word may test a word boundary
    bool backRefNodes = false; // some state is a back reference

    // Node list while building (released by finalise).
    std::vector<AutomatonNode> nodes;
    int currentScope = -1;
    CompileBudget *budget = nullptr;

private:
    void computeFirstUnits();
    void computeInnerUnits();
    bool addConsumedUnits(const CompiledNode &n, std::uint64_t *units, bool *high) const;
};

} // namespace ZnRegExpPrivate
