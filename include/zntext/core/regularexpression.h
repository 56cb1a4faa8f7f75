// ZnRegularExpression: a compiled ECMAScript-style regular expression over
// UTF-16 strings (whole code points), with matching and replacement;
// ZnRegularExpressionMatch: the result of one match.
//
// Built on the standard library's regular expressions. A pattern that does
// not compile gives an invalid expression (isValid() false, errorString()
// saying why) that matches nothing; nothing is thrown. Positions and lengths
// count UTF-16 code units. Copies share the compiled expression, which is
// immutable, so one expression may match on several threads at once.
// Patterns without back-references are matched breadth-first, in time
// polynomial in the subject and with a stack depth independent of it;
// patterns with back-references backtrack: keep those simple when subjects
// are untrusted.
#pragma once

#include <zntext/core/containers.h>
#include <zntext/core/flags.h>
#include <zntext/core/string.h>

#include <memory>

// The result of one ZnRegularExpression match: whether it matched, and the
// positions, lengths and text of the whole match and of each capture.
class ZN_EXPORT ZnRegularExpressionMatch {
public:
    bool hasMatch() const noexcept { return matched; }
    // The last capture group of the pattern (0 when it has none).
    int lastCapturedIndex() const noexcept { return int(starts.size()) - 1; }
    // -1 for a group that did not take part in the match.
    ZnSizeType capturedStart(int n = 0) const noexcept;
    ZnSizeType capturedLength(int n = 0) const noexcept;
    ZnSizeType capturedEnd(int n = 0) const noexcept;
    ZnString captured(int n = 0) const;

private:
    friend class ZnRegularExpression;
    bool matched = false;
    ZnString subject;
    ZnList<ZnSizeType> starts, lengths;
};

// The core layer's small ECMAScript-style regular expression, for the
// library's own simple patterns. Applications use ZnRegExp (<zntext/regexp.h>),
// the library's regular-expression engine.
//
//     ZnRegularExpressionMatch m = ZnRegularExpression(ZnString("(\\d+)-(\\d+)")).match(ZnString("pages 10-12"));
//     if (m.hasMatch()) ZnString first = m.captured(1); // "10"
class ZN_EXPORT ZnRegularExpression {
public:
    enum PatternOption : std::uint32_t {
        NoPatternOption = 0x0,
        CaseInsensitiveOption = 0x1,
        MultilineOption = 0x2, // ^ and $ also match at line ends
    };
    using PatternOptions = ZnFlags<PatternOption>;

    ZnRegularExpression();
    explicit ZnRegularExpression(const ZnString &pattern, PatternOptions options = NoPatternOption);
    ZnRegularExpression(const ZnRegularExpression &) = default;
    ZnRegularExpression &operator=(const ZnRegularExpression &) = default;
    ~ZnRegularExpression();

    ZnString pattern() const;
    PatternOptions patternOptions() const;
    bool isValid() const;
    ZnString errorString() const;

    // The first match starting at or after `offset`.
    ZnRegularExpressionMatch match(const ZnString &subject, ZnSizeType offset = 0) const;
    // Every match replaced by `after`, in which \0 to \9 stand for the
    // captured texts and \\ for a backslash.
    ZnString replace(const ZnString &subject, const ZnString &after) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> d;
};
