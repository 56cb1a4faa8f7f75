// ZnStringMatcher: repeated search for one fixed needle in UTF-16 text.
//
// The needle is prepared once (its case mapping and its first and last units
// for the vector filter); indexIn then scans 8 code units at a time with SSE2
// and verifies candidates. Case-insensitive matching compares the simple
// lower-case mapping of each code unit (ZnChar::toLower, one unit at a time),
// the rule the regular-expression matcher applies, so a regular expression's
// required string is found wherever the expression could match.
// Cost: O(n) expected, O(n * m) worst case for a needle of m units. An empty
// needle is found at `from` when from lies within the text. A matcher is
// immutable after construction and may be shared between threads.
#pragma once

#include <zntext/core/string.h>

#include <vector>

// Searches UTF-16 text for one fixed needle, prepared once and used many
// times.
//
//     const ZnStringMatcher matcher(ZnString("needle"), Zn::CaseInsensitive);
//     for (const ZnString &line : lines)
//         if (matcher.indexIn(line) >= 0) ...
class ZN_EXPORT ZnStringMatcher {
public:
    ZnStringMatcher() = default;
    explicit ZnStringMatcher(const ZnString &pattern, Zn::CaseSensitivity cs = Zn::CaseSensitive);
    ZnStringMatcher(const ZnChar *unicode, ZnSizeType length, Zn::CaseSensitivity cs = Zn::CaseSensitive);

    void setPattern(const ZnString &pattern);
    void setCaseSensitivity(Zn::CaseSensitivity cs);
    ZnString pattern() const { return ZnString(needle.data(), ZnSizeType(needle.size())); }
    Zn::CaseSensitivity caseSensitivity() const { return cs; }

    // Index of the first occurrence at or after `from` (negative from counts
    // as 0), or -1.
    ZnSizeType indexIn(const ZnChar *text, ZnSizeType length, ZnSizeType from = 0) const noexcept;
    ZnSizeType indexIn(ZnStringView text, ZnSizeType from = 0) const noexcept
    {
        return indexIn(text.data(), text.size(), from);
    }
    ZnSizeType indexIn(const ZnString &text, ZnSizeType from = 0) const noexcept
    {
        return indexIn(text.unicode(), text.size(), from);
    }

    // The simple lower-case mapping of one unit, from a table built once per
    // process (the mapping the case-insensitive mode compares).
    static char16_t lower(char16_t c) noexcept;

private:
    void prepare();

    std::u16string needle;            // lower-cased when case-insensitive
    std::vector<char16_t> firstUnits; // units whose mapping equals needle[0] (case-insensitive)
    std::vector<char16_t> lastUnits;  // the same for the last unit
    Zn::CaseSensitivity cs = Zn::CaseSensitive;
};
