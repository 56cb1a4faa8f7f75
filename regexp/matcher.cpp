// The breadth-first matcher and the search strategies.
// Covered by tests/regexp/search_test.cpp
// (each strategy against the exhaustive search).
#include "regexp/matcher_p.h"

#include "corelib/cpu_p.h"

#include <zntext/regexp.h>

#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

namespace ZnRegExpPrivate {

// Matches a compiled automaton against 16-bit text by advancing all live states together, one unit
// per step. prepare() must come first and lays out the buffers; match() then tests one start or
// hands over to search(), whose strategies differ in how they pick starts. attempt() runs a single
// start with captures and fillResults() turns its relative positions into subject positions.
// threadScan() finds a start without captures, for searchParallel() and matchLast(), which
// afterwards run attempt() there. Lookaheads run in nested workspaces that share the root's
// generation and work counter.
std::atomic<long long> backReferenceWorkLimit{ZnRegExp::BackReferenceWorkLimit};
std::atomic<long long> subjectLengthLimit{ZnRegExp::MaxSubjectLength};

namespace {

// Replaces a null subject, together with length 0, so that pointer arithmetic and loads have a
// real array behind them.
const char16_t zeroUnit[1] = {0};

bool usesBackReferences(const RegExpAutomaton &a)
{
    if (a.backRefNodes)
        return true;
    // A back reference inside a lookahead counts too, because the nested match adds its steps to
    // the same work counter.
    for (const LookaheadEntry &l : a.lookaheads)
        if (usesBackReferences(*l.automaton))
            return true;
    return false;
}

inline char16_t lowerOf(char16_t c)
{
    return ZnStringMatcher::lower(c);
}

// Answers for the first 256 units, computed once. The underscore lies in this range, so
// isWordUnit() need not test for it above 255.
struct WordTable {
    bool word[256];
    WordTable()
    {
        for (unsigned c = 0; c < 256; ++c)
            word[c] = ZnChar::isLetterOrNumber(c) || ZnChar::isMark(c) || c == '_';
    }
};

inline bool isWordUnit(char16_t c)
{
    static const WordTable table;
    if (c < 256)
        return table.word[c];
    return ZnChar::isLetterOrNumber(c) || ZnChar::isMark(c);
}

// Capture rows are a few ints: a loop beats a call to memcpy.
inline void copyRow(int *to, const int *from, int k)
{
    for (int i = 0; i < k; ++i)
        to[i] = from[i];
}

// A generation is stored shifted left by one with an answer in bit 0, so it has to fit in 31 bits
// of a 32-bit stamp.
constexpr std::uint32_t MaxGeneration = 0x7fffffff;
// Up to this root length a lookahead memo has one stamp per position; longer subjects use a map,
// which is cleared when it grows past the same number.
constexpr int DenseMemoLimit = 1 << 20;
// Steps of attempts matchLast makes from the offset down before it scans.
constexpr long long DirectLastWork = 4096;

// First index in [i, last] whose unit is in the nibble tables (ASCII) or
// above 0x7F when nonAscii, or the index where the vector loop stopped.
__attribute__((target("ssse3"))) int shuffleScan(const char16_t *text, int i, int last, const std::uint8_t *low,
                                                 bool nonAscii, bool *found)
{
    // The low nibble picks a byte whose bits stand for high nibbles, and highTable turns the high
    // nibble into such a bit. Unit 0x41 is a hit when entry 1 of the low table has bit 4 (value
    // 16) set.
    const __m128i lowTable = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
    const __m128i highTable = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i above = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i marker = _mm_set1_epi16(0x80); // stands for any unit above 0x7F
    // A block is read only if all its 16 units lie at or before last; the remainder is left to the
    // caller's scalar loop.
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 8));
        // Units above 0x7F become bytes with bit 7 set, which the shuffle maps to 0.
        const __m128i highA = _mm_cmpeq_epi16(_mm_and_si128(a, above), zero);
        const __m128i highB = _mm_cmpeq_epi16(_mm_and_si128(b, above), zero);
        // The pack saturates signed words, so 0xFFFF would become 0 and pass for unit 0. Replacing
        // units above 0x7F by the marker first prevents that.
        const __m128i bytes = _mm_packus_epi16(_mm_or_si128(_mm_and_si128(a, highA), _mm_andnot_si128(highA, marker)),
                                               _mm_or_si128(_mm_and_si128(b, highB), _mm_andnot_si128(highB, marker)));
        const __m128i lo = _mm_and_si128(bytes, nibble);
        // There is no byte-wise shift, so the word shift drags bits of the neighbouring byte in;
        // the nibble mask removes them.
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i hit = _mm_and_si128(
            _mm_shuffle_epi8(lowTable, lo),
            _mm_shuffle_epi8(highTable, _mm_or_si128(hi, _mm_and_si128(bytes, _mm_set1_epi8(char(0x80))))));
        // The comparison marks the misses, and the exclusive or turns them into hits, one bit per
        // unit.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, zero))) ^ 0xffffu;
        // highA and highB are zero exactly for units above 0x7F; packing those lanes to bytes
        // gives the same one bit per unit.
        if (nonAscii)
            mask |= unsigned(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(highA, zero), _mm_cmpeq_epi16(highB, zero))));
        if (mask) {
            *found = true;
            // Bit 0 belongs to the first unit of the block, so the lowest set bit is the earliest
            // hit.
            return i + __builtin_ctz(mask);
        }
    }
    *found = false;
    return i;
}

} // namespace

// Sets the workspace up for one automaton and drops everything kept for the previous one. All int
// arrays are slices of one block, so the pointers hold until the next prepare() or release().
void MatchWorkspace::prepare(const RegExpAutomaton *a)
{
    aut = a;
    // An invalid automaton is never run: no rows for it.
    S = a->valid ? int(a->cnodes.size()) : 0;
    // K slots are tracked while threads run, R captures are reported; captureMap leads from a
    // reported capture to its slot.
    K = a->valid ? a->trackedCaptures : 0;
    R = a->reportedCaptures;
    // searchBadChar() uses slide as a ring and looks up to minimumLength entries ahead of the
    // current one, so it needs one more entry than that.
    T = std::max(a->minimumLength + 1, 16);
    // Must equal the sum of the slices below: three of S, four of K * S, four of K, T, and 2 + 2 *
    // R for the results. With S = 5, K = 2, R = 1 and T = 16 that is 55 + 28 = 83 ints.
    const std::size_t size = std::size_t(3 + 4 * K) * std::size_t(S) + std::size_t(4 * K + T + 2 + 2 * R);
    block.assign(size, 0);
    int *p = block.data();
    inNext = p;
    p += S;
    curStack = p;
    p += S;
    nextStack = p;
    p += S;
    curBegins = p;
    p += std::size_t(K) * S;
    nextBegins = p;
    p += std::size_t(K) * S;
    curEnds = p;
    p += std::size_t(K) * S;
    nextEnds = p;
    p += std::size_t(K) * S;
    tmpBegins = p;
    p += K;
    tmpEnds = p;
    p += K;
    resBegins = p;
    p += K;
    resEnds = p;
    p += K;
    slide = p;
    p += T;
    res = p;
    // Between steps no state is in the next stack. attempt() relies on these -1 entries and
    // restores them after each step.
    std::fill(inNext, inNext + S, -1);
    std::fill(res, res + 2 + 2 * R, -1);
    std::fill(resBegins, resBegins + K, UnsetPos);
    std::fill(resEnds, resEnds + K, UnsetPos);
    memos.clear();
    memos.resize(a->lookaheads.size());
    // Stamp 0 belongs to no live generation, because anchorTest() increments the number before a
    // choice is looked up.
    choiceStamps.assign(a->anchorChoices.size(), 0);
    dfa.reset();
    skipCalls = skipUnits = 0;
    runCalls = runUnits = 0;
    limitedWork = usesBackReferences(*a);
    emptyStarts.assign(std::size_t(R), -1);
    // threadScan() expects -1 for every state on entry and leaves it so on exit.
    parIndex.assign(std::size_t(S), -1);
    parCur.resize(std::size_t(S));
    parNext.resize(std::size_t(S));
    parCurStart.resize(std::size_t(S));
    parNextStart.resize(std::size_t(S));
}

void MatchWorkspace::release()
{
    aut = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() need not do. The pointers
    // into the block are dead afterwards, hence res is redirected at once and the null automaton
    // makes match() return early.
    std::vector<int>().swap(block);
    res = noResults;
    R = 0;
    memos.clear();
    sleepers.clear();
}

bool MatchWorkspace::isWordAt(int p) const
{
    // The unit just before overridePos is taken from overrideUnit instead of the subject; a
    // negative overrideUnit counts as no word unit.
    if (p >= 0 && p + 1 == overridePos)
        return overrideUnit >= 0 && isWordUnit(char16_t(overrideUnit));
    return p >= 0 && p < length && isWordUnit(subject[p]);
}

// Tells whether lookahead k matches at p, running it at most once per position and generation
// while the memo keeps the answer. The sign of the lookahead is left to anchorTest().
bool MatchWorkspace::lookahead(int k, int p)
{
    // A nested workspace sees a subject that begins at its own base, so the memo is keyed by the
    // position in the root subject.
    const int absolute = base + p;
    const std::uint32_t gen = *rootGeneration;
    LookaheadMemo &memo = memos[std::size_t(k)];
    const bool dense = rootLength <= DenseMemoLimit;
    if (dense) {
        if (memo.stamps.size() < std::size_t(rootLength) + 1)
            memo.stamps.resize(std::size_t(rootLength) + 1, 0);
        // Generation 5 with a match is stored as 11: shifted right it gives 5 again, and bit 0 is
        // the answer. Stamps of older generations fail the comparison and count as absent.
        const std::uint32_t st = memo.stamps[std::size_t(absolute)];
        if ((st >> 1) == gen)
            return st & 1;
    } else {
        // Dropping the entries costs repeated runs but changes no answer.
        if (memo.sparse.size() > std::size_t(DenseMemoLimit))
            memo.sparse.clear();
        auto it = memo.sparse.find(absolute);
        if (it != memo.sparse.end() && memo.stamps.size() == 1 && memo.stamps[0] == gen)
            return it->second;
        // In the sparse form stamps has a single cell, naming the generation the map belongs to.
        if (memo.stamps.size() != 1 || memo.stamps[0] != gen) {
            memo.sparse.clear();
            memo.stamps.assign(1, gen);
        }
    }
    const LookaheadEntry &entry = aut->lookaheads[std::size_t(k)];
    // The nested workspace is created on first use and kept, so that later positions reuse its
    // buffers and memos.
    if (!memo.sub)
        memo.sub.reset(new MatchWorkspace);
    MatchWorkspace &sub = *memo.sub;
    if (sub.aut != entry.automaton.get())
        sub.prepare(entry.automaton.get());
    sub.base = absolute;
    sub.rootLength = rootLength;
    sub.rootGeneration = rootGeneration;
    sub.rootWork = rootWork;
    sub.workLimit = workLimit;
    // Keeps match() from starting a new generation or resetting the work counter, both of which
    // belong to the root.
    sub.nested = true;
    // The nested subject starts at p, so the caret moves along: caret 0 seen from p = 3 becomes
    // -3, which no position equals. Minimal mode suffices because only the existence of a match is
    // asked for.
    sub.match(subject + p, length - p, 0, true, true, caret < 0 ? -1 : caret - p);
    const bool found = sub.res[0] == 0;
    if (dense)
        memo.stamps[std::size_t(absolute)] = (gen << 1) | (found ? 1u : 0u);
    else
        memo.sparse[absolute] = found;
    return found;
}

// Tests an edge's condition before step i. The word is either an index into the choices or a set
// of flags that must all hold; begins is the thread's capture row, or null where captures are not
// tracked.
bool MatchWorkspace::anchorTest(int i, AnchorWord a, const int *begins)
{
    if (a & AnchorChoiceFlag) {
        // Choice answers depend on the step and on the thread's captures, so each test from
        // outside gets a fresh generation.
        if (++choiceGeneration >= MaxGeneration) {
            std::fill(choiceStamps.begin(), choiceStamps.end(), 0);
            choiceGeneration = 1;
        }
        return choiceTest(i, std::uint32_t(a & 0x7fffffffu), begins);
    }
    const int p = start + i;
    if ((a & AnchorStart) && p != caret)
        return false;
    if ((a & AnchorEnd) && p != length)
        return false;
    // In "ab cd", position 2 has a word unit before it and none after it, so it is a boundary;
    // equal sides make a non-boundary. Positions outside the subject count as no word.
    if (a & (AnchorWordBoundary | AnchorNonWordBoundary)) {
        const bool before = isWordAt(p - 1);
        const bool after = isWordAt(p);
        if ((a & AnchorWordBoundary) && before == after)
            return false;
        if ((a & AnchorNonWordBoundary) && before != after)
            return false;
    }
    if (a & AnchorLookaheadMask) {
        for (int k = 0; k < int(aut->lookaheads.size()); ++k) {
            if (!(a & (AnchorLookaheadBase << k)))
                continue;
            const bool found = lookahead(k, p);
            // Fails a positive lookahead that found nothing and a negative one that found
            // something.
            if (found == aut->lookaheads[std::size_t(k)].negative)
                return false;
        }
    }
    // The mask skips the loop for the common word without these flags. Flag n holds only while
    // capture n has no begin in this thread; a null row lets it pass.
    if ((a >> 17) & 0x3fff) {
        for (int n = 1; n <= aut->highestBackRef && n <= MaxBackReference; ++n) {
            if (!(a & (AnchorEmptyBackRefBase << n)))
                continue;
            const int slot = aut->captureMap[std::size_t(n - 1)];
            if (begins && begins[slot] != UnsetPos)
                return false;
        }
    }
    return true;
}

// Holds if either half of the choice holds. Choices may refer to further choices, and the stamp
// makes sure a shared one is evaluated once per generation.
bool MatchWorkspace::choiceTest(int i, std::uint32_t index, const int *begins)
{
    std::uint32_t &stamp = choiceStamps[index];
    if ((stamp >> 1) == choiceGeneration)
        return stamp & 1;
    const auto &choice = aut->anchorChoices[index];
    auto test = [&](AnchorWord w) {
        if (w & AnchorChoiceFlag)
            return choiceTest(i, std::uint32_t(w & 0x7fffffffu), begins);
        const std::uint32_t saved = choiceGeneration;
        const bool r = anchorTest(i, w, begins);
        choiceGeneration = saved;
        return r;
    };
    const bool r = test(choice.first) || test(choice.second);
    choiceStamps[index] = (choiceGeneration << 1) | (r ? 1u : 0u);
    return r;
}

// Brings a thread's capture row up to date for a move at step i: scopes that are left get their
// end, scopes that are entered get their begin. For a(b)c on "abc", the move to b at step 1 sets
// begin 1, and the move to c at step 2 sets end 2.
void MatchWorkspace::updateCaptures(int from, int to, int reentry, int i, int *b, int *e) const
{
    const RegExpAutomaton &A = *aut;
    int p;
    // A new round of a repetition forgets the captures inside it. Starting from the parent makes
    // the loop at the end open the repeated scope again even when from and to share it.
    if (reentry >= 0) {
        for (int s = A.descSlotBegin[std::size_t(reentry)]; s < A.descSlotEnd[std::size_t(reentry)]; ++s)
            b[s] = e[s] = UnsetPos;
        p = A.scopes[std::size_t(reentry)].parent;
    } else {
        p = A.cnodes[std::size_t(from)].scope;
        int q = A.cnodes[std::size_t(to)].scope;
        // Climbs to the nearest common scope. This relies on a parent having a smaller index than
        // its children, so the larger index is the one to lift.
        while (p != q) {
            if (p > q) {
                const int slot = A.scopeSlot[std::size_t(p)];
                if (slot >= 0) {
                    // A capture that would close where it began has taken no unit and is unset
                    // rather than stored as empty.
                    if (b[slot] == i)
                        b[slot] = e[slot] = UnsetPos;
                    else
                        e[slot] = i;
                }
                p = A.scopes[std::size_t(p)].parent;
            } else {
                q = A.scopes[std::size_t(q)].parent;
            }
        }
    }
    // Opens the scopes between the common one and the target; an open capture has a begin and an
    // unset end.
    for (int n = A.cnodes[std::size_t(to)].scope; n > p; n = A.scopes[std::size_t(n)].parent) {
        const int slot = A.scopeSlot[std::size_t(n)];
        if (slot >= 0) {
            b[slot] = i;
            e[slot] = UnsetPos;
        }
    }
}

// Gives captures that are passed without taking a unit an empty span at step i. Bit 32 + k stands
// for capture k, and one that already has a begin keeps its span.
void MatchWorkspace::applyActions(AnchorWord a, int i, int *b, int *e) const
{
    for (int k = 0; k < MaxActionCaptures; ++k) {
        if (!((a >> (32 + k)) & 1) || std::size_t(k) >= aut->captureMap.size())
            continue;
        const int slot = aut->captureMap[std::size_t(k)];
        if (b[slot] == UnsetPos) {
            b[slot] = i;
            e[slot] = i;
        }
    }
}

// Orders two threads in the same state by their captures: in the first slot that differs the
// earlier begin wins, then the later end. Equal rows give false, so the thread that was there
// first stays.
bool MatchWorkspace::better(const int *ab, const int *ae, const int *bb, const int *be) const
{
    for (int k = 0; k < K; ++k) {
        // Widened because the difference of two extreme ints need not fit in an int.
        long long d = (long long)bb[k] - ab[k];
        if (d == 0)
            d = (long long)ae[k] - be[k];
        if (d != 0)
            return d > 0;
    }
    return false;
}

// Runs the automaton from start P and leaves the match length in matchedLength and the captures,
// relative to P, in resBegins and resEnds. State 0 is the start and state 1 the end; on return no
// sleeper is left over.
bool MatchWorkspace::attempt(int P)
{
    const RegExpAutomaton &A = *aut;
    const CompiledNode *nodes = A.cnodes.data();
    const Edge *edges = A.edges.data();
    const bool ci = !A.caseSensitive;
    start = P;
    matchedLength = oneTestLength = -1;
    int curCount = 1;
    curStack[0] = 0;
    if (K > 0) {
        std::fill(curBegins, curBegins + K, UnsetPos);
        std::fill(curEnds, curEnds + K, UnsetPos);
    }
    bool stop = false;
    int i = 0;
    // The step at limit itself is included: it takes no unit of the match but lets edges into the
    // end state and end anchors be tested. A unit 0 read past the subject may enter a node there,
    // yet the loop ends before that node can lead on.
    const int limit = std::min(length, attemptEnd) - P;
    while ((curCount > 0 || !sleepers.empty()) && i <= limit && !stop) {
        const int at = P + i;
        const char16_t c = at < length ? subject[at] : 0;
        const char16_t lc = ci ? lowerOf(c) : c;
        int nextCount = 0;
        long long &spent = *rootWork;
        // Work is counted in edges looked at plus sleeping threads, so waiting costs something as
        // well.
        spent += (long long)sleepers.size();
        for (int j = 0; j < curCount; ++j) {
            const int from = curStack[j];
            const CompiledNode &fn = nodes[from];
            int *jb = curBegins + std::size_t(j) * K;
            int *je = curEnds + std::size_t(j) * K;
            spent += fn.edgeEnd - fn.edgeBegin;
            for (int ei = fn.edgeBegin; ei < fn.edgeEnd; ++ei) {
                const Edge &edge = edges[ei];
                const int to = edge.to;
                if (edge.anchor && !anchorTest(i, edge.anchor, jb))
                    continue;
                const CompiledNode &tn = nodes[to];
                int sleep = 0;
                switch (tn.kind) {
                case KindUnit:
                    if (ci ? tn.lowerUnit != lc : tn.unit != c)
                        continue;
                    break;
                case KindFinal:
                    // Later steps overwrite this with a larger value, which makes the longest
                    // match win. Minimal mode stops after the first one instead.
                    matchedLength = i;
                    if (minimal)
                        stop = true;
                    break;
                case KindSet:
                    if (!A.sets[std::size_t(tn.arg)].fastContains(c, ci))
                        continue;
                    break;
                case KindBackRef: {
                    const int n = tn.arg;
                    if (n < 1 || n > A.trackedCaptures || std::size_t(n - 1) >= A.captureMap.size())
                        continue;
                    // Captures are per thread, so the referred text comes from this thread's row,
                    // not from the results.
                    const int slot = A.captureMap[std::size_t(n - 1)];
                    const int b = jb[slot];
                    if (b == UnsetPos)
                        continue;
                    // A capture that is still open is referred to as far as it has come, up to
                    // step i.
                    const int d = je[slot] == UnsetPos ? i - b : je[slot] - b;
                    if (d > length - at)
                        continue;
                    const int text = P + b;
                    const char16_t first = text < length ? subject[text] : 0;
                    if (ci ? lowerOf(first) != lc : first != c)
                        continue;
                    bool same = true;
                    // The first unit was compared above, so the rest starts at 1.
                    for (int k = 1; k < d && same; ++k) {
                        const char16_t x = subject[text + k], y = subject[at + k];
                        same = ci ? lowerOf(x) == lowerOf(y) : x == y;
                    }
                    if (!same)
                        continue;
                    // The node takes d units at once while the automaton moves one per step. With
                    // d = 3 at step 4 the thread wakes at 6 and goes on at step 7.
                    if (d > 1)
                        sleep = d - 1;
                    break;
                }
                }
                // Taken. A sleeping thread arrives at `to` only when it wakes,
                // so it never touches this step's next stack.
                int *tb = tmpBegins, *te = tmpEnds;
                bool fresh = false;
                // The first thread to reach a state writes straight into the next row. A later or
                // sleeping one builds its row in the temporaries, so that nothing is overwritten
                // before the comparison.
                if (sleep == 0 && inNext[to] == -1) {
                    inNext[to] = nextCount;
                    nextStack[nextCount] = to;
                    tb = nextBegins + std::size_t(nextCount) * K;
                    te = nextEnds + std::size_t(nextCount) * K;
                    ++nextCount;
                    fresh = true;
                }
                if (K > 0) {
                    copyRow(tb, jb, K);
                    copyRow(te, je, K);
                    updateCaptures(from, to, edge.reentry, i, tb, te);
                    // Comes after updateCaptures(), which may have unset a capture that the action
                    // then fills.
                    if (edge.anchor >= AnchorActionBase)
                        applyActions(edge.anchor, i, tb, te);
                    if (sleep == 0 && !fresh) {
                        int *ob = nextBegins + std::size_t(inNext[to]) * K;
                        int *oe = nextEnds + std::size_t(inNext[to]) * K;
                        if (better(tb, te, ob, oe)) {
                            copyRow(ob, tb, K);
                            copyRow(oe, te, K);
                        }
                    }
                }
                if (sleep > 0) {
                    // The two rows lie one after the other in a flat vector. Sleepers keep an
                    // index, since a pointer would not survive its growth.
                    const int capIndex = int(sleeperCaps.size());
                    sleeperCaps.insert(sleeperCaps.end(), tb, tb + K);
                    sleeperCaps.insert(sleeperCaps.end(), te, te + K);
                    sleepers.push_back(Sleeper{i + sleep, to, capIndex});
                }
            }
        }
        // The end state's row is saved in the step that sets matchedLength, because the row
        // buffers are reused by the following steps.
        if (K > 0 && inNext[1] != -1) {
            copyRow(resBegins, nextBegins + std::size_t(inNext[1]) * K, K);
            copyRow(resEnds, nextEnds + std::size_t(inNext[1]) * K, K);
        }
        if (!sleepers.empty()) {
            std::size_t kept = 0;
            for (std::size_t s = 0; s < sleepers.size(); ++s) {
                const Sleeper sl = sleepers[s];
                if (sl.wake != i) {
                    sleepers[kept++] = sl;
                    continue;
                }
                const int *sb = sleeperCaps.data() + sl.caps;
                const int *se = sb + K;
                if (inNext[sl.state] == -1) {
                    inNext[sl.state] = nextCount;
                    nextStack[nextCount] = sl.state;
                    if (K > 0) {
                        copyRow(nextBegins + std::size_t(nextCount) * K, sb, K);
                        copyRow(nextEnds + std::size_t(nextCount) * K, se, K);
                    }
                    ++nextCount;
                } else if (K > 0) {
                    int *ob = nextBegins + std::size_t(inNext[sl.state]) * K;
                    int *oe = nextEnds + std::size_t(inNext[sl.state]) * K;
                    if (better(ob, oe, sb, se)) {
                        copyRow(ob, sb, K);
                        copyRow(oe, se, K);
                    }
                }
            }
            sleepers.resize(kept);
            // The indices of sleepers still waiting point into this vector, so it is emptied only
            // when none is left.
            if (kept == 0)
                sleeperCaps.clear();
        }
        // Resets just the entries this step touched, which is cheaper than clearing the whole
        // table when few states are live.
        for (int k = 0; k < nextCount; ++k)
            inNext[nextStack[k]] = -1;
        // With nothing but the end state alive, further steps cannot lengthen the match.
        if (nextCount == 1 && nextStack[0] == 1 && sleepers.empty())
            stop = true;
        // Over the limit the attempt gives up and reports no match, even if it had found one. The
        // searches ask workLimitHit() afterwards to tell this from an ordinary failure.
        if (__builtin_expect(spent > workLimit, 0)) {
            stop = true;
            matchedLength = -1;
        }
        std::swap(curStack, nextStack);
        std::swap(curBegins, nextBegins);
        std::swap(curEnds, nextEnds);
        curCount = nextCount;
        ++i;
    }
    sleepers.clear();
    sleeperCaps.clear();
    // The number of the last step run, which matchLast() uses as the cost of the attempt.
    oneTestLength = i - 1;
    return matchedLength >= 0;
}

// Writes position, length and then a start and length pair per reported capture. A failure fills
// everything with -1, the same value an unset capture has.
void MatchWorkspace::fillResults(bool ok, int position)
{
    if (!ok) {
        std::fill(res, res + 2 + 2 * R, -1);
        return;
    }
    res[0] = position;
    res[1] = matchedLength;
    for (int k = 0; k < R; ++k) {
        const int slot = aut->captureMap[std::size_t(k)];
        const int b = resBegins[slot];
        if (b == UnsetPos) {
            res[2 + 2 * k] = res[3 + 2 * k] = -1;
            continue;
        }
        // A capture that never closed reaches to the end of the match.
        const int e = resEnds[slot] == UnsetPos ? matchedLength : resEnds[slot];
        const int n = e - b;
        // With position 1, begin 1 and end 2 the pair is 2, 1. An empty capture is reported as 0,
        // 0, and its true start is kept in emptyStarts for callers that need it.
        res[2 + 2 * k] = n > 0 ? position + b : 0;
        res[3 + 2 * k] = n > 0 ? n : 0;
        emptyStarts[std::size_t(k)] = position + b;
    }
}

// The captures of the match the lazy automaton found: one attempt at its
// start, over its span only (the longest match ends there), seeing the
// subject as the search did.
void MatchWorkspace::completeCaptures()
{
    // Cleared first, since the results are about to be complete.
    capturesPending = false;
    const int savedPos = overridePos, savedUnit = overrideUnit;
    overridePos = pendingOverridePos;
    overrideUnit = pendingOverrideUnit;
    // This local hides the member of the same name; attempt() still reads the member as the
    // subject length.
    const int length = res[1];
    attemptEnd = pendingStart + length;
    const bool ok = attempt(pendingStart);
    attemptEnd = INT_MAX;
    overridePos = savedPos;
    overrideUnit = savedUnit;
    // Puts back the length already known from the search, which fillResults() also takes as the
    // end of open captures.
    matchedLength = length;
    fillResults(ok, pendingStart);
}

// Moving the number on makes all stored lookahead answers stale without touching them. It has to
// happen before each root match, since subject and caret may differ.
void MatchWorkspace::newGeneration()
{
    if (++generation >= MaxGeneration) {
        for (LookaheadMemo &m : memos)
            m.stamps.clear();
        generation = 1;
    }
    rootGeneration = &generation;
    base = 0;
}

// Finds the match with the largest start at or below offset. It tries starts downwards one by one,
// which is quick when a match is near, and changes to a single pass of threadScan() once the
// attempts have used up their budget.
void MatchWorkspace::matchLast(const char16_t *subj, int len, int offset, bool minimalMode, int caretPos,
                               long long directWork)
{
    if (!aut)
        return;
    const RegExpAutomaton &A = *aut;
    const bool perStart = caretPos == PerStartCaret;
    auto caretAt = [&](int o) { return perStart ? o : caretPos; };
    capturesPending = false;
    std::fill(res, res + 2 + 2 * R, -1);
    work = 0;
    rootWork = &work;
    workLimit = limitedWork ? backReferenceWorkLimit.load() : LLONG_MAX;
    if (!A.valid || A.cnodes.empty() || offset < 0 || offset > len)
        return;
    // A back reference depends on a thread's captures, which the scan does not keep. Lookahead
    // answers are stored by position alone, so they cannot serve starts that each have their own
    // caret.
    const bool canScan = !A.backRefNodes && !(perStart && !A.lookaheads.empty());
    long long budget = directWork >= 0 ? directWork : DirectLastWork;
    long long spent = 0;
    // While the flag is set match() does not reset the work counter, so the limit covers all
    // attempts together. The destructor clears it on every return.
    struct KeepWork {
        bool &flag;
        explicit KeepWork(bool &f) : flag(f) { flag = true; }
        ~KeepWork() { flag = false; }
    } keep(keepWork);
    // Under one caret the leftmost match (one quick forward search) bounds
    // everything from below, and its absence ends the search.
    int from = 0;
    bool searched = perStart;
    for (int o = offset; o >= from; --o) {
        if (canScan && spent >= budget) {
            if (!searched) {
                searched = true;
                match(subj, len, 0, minimalMode, false, caretPos);
                from = res[0];
                // No match at all, or a leftmost one beyond o, means that none starts at or below
                // o.
                if (from < 0 || from > o) {
                    std::fill(res, res + 2 + 2 * R, -1);
                    return;
                }
                // With a match known to exist, attempts may go on for about
                // twice the rest of the way before the scan (tests asking
                // for a budget get the scan at once).
                if (directWork < 0) {
                    // With o = 1000, from = 200 and spent = 4100 the budget becomes 4100 + 1600 +
                    // 4096 = 9796. The increment cancels the loop's decrement, so o itself is
                    // still tried.
                    budget = spent + 2LL * (o - from) + DirectLastWork;
                    ++o;
                    continue;
                }
            }
            // threadScan() reads these fields but does not set them; normally match() does, and
            // its last call may have had another caret.
            newGeneration();
            rootLength = len;
            subject = subj ? subj : zeroUnit;
            length = subj ? len : 0;
            caret = caretPos;
            minimal = minimalMode;
            capturesPending = false;
            const int best = threadScan(from, o, true, perStart);
            // The scan yields just a start, so one more attempt there supplies the length and the
            // captures.
            if (best >= 0)
                match(subj, len, best, minimalMode, true, caretAt(best));
            else
                std::fill(res, res + 2 + 2 * R, -1);
            return;
        }
        match(subj, len, o, minimalMode, true, caretAt(o));
        if (res[0] == o || workLimitHit())
            return;
        // The added 2 makes attempts that die at once count too, so the budget runs out on long
        // subjects.
        spent += oneTestLength + 2;
    }
    std::fill(res, res + 2 + 2 * R, -1);
}

// Entry point for one match: oneTest asks only about the start at from, otherwise the first match
// from there on is sought. The results stay at -1 when an argument is out of range or nothing
// matches.
void MatchWorkspace::match(const char16_t *subj, int len, int from, bool minimalMode, bool oneTest, int caretPos,
                           Strategy strategy)
{
    if (!aut)
        return;
    if (!subj) {
        subj = zeroUnit;
        len = 0;
    }
    // A nested run keeps the generation, counter and limit that lookahead() handed to it.
    if (!nested) {
        newGeneration();
        rootLength = len;
        if (!keepWork) {
            work = 0;
            rootWork = &work;
            workLimit = limitedWork ? backReferenceWorkLimit.load() : LLONG_MAX;
        }
    }
    capturesPending = false;
    std::fill(res, res + 2 + 2 * R, -1);
    const RegExpAutomaton &A = *aut;
    subject = subj;
    length = len;
    caret = caretPos;
    minimal = minimalMode;
    // A pattern that is a plain string needs no automaton. The strategies under test are excluded
    // here so that they really run.
    if (A.literalOnly && !oneTest && (strategy == Strategy::Auto || strategy == Strategy::GoodString)) {
        if (from < 0 || from > len)
            return;
        const ZnSizeType found = A.goodMatcher.indexIn(reinterpret_cast<const ZnChar *>(subj), len, from);
        if (found >= 0) {
            res[0] = int(found);
            res[1] = int(A.goodString.size());
        }
        return;
    }
    start = from;
    matchedLength = oneTestLength = 0;
    if (!A.valid || A.cnodes.empty() || from < 0 || from > len)
        return;
    if (oneTest) {
        fillResults(attempt(from), from);
        return;
    }
    // Fewer units are left than the shortest match needs.
    if (from > len - A.minimumLength)
        return;
    // A match that ends at the end and has a longest length starts near it.
    if (A.endAnchored && A.maximumLength != Unbounded && strategy == Strategy::Auto && !A.startAnchored)
        from = std::max(from, len - A.maximumLength);
    // An anchored pattern gets a single attempt instead of a search over later starts.
    if (A.startAnchored && strategy == Strategy::Auto) {
        fillResults(attempt(from), from);
        return;
    }
    search(from, strategy);
}

// Patterns without back references are searched in one pass over the text. The others need an
// attempt per start, so a required string or the bad-character table is used to rule starts out
// beforehand.
bool MatchWorkspace::search(int s, Strategy strategy)
{
    const RegExpAutomaton &A = *aut;
    if (strategy == Strategy::Auto) {
        if (!A.backRefNodes)
            strategy = Strategy::Parallel;
        else
            strategy = A.useGoodString ? Strategy::GoodString : Strategy::BadChar;
    }
    // A scan keeps one thread per state, but threads with different captures behave differently at
    // a back reference.
    if (strategy == Strategy::Parallel && A.backRefNodes)
        strategy = Strategy::Exhaustive;
    if (strategy == Strategy::Parallel && A.lookaheads.empty())
        return searchDfa(s);
    switch (strategy) {
    case Strategy::GoodString:
        return searchGoodString(s);
    case Strategy::BadChar:
        return searchBadChar(s);
    case Strategy::Parallel:
        return searchParallel(s);
    default:
        // A start beyond last would leave fewer than minimumLength units.
        for (const int last = length - A.minimumLength; s <= last; ++s) {
            start = s;
            if (attempt(s)) {
                fillResults(true, s);
                return true;
            }
            if (workLimitHit()) {
                fillResults(false, 0);
                return false;
            }
        }
        fillResults(false, 0);
        return false;
    }
}

// Attempts only starts from which the required string can be reached. It lies between goodEarliest
// and goodLatest units after the start: found at 10 with a range of 1 to 3, it allows the starts 7
// to 9.
bool MatchWorkspace::searchGoodString(int s)
{
    const RegExpAutomaton &A = *aut;
    const ZnStringMatcher &matcher = A.goodMatcher;
    long long k = (long long)s + A.goodEarliest;
    while (k <= length) {
        const ZnSizeType found = matcher.indexIn(reinterpret_cast<const ZnChar *>(subject), length, ZnSizeType(k));
        if (found < 0)
            break;
        k = found;
        const long long from = k - A.goodLatest;
        const long long to = k - A.goodEarliest;
        // The start never moves back, so overlapping ranges of two occurrences do not repeat an
        // attempt.
        if (from > s)
            s = int(from);
        while (s <= to) {
            start = s;
            if (attempt(s)) {
                fillResults(true, s);
                return true;
            }
            if (workLimitHit()) {
                fillResults(false, 0);
                return false;
            }
            ++s;
        }
        // Moves by one unit, not by the string's length, so that overlapping occurrences are seen.
        ++k;
    }
    fillResults(false, 0);
    return false;
}

// Skips starts that a unit in their window rules out. slide is a ring whose entry for a start
// tells how many starts, counted from that one, can be passed over; head is the current start and
// next the one after it.
bool MatchWorkspace::searchBadChar(int s)
{
    const RegExpAutomaton &A = *aut;
    const int L = A.minimumLength;
    const int *occ = A.occurrence;
    const int last = length - L;
    if (s > last) {
        fillResults(false, 0);
        return false;
    }
    std::fill(slide, slide + T, 0);
    int head = 0, next = 0;
    for (int i = 0; i < L; ++i) {
        // The value v rules out the v starts that end at the unit's own position. For i = 3 and v
        // = 2 these are the starts 2 and 3, so entry 2 becomes 2. Units share a table entry when
        // they are equal modulo 64.
        int v = occ[subject[s + i] % 64];
        if (v == Never)
            v = i + 1;
        if (v > 0) {
            int j = i + 1 - v;
            // More starts are ruled out than exist before this unit, so the count is cut to those
            // from 0 on.
            if (j < 0) {
                v = i + 1;
                j = 0;
            }
            if (v > slide[j])
                slide[j] = v;
        }
    }
    for (;;) {
        next = next + 1 == T ? 0 : next + 1;
        if (slide[head] > 0) {
            // A skip of n starts leaves n - 1 for the next one, unless that already has a larger
            // skip.
            if (slide[head] - 1 > slide[next])
                slide[next] = slide[head] - 1;
            slide[head] = 0;
        } else {
            start = s;
            if (attempt(s)) {
                fillResults(true, s);
                return true;
            }
            if (workLimitHit()) {
                fillResults(false, 0);
                return false;
            }
        }
        // Must come before the read below, which at the last start would be one unit past the
        // subject.
        if (s == last)
            break;
        const int v = occ[subject[s + L] % 64];
        // The unit at s + L lies in the windows of the next L starts, and a unit of this kind
        // rules all of them out.
        if (v == Never) {
            slide[next] = L;
        } else if (v > 0) {
            int j = next + L - v;
            if (j >= T)
                j -= T;
            if (v > slide[j])
                slide[j] = v;
        }
        head = next;
        ++s;
    }
    fillResults(false, 0);
    return false;
}

// Returns the first start at or after pos from which a run of inner units leads up to the required
// string, or -1. The occurrence and the lower end of its run are kept between calls, so a run is
// not walked twice.
int MatchWorkspace::runCandidate(int pos)
{
    const RegExpAutomaton &A = *aut;
    const int last = length - A.minimumLength;
    if (pos > last)
        return -1;
    const long long target = (long long)pos + A.goodEarliest;
    // The known occurrence lies too early for a start at pos, so the next one is looked up and its
    // run begins empty.
    if (runString < target) {
        if (target > length)
            return -1;
        const ZnSizeType k = A.goodMatcher.indexIn(reinterpret_cast<const ZnChar *>(subject), length, target);
        if (k < 0) {
            runString = LLONG_MAX; // none up to the end: no later call finds one either
            return -1;
        }
        runString = k;
        runLow = int(k);
    }
    if (runString == LLONG_MAX)
        return -1;
    // The units in [runLow, runString) are all inner units.
    int s = runLow;
    while (s > pos) {
        const char16_t c = subject[s - 1];
        if (c < 256 ? !((A.innerUnits[c >> 6] >> (c & 63)) & 1) : !A.innerHigh)
            break;
        --s;
    }
    runLow = s;
    // The start may not lie further than goodLatest before the string, nor below the run, nor
    // before pos. With the string at 20, goodLatest 8, the run from 15 and pos 10, the result is
    // 15.
    long long from = runString - (long long)A.goodLatest;
    if (from < s)
        from = s;
    if (from < pos)
        from = pos;
    return from <= last ? int(from) : -1;
}

// Returns a position at or after pos before which no match can start, or -1 if there is none. It
// is only a filter: the position may still fail, and in the required-string case the caller has to
// check it against its last start.
int MatchWorkspace::nextCandidate(int pos) const
{
    const RegExpAutomaton &A = *aut;
    const int last = length - A.minimumLength;
    // A required string of one unit at the start is the first-unit list's
    // single entry, which the vector loop below finds without a call.
    const bool singleFirst = A.goodString.size() == 1 && A.goodLatest == 0 && A.firstList.size() == 1;
    if (A.useGoodString && !A.goodString.empty() && !singleFirst) {
        const ZnSizeType k =
            A.goodMatcher.indexIn(reinterpret_cast<const ZnChar *>(subject), length, ZnSizeType(pos) + A.goodEarliest);
        if (k < 0)
            return -1;
        const long long s = (long long)k - A.goodLatest;
        // The required string may begin late in its range, so the result is taken back by
        // goodLatest, but not below pos.
        return s > pos ? int(s) : pos;
    }
    if (A.firstAll)
        return pos <= last ? pos : -1;
    const std::size_t n = A.firstList.size();
    if (n > 0) {
        const char16_t *text = subject;
        // Room for four first units; firstList must not be longer.
        __m128i keys[4];
        for (std::size_t k = 0; k < n; ++k)
            keys[k] = _mm_set1_epi16(short(A.firstList[k]));
        int i = pos;
        for (; i + 8 <= last + 1; i += 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
            __m128i m = _mm_cmpeq_epi16(block, keys[0]);
            for (std::size_t k = 1; k < n; ++k)
                m = _mm_or_si128(m, _mm_cmpeq_epi16(block, keys[k]));
            const unsigned mask = unsigned(_mm_movemask_epi8(m));
            // The byte mask has two bits per unit, so the bit number is halved: a lowest set bit 6
            // means unit 3 of the block.
            if (mask)
                return i + __builtin_ctz(mask) / 2;
        }
        for (; i <= last; ++i)
            for (std::size_t k = 0; k < n; ++k)
                if (text[i] == A.firstList[k])
                    return i;
        return -1;
    }
    int i = pos;
    if (ZnCpu::has(ZnCpu::Level::Ssse3)) {
        bool found;
        i = shuffleScan(subject, i, last, A.lowNibbles, A.firstNonAscii, &found);
        if (found)
            return i;
    }
    // Finishes the units the vector loop left, or does the whole scan without it. The set has 64
    // bits per word: unit 0x41 is word 1, bit 1.
    for (; i <= last; ++i) {
        const char16_t c = subject[i];
        if (c < 256 ? ((A.firstUnits[c >> 6] >> (c & 63)) & 1) : A.firstHigh)
            return i;
    }
    return -1;
}

// The threads of all starts from pos to lastStart at once, each state
// keeping one start: the earliest (the first matching start, or -1) or the
// latest (the last one). A thread's future depends only on its state and
// position; "^" under per-start carets holds only on a thread's first step.
int MatchWorkspace::threadScan(int pos, int lastStart, bool latest, bool perStartCaret)
{
    const RegExpAutomaton &A = *aut;
    const CompiledNode *nodes = A.cnodes.data();
    const Edge *edges = A.edges.data();
    const bool ci = !A.caseSensitive;
    // Under per-start carets the loop overwrites the member for each thread, so the original is
    // put back at the end.
    const int fixedCaret = caret;
    int best = -1;
    int curCount = 0;
    int *cur = parCur.data(), *nxt = parNext.data();
    int *curStart = parCurStart.data(), *nxtStart = parNextStart.data();
    int *index = parIndex.data();
    start = 0; // anchor tests below take absolute positions as steps
    // Whether a thread of start st can still better the best one.
    auto useful = [&](int st) { return best < 0 || (latest ? st > best : st < best); };
    for (;;) {
        // With no thread alive the units up to the next candidate can be jumped over. For the
        // earliest start, a match already found ends the scan here.
        if (curCount == 0) {
            if ((!latest && best >= 0) || pos > lastStart)
                break;
            pos = nextCandidate(pos);
            if (pos < 0 || pos > lastStart)
                break;
        }
        // Once the earliest scan has a match, a new start could only be later and is not added.
        const bool addStart = pos <= lastStart && (latest || best < 0);
        const char16_t c = pos < length ? subject[pos] : 0;
        const char16_t lc = ci ? lowerOf(c) : c;
        int nextCount = 0;
        const int threads = curCount + (addStart ? 1 : 0);
        for (int j = 0; j < threads; ++j) {
            // The extra turn after the live threads is the new start, in state 0 at the current
            // position.
            const int from = j < curCount ? cur[j] : 0;
            const int st = j < curCount ? curStart[j] : pos;
            if (!useful(st))
                continue;
            if (perStartCaret)
                caret = st;
            const CompiledNode &fn = nodes[from];
            for (int ei = fn.edgeBegin; ei < fn.edgeEnd; ++ei) {
                const Edge &edge = edges[ei];
                const int to = edge.to;
                const CompiledNode &tn = nodes[to];
                // Reaching the end state takes no unit, so it is handled before the end of the
                // subject stops the other edges.
                if (tn.kind == KindFinal) {
                    if (edge.anchor && !anchorTest(pos, edge.anchor, nullptr))
                        continue;
                    if (useful(st))
                        best = st;
                    continue;
                }
                if (pos >= length)
                    continue;
                if (tn.kind == KindUnit) {
                    if (ci ? tn.lowerUnit != lc : tn.unit != c)
                        continue;
                } else if (!A.sets[std::size_t(tn.arg)].fastContains(c, ci)) {
                    continue;
                }
                if (edge.anchor && !anchorTest(pos, edge.anchor, nullptr))
                    continue;
                const int k = index[to];
                // One start per state is enough, since both threads would go on alike. If starts 3
                // and 7 meet in a state, the latest scan keeps 7 and the earliest keeps 3.
                if (k == -1) {
                    index[to] = nextCount;
                    nxt[nextCount] = to;
                    nxtStart[nextCount] = st;
                    ++nextCount;
                } else if (latest ? st > nxtStart[k] : st < nxtStart[k]) {
                    nxtStart[k] = st;
                }
            }
        }
        for (int k = 0; k < nextCount; ++k)
            index[nxt[k]] = -1;
        std::swap(cur, nxt);
        std::swap(curStart, nxtStart);
        curCount = nextCount;
        // No start can be later than lastStart, so a match from there settles the latest scan.
        // Position length itself is still processed, for edges into the end state.
        if ((latest && best == lastStart) || ++pos > length)
            break;
    }
    caret = fixedCaret;
    return best;
}

bool MatchWorkspace::searchParallel(int pos)
{
    // The scan settles which start matches first; the attempt there finds the length and captures,
    // which the scan does not track.
    const int best = threadScan(pos, length - aut->minimumLength, false, false);
    if (best < 0) {
        fillResults(false, 0);
        return false;
    }
    start = best;
    const bool ok = attempt(best);
    fillResults(ok, best);
    return ok;
}

} // namespace ZnRegExpPrivate
