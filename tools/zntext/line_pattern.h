// LinePattern: the regular expression grep and replace search lines with,
// built from the patterns as typed (-e, -f, -F, -G, -w, -x, -i), and the
// search that honours -w.
#pragma once

#include <zntext/core/stringmatcher.h>
#include <zntext/regexp.h>

#include <string>
#include <vector>

namespace ZnTool {

struct PatternOptions {
    enum Dialect { Extended, Basic, Fixed, Glob, UnixGlob, XmlSchema };
    std::vector<std::string> patterns; // UTF-8; none at all matches nothing
    Dialect dialect = Extended;
    bool ignoreCase = false;
    bool wholeWords = false; // -w
    bool wholeLines = false; // -x
};

class LinePattern {
public:
    // False with the engine's message when a pattern is not valid.
    bool compile(const PatternOptions &options, std::string *error);

    // First match at or after `from` in `subject` (a line, or a run of whole
    // lines when blockSafe()); its length in *length. -1 when none.
    int find(const ZnString &subject, int from, int *length) const;
    // The last match's captures (0: the whole match) after find().
    ZnString cap(int n) const { return rx.cap(n); }
    int captureCount() const { return rx.captureCount(); }

    // Whether a search over several lines at once finds exactly the lines a
    // search of each line finds: no match can run over a line feed, and
    // nothing (an anchor, a lookahead) tells a line's end from a feed.
    bool blockSafe() const { return safe; }
    // A string every match contains, to find candidate lines by (the
    // pattern then runs on those lines only); null when there is none worth it.
    const ZnStringMatcher *requiredString() const { return hasRequired ? &required : nullptr; }
    bool matchesNothing() const { return none; }

    // Why a search since the last call could not finish (a back reference
    // past the engine's work limit, a run of lines too long for it), as a
    // message; empty when every search finished. Such a search counts as no
    // match, so callers report this and fail rather than say "no match".
    std::string takeFailure() const;

private:
    mutable ZnRegExp rx; // mutable: its match state
    mutable ZnRegExp::MatchError failure = ZnRegExp::NoMatchError;
    bool safe = false;
    bool none = false;
    bool wholeWords = false;
    bool hasRequired = false;
    ZnStringMatcher required;
};

} // namespace ZnTool
