// Property: on the subset of syntax shared with POSIX extended regular
// expressions, over a small alphabet, the overall match (position and
// length) equals glibc's regexec with REG_EXTENDED, which also finds the
// leftmost-longest match.
#include <zntext/regexp.h>

#include "regexp/shared_syntax_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <regex.h>
#include <string>

namespace {

// POSIX extended syntax, "^" and "$" around the whole pattern at times.
class EreMaker {
public:
    explicit EreMaker(std::uint32_t seed)
        : patterns(seed, {{"a", "a", "b", "c", ".", "[ab]", "[^a]", "[b-c]"}, {}, {"("}, "abc", 12})
    {
    }
    std::string pattern()
    {
        std::string p = patterns.pattern();
        if (patterns.pick(6) == 0)
            p = "^" + p;
        if (patterns.pick(6) == 0)
            p += "$";
        return p;
    }
    std::string subject() { return patterns.subject(); }

private:
    SharedSyntaxPatterns patterns;
};

TEST(RegExpPosix, OverallMatchEqualsRegexec)
{
    EreMaker maker(7);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string pattern = maker.pattern();
        regex_t posix;
        // Patterns that regcomp rejects are skipped; those it accepts must be valid for ZnRegExp
        // as well.
        if (regcomp(&posix, pattern.c_str(), REG_EXTENDED) != 0)
            continue;
        ZnRegExp rx(ZnString::fromUtf8(pattern.c_str()));
        ASSERT_TRUE(rx.isValid()) << pattern << ": " << rx.errorString().toStdString();
        for (int s = 0; s < 6; ++s) {
            const std::string subject = maker.subject();
            // One entry receives the overall match only, so the positions of groups are not
            // compared.
            regmatch_t m[1];
            const bool found = regexec(&posix, subject.c_str(), 1, m, 0) == 0;
            const int pos = rx.indexIn(ZnString::fromUtf8(subject.c_str()));
            if (!found) {
                EXPECT_EQ(pos, -1) << pattern << " on \"" << subject << "\"";
                continue;
            }
            // All generated text is ASCII, so the byte offsets of regexec equal positions in the
            // converted string.
            EXPECT_EQ(pos, int(m[0].rm_so)) << pattern << " on \"" << subject << "\"";
            EXPECT_EQ(rx.matchedLength(), int(m[0].rm_eo - m[0].rm_so)) << pattern << " on \"" << subject << "\"";
            ++compared;
        }
        regfree(&posix);
    }
    // Only pairs with a match are counted, out of at most 3000 * 6 = 18000. Without this floor the
    // test could pass while comparing almost nothing.
    EXPECT_GT(compared, 5000);
}

} // namespace
