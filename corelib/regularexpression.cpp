// ZnRegularExpression over the standard library's regular expressions, on
// UTF-32 copies of the subjects. Covered by tests/core/test_regularexpression.cpp.

#include <zntext/core/regularexpression.h>

#include <regex>
#include <string>
#include <vector>

// Compiles a pattern once and runs it over strings whose positions are counted in UTF-16 units.
// The constructor fills this record and then hands it to d, from which matching and the accessors
// read it. A search widens the subject to one wchar_t per code point, lets the standard engine run
// on that, and turns the engine's positions back into UTF-16 offsets through a table. Replacement
// is a loop of such searches. A pattern that fails to compile leaves valid false, and searches
// then report no match.
struct ZnRegularExpression::Compiled {
    ZnString pattern;
    PatternOptions options;
    bool valid = false;
    ZnString error;
    std::wregex regex;
};

namespace {

static_assert(sizeof(wchar_t) == 4, "wide strings must hold whole code points");

// The subject as code points, and for each code point (and the end) its
// offset in UTF-16 units.
void toWide(const ZnString &s, std::wstring *out, std::vector<ZnSizeType> *offsets)
{
    const char16_t *p = s.utf16();
    const ZnSizeType n = s.size();
    out->clear();
    offsets->clear();
    out->reserve(std::size_t(n));
    offsets->reserve(std::size_t(n) + 1);
    for (ZnSizeType i = 0; i < n; ++i) {
        offsets->push_back(i);
        char32_t c = p[i];
        // A pair becomes one element, so the engine consumes it whole: "a", U+1F600, "b" gives the
        // offsets 0, 1, 3 and the end 4. A half without its partner goes through unchanged.
        if (ZnChar::isHighSurrogate(c) && i + 1 < n && ZnChar::isLowSurrogate(p[i + 1])) {
            c = ZnChar::surrogateToUcs4(p[i], p[i + 1]);
            ++i;
        }
        out->push_back(wchar_t(c));
    }
    offsets->push_back(n);
}

} // namespace

ZnSizeType ZnRegularExpressionMatch::capturedStart(int n) const noexcept
{
    // -1 stands both for a group number out of range and for a group that took no part in the
    // match. capturedEnd() and captured() test for it before they use the length.
    return n >= 0 && n < starts.size() ? starts.at(n) : -1;
}

ZnSizeType ZnRegularExpressionMatch::capturedLength(int n) const noexcept
{
    return n >= 0 && n < lengths.size() ? lengths.at(n) : 0;
}

ZnSizeType ZnRegularExpressionMatch::capturedEnd(int n) const noexcept
{
    const ZnSizeType s = capturedStart(n);
    return s < 0 ? -1 : s + capturedLength(n);
}

ZnString ZnRegularExpressionMatch::captured(int n) const
{
    const ZnSizeType s = capturedStart(n);
    return s < 0 ? ZnString() : subject.mid(s, capturedLength(n));
}

// Delegates so that a default-made object has a record too; the accessors dereference d without a
// test.
ZnRegularExpression::ZnRegularExpression() : ZnRegularExpression(ZnString()) {}

ZnRegularExpression::ZnRegularExpression(const ZnString &pattern, PatternOptions options)
{
    auto c = std::make_shared<Compiled>();
    c->pattern = pattern;
    c->options = options;
    std::wstring w;
    std::vector<ZnSizeType> offsets;
    toWide(pattern, &w, &offsets);
    auto flags = std::regex_constants::ECMAScript;
    if (options.testFlag(CaseInsensitiveOption))
        flags |= std::regex_constants::icase;
    if (options.testFlag(MultilineOption))
        flags |= std::regex_constants::multiline;
#if defined(__GLIBCXX__)
    // Without back-references the library's breadth-first executor can run
    // the expression: polynomial time, and a stack depth that does not grow
    // with the subject (the backtracking one recurses once per repeated
    // character). A pattern with back-references is refused here and
    // compiled for backtracking below.
    try {
        c->regex.assign(w, flags | std::regex_constants::__polynomial);
        c->valid = true;
    } catch (const std::regex_error &) {
        c->valid = false;
    }
#endif
    // Reached with valid still false when the library is not libstdc++ or has refused the
    // polynomial mode. The error text is taken from this attempt alone, as the first may have
    // failed over no more than a back-reference.
    if (!c->valid) {
        try {
            c->regex.assign(w, flags);
            c->valid = true;
        } catch (const std::regex_error &e) {
            c->valid = false;
            c->error = ZnString::fromUtf8(e.what());
        }
    }
    d = std::move(c);
}

ZnRegularExpression::~ZnRegularExpression() = default;

ZnString ZnRegularExpression::pattern() const
{
    return d->pattern;
}

ZnRegularExpression::PatternOptions ZnRegularExpression::patternOptions() const
{
    return d->options;
}

bool ZnRegularExpression::isValid() const
{
    return d->valid;
}

ZnString ZnRegularExpression::errorString() const
{
    return d->valid ? ZnString() : d->error;
}

ZnRegularExpressionMatch ZnRegularExpression::match(const ZnString &subject, ZnSizeType offset) const
{
    ZnRegularExpressionMatch m;
    m.subject = subject;
    if (!d->valid || offset < 0 || offset > subject.size())
        return m;
    std::wstring w;
    std::vector<ZnSizeType> offsets;
    toWide(subject, &w, &offsets);
    // Finds the first code point at or after offset. An offset between the halves of a pair moves
    // on: with offsets 0, 2, 3 an offset of 1 starts at element 1, which is unit 2.
    std::size_t from = 0;
    while (from + 1 < offsets.size() && offsets[from] < offset)
        ++from;
    std::wsmatch found;
    try {
        // When the search starts inside the text, the engine is told that a character precedes it.
        // Otherwise "^a" would match anew at each later start, and replace() would change every
        // "a" of "aaa".
        auto flags = from ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
        if (!std::regex_search(w.cbegin() + std::ptrdiff_t(from), w.cend(), found, d->regex, flags))
            return m;
    } catch (const std::regex_error &) {
        return m; // too complex for the engine: no match
    }
    m.matched = true;
    for (std::size_t g = 0; g < found.size(); ++g) {
        // An unused group still gets an entry, so that the index in both lists stays the group
        // number.
        if (!found[g].matched) {
            m.starts.append(-1);
            m.lengths.append(0);
            continue;
        }
        const std::size_t b = std::size_t(found[g].first - w.cbegin());
        const std::size_t e = std::size_t(found[g].second - w.cbegin());
        // b and e can be one past the last code point, which is why toWide() adds the end offset.
        m.starts.append(offsets[b]);
        m.lengths.append(offsets[e] - offsets[b]);
    }
    return m;
}

ZnString ZnRegularExpression::replace(const ZnString &subject, const ZnString &after) const
{
    if (!d->valid)
        return subject;
    ZnString out(u"", 0);
    ZnSizeType at = 0;
    while (at <= subject.size()) {
        ZnRegularExpressionMatch m = match(subject, at);
        if (!m.hasMatch())
            break;
        const ZnSizeType s = m.capturedStart(0), len = m.capturedLength(0);
        out.append(ZnStringView(subject).mid(at, s - at));
        const ZnStringView a(after);
        for (ZnSizeType i = 0; i < a.size(); ++i) {
            const char16_t c = a.at(i).unicode();
            // A backslash takes one digit only: "\12" is group 1 followed by "2", and "\0" is the
            // whole match. A doubled backslash gives one; before anything else, or at the end, it
            // is copied as it stands.
            if (c == u'\\' && i + 1 < a.size()) {
                const char16_t n = a.at(i + 1).unicode();
                if (n >= u'0' && n <= u'9') {
                    out.append(m.captured(int(n - u'0')));
                    ++i;
                    continue;
                }
                if (n == u'\\') {
                    out.append(ZnChar(u'\\'));
                    ++i;
                    continue;
                }
            }
            out.append(ZnChar(c));
        }
        if (len == 0) {
            // An empty match: keep the next character and move past it.
            if (s < subject.size())
                out.append(subject.at(s));
            // If s is the first half of a pair, only that half has been copied. match() starts the
            // next search after the second half, which then goes out with the text before the next
            // match or with the tail.
            at = s + 1;
        } else {
            at = s + len;
        }
    }
    if (at < subject.size())
        out.append(ZnStringView(subject).mid(at));
    return out;
}
