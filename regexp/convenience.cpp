// Replace, split, count and the list searches of ZnRegExp. All but
// filterList run on a private copy, so this value's results stay as they
// are; replace, split and count pass the copy's match error on.
// Covered by tests/regexp/convenience_test.cpp.
#include <zntext/regexp.h>

#include "regexp/regexpdata_p.h"

#include <vector>

namespace {

struct Reference {
    int pos;     // of the backslash in the replacement
    int length;  // 2 or 3
    int capture; // 1..99
};

} // namespace

ZnString ZnRegExp::replaceIn(const ZnString &subject, const ZnString &replacement) const
{
    ZnRegExp r(*this);
    if (subject.isEmpty() && r.indexIn(subject, 0, CaretAtStringStart) == -1) {
        d->matchError = r.d->matchError;
        return subject;
    }
    const int n = r.captureCount();
    const int a = int(replacement.size());
    const char16_t *rep = replacement.utf16();

    std::vector<Reference> refs;
    refs.reserve(16);
    if (n > 0) {
        for (int i = 0; i + 1 < a; ++i) {
            if (rep[i] != '\\')
                continue;
            const int d = ZnChar::digitValue(char32_t(rep[i + 1]));
            if (d < 1 || d > n)
                continue;
            Reference ref{i, 2, d};
            if (i < a - 2) {
                const int e = ZnChar::digitValue(char32_t(rep[i + 2]));
                if (e >= 0 && 10 * d + e <= n) {
                    ref.capture = 10 * d + e;
                    ref.length = 3;
                }
            }
            refs.push_back(ref);
        }
    }

    // The rewriting works on the original subject in one pass: the text
    // after the current position is the same in the rewritten string, and
    // only the unit before a search that starts where the rewritten text
    // ends differs; the matcher is told about that unit, so every search
    // sees what it would see in the rewritten string, without the cost of
    // rebuilding the string after each match (or each batch of matches).
    ZnRegExpPrivate::RegExpData *rd = r.d;
    const ZnChar *units = subject.unicode();
    const int length = int(subject.size());
    ZnString out;
    int copied = 0; // the original text before this is in `out`
    auto search = [&](int pos, CaretMode mode) {
        if (pos == copied && copied > 0)
            rd->workspace.setUnitBefore(pos, out.isEmpty() ? -1 : int(out.back().unicode()));
        const int at = r.indexIn(subject, pos, mode);
        rd->workspace.setUnitBefore(-1, -1);
        return at;
    };

    if (!refs.empty()) {
        int index = 0;
        CaretMode mode = CaretAtStringStart;
        while (index <= length) {
            index = search(index, mode);
            if (index == -1)
                break;
            ZnString text = replacement;
            for (auto it = refs.rbegin(); it != refs.rend(); ++it)
                text.replace(it->pos, it->length, r.cap(it->capture));
            const int matched = r.matchedLength();
            out.append(units + copied, index - copied);
            out.append(text);
            copied = index + matched;
            index = copied;
            if (matched == 0)
                ++index;
            mode = CaretNeverMatches;
        }
        out.append(units + copied, length - copied);
        d->matchError = rd->matchError;
        return out;
    }

    // Without references: batches of at most 2047 matches, each rewritten
    // at once; the first batch lets "^" hold at 0, later ones never.
    constexpr int BatchSize = 2047;
    int index = 0;
    CaretMode mode = CaretAtStringStart;
    std::vector<std::pair<int, int>> batch;
    batch.reserve(BatchSize);
    while (index != -1) {
        batch.clear();
        bool first = true;
        while (int(batch.size()) < BatchSize) {
            // Inside a batch the string is not rewritten yet.
            index = first ? search(index, mode) : r.indexIn(subject, index, mode);
            first = false;
            if (index == -1)
                break;
            const int m = r.matchedLength();
            batch.emplace_back(index, m);
            index += m;
            if (m == 0)
                ++index;
            if (index > length) {
                index = -1;
                break;
            }
        }
        if (batch.empty())
            break;
        for (const auto &match : batch) {
            out.append(units + copied, match.first - copied);
            out.append(replacement);
            copied = match.first + match.second;
        }
        mode = CaretNeverMatches;
    }
    out.append(units + copied, length - copied);
    d->matchError = rd->matchError;
    return out;
}

ZnList<ZnString> ZnRegExp::replaceIn(const ZnList<ZnString> &subjects, const ZnString &replacement) const
{
    ZnList<ZnString> out;
    out.reserve(subjects.size());
    for (const ZnString &s : subjects)
        out.append(replaceIn(s, replacement));
    return out;
}

ZnList<ZnString> ZnRegExp::splitString(const ZnString &subject, ZnFlags<Zn::SplitBehaviorFlags> behavior) const
{
    ZnRegExp r(*this);
    const bool skipEmpty = behavior.testFlag(Zn::SkipEmptyParts);
    ZnList<ZnString> out;
    int start = 0, extra = 0, end;
    while ((end = r.indexIn(subject, start + extra, CaretAtStringStart)) != -1) {
        const int m = r.matchedLength();
        if (start != end || !skipEmpty)
            out.append(subject.mid(start, end - start));
        start = end + m;
        extra = m == 0 ? 1 : 0;
    }
    if (start != subject.size() || !skipEmpty)
        out.append(subject.mid(start));
    d->matchError = r.d->matchError;
    return out;
}

int ZnRegExp::countIn(const ZnString &subject) const
{
    if (subject.isEmpty()) {
        d->matchError = NoMatchError;
        return 0;
    }
    ZnRegExp r(*this);
    int index = -1, count = 0;
    do {
        index = r.indexIn(subject, index + 1, CaretAtStringStart);
        if (index == -1)
            break;
        ++count;
    } while (index < subject.size() - 1);
    d->matchError = r.d->matchError;
    return count;
}

ZnList<ZnString> ZnRegExp::filterList(const ZnList<ZnString> &list) const
{
    ZnList<ZnString> out;
    for (const ZnString &s : list)
        if (indexIn(s, 0, CaretAtStringStart) != -1)
            out.append(s);
    return out;
}

int ZnRegExp::indexIn(const ZnList<ZnString> &list, int from) const
{
    ZnRegExp r(*this);
    if (from < 0)
        from += int(list.size());
    if (from < 0)
        from = 0;
    for (int i = from; i < list.size(); ++i)
        if (r.exactMatch(list.at(i)))
            return i;
    return -1;
}

int ZnRegExp::lastIndexIn(const ZnList<ZnString> &list, int from) const
{
    ZnRegExp r(*this);
    if (from < 0)
        from += int(list.size());
    if (from < 0)
        return -1;
    if (from >= list.size())
        from = int(list.size()) - 1;
    for (int i = from; i >= 0; --i)
        if (r.exactMatch(list.at(i)))
            return i;
    return -1;
}
