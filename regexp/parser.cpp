// Pattern tokenizer and recursive-descent parser (expression, term, factor,
// atom) building an automaton from Fragment values. Bounded repetitions are
// compiled by re-reading the repeated atom from a saved tokenizer state; a
// lookahead is compiled as a separate automaton from the text after "(?=".
// Nesting is bounded (MaxNesting) so that the recursion cannot exhaust the
// stack; once an error is raised no further repetition copies are built, so
// a failing pattern costs no more than its text.
// Covered by tests/regexp/parser_test.cpp.
#include "regexp/automaton_p.h"
#include "regexp/blocks_p.h"

#include <zntext/regexp.h>

#include <string>

namespace ZnRegExpPrivate {

namespace {

// Token values.
enum : int {
    TokEnd = 0,              // end of pattern
    TokDollar = 1,           // "$"
    TokOpen = 2,             // "("
    TokOpenNonCapture = 3,   // "(?:" (also after a lookahead error)
    TokLookahead = 4,        // "(?="
    TokNegLookahead = 5,     // "(?!"
    TokClose = 6,            // ")"
    TokSet = 7,              // ".", "[...]", set escapes
    TokCaret = 8,            // "^"
    TokRepeat = 9,           // "*", "+", "?", "{...}"
    TokAlternative = 10,     // "|"
    TokWordBoundary = 11,    // "\b"
    TokNonWordBoundary = 12, // "\B"
    // A code unit is at most 0xFFFF, so character tokens fill 0x10000 to 0x1FFFF exactly and can
    // never run into the back references that start at 0x20000.
    TokChar = 0x10000,       // + unit
    TokBackRef = 0x20000     // + number
};

inline bool isChar(int t)
{
    return t >= TokChar && t < TokBackRef;
}
inline bool isDecimal(int c)
{
    return c >= '0' && c <= '9';
}

// Holds the tokenizer as it stands once `token` has been scanned, including the set that token
// filled. The repetition bounds are left out because factor() copies them to locals before it
// restores.
struct SavedTokenizer {
    int tokenStart, pos, cur, token;
    CharSet working;
};

// The parser looks one token ahead and the tokenizer one unit ahead: `token` is the token being
// decided on, `cur` the first unit after it.
class Compiler {
public:
    Compiler(RegExpAutomaton &a, const char16_t *p, int n) : A(a), input(p), length(n) {}

    // Loads the first unit but scans no token, so next() has to follow before any parse method
    // runs.
    void start()
    {
        pos = 0;
        tokenStart = 0;
        readChar();
        working.clear();
        repMin = repMax = 0;
    }
    void next() { token = scan(); }

    void expression(Fragment &f);
    void term(Fragment &f);
    void factor(Fragment &f);
    void atom(Fragment &f);

    RegExpAutomaton &A;
    const char16_t *input;
    int length;
    int pos = 0;
    int cur = -1;
    int tokenStart = 0;
    CharSet working;
    // Meaningful only while `token` is TokRepeat; each scan() and restore() resets them.
    int repMin = 0, repMax = 0;
    int token = TokEnd;
    // False while factor() re-reads an atom for further copies, so that a group in the pattern
    // text is reported once however often it is copied.
    bool mayCapture = true;

private:
    void readChar()
    {
        // `pos` is one past `cur`, except at the end, where it stays at `length`. Code that needs
        // the index of `cur` must therefore treat -1 separately, as scan() and the lookahead case
        // in atom() do.
        if (pos >= length) {
            cur = -1;
        } else {
            cur = input[pos];
            ++pos;
        }
    }
    int scan();
    int scanBracket();
    int scanEscape();
    int readNumber(int fallback);
    void schemaProperty();
    SavedTokenizer save() const { return SavedTokenizer{tokenStart, pos, cur, token, working}; }
    void restore(const SavedTokenizer &s)
    {
        tokenStart = s.tokenStart;
        pos = s.pos;
        cur = s.cur;
        token = s.token;
        working = s.working;
        repMin = repMax = 0;
    }
    // Nothing is charged on failure, so leave() may be called only after enter() returned true,
    // and with the same cost. The depth lives in the budget, which lookahead automata share, so
    // nesting adds up across them.
    bool enter(int cost = 1)
    {
        if (A.budget->depth + cost > MaxNesting) {
            A.raise("met internal limit");
            return false;
        }
        A.budget->depth += cost;
        return true;
    }
    void leave(int cost = 1) { A.budget->depth -= cost; }
};

// Consumes nothing when no digit follows and returns `fallback`; this is how "{,5}" gets the
// minimum 0 and "{3,}" an unbounded maximum.
int Compiler::readNumber(int fallback)
{
    if (!isDecimal(cur))
        return fallback;
    int value = 0;
    while (isDecimal(cur)) {
        value = 10 * value + (cur - '0');
        if (value >= RepeatUnbounded) {
            A.raise("bad repetition syntax");
            value = fallback;
        }
        readChar();
    }
    return value;
}

int Compiler::scan()
{
    working.clear();
    repMin = repMax = 0;
    // `cur` has already been read, so its index is pos - 1. compile() returns this value as the
    // place where parsing stopped.
    tokenStart = pos - 1;
    const int c = cur;
    readChar();
    switch (c) {
    case -1:
        // At the end `pos` did not move past a unit, so the token starts at `length` itself;
        // create() relies on that to recognise a fully parsed pattern.
        tokenStart = pos;
        return TokEnd;
    case '$':
        return TokDollar;
    case '^':
        return TokCaret;
    case ')':
        return TokClose;
    case '|':
        return TokAlternative;
    case '.':
        // An empty set, negated, accepts every unit, line breaks included.
        working.setNegated(true);
        return TokSet;
    case '*':
        repMin = 0;
        repMax = RepeatUnbounded;
        return TokRepeat;
    case '+':
        repMin = 1;
        repMax = RepeatUnbounded;
        return TokRepeat;
    case '?':
        repMin = 0;
        repMax = 1;
        return TokRepeat;
    case '{':
        repMin = readNumber(0);
        // With no comma the maximum equals the minimum: "{3}" gives 3 and 3, "{2,4}" gives 2 and
        // 4, "{2,}" gives 2 and unbounded.
        repMax = repMin;
        if (cur == ',') {
            readChar();
            repMax = readNumber(RepeatUnbounded);
        }
        if (repMax < repMin)
            A.raise("invalid interval");
        if (cur != '}')
            A.raise("bad repetition syntax");
        readChar();
        return TokRepeat;
    case '(':
        if (cur == '?') {
            readChar();
            const int x = cur;
            readChar();
            if (x == '=')
                return TokLookahead;
            if (x == '!')
                return TokNegLookahead;
            if (x == ':')
                return TokOpenNonCapture;
            if (x == '<')
                A.raise("lookbehinds not supported, see ZNBUG-2371");
            else
                A.raise("bad lookahead syntax");
            // After the error the text is still treated as a group, so that its closing
            // parenthesis finds a partner.
            return TokOpenNonCapture;
        }
        return TokOpen;
    case ']':
    case '}':
        A.raise("missing left delim");
        return TokChar + c;
    case '[':
        return scanBracket();
    case '\\':
        return scanEscape();
    default:
        return TokChar + c;
    }
}

// Called with `cur` on the unit after "[". A single unit waits in `pending` because a following
// "-" may turn it into the start of a range: for "a-z", 'a' waits, "-" sets rangePending and 'z'
// adds the whole range.
int Compiler::scanBracket()
{
    if (cur == '^') {
        working.setNegated(true);
        readChar();
    }
    int pending = -1;
    bool rangePending = false;
    // The end test comes after the first item, so a "]" directly after "[" or "[^" is an ordinary
    // member: "[]a]" contains "]" and "a".
    do {
        // Without a pending unit the "-" is a plain member, as in "[-a]". The `continue` still
        // evaluates the loop condition, so "[a-]" leaves the loop with rangePending set.
        if (cur == '-' && pending >= 0 && !rangePending) {
            rangePending = true;
            readChar();
            continue;
        }
        // No "-" followed the waiting unit, so it can no longer start a range and is added alone.
        if (pending >= 0 && !rangePending) {
            working.addSingle(std::uint32_t(pending));
            pending = -1;
        }
        int item;
        if (cur == '\\') {
            readChar();
            item = scanEscape();
            if (item == TokWordBoundary)
                A.raise("bad char class syntax");
        } else {
            // The mask maps the end of the pattern (-1) to a unit, which keeps the token in the
            // character range; the missing bracket is reported after the loop.
            item = TokChar + (cur & 0xffff);
            readChar();
        }
        if (item == TokSet) {
            // A set cannot end a range, so "[a-\d]" means 'a', "-" and the digits. scanEscape()
            // has already put the digits into `working`.
            if (rangePending) {
                working.addSingle('-');
                working.addSingle(std::uint32_t(pending));
                pending = -1;
                rangePending = false;
            }
        } else if (isChar(item)) {
            const int ch = item - TokChar;
            if (rangePending) {
                working.addRange(std::uint32_t(pending), std::uint32_t(ch));
                pending = -1;
                rangePending = false;
            } else {
                pending = ch;
            }
        } else {
            // Word boundaries and back references end up here, since neither stands for a unit.
            A.raise("bad char class syntax");
        }
    } while (cur != ']' && cur != -1);
    // A "-" just before the closing bracket never got its upper end and counts as itself; its left
    // side is still pending and is added next.
    if (rangePending)
        working.addSingle('-');
    if (pending >= 0)
        working.addSingle(std::uint32_t(pending));
    if (cur == -1)
        A.raise("unexpected end");
    else
        readChar();
    return TokSet;
}

namespace {

// The end marker -1 also yields -1, so digit loops stop at the end of the pattern without a test
// of their own.
int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Category bits of a one- or two-letter general-category name, 0 when unknown.
std::uint32_t categoryMask(const std::string &name)
{
    // Each second letter pairs with the bit number at the same index. "Lu" gives 1 << 14; "L"
    // alone gives bits 14 to 18 together, 0x7C000; an unknown pair such as "Lx" gives 0.
    struct Group {
        char letter;
        const char *seconds; // second letters, in category order
        int bits[7];         // their category bit numbers
    };
    static const Group groups[] = {
        {'C', "cfson", {9, 10, 11, 12, 13}},
        {'L', "ultmo", {14, 15, 16, 17, 18}},
        {'M', "nce", {0, 1, 2}},
        {'N', "dlo", {3, 4, 5}},
        {'P', "cdseifo", {19, 20, 21, 22, 23, 24, 25}},
        {'S', "mcko", {26, 27, 28, 29}},
        {'Z', "slp", {6, 7, 8}},
    };
    for (const Group &g : groups) {
        if (name[0] != g.letter)
            continue;
        std::uint32_t all = 0;
        // Bounded by the letters rather than by `bits`, whose unused tail is filled with zeros
        // that would otherwise read as category 0.
        for (int i = 0; g.seconds[i]; ++i) {
            all |= 1u << g.bits[i];
            if (name.size() == 2 && name[1] == g.seconds[i])
                return 1u << g.bits[i];
        }
        return name.size() == 1 ? all : 0;
    }
    return 0;
}

// Pairs of first and last unit, both inclusive; scanEscape() adds them on top of the word
// categories for \i and \I, and nameRanges likewise for \c and \C.
const std::uint32_t nameStartRanges[][2] = {
    {':', ':'},       {'_', '_'},       {'A', 'Z'},       {'a', 'z'},       {0xC0, 0xD6},
    {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D},
    {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD},
};
const std::uint32_t nameRanges[][2] = {
    {'-', '-'},       {'.', '.'},       {':', ':'},       {'_', '_'},       {0xB7, 0xB7},     {'0', '9'},
    {'A', 'Z'},       {'a', 'z'},       {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
    {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},
    {0xFDF0, 0xFFFD}, {0x300, 0x36F},   {0x203F, 0x2040},
};

// Bits 0 to 5 (0x3F) cover M and N, bits 14 to 18 (0x7C000) cover L, numbered as in
// categoryMask().
constexpr std::uint32_t WordCategories = 0x7C03F; // M, N and L

} // namespace

// Reads the "{Name}" after \p or \P and adds to `working`. Names of one or two letters are
// categories, "Is" plus at least one more letter is a block; everything else, the empty name
// included, falls through to the error at the end.
void Compiler::schemaProperty()
{
    if (cur != '{') {
        A.raise("bad char class syntax");
        return;
    }
    readChar();
    std::string name;
    while (cur != '}' && cur != -1) {
        name.push_back(char(cur & 0xff));
        readChar();
    }
    if (cur == -1) {
        A.raise("unexpected end");
        return;
    }
    readChar();
    if (name.size() == 1 || name.size() == 2) {
        if (std::uint32_t mask = categoryMask(name)) {
            working.addCategories(mask);
            return;
        }
    } else if (name.size() >= 3 && name[0] == 'I' && name[1] == 's') {
        if (const UnicodeBlock *b = findUnicodeBlock(name.c_str() + 2)) {
            working.addRange(b->start, b->end);
            return;
        }
    }
    A.raise("invalid category");
}

// Expects the backslash to be consumed and `cur` on the unit after it. Set escapes add to
// `working` without clearing it, which lets scanBracket() collect several of them in one set.
int Compiler::scanEscape()
{
    const int c = cur;
    readChar();
    switch (c) {
    case -1:
        A.raise("unexpected end");
        return TokChar + '\\';
    case 'a':
        return TokChar + 0x07;
    case 'f':
        return TokChar + 0x0C;
    case 'n':
        return TokChar + 0x0A;
    case 'r':
        return TokChar + 0x0D;
    case 't':
        return TokChar + 0x09;
    case 'v':
        return TokChar + 0x0B;
    case '0': {
        int value = 0;
        // Up to three octal digits after the 0: "\0101" is 65, a bare "\0" is 0. Three digits
        // reach 511, hence the range check below.
        for (int i = 0; i < 3 && cur >= '0' && cur <= '7'; ++i) {
            value = 8 * value + (cur - '0');
            readChar();
        }
        if (value > 0xFF)
            A.raise("invalid octal value");
        return TokChar + (value & 0xffff);
    }
    case 'x': {
        int value = 0;
        // Four hex digits give at most 0xFFFF, so the result always stays a character token. With
        // no digit at all the value is 0.
        for (int i = 0; i < 4 && hexValue(cur) >= 0; ++i) {
            value = 16 * value + hexValue(cur);
            readChar();
        }
        return TokChar + value;
    }
    case 'b':
        return TokWordBoundary;
    case 'B':
        return TokNonWordBoundary;
    case 'd':
        working.addCategories(1u << 3);
        return TokSet;
    case 'D':
        // All 30 category bits (0x3FFFFFFF) except bit 3, the one \d uses.
        working.addCategories(0x3FFFFFF7);
        return TokSet;
    case 's':
        working.addCategories((1u << 6) | (1u << 7) | (1u << 8));
        // These are control characters. Their category (bit 9) also holds units that are not white
        // space, so they are added one by one instead of by category.
        working.addRange(0x09, 0x0D);
        working.addSingle(0x85);
        return TokSet;
    case 'S':
        // Leaves out bits 6 to 9: the separators, which \s matches, and the control category,
        // whose members outside \s are then added back as ranges.
        working.addCategories(0x3FFFFC3F);
        working.addRange(0x00, 0x08);
        working.addRange(0x0E, 0x1F);
        working.addRange(0x7F, 0x84);
        working.addRange(0x86, 0x9F);
        return TokSet;
    case 'w':
        working.addCategories(WordCategories);
        working.addSingle('_');
        return TokSet;
    case 'W':
        // Leaves out the word categories and also bit 19 (Pc), because "_" belongs to it and
        // counts as a word unit. The ranges and singles below restore other units that would be
        // lost with that category.
        working.addCategories(0x3FF03FC0);
        working.addRange(0x203F, 0x2040);
        working.addSingle(0x2054);
        working.addSingle(0x30FB);
        working.addRange(0xFE33, 0xFE34);
        working.addRange(0xFE4D, 0xFE4F);
        working.addSingle(0xFF3F);
        working.addSingle(0xFF65);
        return TokSet;
    case 'i':
    case 'I':
    case 'c':
    case 'C':
    case 'p':
    case 'P':
        // Outside the schema syntax these letters have no special meaning, so "\p" is simply 'p'.
        if (!A.schemaEscapes)
            return TokChar + c;
        if (c == 'I' || c == 'C' || c == 'P')
            working.toggleNegated();
        if (c == 'p' || c == 'P') {
            schemaProperty();
        } else {
            working.addCategories(WordCategories);
            if (c == 'i' || c == 'I') {
                for (const auto &r : nameStartRanges)
                    working.addRange(r[0], r[1]);
            } else {
                for (const auto &r : nameRanges)
                    working.addRange(r[0], r[1]);
            }
        }
        return TokSet;
    default:
        if (c >= '1' && c <= '9') {
            int n = c - '0';
            while (isDecimal(cur)) {
                // All following digits belong to the number, so "\12" is reference 12, not 1 and
                // then '2'. The mask keeps the number within 16 bits, so a long run of digits
                // cannot overflow.
                n = (10 * n + (cur - '0')) & 0xffff;
                readChar();
            }
            return TokBackRef + n;
        }
        return TokChar + c;
    }
}

// An empty alternative is legal: for "a|" the second term() returns at once and an untouched
// Fragment joins the choice.
void Compiler::expression(Fragment &f)
{
    term(f);
    while (token == TokAlternative) {
        A.literalOnly = false;
        next();
        Fragment r;
        term(r);
        A.fragChoice(f, r);
    }
}

// Stops at ")" without consuming it. Inside a group atom() takes it; at the top level it ends the
// whole parse early, which create() detects by comparing the stop position with the length.
void Compiler::term(Fragment &f)
{
    auto ends = [](int t) { return t == TokEnd || t == TokClose || t == TokAlternative; };
    if (!ends(token))
        factor(f);
    while (!ends(token)) {
        Fragment r;
        factor(r);
        A.fragSequence(f, r);
    }
}

// Parses one atom and an optional repetition. The first reading becomes `f` and is placed last in
// the sequence; the other copies come from reading the same text again. For "a{2,4}" one mandatory
// copy, two nested optional ones and `f` give a(a(a)?)?a, which matches two to four times.
void Compiler::factor(Fragment &f)
{
    // In greedy mode an extra scope surrounds the factor with all its copies, so it opens before
    // `inner` and closes last. -1 means that none was opened.
    const int outer = A.greedyCaptures ? A.startScope(false) : -1;
    const bool nonCapturing = token == TokOpenNonCapture;
    const bool reported = mayCapture && token == TokOpen;
    const int inner = A.startScope(reported);
    // Read right after startScope(), so for a reported group this is its own number; groups nested
    // inside the atom raise the counter later.
    const int captureNumber = A.reportedScopesStarted;
    // Taken before atom() consumes anything, so that each copy starts again at the atom's first
    // token.
    const SavedTokenizer saved = save();
    const bool savedMayCapture = mayCapture;

    atom(f);
    A.finishScope(inner, nonCapturing);
    // A reported group whose content can match empty takes part, with an
    // empty text, in every match that passes it by.
    if (reported && f.minLength == 0 && captureNumber <= MaxActionCaptures)
        f.skipAnchors = A.anchorSequence(f.skipAnchors, AnchorActionBase << (captureNumber - 1));

    const bool repeated = token == TokRepeat;
    if (repeated) {
        A.literalOnly = false;
        // Copied because re-reading the atom resets repMin and repMax.
        const int m = repMin, M = repMax;
        if (M == RepeatUnbounded)
            A.fragLoop(f, inner);
        else if (M == 0)
            f.clear();
        // Looping covers one or more rounds; making the result optional adds the zero case, so
        // "a*" is a loop plus an option.
        if (m == 0)
            A.fragOption(f);
        mayCapture = false;
        // `a` counts the mandatory copies besides `f`, `b` the optional ones. "{3,}" gives 2 and
        // 0, with `f` looping; "{0,3}" gives 0 and 2, with `f` optional itself; "{0}" gives b =
        // -1, so no copy is made.
        const int a = m == 0 ? 0 : m - 1;
        const int b = M == RepeatUnbounded ? 0 : M - a - 1;
        Fragment r;
        // Built from the inside out: each round puts a new copy before the previous result and
        // makes the pair optional, giving (a(a)?)?. A later copy can thus be used only after the
        // earlier one.
        for (int k = 0; k < b && !A.failed(); ++k) {
            restore(saved);
            Fragment l;
            atom(l);
            A.fragSequence(l, r);
            A.fragOption(l);
            r = std::move(l);
        }
        for (int k = 0; k < a && !A.failed(); ++k) {
            restore(saved);
            Fragment l;
            atom(l);
            A.fragSequence(l, r);
            r = std::move(l);
        }
        A.fragSequence(r, f);
        f = std::move(r);
        // Each reading of the atom stops on the repetition token again, so a single step passes it
        // whether or not copies were made.
        next();
        mayCapture = savedMayCapture;
    }
    if (A.greedyCaptures)
        A.finishScope(outer, repeated);
}

// Consumes exactly one atom and leaves `token` on what follows. The error cases advance too, so
// the loop in term() always makes progress.
void Compiler::atom(Fragment &f)
{
    // Every atom counts against the node budget: copies of empty groups or
    // anchors would otherwise cost parse time without creating nodes.
    if (++A.budget->nodes > MaxNodes)
        A.raise("met internal limit");
    const int t = token;
    if (isChar(t)) {
        A.fragSingle(f, char16_t(t - TokChar));
        next();
        return;
    }
    A.literalOnly = false;
    switch (t) {
    case TokDollar:
        A.fragAnchorAfter(f, AnchorEnd);
        break;
    case TokCaret:
        A.fragAnchorAfter(f, AnchorStart);
        break;
    case TokWordBoundary:
        A.fragAnchorAfter(f, AnchorWordBoundary);
        break;
    case TokNonWordBoundary:
        A.fragAnchorAfter(f, AnchorNonWordBoundary);
        break;
    case TokOpen:
    case TokOpenNonCapture:
        // Moves past the opening token, so that expression() starts on the first token of the
        // group.
        next();
        if (enter()) {
            expression(f);
            leave();
        }
        if (token != TokClose)
            A.raise("unexpected end");
        break;
    case TokLookahead:
    case TokNegLookahead: {
        auto *sub = new RegExpAutomaton(A.caseSensitive, A.greedyCaptures, false);
        if (enter(LookaheadNestingCost)) {
            // The first unit of the lookahead's text is already in `cur`, so it lies at pos - 1;
            // at the end of the pattern `pos` itself is the right, empty start.
            const int from = cur == -1 ? length : pos - 1;
            const int n = sub->compile(input + from, length - from, A.budget);
            leave(LookaheadNestingCost);
            if (n == -1) {
                // The text the lookahead could not compile is not parsed
                // again here: the pattern is invalid already, and parsing
                // it once per nesting level would cost quadratic time.
                A.raise(sub->errorText == ZnString::fromLatin1("met internal limit") ? "met internal limit"
                                                                                     : "bad lookahead syntax");
                pos = length;
                cur = -1;
            } else {
                sub->valid = true;
                if (n > 0) {
                    // `n` is where the inner parse stopped, relative to `from`. In "(?=ab)" `pos`
                    // is 4 and n is 2, so `pos` becomes 5 and readChar() loads the ")" there. With
                    // n = 0 the stopping unit is already in `cur`.
                    pos += n - 1;
                    readChar();
                }
            }
        }
        A.fragAnchorAfter(f, A.addLookahead(sub, t == TokNegLookahead));
        next();
        // The inner parse also stops at the end of the text, so a lookahead that was never closed
        // shows up here.
        if (token != TokClose)
            A.raise("bad lookahead syntax");
        break;
    }
    case TokSet: {
        // `working` still describes this token because scan() clears it only for the next one; for
        // a repeated set, restore() brings it back.
        CharSet set = working;
        A.fragSingle(f, set);
        break;
    }
    case TokRepeat:
        // Nothing precedes the repetition, as in "*a" or "(+)", or it follows another one, as in
        // "a**", where factor() has already used up the first.
        A.raise("bad repetition syntax");
        break;
    default:
        if (t >= TokBackRef)
            A.fragBackRef(f, t - TokBackRef);
        break;
    }
    next();
}

} // namespace

// Returns the index of the token that ended the parse, or -1 on error. For a lookahead that is
// normally its closing ")", not the end of the text, so callers must judge the position
// themselves.
int RegExpAutomaton::compile(const char16_t *pattern, int length, CompileBudget *sharedBudget)
{
    // Only the outermost compile uses its own budget; lookaheads receive the caller's, which makes
    // the node and depth limits hold for the pattern as a whole.
    CompileBudget own;
    budget = sharedBudget ? sharedBudget : &own;
    valid = true;
    errorText = ZnString();
    Compiler c(*this, pattern, length);
    c.start();
    c.next();
    c.mayCapture = true;

    const int outer = startScope(false);
    Fragment initial, final;
    // The states before and after the pattern carry an empty set, so neither accepts a unit. They
    // are created before the pattern's own states.
    CharSet nothing;
    fragSingle(initial, nothing);
    fragSingle(final, nothing);
    Fragment whole;
    c.expression(whole);
    finishScope(outer, false);

    Fragment start = initial;
    fragSequence(start, whole);
    fragSequence(start, final);
    const int stoppedAt = c.tokenStart;
    const bool ok = finalise(whole);
    // `budget` may point at the local `own`, which ends with this call.
    budget = nullptr;
    return ok ? stoppedAt : -1;
}

// Returns an automaton for invalid patterns as well; `valid` tells them apart.
RegExpAutomaton *RegExpAutomaton::create(const AutomatonKey &key)
{
    auto *a = new RegExpAutomaton(key.caseSensitivity != 0, key.syntax == ZnRegExp::GreedySyntax,
                                  key.syntax == ZnRegExp::XmlSchemaSyntax);
    const ZnString canonical = zn_regexp_toCanonical(key.pattern, ZnRegExp::PatternSyntax(key.syntax));
    int result = -1;
    if (canonical.size() < ZnSizeType(INT_MAX / 4)) {
        result = a->compile(canonical.utf16(), int(canonical.size()), nullptr);
    } else {
        // The length would not be handled as an int with room to spare, so the text is not parsed
        // at all; a stub of two states is finalised instead.
        a->raise("met internal limit");
        CharSet nothing;
        Fragment f;
        a->startScope(false);
        a->fragSingle(f, nothing);
        a->fragSingle(f, nothing);
        a->finalise(f);
    }
    // Stopping before the end means an unmatched ")": "a)b" stops at 1 although the size is 3.
    a->valid = result >= 0 && result == canonical.size();
    if (!a->valid) {
        // Plain characters never clear this flag, so a pattern such as "a)" would otherwise still
        // count as a literal.
        a->literalOnly = false;
        a->raise("missing left delim");
    }
    return a;
}

} // namespace ZnRegExpPrivate
