// ZnRegExp: regular expressions over UTF-16 text, compiled into automata that
// a process-wide cache shares between equal patterns, run without
// backtracking, with captures, back references and lookaheads.
//
// A ZnRegExp is a value: every copy has private data of its own (pattern,
// syntax, case sensitivity, minimal flag, the results of its last match);
// only the compiled automaton, immutable once built, is shared. One value is
// used by one thread at a time (matching writes its results); different
// values may match on different threads at once, and globalMatch() only
// reads the value. Failures are never thrown: an invalid pattern matches
// nothing and says why in errorString(); a search that could not run to its
// end says why in matchError().
//
// Costs and bounds:
// - Without back references or lookaheads a search is one pass of a lazily
//   built deterministic automaton from the offset to where no match can go
//   on (captures are worked out over the match only, when asked for), and
//   lastIndexIn() is one forward pass too: linear in the subject. A find-all
//   is linear unless a match could be extended far past its end (as in
//   "a|a.*b" over text without "b", where each search looks on to where the
//   longer alternative fails).
// - The automaton's states live in a cache of each value of at most about
//   4 MB; a full cache is emptied and built again, so a value used for any
//   number of searches keeps its speed and its memory. With lookaheads, a
//   value also remembers one result per subject unit and lookahead (4 bytes
//   each, for subjects up to 2^20 units; a map beyond).
// - Lookaheads are evaluated once per position of a search.
// - Back references: see BackReferenceWorkLimit; subjects longer than
//   MaxSubjectLength units are not searched.
// - A pattern too large to compile cheaply (2^18 states, 2^22 transitions,
//   150 nested groups, or a matcher workspace of states x capture rows past
//   32 MB) is invalid with the error "met internal limit".
//
// Positions and lengths count UTF-16 code units; -1 means "none".
#pragma once

#include <zntext/core.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace ZnRegExpPrivate {
struct RegExpData;
struct GlobalMatchState;
} // namespace ZnRegExpPrivate

class ZnRegExpMatchRange;

// A regular expression in one of several syntaxes (the standard one, shell
// wildcards, a plain string, XML Schema's), with captures; the engine
// applications use.
//
//     ZnRegExp date(ZnString("(\\d{4})-(\\d{2})-(\\d{2})"));
//     if (date.indexIn(ZnString("due 2027-01-02")) >= 0)
//         ZnString year = date.cap(1); // "2027"
class ZN_EXPORT ZnRegExp {
public:
    enum PatternSyntax {
        StandardSyntax = 0, // regular expressions
        GlobSyntax = 1,     // shell wildcards; "\" matches itself and makes a following wildcard literal
        LiteralSyntax = 2,  // a plain string
        GreedySyntax = 3,   // standard, with greedy captures around non-capturing and repeated factors
        UnixGlobSyntax = 4, // shell wildcards; "\" escapes the next character
        XmlSchemaSyntax = 5 // standard plus the schema escapes \i \I \c \C \p{..} \P{..}
    };
    enum CaretMode {
        CaretAtStringStart = 0, // "^" holds at index 0
        CaretAtSearchStart = 1, // "^" holds at the search offset
        CaretNeverMatches = 2   // "^" never holds
    };

    // Why the last search found nothing although a match may exist.
    enum MatchError {
        NoMatchError = 0,      // the search ran to its end
        WorkLimitExceeded = 1, // a pattern with back references needed more than BackReferenceWorkLimit
        SubjectTooLong = 2     // the subject has more than MaxSubjectLength units
    };
    // Positions are int: longer subjects are not searched (SubjectTooLong).
    static constexpr ZnSizeType MaxSubjectLength = 0x3fffffff; // INT_MAX / 2
    // Back references make the matcher keep a thread per capture state, so
    // one search may cost more than subject length x automaton size; it
    // stops after examining this many transitions (about a second) and
    // reports no match with WorkLimitExceeded. Patterns without back
    // references are never cut short.
    static constexpr long long BackReferenceWorkLimit = 100000000;

    ZnRegExp();
    explicit ZnRegExp(const ZnString &pattern, Zn::CaseSensitivity cs = Zn::CaseSensitive,
                      PatternSyntax syntax = StandardSyntax);
    ZnRegExp(const ZnRegExp &other);
    ZnRegExp &operator=(const ZnRegExp &other);
    ~ZnRegExp();

    // Equal when pattern, syntax, case sensitivity and minimal flag are.
    bool operator==(const ZnRegExp &other) const;
    bool operator!=(const ZnRegExp &other) const { return !(*this == other); }

    bool isEmpty() const;
    bool isValid() const;
    ZnString pattern() const;
    void setPattern(const ZnString &pattern);
    Zn::CaseSensitivity caseSensitivity() const;
    void setCaseSensitivity(Zn::CaseSensitivity cs);
    PatternSyntax patternSyntax() const;
    void setPatternSyntax(PatternSyntax syntax);
    bool isMinimal() const;
    void setMinimal(bool minimal);

    // Whether the whole subject matches (one attempt at 0). On failure
    // matchedLength() tells how far the attempt got.
    bool exactMatch(const ZnString &subject) const;
    // First match at or after offset (negative: counted from the end).
    int indexIn(const ZnString &subject, int offset = 0, CaretMode caretMode = CaretAtStringStart) const;
    // Last match starting at or before offset (negative: counted from the end).
    int lastIndexIn(const ZnString &subject, int offset = -1, CaretMode caretMode = CaretAtStringStart) const;
    int matchedLength() const;
    // Of the last indexIn, lastIndexIn or exactMatch of this value, or of
    // the last replaceIn, splitString or countIn run on it (the first error
    // one of their searches met). A failed search with NoMatchError means
    // there is no match.
    MatchError matchError() const;

    int captureCount() const;
    ZnList<ZnString> capturedTexts() const;
    ZnList<ZnString> capturedTexts();
    ZnString cap(int nth = 0) const;
    ZnString cap(int nth = 0);
    int pos(int nth = 0) const;
    int pos(int nth = 0);
    ZnString errorString() const;
    ZnString errorString();

    // A standard-syntax pattern matching exactly `text`.
    static ZnString escape(const ZnString &text);

    // Every match at or after offset (negative: counted from the end), in
    // order, as replaceIn finds them: the next search starts where a match
    // ended, one unit further after an empty match; "^" holds at 0 only.
    // Reads this value only (its results stay as they are), so threads may
    // iterate over one shared value at once. The range keeps the subject.
    ZnRegExpMatchRange globalMatch(const ZnString &subject, int offset = 0) const;

    // Every match replaced; "\1".."\99" in the replacement refer to captures.
    ZnString replaceIn(const ZnString &subject, const ZnString &replacement) const;
    ZnList<ZnString> replaceIn(const ZnList<ZnString> &subjects, const ZnString &replacement) const;
    // The pieces between matches; Zn::SkipEmptyParts drops the empty ones.
    ZnList<ZnString> splitString(const ZnString &subject,
                                 ZnFlags<Zn::SplitBehaviorFlags> behavior = Zn::KeepEmptyParts) const;
    // Number of match positions (matches may overlap).
    int countIn(const ZnString &subject) const;
    // The elements containing a match (this value's results are those of the last element searched).
    ZnList<ZnString> filterList(const ZnList<ZnString> &list) const;
    // First element at or after `from` (last at or before) that matches exactly, or -1.
    int indexIn(const ZnList<ZnString> &list, int from = 0) const;
    int lastIndexIn(const ZnList<ZnString> &list, int from = -1) const;

    // A variant holding a copy of this value (meta type "ZnRegExp").
    operator ZnVariant() const;

private:
    friend struct ZnRegExpPrivate::GlobalMatchState;
    ZnRegExpPrivate::RegExpData *d;
};

// One match found by ZnRegExp::globalMatch. Capture 0 is the whole match;
// an unset capture has start and length -1 and a null text.
class ZN_EXPORT ZnRegExpMatch {
public:
    ZnRegExpMatch() = default;
    int capturedStart(int nth = 0) const;
    int capturedLength(int nth = 0) const;
    int capturedEnd(int nth = 0) const; // start + length, -1 when unset
    ZnString captured(int nth = 0) const;
    ZnList<ZnString> capturedTexts() const;
    int captureCount() const; // without capture 0
    ZnString subject() const { return m_subject; }

private:
    friend struct ZnRegExpPrivate::GlobalMatchState;
    ZnString m_subject;
    std::vector<int> m_results; // start, length per capture from 0
};

// An input iterator over the matches of globalMatch. Copies share their
// position; the default-constructed iterator is the end.
class ZN_EXPORT ZnRegExpMatchIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = ZnRegExpMatch;
    using difference_type = std::ptrdiff_t;
    using pointer = const ZnRegExpMatch *;
    using reference = const ZnRegExpMatch &;

    ZnRegExpMatchIterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    ZnRegExpMatchIterator &operator++();
    // Equal when both are at the end, or are the same iteration at the same match.
    bool operator==(const ZnRegExpMatchIterator &other) const;
    bool operator!=(const ZnRegExpMatchIterator &other) const { return !(*this == other); }
    // Why the iteration ended early (ZnRegExp::matchError); NoMatchError
    // while it goes on and when it found every match.
    ZnRegExp::MatchError matchError() const;

private:
    friend class ZnRegExpMatchRange;
    std::shared_ptr<ZnRegExpPrivate::GlobalMatchState> d;
};

// What globalMatch returns: each begin() starts a new iteration.
class ZN_EXPORT ZnRegExpMatchRange {
public:
    ZnRegExpMatchIterator begin() const;
    ZnRegExpMatchIterator end() const { return ZnRegExpMatchIterator(); }

private:
    friend class ZnRegExp;
    ZnRegExpMatchRange(const ZnRegExp &regExp, const ZnString &subject, int offset)
        : m_regExp(regExp.pattern(), regExp.caseSensitivity(), regExp.patternSyntax()), m_subject(subject),
          m_offset(offset)
    {
        m_regExp.setMinimal(regExp.isMinimal());
    }
    ZnRegExp m_regExp; // a value of its own: searching never touches the caller's
    ZnString m_subject;
    int m_offset;
};

// Rewrites a pattern of any syntax into the standard syntax.
ZN_EXPORT ZnString zn_regexp_toCanonical(const ZnString &pattern, ZnRegExp::PatternSyntax syntax);

// Hash over pattern, syntax, case sensitivity and the minimal flag (equal values hash equally).
ZN_EXPORT std::size_t znHash(const ZnRegExp &key, std::size_t seed = 0) noexcept;

// Data-stream form (format version 1 of ZnDataStream): the pattern as a
// ZnString, then the case sensitivity, the pattern syntax and the minimal
// flag (0 or 1), each one signed byte. Reading compiles the pattern at once;
// a stream that fails while reading leaves the value unchanged (the stream's
// status tells why); a case sensitivity or minimal flag other than 0 or 1,
// or a syntax outside PatternSyntax, is ReadCorruptData.
ZN_EXPORT ZnDataStream &operator<<(ZnDataStream &out, const ZnRegExp &regExp);
ZN_EXPORT ZnDataStream &operator>>(ZnDataStream &in, ZnRegExp &regExp);
// ZnRegExp(patternSyntax=0, pattern='"a+b"'), the pattern quoted unless the stream is noquote().
ZN_EXPORT ZnDebug operator<<(ZnDebug debug, const ZnRegExp &regExp);

ZN_DECLARE_METATYPE(ZnRegExp)
