// The parallel start search as a lazily built deterministic automaton.
//
// A search needs the leftmost position from which an attempt matches. The
// parallel scan (matcher.cpp) runs the threads of every start at once and
// keeps, per automaton state, the thread with the earliest start; without
// back references a thread's future depends only on its state and position,
// so this finds exactly the position an exhaustive search finds. Here the
// threads of one step, grouped by start in start order, form a state of a
// deterministic automaton whose transitions on ASCII units are built on
// first use and cached per workspace; the start positions of the groups are
// kept beside it. Positions where anchors cannot be decided from the
// previous and current unit alone (the caret position, the subject's end),
// units above 0x7F and the positions after the last one where a match may
// still start take an exact, uncached step. Automata with lookaheads or back references use
// the thread scan instead.
// A state that loops back to itself on all but at most three ASCII units
// is skipped through by a vector scan for the units that leave it.
// Covered by tests/regexp/search_test.cpp (Parallel against Exhaustive).
#include "regexp/matcher_p.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace ZnRegExpPrivate {

namespace {

constexpr int DfaColumns = 128;
// The memory one workspace's cache may hold; when a new state takes it
// past this, the cache is emptied and built again from the current state.
constexpr std::size_t MaxDfaBytes = std::size_t(4) << 20;
constexpr int AccelerationTrigger = 8; // self-loops seen before a state's whole row is built
constexpr int FlagPrevWord = 1;        // the unit before the position is a word unit
constexpr int FlagMatched = 2;         // a match was seen: no new starts

inline bool wordUnit(char16_t c)
{
    if (c < 128)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return ZnChar::isLetterOrNumber(c) || ZnChar::isMark(c);
}

void encode(const std::vector<int> &state, std::string *key)
{
    key->assign(reinterpret_cast<const char *>(state.data()), state.size() * sizeof(int));
}

} // namespace

int MatchWorkspace::dfaIntern(const std::vector<int> &state)
{
    DfaCache &c = *dfa;
    encode(state, &c.key);
    auto it = c.ids.find(c.key);
    if (it != c.ids.end())
        return it->second;
    const int id = int(c.states.size());
    c.ids.emplace(c.key, id);
    c.states.push_back(state);
    int groups = 0;
    for (std::size_t k = 1; k < state.size(); k += std::size_t(state[k]) + 1)
        ++groups;
    c.groups.push_back(groups);
    c.flags.push_back(state[0]);
    c.stop.push_back(groups > 0 ? 0 : (state[0] & FlagMatched) ? 2 : 1);
    c.endGroup.push_back(-2);
    c.selfLoops.push_back(0);
    c.exits.push_back(Exits());
    c.table.resize(c.table.size() + DfaColumns, -1);
    c.direct.resize(c.direct.size() + DfaColumns, -1);
    // The state twice (vector and key), its two rows and the map's node.
    c.bytes += 2 * state.size() * sizeof(int) + 2 * DfaColumns * sizeof(int) + 96;
    return id;
}

// One step from state `id` on unit c at position pos. `exact` evaluates the
// anchors at pos itself; otherwise pos is neither the caret position nor the
// end, a new start is allowed unless matched, and only the word status of
// the two units matters.
MatchWorkspace::DfaTransition MatchWorkspace::dfaStep(int id, char16_t c, int pos, bool exact)
{
    DfaCache &cache = *dfa;
    const RegExpAutomaton &A = *aut;
    const CompiledNode *nodes = A.cnodes.data();
    const Edge *edges = A.edges.data();
    const bool ci = !A.caseSensitive;
    std::vector<int> &in = cache.scratchIn; // a copy: interning may reallocate the states
    in = cache.states[std::size_t(id)];
    const bool prevWord = in[0] & FlagPrevWord;
    const bool matched = in[0] & FlagMatched;
    const bool atEnd = exact && pos >= length;
    // Without word tests the word status is left out of the states.
    const bool curWord = A.wordAnchors && !atEnd && wordUnit(c);
    const bool addStart = !matched && (!exact || pos <= length - A.minimumLength);

    // Static anchor evaluation (the caret position and the end excluded).
    struct Local {
        static bool holds(const RegExpAutomaton &A, AnchorWord a, bool before, bool after)
        {
            if (a & AnchorChoiceFlag) {
                const auto &ch = A.anchorChoices[a & 0x7fffffffu];
                return holds(A, ch.first, before, after) || holds(A, ch.second, before, after);
            }
            if (a & (AnchorStart | AnchorEnd))
                return false;
            if ((a & AnchorWordBoundary) && before == after)
                return false;
            if ((a & AnchorNonWordBoundary) && before != after)
                return false;
            return true;
        }
    };
    if (++cache.stamp == INT_MAX) {
        std::fill(cache.claimed.begin(), cache.claimed.end(), 0);
        cache.stamp = 1;
    }
    const int stamp = cache.stamp;
    start = 0;

    std::vector<int> &out = cache.scratchOut;
    out.assign(1, (curWord ? FlagPrevWord : 0) | (in[0] & FlagMatched));
    std::vector<int> &origins = cache.scratchOrigins;
    origins.clear();
    int matchGroup = -1;
    int group = 0;
    auto runGroup = [&](const int *states, int count, int origin, int index) {
        const std::size_t sizeAt = out.size();
        out.push_back(0);
        for (int k = 0; k < count; ++k) {
            const CompiledNode &fn = nodes[states[k]];
            for (int ei = fn.edgeBegin; ei < fn.edgeEnd; ++ei) {
                const Edge &e = edges[ei];
                const CompiledNode &tn = nodes[e.to];
                if (tn.kind == KindFinal) {
                    if (matchGroup < 0 && (!e.anchor || (exact ? anchorTest(pos, e.anchor, nullptr)
                                                               : Local::holds(A, e.anchor, prevWord, curWord))))
                        matchGroup = index;
                    continue;
                }
                if (atEnd || cache.claimed[std::size_t(e.to)] == stamp)
                    continue;
                if (tn.kind == KindUnit) {
                    if (ci ? tn.lowerUnit != ZnStringMatcher::lower(c) : tn.unit != c)
                        continue;
                } else if (!A.sets[std::size_t(tn.arg)].fastContains(c, ci)) {
                    continue;
                }
                if (e.anchor &&
                    !(exact ? anchorTest(pos, e.anchor, nullptr) : Local::holds(A, e.anchor, prevWord, curWord)))
                    continue;
                cache.claimed[std::size_t(e.to)] = stamp;
                out.push_back(e.to);
            }
        }
        const int n = int(out.size() - sizeAt - 1);
        if (n == 0) {
            out.pop_back();
        } else {
            out[sizeAt] = n;
            origins.push_back(origin);
        }
    };
    for (std::size_t k = 1; k < in.size(); k += std::size_t(in[k]) + 1, ++group)
        runGroup(&in[k + 1], in[k], group, group);
    if (addStart) {
        const int zero = 0;
        runGroup(&zero, 1, -1, group);
    }
    // After a match only the groups that started earlier go on.
    if (matchGroup >= 0 || matched) {
        out[0] |= FlagMatched;
        if (matchGroup >= 0) {
            std::vector<int> &kept = cache.scratchKept;
            kept.assign(1, out[0]);
            std::vector<int> &keptOrigins = cache.scratchKeptOrigins;
            keptOrigins.clear();
            std::size_t k = 1;
            for (std::size_t g = 0; g < origins.size(); ++g, k += std::size_t(out[k]) + 1) {
                // Groups that started later than the one that matched go;
                // that one stays, for the length of its longest match.
                const bool keep = origins[g] >= 0 ? origins[g] <= matchGroup : matchGroup == group;
                if (!keep)
                    continue;
                kept.insert(kept.end(), out.begin() + long(k), out.begin() + long(k) + out[k] + 1);
                keptOrigins.push_back(origins[g]);
            }
            out.swap(kept);
            origins.swap(keptOrigins);
        }
    }
    DfaTransition t;
    t.matchGroup = matchGroup;
    t.remapCount = int(origins.size());
    if (exact) {
        // Exact steps are not cached: their remap lives until the next one.
        t.remapBegin = -1;
        cache.exactRemap = origins;
    } else {
        t.remapBegin = int(cache.remap.size());
        cache.remap.insert(cache.remap.end(), origins.begin(), origins.end());
        cache.bytes += origins.size() * sizeof(int) + sizeof(DfaTransition);
    }
    // Kinds 0 and 1 keep the first groups where they are (the later ones
    // may end), kind 1 with a new group after them.
    t.kind = matchGroup >= 0 ? 3 : 2;
    if (matchGroup < 0) {
        const bool fresh = !origins.empty() && origins.back() == -1;
        const int kept = t.remapCount - (fresh ? 1 : 0);
        bool same = true;
        for (int j = 0; j < kept && same; ++j)
            same = origins[std::size_t(j)] == j;
        if (same)
            t.kind = fresh ? 1 : 0;
    }
    t.next = dfaIntern(out);
    return t;
}

inline MatchWorkspace::DfaTransition MatchWorkspace::dfaAdvance(int id, int pos)
{
    const char16_t c = pos < length ? subject[pos] : 0;
    const bool matched = dfa->flags[std::size_t(id)] & FlagMatched;
    const bool fast = c < DfaColumns && pos != caret && pos < length && (matched || pos <= length - aut->minimumLength);
    if (__builtin_expect(!fast, 0)) {
        // The step at the end only decides whether a group matches there
        // (nothing follows it), which the state alone tells unless "^"
        // holds at the end too.
        if (pos == length && caret != length) {
            int group = dfa->endGroup[std::size_t(id)];
            if (group == -2) {
                group = dfaStep(id, c, pos, true).matchGroup; // may grow the vectors
                dfa->endGroup[std::size_t(id)] = group;
            }
            DfaTransition t{id, group, -1, 0, 0};
            return t;
        }
        return dfaStep(id, c, pos, true);
    }
    int slot = dfa->table[std::size_t(id) * DfaColumns + c];
    if (__builtin_expect(slot < 0, 0))
        slot = dfaCache(id, c);
    return dfa->transitions[std::size_t(slot)];
}

// Builds and caches the transition of state id on ASCII unit c; returns its slot.
int MatchWorkspace::dfaCache(int id, char16_t c)
{
    const DfaTransition built = dfaStep(id, c, 0, false);
    DfaCache &cache = *dfa;
    cache.transitions.push_back(built);
    const int slot = int(cache.transitions.size()) - 1;
    cache.table[std::size_t(id) * DfaColumns + c] = slot;
    if (built.kind <= 1)
        cache.direct[std::size_t(id) * DfaColumns + c] = directEntry(built.next, built.kind);
    // A state that loops to itself on many units may be one to skip
    // through with a vector scan for the units that leave it.
    if (built.next == id && built.kind == 0 && ++cache.selfLoops[std::size_t(id)] == AccelerationTrigger)
        dfaAccelerate(id);
    return slot;
}

int MatchWorkspace::directEntry(int next, int kind) const
{
    const DfaCache &cache = *dfa;
    return next << 4 | (cache.exits[std::size_t(next)].count > 0 ? 8 : 0) | int(cache.stop[std::size_t(next)]) << 1 |
           kind;
}

// Fills the row of state id; when all but at most three ASCII units loop
// back to it unchanged, notes those units and marks the entries into it.
void MatchWorkspace::dfaAccelerate(int id)
{
    for (int c = 0; c < DfaColumns; ++c)
        if (dfa->table[std::size_t(id) * DfaColumns + std::size_t(c)] < 0)
            dfaCache(id, char16_t(c));
    DfaCache &cache = *dfa;
    Exits exits;
    for (int c = 0; c < DfaColumns; ++c) {
        const int e = cache.direct[std::size_t(id) * DfaColumns + std::size_t(c)];
        if (e >= 0 && (e >> 4) == id && (e & 1) == 0)
            continue;
        if (exits.count == 3)
            return;
        exits.units[exits.count++] = char16_t(c);
    }
    if (exits.count == 0)
        exits.units[exits.count++] = 0x7f; // left by units above 0x7F alone; one listed unit stands in
    cache.exits[std::size_t(id)] = exits;
    for (int &e : cache.direct)
        if (e >= 0 && (e >> 4) == id)
            e |= 8;
}

// The first position in [pos, end) whose unit leaves a state with these
// exits (one of them, or any unit above 0x7F), or end.
int MatchWorkspace::skipLoop(const char16_t *text, int pos, int end, const Exits &exits)
{
    const __m128i a = _mm_set1_epi16(short(exits.units[0]));
    const __m128i b = _mm_set1_epi16(short(exits.units[exits.count > 1 ? 1 : 0]));
    const __m128i c = _mm_set1_epi16(short(exits.units[exits.count > 2 ? 2 : 0]));
    const __m128i high = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    for (; pos + 8 <= end; pos += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + pos));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
            _mm_or_si128(_mm_cmpeq_epi16(v, c),
                         _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero), _mm_set1_epi16(-1))));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask)
            return pos + __builtin_ctz(mask) / 2;
    }
    for (; pos < end; ++pos) {
        const char16_t u = text[pos];
        if (u >= 0x80 || u == exits.units[0] || u == exits.units[1 % exits.count] || u == exits.units[2 % exits.count])
            return pos;
    }
    return end;
}

// Starts the cache afresh when it outgrew its budget, keeping state *id.
void MatchWorkspace::dfaReset(int *id)
{
    if (dfa->bytes <= MaxDfaBytes)
        return;
    const std::vector<int> current = dfa->states[std::size_t(*id)];
    DfaCache &c = *dfa;
    c.ids.clear();
    c.states.clear();
    c.groups.clear();
    c.table.clear();
    c.direct.clear();
    c.transitions.clear();
    c.remap.clear();
    c.flags.clear();
    c.stop.clear();
    c.endGroup.clear();
    c.selfLoops.clear();
    c.exits.clear();
    c.initial[0] = c.initial[1] = -1;
    c.bytes = 0;
    ++c.flushes;
    *id = dfaIntern(current);
}

bool MatchWorkspace::searchDfa(int pos)
{
    const RegExpAutomaton &A = *aut;
    if (!dfa) {
        dfa.reset(new DfaCache);
        dfa->claimed.assign(std::size_t(S), 0);
    }
    const int last = length - A.minimumLength;
    int best = INT_MAX, bestEnd = 0;
    std::vector<int> &starts = parCurStart; // start of each group of the current state
    std::vector<int> &nextStarts = parNextStart;
    if (starts.size() < std::size_t(S) + 2) {
        starts.resize(std::size_t(S) + 2);
        nextStarts.resize(std::size_t(S) + 2);
    }
    // A vector scan for the first unit or the required string beats the
    // automaton's own stepping only when it can skip much.
    // With a required string that is no good filter by itself (its offset
    // is unbounded), the run of units a match may hold before it tells
    // where to start instead.
    // It pays only when it skips far, which is learnt as the nibble scan's.
    const bool runSkip =
        !A.useGoodString && !A.goodString.empty() && !A.innerAll && (runCalls < 64 || runUnits >= 8 * runCalls);
    runString = -1;
    const bool strongSkip = (A.useGoodString && !A.goodString.empty()) || !A.firstList.empty() || runSkip;
    // The nibble scan pays only when it skips far; how far it goes is learnt
    // over the searches of this workspace.
    bool skipper = strongSkip || (!A.firstAll && (skipCalls < 64 || skipUnits >= 6 * skipCalls));
    int id = -1;
    for (;;) {
        if (id < 0 || dfa->groups[std::size_t(id)] == 0) {
            if (best != INT_MAX || pos > last)
                break;
            // Without a fast filter the automaton skips non-starting units
            // itself, as cheaply as a scan would.
            if (id >= 0 && !skipper)
                goto step;
            {
                const int from = pos;
                pos = runSkip ? runCandidate(pos) : nextCandidate(pos);
                if (pos < 0)
                    break;
                if (runSkip) {
                    ++runCalls;
                    runUnits += pos - from;
                    if (runCalls > (1 << 20)) {
                        runCalls >>= 1;
                        runUnits >>= 1;
                    }
                }
                if (!strongSkip) {
                    ++skipCalls;
                    skipUnits += pos - from;
                    if (skipCalls >= 64 && skipUnits < 6 * skipCalls)
                        skipper = false;
                    if (skipCalls > (1 << 20)) {
                        skipCalls >>= 1;
                        skipUnits >>= 1;
                    }
                }
            }
            const int before = A.wordAnchors && isWordAt(pos - 1) ? 1 : 0;
            if (dfa->initial[before] < 0)
                dfa->initial[before] = dfaIntern(std::vector<int>{before ? FlagPrevWord : 0});
            id = dfa->initial[before];
        }
    step:
        // The hot loop: cached transitions on ASCII units that neither match
        // nor reorder the groups.
        {
            int fastEnd = (dfa->flags[std::size_t(id)] & FlagMatched) ? length : std::min(last + 1, length);
            if (caret >= pos && caret < fastEnd)
                fastEnd = caret;
            const int *table = dfa->table.data();
            const DfaTransition *transitions = dfa->transitions.data();
            const int *groups = dfa->groups.data();
            const int *remaps = dfa->remap.data();
            const char16_t *text = subject;
            int *groupStarts = starts.data();
            int *otherStarts = nextStarts.data();
            const int *direct = dfa->direct.data();
            const std::uint8_t *stop = dfa->stop.data();
            // Leave the loop on a state without threads: always when a scan
            // finds the next start faster, and once a match was seen (nothing
            // can follow it).
            const std::uint8_t stopAt = skipper ? 1 : 2;
            const int entered = pos;
            while (pos < fastEnd) {
                const unsigned c = text[pos];
                if (c >= unsigned(DfaColumns))
                    break;
                const int e = direct[std::size_t(id) * DfaColumns + c];
                if (e >= 0) {
                    id = e >> 4;
                    if (e & 1)
                        groupStarts[groups[id] - 1] = pos;
                    ++pos;
                    if (((e >> 1) & 3) >= stopAt)
                        break;
                    if (e & 8)
                        pos = skipLoop(text, pos, fastEnd, dfa->exits[std::size_t(id)]);
                    continue;
                }
                const int slot = table[std::size_t(id) * DfaColumns + c];
                if (slot < 0)
                    break;
                const DfaTransition &ft = transitions[slot];
                if (ft.kind == 3)
                    break; // a match: handled below
                if (ft.kind == 1) {
                    groupStarts[ft.remapCount - 1] = pos;
                } else if (ft.kind == 2) {
                    const int *remap = remaps + ft.remapBegin;
                    for (int j = 0; j < ft.remapCount; ++j)
                        otherStarts[j] = remap[j] >= 0 ? groupStarts[remap[j]] : pos;
                    std::swap(groupStarts, otherStarts);
                }
                id = ft.next;
                ++pos;
                if (stop[id] >= stopAt)
                    break;
            }
            if (groupStarts != starts.data())
                starts.swap(nextStarts);
            if (pos != entered && stop[id] >= stopAt)
                continue;
        }
        const DfaTransition t = dfaAdvance(id, pos);
        if (t.matchGroup >= 0) {
            // The group after the current ones is the start made at pos.
            const bool fresh = t.matchGroup >= dfa->groups[std::size_t(id)];
            const int from = fresh ? pos : starts[std::size_t(t.matchGroup)];
            if (from < best) {
                best = from;
                bestEnd = pos;
            } else if (from == best && !minimal) {
                bestEnd = pos; // the last time the final state is reached wins
            }
        }
        const int *remap = t.remapBegin < 0 ? dfa->exactRemap.data() : dfa->remap.data() + t.remapBegin;
        bool identity = true; // the usual case: the groups go on unchanged
        for (int j = 0; j < t.remapCount && identity; ++j)
            identity = remap[j] == j;
        if (!identity) {
            for (int j = 0; j < t.remapCount; ++j)
                nextStarts[std::size_t(j)] = remap[j] >= 0 ? starts[std::size_t(remap[j])] : pos;
            starts.swap(nextStarts);
        }
        id = t.next;
        if (++pos > length)
            break;
        if (__builtin_expect(dfa->bytes > MaxDfaBytes, 0))
            dfaReset(&id);
    }
    if (best == INT_MAX) {
        fillResults(false, 0);
        return false;
    }
    // The group of the leftmost start gave the length; captures wait until
    // they are asked for.
    matchedLength = bestEnd - best;
    fillResults(true, best);
    if (K > 0) {
        capturesPending = true;
        pendingStart = best;
        pendingOverridePos = overridePos;
        pendingOverrideUnit = overrideUnit;
    }
    return true;
}

} // namespace ZnRegExpPrivate
