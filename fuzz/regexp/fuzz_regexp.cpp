// libFuzzer target: random patterns in every syntax, compiled and searched
// in random subjects through ZnRegExp (searches, last-index searches, exact
// matches, captured texts, replace, split, count), and every search strategy
// checked against the exhaustive search: a mismatch traps.
//
// Input: byte 0 picks the syntax (mod 6), case sensitivity (bit 3) and the
// minimal flag (bit 4); byte 1 the pattern length; then the pattern and the
// subject, read as Latin-1 with the bytes 0xF0-0xFF standing for a few units
// above 0xFF (so that case mappings and categories beyond Latin-1 appear).
// Pattern and subject are capped to keep one input cheap, searches with
// back references stop at a lowered work limit, and the reference checks
// (quadratic in the subject: an attempt at every position) run on a prefix
// of the subject short enough for the automaton's size, so that one input
// costs well under a second.
#include <zntext/regexp.h>

#include "regexp/testhooks_p.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

char16_t unitOf(std::uint8_t b)
{
    static const char16_t high[16] = {0x0130, 0x0131, 0x212A, 0x03A3, 0x03C2, 0x2028, 0x00DF, 0x1E9E,
                                      0x0663, 0x3000, 0x203F, 0xFF21, 0xD800, 0xDC00, 0x0301, 0xFFFF};
    return b >= 0xF0 ? high[b - 0xF0] : char16_t(b);
}

// Transitions the reference checks of one input may examine, roughly.
constexpr long long ReferenceWork = 1000000;
constexpr long long FuzzBackReferenceWork = 20000;

std::u16string units(const std::uint8_t *data, std::size_t size)
{
    std::u16string s;
    for (std::size_t i = 0; i < size; ++i)
        s += unitOf(data[i]);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ZnRegExpPrivate;
    if (size < 2)
        return 0;
    static const long long setLimit = (Hooks::setBackReferenceWorkLimit(FuzzBackReferenceWork), 0);
    (void)setLimit;
    const int syntax = data[0] % 6;
    const bool cs = !(data[0] & 0x08);
    const bool minimal = data[0] & 0x10;
    std::size_t patternSize = std::min<std::size_t>(data[1], size - 2);
    patternSize = std::min<std::size_t>(patternSize, 64);
    const std::u16string pattern = units(data + 2, patternSize);
    const std::size_t subjectSize = std::min<std::size_t>(size - 2 - patternSize, 256);
    const std::u16string subject = units(data + 2 + patternSize, subjectSize);
    const ZnString p(pattern.data(), ZnSizeType(pattern.size()));
    const ZnString s(subject.data(), ZnSizeType(subject.size()));

    ZnRegExp rx(p, cs ? Zn::CaseSensitive : Zn::CaseInsensitive, ZnRegExp::PatternSyntax(syntax));
    rx.setMinimal(minimal);
    if (!rx.isValid()) {
        if (rx.errorString().isEmpty() || rx.indexIn(s) != -1)
            __builtin_trap();
        return 0;
    }
    const int at = rx.indexIn(s);
    if (at >= 0) {
        (void)rx.capturedTexts();
        if (rx.matchedLength() < 0 || at + rx.matchedLength() > s.size())
            __builtin_trap();
    }
    (void)rx.lastIndexIn(s, -1, ZnRegExp::CaretAtSearchStart);
    (void)rx.exactMatch(s);
    (void)rx.countIn(s);
    (void)rx.splitString(s, Zn::SkipEmptyParts);
    (void)rx.replaceIn(s, ZnString(u"<\\1>"));

    // Every strategy agrees with the exhaustive search, at a few starts, and
    // the last-start scan with attempts from the end, on a prefix whose
    // quadratic reference stays within ReferenceWork.
    RegExpAutomaton *a = Hooks::compile(p, syntax, cs);
    if (a->valid) {
        const long long edges = std::max<long long>(1, (long long)a->edges.size());
        std::size_t n = subject.size();
        while (n > 0 && (long long)(n + 1) * (long long)(n + 1) * edges > ReferenceWork)
            n = n * 3 / 4;
        const std::u16string prefix = subject.substr(0, n);
        for (int start : {0, 1, int(prefix.size() / 2)}) {
            if (start > int(prefix.size()))
                continue;
            const Hooks::Outcome expected = Hooks::match(a, prefix, start, minimal, false, 0, Strategy::Exhaustive);
            if (expected.workLimitHit)
                continue;
            for (Strategy st : {Strategy::Auto, Strategy::GoodString, Strategy::BadChar, Strategy::Parallel}) {
                const Hooks::Outcome got = Hooks::match(a, prefix, start, minimal, false, 0, st);
                if (!got.workLimitHit && got.results != expected.results)
                    __builtin_trap();
            }
        }
        for (int caret : {0, int(MatchWorkspace::PerStartCaret)}) {
            const Hooks::Outcome attempts = Hooks::matchLast(a, prefix, int(prefix.size()), minimal, caret, LLONG_MAX);
            const Hooks::Outcome scan = Hooks::matchLast(a, prefix, int(prefix.size()), minimal, caret, 0);
            if (!attempts.workLimitHit && !scan.workLimitHit && attempts.results != scan.results)
                __builtin_trap();
        }
    }
    Hooks::destroy(a);
    return 0;
}
