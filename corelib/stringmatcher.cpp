// ZnStringMatcher: SSE2 first/last-unit filter with verification.
// Covered by tests/regexp/stringmatcher_test.cpp.
#include <zntext/core/stringmatcher.h>

#include "corelib/cpu_p.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>
#include <vector>

namespace {

// The lower-case mapping of every unit and its inverse (units grouped by
// their mapping, counting-sort style: the preimages of t are
// units[start[t]] .. units[start[t + 1] - 1]).
struct LowerTable {
    char16_t map[65536];
    char16_t units[65536];
    // One entry more than there are units, so that start[t + 1] also closes the group of 0xFFFF.
    unsigned start[65537];
    LowerTable()
    {
        std::memset(start, 0, sizeof start);
        for (unsigned c = 0; c < 65536; ++c) {
            map[c] = char16_t(ZnChar::toLower(char32_t(c)));
            // Counts go one slot up, so the running sum below turns start[t] into the number of
            // units whose mapping is less than t, which is where the group of t begins.
            ++start[map[c] + 1];
        }
        for (unsigned t = 0; t < 65536; ++t)
            start[t + 1] += start[t];
        // The write positions advance as units are placed, so they need a copy; start itself must
        // keep the group beginnings.
        std::vector<unsigned> fill(start, start + 65536);
        for (unsigned c = 0; c < 65536; ++c)
            units[fill[map[c]]++] = char16_t(c);
    }
};

const LowerTable &lowerTable()
{
    // Built on first use, with thread-safe initialization of the static. It takes about 512 KB, so
    // it lives on the heap and is shared by all matchers.
    static const LowerTable *table = new LowerTable; // never destroyed: used during exit too
    return *table;
}

// Every unit whose lower-case mapping is `target`.
std::vector<char16_t> preimages(char16_t target)
{
    const LowerTable &t = lowerTable();
    return std::vector<char16_t>(t.units + t.start[target], t.units + t.start[target + 1]);
}

// Compares 8 units with each candidate and merges the results. The byte mask has two bits per
// unit, so unit k sets bits 2k and 2k + 1.
inline unsigned eqMask(__m128i block, const std::vector<char16_t> &units)
{
    __m128i m = _mm_setzero_si128();
    for (char16_t u : units)
        m = _mm_or_si128(m, _mm_cmpeq_epi16(block, _mm_set1_epi16(short(u))));
    return unsigned(_mm_movemask_epi8(m));
}

// Up to four units broadcast once (repeated to fill the four lanes).
struct Units256 {
    __m256i u[4];
};

// Spare lanes repeat units[0], which can't add a match. The list must not be empty, and units past
// the fourth would be left out, so indexIn calls the scan only for lists of at most four.
__attribute__((target("avx2"))) Units256 broadcast256(const std::vector<char16_t> &units)
{
    Units256 b;
    for (std::size_t k = 0; k < 4; ++k)
        b.u[k] = _mm256_set1_epi16(short(units[k < units.size() ? k : 0]));
    return b;
}

__attribute__((target("avx2"))) inline unsigned eqMask256(__m256i block, const Units256 &b)
{
    const __m256i m =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(block, b.u[0]), _mm256_cmpeq_epi16(block, b.u[1])),
                        _mm256_or_si256(_mm256_cmpeq_epi16(block, b.u[2]), _mm256_cmpeq_epi16(block, b.u[3])));
    return unsigned(_mm256_movemask_epi8(m));
}

// Bit 2k set: unit k of the block may start the needle (first and last unit agree).
__attribute__((target("avx2"))) inline unsigned candidates256(const char16_t *at, ZnSizeType m, const Units256 &f,
                                                              const Units256 &l)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    // The second load is shifted by m - 1, so lane k holds the last unit of a needle starting at
    // unit k. For one-unit needles both loads read the same place.
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + m - 1));
    return eqMask256(a, f) & eqMask256(b, l);
}

// The filter 32 units at a time (two blocks of 16); returns the index
// reached (all candidates before it verified and rejected) or a match (>= 0
// through *found).
template <typename Verify>
__attribute__((target("avx2"))) ZnSizeType
scan256(const char16_t *text, ZnSizeType i, ZnSizeType last, ZnSizeType m, const std::vector<char16_t> &first,
        const std::vector<char16_t> &lastUnits, Verify verify, ZnSizeType *found)
{
    const Units256 f = broadcast256(first);
    const Units256 l = broadcast256(lastUnits);
    // i + 15 must be a possible start; the shifted load then ends at or before the last unit of
    // the text.
    for (; i + 16 <= last + 1; i += 16) {
        unsigned mask = candidates256(text + i, m, f, l);
        // The second block is tried only if the first has no candidate, so matches are still found
        // in ascending order. If both are empty, the 16 added here and the 16 of the loop step
        // skip 32 units.
        if (!mask && i + 32 <= last + 1) {
            mask = candidates256(text + i + 16, m, f, l);
            if (!mask) {
                i += 16;
                continue;
            }
            i += 16;
        }
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const ZnSizeType at = i + bit / 2;
            if (verify(at)) {
                *found = at;
                return i;
            }
            // Clears both bits of the rejected unit; clearing only one would present the same
            // start again.
            mask &= ~(3u << bit);
        }
    }
    return i;
}

} // namespace

char16_t ZnStringMatcher::lower(char16_t c) noexcept
{
    return lowerTable().map[c];
}

ZnStringMatcher::ZnStringMatcher(const ZnString &p, Zn::CaseSensitivity sensitivity)
    : needle(p.utf16(), std::size_t(p.size())), cs(sensitivity)
{
    prepare();
}

ZnStringMatcher::ZnStringMatcher(const ZnChar *unicode, ZnSizeType length, Zn::CaseSensitivity sensitivity)
    : needle(reinterpret_cast<const char16_t *>(unicode), std::size_t(length > 0 ? length : 0)), cs(sensitivity)
{
    // A negative length was taken as an empty needle by the initializer, which prepare and indexIn
    // both accept.
    prepare();
}

void ZnStringMatcher::setPattern(const ZnString &p)
{
    needle.assign(p.utf16(), std::size_t(p.size()));
    prepare();
}

void ZnStringMatcher::setCaseSensitivity(Zn::CaseSensitivity sensitivity)
{
    cs = sensitivity;
    prepare();
}

void ZnStringMatcher::prepare()
{
    firstUnits.clear();
    lastUnits.clear();
    // An empty needle has no first or last unit; the lists stay empty, and indexIn answers before
    // using them.
    if (needle.empty())
        return;
    if (cs == Zn::CaseInsensitive) {
        for (char16_t &c : needle)
            c = lower(c);
        // The lists hold the units as they may stand in the text, so the vector filter can compare
        // raw text without mapping it. Each has at least one entry, as the needle's own unit maps
        // to the target.
        firstUnits = preimages(needle.front());
        lastUnits = needle.size() > 1 ? preimages(needle.back()) : firstUnits;
    } else {
        firstUnits.push_back(needle.front());
        lastUnits.push_back(needle.back());
    }
}

ZnSizeType ZnStringMatcher::indexIn(const ZnChar *textUnits, ZnSizeType length, ZnSizeType from) const noexcept
{
    // A negative start means 0 here; it isn't counted from the end as in ZnStringView::indexOf.
    if (from < 0)
        from = 0;
    const ZnSizeType m = ZnSizeType(needle.size());
    // Comparing length - from with m rules out starts where the needle can't fit, so last below is
    // never less than from. An empty needle matches at from, up to and including the end.
    if (from > length || length - from < m)
        return m == 0 && from <= length ? from : -1;
    if (m == 0)
        return from;
    const char16_t *text = reinterpret_cast<const char16_t *>(textUnits);
    const char16_t *n = needle.data();
    const bool ci = cs == Zn::CaseInsensitive;
    const char16_t *map = ci ? lowerTable().map : nullptr;
    // Checks only the units between the first and the last, which the filter or the scalar test
    // has already matched. Needles of one or two units have none, so the count is held at 0 and
    // the check succeeds.
    auto verify = [&](ZnSizeType i) {
        const char16_t *t = text + i;
        if (!ci)
            return std::memcmp(t + 1, n + 1, std::size_t(m - 2 > 0 ? m - 2 : 0) * 2) == 0;
        for (ZnSizeType k = 1; k + 1 < m; ++k)
            if (map[t[k]] != n[k])
                return false;
        return true;
    };
    const ZnSizeType last = length - m; // last possible start
    ZnSizeType i = from;
    // More than four preimages (rare) would make the filter slow; such
    // needles take the scalar loop.
    if (firstUnits.size() <= 4 && lastUnits.size() <= 4) {
        // The wide scan hands back the index it reached, with all starts before it rejected, and
        // the 8-unit loop goes on from there.
        if (ZnCpu::has(ZnCpu::Level::Avx2)) {
            ZnSizeType found = -1;
            i = scan256(text, i, last, m, firstUnits, lastUnits, verify, &found);
            if (found >= 0)
                return found;
        }
        // The same bound as in the wide scan, for 8 starts: i + 7 <= last keeps the load at i + m
        // - 1 inside the text.
        for (; i + 8 <= last + 1; i += 8) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + m - 1));
            unsigned mask = eqMask(a, firstUnits) & eqMask(b, lastUnits);
            while (mask) {
                int bit = __builtin_ctz(mask);
                ZnSizeType at = i + bit / 2;
                if (verify(at))
                    return at;
                mask &= ~(3u << bit);
            }
        }
    }
    // Finishes the fewer than 8 starts left by the vector loops, or covers the whole range if the
    // filter was skipped. Only here is the text's unit mapped before it is compared with the
    // needle's ends.
    for (; i <= last; ++i) {
        char16_t f = text[i], l = text[i + m - 1];
        if (ci ? (map[f] == n[0] && map[l] == n[m - 1]) : (f == n[0] && l == n[m - 1])) {
            if (verify(i))
                return i;
        }
    }
    return -1;
}
