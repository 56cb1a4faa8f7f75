// ZnRegExp::globalMatch: the iteration over every match, on a value of its
// own so that the searched ZnRegExp is only read.
// Covered by tests/regexp/globalmatch_test.cpp.
#include <zntext/regexp.h>

#include "regexp/regexpdata_p.h"

namespace ZnRegExpPrivate {

// Steps through a subject match by match: begin() builds a state whose constructor finds the first
// match, and operator++ has advance() find the next. The state owns a copy of the expression, and
// advance() copies the raw results out of that copy's workspace into current before another search
// overwrites them. The ZnRegExpMatch accessors then read start and length pairs, where pair 0 is
// the whole match.
struct GlobalMatchState {
    GlobalMatchState(const ZnRegExp &regExp, const ZnString &text, int offset) : rx(regExp), subject(text)
    {
        // A negative offset counts from the end: with 10 units, -3 starts at 7, while -12 gives -2
        // and is clamped to 0.
        if (offset < 0)
            offset += int(std::min<ZnSizeType>(subject.size(), ZnRegExp::MaxSubjectLength));
        next = offset < 0 ? 0 : offset;
        advance();
    }

    // The match at or after `next`, or the end.
    void advance()
    {
        if (done)
            return;
        // After an empty match at the very end, next is size + 1, which ends the iteration without
        // a search.
        const int at = next <= subject.size() ? rx.indexIn(subject, next, ZnRegExp::CaretAtStringStart) : -1;
        if (at < 0) {
            done = true;
            error = rx.matchError();
            current = ZnRegExpMatch();
            return;
        }
        const int *r = rx.d->workspace.results();
        current.m_subject = subject;
        current.m_results.assign(r, r + rx.d->workspace.resultCount());
        // fillResults() reports an empty capture as start 0, so its real start is put back here; k
        // = 4 is the second capture, index 1.
        for (std::size_t k = 2; k + 1 < current.m_results.size(); k += 2)
            if (current.m_results[k + 1] == 0)
                current.m_results[k] = rx.d->workspace.emptyCaptureStart(int(k / 2 - 1));
        const int length = r[1];
        // An empty match moves one unit further, or the same match would be found forever: length
        // 0 at 3 resumes at 4, length 2 at 5.
        next = at + length + (length == 0 ? 1 : 0);
        ++index;
    }

    ZnRegExp rx; // private: its workspace holds this iteration's results
    ZnString subject;
    ZnRegExpMatch current;
    int next = 0;
    long long index = 0; // matches found so far
    bool done = false;
    ZnRegExp::MatchError error = ZnRegExp::NoMatchError;
};

} // namespace ZnRegExpPrivate

using ZnRegExpPrivate::GlobalMatchState;

ZnRegExpMatchRange ZnRegExp::globalMatch(const ZnString &subject, int offset) const
{
    return ZnRegExpMatchRange(*this, subject, offset);
}

ZnRegExpMatchIterator ZnRegExpMatchRange::begin() const
{
    ZnRegExpMatchIterator it;
    auto state = std::make_shared<GlobalMatchState>(m_regExp, m_subject, m_offset);
    // Without a match or an error d stays null, which compares equal to an end.
    if (!state->done)
        it.d = state;
    else if (state->error != ZnRegExp::NoMatchError)
        it.d = state; // an end that remembers why
    return it;
}

const ZnRegExpMatch &ZnRegExpMatchIterator::operator*() const
{
    static const ZnRegExpMatch none;
    return d ? d->current : none;
}

ZnRegExpMatchIterator &ZnRegExpMatchIterator::operator++()
{
    if (d)
        d->advance();
    return *this;
}

bool ZnRegExpMatchIterator::operator==(const ZnRegExpMatchIterator &other) const
{
    const bool atEnd = !d || d->done;
    const bool otherAtEnd = !other.d || other.d->done;
    // Ended iterators are equal whatever state they hold; two live ones must share a state.
    if (atEnd || otherAtEnd)
        return atEnd == otherAtEnd;
    return d == other.d;
}

ZnRegExp::MatchError ZnRegExpMatchIterator::matchError() const
{
    return d ? d->error : ZnRegExp::NoMatchError;
}

int ZnRegExpMatch::captureCount() const
{
    return m_results.empty() ? 0 : int(m_results.size() / 2) - 1;
}

int ZnRegExpMatch::capturedStart(int nth) const
{
    // captureCount() is 0 without results too, so nth 0 passes the range test and needs the empty
    // check.
    if (nth < 0 || nth > captureCount() || m_results.empty())
        return -1;
    return m_results[std::size_t(2 * nth)];
}

int ZnRegExpMatch::capturedLength(int nth) const
{
    if (nth < 0 || nth > captureCount() || m_results.empty())
        return -1;
    return m_results[std::size_t(2 * nth + 1)];
}

int ZnRegExpMatch::capturedEnd(int nth) const
{
    const int start = capturedStart(nth);
    return start < 0 ? -1 : start + capturedLength(nth);
}

ZnString ZnRegExpMatch::captured(int nth) const
{
    const int length = capturedLength(nth);
    if (length < 0)
        return ZnString();
    if (length == 0)
        return ZnString(u"", 0);
    return m_subject.mid(capturedStart(nth), length);
}

ZnList<ZnString> ZnRegExpMatch::capturedTexts() const
{
    ZnList<ZnString> list;
    for (int k = 0; k <= captureCount() && !m_results.empty(); ++k)
        list.append(captured(k));
    return list;
}
