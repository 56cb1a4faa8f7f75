// Automaton construction: character sets, the anchor algebra, transitions,
// the fragment operations with their search data, and finalising.
// Covered by tests/regexp/search_test.cpp.
#include "regexp/automaton_p.h"

#include <algorithm>
#include <cstring>

namespace ZnRegExpPrivate {

namespace {

// Sorted-set union into `a`.
void unite(std::vector<int> &a, const std::vector<int> &b)
{
    // Both lists must be ascending and free of duplicates, and the result is so again. The binary
    // searches over successor lists depend on this.
    if (b.empty())
        return;
    if (a.empty()) {
        a = b;
        return;
    }
    if (b.front() > a.back()) {
        // The usual case: new states have larger numbers than old ones.
        a.insert(a.end(), b.begin(), b.end());
        return;
    }
    // When the ranges overlap, a full merge is needed. A state found in both lists appears once in
    // the result.
    std::vector<int> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    a.swap(out);
}

bool containsSorted(const std::vector<int> &v, int x)
{
    return std::binary_search(v.begin(), v.end(), x);
}

// A state without an entry gives 0, the word for no condition.
AnchorWord lookupAnchor(const AnchorMap &m, int state)
{
    auto it = std::lower_bound(m.begin(), m.end(), state,
                               [](const std::pair<int, AnchorWord> &e, int s) { return e.first < s; });
    return it != m.end() && it->first == state ? it->second : 0;
}

// Unlike lookupAnchor this tells a missing entry from a stored 0. The pointer is good only until
// the map next grows.
AnchorWord *findAnchor(AnchorMap &m, int state)
{
    auto it = std::lower_bound(m.begin(), m.end(), state,
                               [](const std::pair<int, AnchorWord> &e, int s) { return e.first < s; });
    return it != m.end() && it->first == state ? &it->second : nullptr;
}

void setAnchor(AnchorMap &m, int state, AnchorWord value)
{
    // States mostly arrive in ascending order, so appending keeps the map sorted without a search.
    if (m.empty() || m.back().first < state) {
        m.emplace_back(state, value);
        return;
    }
    auto it = std::lower_bound(m.begin(), m.end(), state,
                               [](const std::pair<int, AnchorWord> &e, int s) { return e.first < s; });
    if (it != m.end() && it->first == state)
        it->second = value;
    else
        m.insert(it, {state, value});
}

// Merges b into a; b's value wins for a state present in both.
void mergeAnchors(AnchorMap &a, const AnchorMap &b)
{
    if (b.empty())
        return;
    if (a.empty()) {
        a = b;
        return;
    }
    AnchorMap out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    // A merge of two sorted maps. For equal states a's entry is skipped and b's is taken: states 2
    // and 5 in a with 5 in b give a's entry for 2 and b's for 5.
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            out.push_back(a[i++]);
        } else {
            if (i < a.size() && a[i].first == b[j].first)
                ++i;
            out.push_back(b[j++]);
        }
    }
    a.swap(out);
}

// With keepEnd the last units survive, as a right string must still touch the end of its fragment.
// Otherwise the first ones do.
void capString(std::u16string &s, bool keepEnd)
{
    if (s.size() > std::size_t(MaxSearchString)) {
        if (keepEnd)
            s.erase(0, s.size() - MaxSearchString);
        else
            s.resize(MaxSearchString);
    }
}

constexpr int MaxAnchorChoices = 1024; // keeps the choice algebra polynomial

} // namespace

// ---------------------------------------------------------------- CharSet

void CharSet::clear()
{
    // The occurrence table is reset too, so that each set token's table
    // describes that set alone (a superset would only weaken the search).
    categories = 0;
    ranges.clear();
    negated = false;
    for (int &o : occurrence)
        o = Never;
}

void CharSet::addCategories(std::uint32_t mask)
{
    // A category may hold units with any remainder modulo 64, so no slot of the table can rule a
    // unit out any more.
    categories |= mask;
    for (int &o : occurrence)
        o = 0;
}

// The occurrence table is indexed by the unit modulo 64, and 0 means that a member may have that
// remainder. The range 97 to 99 marks slots 33, 34 and 35.
void CharSet::addRange(std::uint32_t a, std::uint32_t b)
{
    if (a > b)
        std::swap(a, b);
    ranges.push_back({a, b});
    // More than 64 consecutive values reach every remainder, so the loop over single units can be
    // skipped.
    if (b - a >= 64) {
        for (int &o : occurrence)
            o = 0;
    } else {
        for (std::uint32_t c = a;; ++c) {
            occurrence[c % 64] = 0;
            // Leaving the loop here, and not through a condition c <= b, also ends it when b is
            // the largest value of its type.
            if (c == b)
                break;
        }
    }
}

// The complement of a set can hold units with any remainder, so the whole table is opened.
void CharSet::setNegated(bool flag)
{
    negated = flag;
    for (int &o : occurrence)
        o = 0;
}

// Categories are tried before the ranges, and a hit in either gives the opposite of negated.
bool CharSet::contains(char16_t c) const noexcept
{
    // No range or category put in so far can hold a unit with this remainder, so the lists need
    // not be searched.
    if (occurrence[c % 64] == Never)
        return negated;
    if (categories && ((categories >> int(ZnChar::category(char32_t(c)))) & 1))
        return !negated;
    for (const CharSetRange &r : ranges)
        if (r.start <= c && c <= r.end)
            return !negated;
    return negated;
}

bool CharSet::containsCaseInsensitive(char16_t c) const noexcept
{
    char16_t lo = char16_t(ZnChar::toLower(char32_t(c)));
    char16_t up = char16_t(ZnChar::toUpper(char32_t(c)));
    // A negated set must accept both forms. With a set that excludes only "a", the unit "A" is
    // refused because its lower-case form is excluded.
    if (negated)
        return contains(lo) && contains(up);
    return contains(lo) || contains(up);
}

// Fills one bitmap for exact and one for case-insensitive tests. Unit c is bit c & 63 of word c >>
// 6, so 97 is bit 33 of word 1. The bitmaps do not follow later changes to the set.
void CharSet::prepare()
{
    std::memset(latin1, 0, sizeof latin1);
    for (unsigned c = 0; c < 256; ++c) {
        if (contains(char16_t(c)))
            latin1[0][c >> 6] |= 1ULL << (c & 63);
        if (containsCaseInsensitive(char16_t(c)))
            latin1[1][c >> 6] |= 1ULL << (c & 63);
    }
}

// ---------------------------------------------------------------- Fragment

void Fragment::clear()
{
    // The cleared fragment stands for the empty text: length 0, no condition for passing through
    // it, and no unit occurring in it.
    left.clear();
    right.clear();
    leftAnchors.clear();
    rightAnchors.clear();
    skipAnchors = 0;
    minLength = maxLength = 0;
    good.clear();
    leftStr.clear();
    rightStr.clear();
    earliest = latest = 0;
    for (int &o : occurrence)
        o = Never;
}

// ---------------------------------------------------------------- automaton

RegExpAutomaton::RegExpAutomaton(bool cs, bool greedy, bool schema)
    : caseSensitive(cs), greedyCaptures(greedy), schemaEscapes(schema)
{
    // Zero is the cautious value: a unit may occur right at the start, so nothing can be skipped
    // until finalise fills the table.
    for (int &o : occurrence)
        o = 0;
}

RegExpAutomaton::~RegExpAutomaton() = default;

std::size_t keyHash(const AutomatonKey &key) noexcept
{
    std::size_t h = 0;
    h = znHashCombine(h, znHash(key.pattern, 0));
    h = znHashCombine(h, znHash(key.syntax, 0));
    h = znHashCombine(h, znHash(key.caseSensitivity, 0));
    return h;
}

// Records the first error and returns, without throwing. Callers go on with harmless values such
// as state 0, and finalise later refuses the automaton.
void RegExpAutomaton::raise(const char *message)
{
    if (errorText.isEmpty())
        errorText = ZnString::fromLatin1(message);
}

int RegExpAutomaton::createNode(int matchCode)
{
    // States 0 and 1 always exist, even when the budget ran out in an
    // enclosing compilation, so that every transition has a valid source.
    if (budget && ++budget->nodes > MaxNodes && nodes.size() >= 2) {
        raise("met internal limit");
        return 0;
    }
    AutomatonNode n;
    // The state belongs to the group that is open at the moment, so scopes have to be started
    // before their states are created.
    n.scope = currentScope;
    n.matchCode = matchCode;
    nodes.push_back(std::move(n));
    return int(nodes.size()) - 1;
}

int RegExpAutomaton::createSetNode(const CharSet &set)
{
    // Repetitions compile their set again and again: one copy serves them
    // all (each set costs a pass over Latin-1 when finalised).
    if (!sets.empty()) {
        // Only the latest set is compared, which is enough for a set that is compiled several
        // times in a row.
        const CharSet &last = sets.back();
        if (last.negated == set.negated && last.categories == set.categories &&
            last.ranges.size() == set.ranges.size() &&
            std::equal(
                last.ranges.begin(), last.ranges.end(), set.ranges.begin(),
                [](const CharSetRange &a, const CharSetRange &b) { return a.start == b.start && a.end == b.end; }) &&
            std::memcmp(last.occurrence, set.occurrence, sizeof set.occurrence) == 0)
            return createNode(CodeSetBase + int(sets.size()) - 1);
    }
    sets.push_back(set);
    // The match code is CodeSetBase plus the index of the set, so the third set gets CodeSetBase +
    // 2. finalise subtracts the base again.
    return createNode(CodeSetBase + int(sets.size()) - 1);
}

int RegExpAutomaton::createBackRefNode(int n)
{
    // The highest number is remembered because finalise must reserve a capture slot even for a
    // reference to a group that does not exist.
    if (n > highestBackRef)
        highestBackRef = n;
    if (highestBackRef > MaxBackReference) {
        raise("met internal limit");
        return 0;
    }
    return createNode(CodeBackRefBase + n);
}

// Takes ownership of sub in both outcomes: it is stored here, or deleted when the limit is
// reached.
AnchorWord RegExpAutomaton::addLookahead(RegExpAutomaton *sub, bool negative)
{
    if (int(lookaheads.size()) >= MaxLookaheads) {
        raise("met internal limit");
        delete sub;
        return 0;
    }
    lookaheads.push_back(LookaheadEntry{std::unique_ptr<RegExpAutomaton>(sub), negative});
    // Each lookahead has a bit of its own in the anchor word: the first is the base, the third is
    // the base shifted by 2.
    return AnchorLookaheadBase << (lookaheads.size() - 1);
}

int RegExpAutomaton::startScope(bool reported)
{
    // While the pattern is compiled, -2 marks a reported group and -1 one that captures nothing.
    // Real slot numbers are given only in finalise.
    scopes.push_back(GroupScope{currentScope, reported ? -2 : -1, 0});
    if (reported)
        ++reportedScopesStarted;
    currentScope = int(scopes.size()) - 1;
    return currentScope;
}

void RegExpAutomaton::finishScope(int index, bool wantsCapture)
{
    GroupScope &s = scopes[std::size_t(index)];
    // -3 marks a group that is tracked but not reported. It needs a slot, but gets no entry in
    // captureMap.
    if (greedyCaptures && wantsCapture && s.captureKind == -1)
        s.captureKind = -3;
    // Scopes opened inside this one were appended after it, so its descendants are the indices
    // from index + 1 up to end. This holds only if scopes are closed in the reverse order of their
    // opening.
    s.end = int(scopes.size());
    currentScope = s.parent;
}

AnchorWord RegExpAutomaton::anchorChoice(AnchorWord a, AnchorWord b)
{
    // A plain word means that all its bits must hold. If one word's bits are a subset of the
    // other's, the weaker word decides: "start" or "start and end" is simply "start".
    if (!(a & AnchorChoiceFlag) && !(b & AnchorChoiceFlag) && ((a & b) == a || (a & b) == b))
        return a & b;
    // Linking fragments tends to ask for the same pair many times in a row, so the last entry is
    // used again.
    if (!anchorChoices.empty() && anchorChoices.back() == std::make_pair(a, b))
        return AnchorChoiceFlag + AnchorWord(anchorChoices.size() - 1);
    if (int(anchorChoices.size()) >= MaxAnchorChoices) {
        raise("met internal limit");
        return 0;
    }
    anchorChoices.emplace_back(a, b);
    // Alternatives that do not reduce to plain bits are stored as a pair, and the word then
    // carries the flag and the index of that pair.
    return AnchorChoiceFlag + AnchorWord(anchorChoices.size() - 1);
}

AnchorWord RegExpAutomaton::anchorSequence(AnchorWord a, AnchorWord b)
{
    // Both conditions must hold, and for plain words that is the union of their bits.
    if (!(a & AnchorChoiceFlag) && !(b & AnchorChoiceFlag))
        return a | b;
    if (failed())
        return 0; // the result no longer matters; stop the recursion
    // Puts the choice into a, so that only one form has to be handled below. If b was a choice as
    // well, the recursion splits it in turn.
    if (b & AnchorChoiceFlag)
        std::swap(a, b);
    // "x or y, and b" becomes "x and b, or y and b". The pair is copied because the recursive
    // calls may append to anchorChoices and move its storage.
    std::pair<AnchorWord, AnchorWord> xy = anchorChoices[a & 0x7fffffffu];
    AnchorWord x = anchorSequence(xy.first, b);
    AnchorWord y = anchorSequence(xy.second, b);
    return anchorChoice(x, y);
}

// An edge that is already there has been reached in a second way, and either condition may open
// it, so the two are joined as a choice. A first condition is stored even if it is 0.
void RegExpAutomaton::addAnchors(int from, int to, AnchorWord a)
{
    AnchorMap &m = nodes[std::size_t(from)].anchors;
    if (AnchorWord *existing = findAnchor(m, to)) {
        *existing = anchorChoice(*existing, a);
        return;
    }
    setAnchor(m, to, a);
}

void RegExpAutomaton::sequenceTransitions(const std::vector<int> &from, const std::vector<int> &to)
{
    if (to.empty())
        return;
    if (budget) {
        // Counts the product of both sizes before duplicates are removed, so the budget limits the
        // work done and not just the edges kept. The casts keep the product from overflowing an
        // int.
        budget->edges += (long long)from.size() * (long long)to.size();
        if (budget->edges > MaxEdges) {
            raise("met internal limit");
            return;
        }
    }
    for (int f : from)
        unite(nodes[std::size_t(f)].successors, to);
}

void RegExpAutomaton::loopTransitions(const std::vector<int> &from, const std::vector<int> &to, int scope)
{
    if (budget) {
        budget->edges += (long long)from.size() * (long long)to.size();
        if (budget->edges > MaxEdges) {
            raise("met internal limit");
            return;
        }
    }
    const bool capturing = scopes[std::size_t(scope)].captureKind != -1;
    for (int f : from) {
        AutomatonNode &n = nodes[std::size_t(f)];
        // The successors from before the loop are needed to tell edges inside one pass from those
        // that begin a new pass.
        std::vector<int> remembered = n.successors;
        unite(n.successors, to);
        if (!capturing)
            continue;
        for (int t : to) {
            auto it = std::lower_bound(n.reentries.begin(), n.reentries.end(), t,
                                       [](const std::pair<int, int> &e, int s) { return e.first < s; });
            // An edge that existed already can be taken without starting the group again, so it is
            // no re-entry. An entry made earlier for the same target is kept as well.
            if ((it != n.reentries.end() && it->first == t) || containsSorted(remembered, t))
                continue;
            // Inserted at the position found, because finalise looks the entries up by binary
            // search over the target state.
            n.reentries.insert(it, {t, scope});
        }
    }
}

void RegExpAutomaton::linkAnchors(const Fragment &l, const Fragment &r)
{
    if (budget) {
        budget->edges += (long long)l.right.size() * (long long)r.left.size();
        if (budget->edges > MaxEdges) {
            raise("met internal limit");
            return;
        }
    }
    // For each edge from an end of l to a start of r, the condition for leaving l and the
    // condition for entering r must both hold.
    for (int ls : r.left) {
        AnchorWord la = lookupAnchor(r.leftAnchors, ls);
        for (int rs : l.right)
            addAnchors(rs, ls, anchorSequence(lookupAnchor(l.rightAnchors, rs), la));
        if (failed())
            return;
    }
}

// ---------------------------------------------------------------- fragments

void RegExpAutomaton::fragSingle(Fragment &f, char16_t ch)
{
    f.clear();
    int n = createNode(ch);
    // The one state is both where the fragment can begin and where it can end.
    f.left = {n};
    f.right = {n};
    f.minLength = f.maxLength = 1;
    f.good = f.leftStr = f.rightStr = std::u16string(1, ch);
    // The unit can stand at offset 0. For "a", which is 97, that is slot 33.
    f.occurrence[ch % 64] = 0;
}

void RegExpAutomaton::fragSingle(Fragment &f, const CharSet &set)
{
    f.clear();
    int n = createSetNode(set);
    f.left = {n};
    f.right = {n};
    f.minLength = f.maxLength = 1;
    // A set names no definite text, so the search strings stay empty and only its occurrence table
    // is taken over.
    std::memcpy(f.occurrence, set.occurrence, sizeof f.occurrence);
}

void RegExpAutomaton::fragBackRef(Fragment &f, int n)
{
    f.clear();
    int node = createBackRefNode(n);
    f.left = {node};
    f.right = {node};
    // The group referred to may have matched nothing or a text of unknown length, so the bounds
    // are 0 and Unbounded.
    f.minLength = 0;
    f.maxLength = Unbounded;
    // The reference may be passed over only if its group is empty, which is a condition with one
    // bit for each group number.
    f.skipAnchors = n >= 1 && n <= MaxBackReference ? AnchorEmptyBackRefBase << n : 0;
}

void RegExpAutomaton::fragAnchorAfter(Fragment &f, AnchorWord a)
{
    if (a == 0)
        return;
    for (int r : f.right) {
        a = anchorSequence(lookupAnchor(f.rightAnchors, r), a);
        setAnchor(f.rightAnchors, r, a);
    }
    if (f.minLength == 0)
        f.skipAnchors = anchorSequence(f.skipAnchors, a);
}

void RegExpAutomaton::fragSequence(Fragment &f, const Fragment &b)
{
    // The edges have to be made first, while f.right still holds the ends of f alone. The code
    // below merges b into it.
    sequenceTransitions(f.right, b.left);
    linkAnchors(f, b);

    // Search data, from the lengths before they are combined.
    if (f.maxLength != Unbounded) {
        std::size_t joined = f.rightStr.size() + b.leftStr.size();
        // The text across the seam wins if it is longer than both required strings. "ab" followed
        // by "c" gives "abc" at offset 2 - 2 = 0.
        if (joined > std::max(f.good.size(), b.good.size())) {
            f.earliest = f.minLength - int(f.rightStr.size());
            f.latest = f.maxLength - int(f.rightStr.size());
            f.good = f.rightStr + b.leftStr;
            capString(f.good, false);
        } else if (b.good.size() > f.good.size()) {
            // b's string moves by the length of f: after a part of exactly 3 units, offsets 1 to 2
            // become 4 to 5.
            f.earliest = f.minLength + b.earliest;
            f.latest = b.latest == Unbounded ? Unbounded : f.maxLength + b.latest;
            f.good = b.good;
        }
    } else if (f.good.empty() || f.latest == Unbounded) {
        // Required all the same, at an offset without bound: the search
        // uses it with the units a match may hold before it.
        const std::size_t joined = f.rightStr.size() + b.leftStr.size();
        if (joined > f.good.size() && joined >= b.good.size()) {
            f.earliest = f.minLength - int(f.rightStr.size());
            f.latest = Unbounded;
            f.good = f.rightStr + b.leftStr;
            capString(f.good, false);
        } else if (b.good.size() > f.good.size()) {
            f.earliest = f.minLength + b.earliest;
            f.latest = Unbounded;
            f.good = b.good;
        }
    }
    // The left string can grow only while it is the whole of f. An empty f has length 0 and an
    // empty string, so it simply takes over b's.
    if (f.maxLength != Unbounded && f.leftStr.size() == std::size_t(f.maxLength)) {
        f.leftStr += b.leftStr;
        capString(f.leftStr, false);
    }
    // The mirror case: only if b is one fixed text does f's right string still reach the end,
    // otherwise b's replaces it.
    if (b.maxLength != Unbounded && b.rightStr.size() == std::size_t(b.maxLength)) {
        f.rightStr += b.rightStr;
        capString(f.rightStr, true);
    } else {
        f.rightStr = b.rightStr;
    }
    // Keeps the smallest offset for each remainder. A unit of b comes at the earliest after the
    // shortest f, so its offset grows by f.minLength.
    for (int k = 0; k < 64; ++k)
        if (b.occurrence[k] != Never && f.minLength + b.occurrence[k] < f.occurrence[k])
            f.occurrence[k] = f.minLength + b.occurrence[k];

    // If f can be empty, a match may also begin in b, but only under the conditions for passing
    // over f. Both tests need the minimum lengths from before they are added up.
    if (f.minLength == 0) {
        mergeAnchors(f.leftAnchors, b.leftAnchors);
        if (f.skipAnchors != 0)
            for (int l : b.left)
                setAnchor(f.leftAnchors, l, anchorSequence(lookupAnchor(f.leftAnchors, l), f.skipAnchors));
        unite(f.left, b.left);
    }
    // If b can be empty, the ends of f remain ends, with b's skip conditions added to them.
    // Otherwise a match can end only in b.
    if (b.minLength == 0) {
        mergeAnchors(f.rightAnchors, b.rightAnchors);
        if (b.skipAnchors != 0)
            for (int r : f.right)
                setAnchor(f.rightAnchors, r, anchorSequence(lookupAnchor(f.rightAnchors, r), b.skipAnchors));
        unite(f.right, b.right);
    } else {
        f.rightAnchors = b.rightAnchors;
        f.right = b.right;
    }
    // Unbounded is a marker and must not be added to.
    if (f.maxLength == Unbounded || b.maxLength == Unbounded)
        f.maxLength = Unbounded;
    else
        f.maxLength += b.maxLength;
    f.minLength += b.minLength;
    // minLength is already the sum here, so 0 means that both parts can be empty, and then both
    // skip conditions have to hold.
    f.skipAnchors = f.minLength == 0 ? anchorSequence(f.skipAnchors, b.skipAnchors) : 0;
}

void RegExpAutomaton::fragChoice(Fragment &f, const Fragment &b)
{
    unite(f.left, b.left);
    unite(f.right, b.right);
    mergeAnchors(f.leftAnchors, b.leftAnchors);
    mergeAnchors(f.rightAnchors, b.rightAnchors);
    // Runs before minLength is updated, because it must know which branches can be empty. If both
    // can, either condition will do, and if only b can, b's alone counts.
    if (b.minLength == 0)
        f.skipAnchors = f.minLength == 0 ? anchorChoice(f.skipAnchors, b.skipAnchors) : b.skipAnchors;
    f.maxLength = std::max(f.maxLength, b.maxLength);
    f.minLength = std::min(f.minLength, b.minLength);
    // Takes the nearer offset of the two branches. This relies on Never being larger than any real
    // offset.
    for (int k = 0; k < 64; ++k)
        f.occurrence[k] = std::min(f.occurrence[k], b.occurrence[k]);
    // No text is required by both branches in general, as in cat|dog, so the strings are given up.
    f.earliest = f.latest = 0;
    f.good.clear();
    f.leftStr.clear();
    f.rightStr.clear();
}

// Leads each end back to each start. The minimum length stays, since one pass is still needed, so
// a repetition that may run zero times takes fragOption as well.
void RegExpAutomaton::fragLoop(Fragment &f, int scope)
{
    loopTransitions(f.right, f.left, scope);
    linkAnchors(f, f);
    f.maxLength = Unbounded;
}

void RegExpAutomaton::fragOption(Fragment &f)
{
    // Leaving the fragment out needs no condition at all, whatever was needed to pass through it
    // before.
    f.skipAnchors = 0;
    f.minLength = 0;
    // An optional text is not required, so it cannot guide the search. The occurrence table stays,
    // as it only says where a unit may stand.
    f.good.clear();
    f.leftStr.clear();
    f.rightStr.clear();
    f.earliest = f.latest = 0;
}

// ---------------------------------------------------------------- finalising

bool RegExpAutomaton::finalise(const Fragment &m)
{
    // Search data of the whole expression.
    goodEarliest = m.earliest;
    goodLatest = m.latest;
    goodString = m.good;
    minimumLength = m.minLength;
    // The required string is brought to lower case to suit the case-insensitive matcher built from
    // it below.
    if (!caseSensitive)
        for (char16_t &c : goodString)
            c = ZnStringMatcher::lower(c);
    if (caseSensitive) {
        for (int k = 0; k < 64; ++k) {
            int o = m.occurrence[k];
            // An offset beyond the shortest match is cut to that length, because a match may
            // already have ended there.
            occurrence[k] = (o != Never && o >= m.minLength) ? m.minLength : o;
        }
    } else {
        // The table was filled for the units as written, so without case sensitivity it is opened
        // completely.
        for (int &o : occurrence)
            o = 0;
    }

    // Capture numbering.
    int slots = 0;
    scopeSlot.assign(scopes.size(), -1);
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        GroupScope &s = scopes[i];
        // Slots are shared between reported and merely tracked groups. The marks -2, -3, -2 get
        // slots 0, 1 and 2, and captureMap becomes 0, 2 for the two reported groups.
        if (s.captureKind == -2) {
            s.captureKind = slots;
            captureMap.push_back(slots);
            ++reportedCaptures;
            ++slots;
        } else if (s.captureKind == -3 && greedyCaptures) {
            s.captureKind = slots++;
        } else {
            s.captureKind = -1;
        }
        scopeSlot[i] = s.captureKind;
    }
    trackedCaptures = slots;
    // Nobody can ask for captures here, so the groups kept only for greedy choice are dropped and
    // the matcher has nothing to track.
    if (reportedCaptures == 0 && highestBackRef == 0) {
        trackedCaptures = 0;
        scopes.clear();
        scopeSlot.clear();
    }
    // A reference beyond the last group gets a slot of its own: with one group and a reference to
    // 3, the numbers 2 and 3 are added, so each reference has an entry in the map.
    for (int n = reportedCaptures + 1; n <= highestBackRef; ++n)
        captureMap.push_back(trackedCaptures++);
    // The matcher keeps capture rows per state: a pattern with very many
    // states and captures at once would need a workspace of gigabytes.
    if ((3 + 4LL * trackedCaptures) * (long long)nodes.size() > MaxWorkspaceInts)
        raise("met internal limit");
    // Tested only now because the workspace check above can still raise an error. Swapping with an
    // empty vector releases the memory, which clear would not.
    if (failed()) {
        std::vector<AutomatonNode>().swap(nodes);
        return false;
    }

    // Start-anchored: every way out of the initial state needs AnchorStart.
    const AnchorMap &a0 = nodes[0].anchors;
    // Equal sizes mean that each successor has an entry. A choice is not looked into, so such a
    // pattern counts as not anchored.
    startAnchored = !a0.empty() && a0.size() == nodes[0].successors.size();
    for (const auto &e : a0)
        if (!(e.second & AnchorStart) || (e.second & AnchorChoiceFlag))
            startAnchored = false;

    // Strategy.
    if (literalOnly) {
        // The whole literal is the required string (the cut good string may be shorter).
        goodString.clear();
        // States 0 and 1 are the initial and the final one, so the units of the literal begin at
        // state 2.
        for (std::size_t i = 2; i < nodes.size(); ++i)
            goodString.push_back(caseSensitive ? char16_t(nodes[i].matchCode)
                                               : ZnStringMatcher::lower(char16_t(nodes[i].matchCode)));
        goodEarliest = goodLatest = 0;
    }
    // A pattern that can match the empty text requires no string.
    if (minimumLength == 0) {
        useGoodString = false;
    } else if (literalOnly) {
        useGoodString = true;
    } else {
        const int len = minimumLength;
        // The share of the shortest match that the string covers, scaled to 64, less the
        // uncertainty of its place. Four units in a match of at least 8, at a fixed offset, score
        // 64 * 4 / 8 = 32.
        long long goodScore = (64LL * (long long)goodString.size()) / len - ((long long)goodLatest - goodEarliest);
        long long sum = 0;
        // Samples every second slot, 32 in all. If none of those units occurs, the sum is 32 * len
        // and the score 32, so the string above with its 32 would not be chosen.
        for (int k = 1; k < 64; k += 2)
            sum += occurrence[k] == Never ? len : occurrence[k];
        long long badScore = sum / len;
        useGoodString = goodScore > badScore;
    }
    goodMatcher = ZnStringMatcher(reinterpret_cast<const ZnChar *>(goodString.data()), ZnSizeType(goodString.size()),
                                  caseSensitive ? Zn::CaseSensitive : Zn::CaseInsensitive);

    // Descendant slot ranges for re-entry resets: descendants of a scope are
    // contiguous in index order, and so are their slots.
    descSlotBegin.assign(scopes.size(), 0);
    descSlotEnd.assign(scopes.size(), 0);
    {
        std::vector<int> slotsBefore(scopes.size() + 1, 0);
        // slotsBefore[i] is the number of slots held by scopes with an index below i.
        for (std::size_t i = 0; i < scopes.size(); ++i)
            slotsBefore[i + 1] = slotsBefore[i] + (scopeSlot[i] >= 0 ? 1 : 0);
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            // A scope 0 with children 1 and 2, all holding slots, has end 3 and gets the range
            // from 1 to 3, its own slot excluded. The maximum gives a scope without a recorded end
            // an empty range.
            int end = std::max(scopes[i].end, int(i) + 1);
            descSlotBegin[i] = slotsBefore[i + 1];
            descSlotEnd[i] = slotsBefore[std::size_t(end)];
        }
    }

    // Flatten, dropping 0-valued anchors.
    for (const CharSet &s : sets)
        const_cast<CharSet &>(s).prepare();
    cnodes.resize(nodes.size());
    std::size_t edgeCount = 0;
    for (const AutomatonNode &n : nodes)
        edgeCount += n.successors.size();
    edges.reserve(edgeCount);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const AutomatonNode &n = nodes[i];
        CompiledNode &c = cnodes[i];
        c.scope = n.scope;
        c.unit = c.lowerUnit = 0;
        c.arg = 0;
        // The final state is known by its index, so its match code is not looked at. The bases are
        // then tested from the highest down, because a back-reference code is also above
        // CodeSetBase.
        if (i == 1) {
            c.kind = KindFinal;
        } else if (n.matchCode >= CodeBackRefBase) {
            c.kind = KindBackRef;
            c.arg = n.matchCode - CodeBackRefBase;
            backRefNodes = true;
        } else if (n.matchCode >= CodeSetBase) {
            c.kind = KindSet;
            c.arg = n.matchCode - CodeSetBase;
        } else {
            c.kind = KindUnit;
            c.unit = char16_t(n.matchCode);
            c.lowerUnit = char16_t(ZnChar::toLower(char32_t(c.unit)));
        }
        // Each state's edges lie next to each other in one array, from edgeBegin up to but not
        // including edgeEnd.
        c.edgeBegin = int(edges.size());
        for (int to : n.successors) {
            Edge e{to, lookupAnchor(n.anchors, to), -1};
            auto it = std::lower_bound(n.reentries.begin(), n.reentries.end(), to,
                                       [](const std::pair<int, int> &r, int s) { return r.first < s; });
            if (it != n.reentries.end() && it->first == to)
                e.reentry = it->second;
            if (e.anchor)
                hasAnchors = true;
            // A choice may contain a word test inside its pairs, so it is counted as one without
            // being searched.
            if (e.anchor & (AnchorWordBoundary | AnchorNonWordBoundary | AnchorChoiceFlag))
                wordAnchors = true;
            edges.push_back(e);
        }
        c.edgeEnd = int(edges.size());
    }
    // Both functions work on the flattened states and edges, so they can run only after the loop
    // above.
    computeFirstUnits();
    computeInnerUnits();
    maximumLength = m.maxLength;
    // Holds only if each edge into the final state demands the end of the text. As for the start,
    // a choice does not count as such a demand.
    endAnchored = true;
    for (const Edge &e : edges)
        if (cnodes[std::size_t(e.to)].kind == KindFinal && (!(e.anchor & AnchorEnd) || (e.anchor & AnchorChoiceFlag)))
            endAnchored = false;
    std::vector<AutomatonNode>().swap(nodes);
    return true;
}

// Gathers the units that any state can consume. A back reference can consume anything and
// therefore sets innerAll.
void RegExpAutomaton::computeInnerUnits()
{
    innerAll = false;
    innerHigh = false;
    std::memset(innerUnits, 0, sizeof innerUnits);
    for (const CompiledNode &n : cnodes)
        if (n.kind != KindFinal && !addConsumedUnits(n, innerUnits, &innerHigh))
            innerAll = true;
    // If all of Latin-1 and units above it are possible, the bitmap excludes nothing, which is the
    // same as innerAll.
    bool every = innerHigh;
    for (int w = 0; w < 4 && every; ++w)
        every = innerUnits[w] == ~0ULL;
    innerAll = innerAll || every;
}

// Adds the units node n consumes to the Latin-1 bitmap (*high: some unit
// above 0xFF may be one); false when n is no unit or set (anything goes).
bool RegExpAutomaton::addConsumedUnits(const CompiledNode &n, std::uint64_t *units, bool *high) const
{
    switch (n.kind) {
    case KindUnit:
        if (caseSensitive) {
            if (n.unit < 256)
                units[n.unit >> 6] |= 1ULL << (n.unit & 63);
            else
                *high = true;
        } else {
            // Every unit whose lower-case mapping equals the node's.
            for (unsigned c = 0; c < 256; ++c)
                if (ZnStringMatcher::lower(char16_t(c)) == n.lowerUnit)
                    units[c >> 6] |= 1ULL << (c & 63);
            *high = true; // units above 0xFF are checked one by one
        }
        return true;
    case KindSet: {
        const CharSet &set = sets[std::size_t(n.arg)];
        for (int w = 0; w < 4; ++w)
            units[w] |= set.latin1[caseSensitive ? 0 : 1][w];
        // Errs on the side of true: a negated set, a category or a case mapping may reach above
        // 0xFF, and the single units are not examined here.
        bool above = set.negated || set.categories != 0 || !caseSensitive;
        for (const CharSetRange &r : set.ranges)
            if (r.end >= 256)
                above = true;
        *high = *high || above;
        return true;
    }
    default:
        return false;
    }
}

void RegExpAutomaton::computeFirstUnits()
{
    firstAll = false;
    firstHigh = false;
    std::memset(firstUnits, 0, sizeof firstUnits);
    const CompiledNode &start = cnodes[0];
    // Looks at the states entered by the first unit. An edge straight to the final state means
    // that an empty match is possible, so any unit may follow and firstAll is set.
    for (int e = start.edgeBegin; e < start.edgeEnd && !firstAll; ++e)
        if (!addConsumedUnits(cnodes[std::size_t(edges[std::size_t(e)].to)], firstUnits, &firstHigh))
            firstAll = true;
    std::memset(lowNibbles, 0, sizeof lowNibbles);
    firstNonAscii = firstHigh;
    for (unsigned c = 0; c < 256; ++c) {
        if (!((firstUnits[c >> 6] >> (c & 63)) & 1))
            continue;
        // ASCII units are indexed by their low four bits, with one bit for the high part: "a" is
        // 0x61 and sets bit 6 of lowNibbles[1].
        if (c < 128)
            lowNibbles[c & 15] |= std::uint8_t(1u << (c >> 4));
        else
            firstNonAscii = true;
    }
    firstList.clear();
    // The list is made only if it is complete and has at most four units. Otherwise it stays
    // empty, and the bitmaps remain to describe the first unit.
    if (!firstAll && !firstHigh) {
        for (unsigned c = 0; c < 256; ++c)
            if ((firstUnits[c >> 6] >> (c & 63)) & 1)
                firstList.push_back(char16_t(c));
        if (firstList.size() > 4)
            firstList.clear();
    } else if (!firstAll && caseSensitive == false) {
        // Case-insensitive single units: list the Latin-1 preimages plus the
        // few units above 0xFF that map onto them, when that stays short.
        std::vector<char16_t> list;
        bool ok = true;
        for (int e = start.edgeBegin; e < start.edgeEnd && ok; ++e) {
            const CompiledNode &t = cnodes[std::size_t(edges[std::size_t(e)].to)];
            // A set or a back reference cannot be listed through its lower-case form, so the
            // attempt is given up.
            if (t.kind != KindUnit) {
                ok = false;
                break;
            }
            for (unsigned c = 0; c < 65536; ++c)
                if (ZnStringMatcher::lower(char16_t(c)) == t.lowerUnit)
                    list.push_back(char16_t(c));
        }
        // A unit that two edges share is listed twice and counts twice towards the limit of four.
        if (ok && list.size() <= 4)
            firstList = list;
    }
}

} // namespace ZnRegExpPrivate
