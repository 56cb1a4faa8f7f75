// Property: on the subset of syntax shared with POSIX extended regular
// expressions, over a small alphabet, the overall match (position and
// length) equals glibc's regexec with REG_EXTENDED, which also finds the
// leftmost-longest match.
#include <zntext/regexp.h>

#include <gtest/gtest.h>

#include <random>
#include <regex.h>
#include <string>

namespace {

// Builds patterns by recursive descent: an expression joins terms with "|", a term joins factors,
// a factor is an atom with at most one repetition, and an atom may hold a nested expression.
// Patterns and subjects draw from the same generator, so an added or removed draw changes
// everything produced after it.
class EreMaker {
public:
    explicit EreMaker(std::uint32_t seed) : rng(seed) {}

    std::string pattern()
    {
        std::string p = expression(0);
        // The anchor goes in front of the whole text, so with "a|b" it binds to the first
        // alternative only. The "$" below likewise binds to the last one.
        if (pick(6) == 0)
            p = "^" + p;
        if (pick(6) == 0)
            p += "$";
        return p;
    }
    std::string subject()
    {
        std::string s;
        // Gives 0 to 11 units, so the empty subject occurs too.
        const int n = pick(12);
        for (int i = 0; i < n; ++i)
            s += "abc"[pick(3)];
        return s;
    }

private:
    // Returns 0 to n - 1 and needs n above zero. The remainder is taken unsigned, so the result is
    // not negative.
    int pick(int n) { return int(rng() % std::uint32_t(n)); }
    std::string expression(int depth)
    {
        std::string e = term(depth);
        // Each pass adds another alternative with a chance of one in four, so the loop ends soon
        // without a fixed bound.
        while (pick(4) == 0)
            e += "|" + term(depth);
        return e;
    }
    std::string term(int depth)
    {
        std::string t;
        // At least one factor is made, so no alternative or group is empty. POSIX leaves the
        // meaning of those undefined.
        for (int n = 1 + pick(3); n > 0; --n)
            t += factor(depth);
        return t;
    }
    std::string factor(int depth)
    {
        std::string a = atom(depth);
        switch (pick(9)) {
        case 0:
            return a + "*";
        case 1:
            return a + "+";
        case 2:
            return a + "?";
        case 3: {
            // The upper bound is m plus 0 to 2, so the interval is never reversed; m = 2 can give
            // "{2,4}".
            const int m = pick(3);
            switch (pick(3)) {
            case 0:
                return a + "{" + std::to_string(m) + "}";
            case 1:
                return a + "{" + std::to_string(m) + ",}";
            default:
                return a + "{" + std::to_string(m) + "," + std::to_string(m + pick(3)) + "}";
            }
        }
        default:
            return a;
        }
    }
    std::string atom(int depth)
    {
        // Cases 7 and 8 open a group. At depth 3 only 0 to 6 can be drawn, which ends the
        // recursion with at most three nested groups.
        switch (pick(depth < 3 ? 9 : 7)) {
        case 0:
        case 1:
            return "a";
        case 2:
            return "b";
        case 3:
            return "c";
        case 4:
            return ".";
        case 5:
            return pick(2) ? "[ab]" : "[^a]";
        case 6:
            return "[b-c]";
        default:
            return "(" + expression(depth + 1) + ")";
        }
    }
    std::mt19937 rng;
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
