// Differential test against RE2 in leftmost-longest mode (longest_match):
// every match of a find-all (start and length; the next search starts where
// a match ended, one unit later after an empty one) must agree, for random
// patterns of the syntax both engines share over random ASCII subjects and
// for a table of realistic patterns over real text, in both case modes.
//
// Known differences, kept out of the inputs (each a definition, not a fault):
// - "\w", "\d", "\s" and "\b" follow Unicode here and ASCII in RE2 ("\s"
//   here also holds "\v"): "\w" finds "é" here, "\bx" finds no boundary in
//   "éx" here.
// - Case-insensitive matching here compares lower-case mappings unit by
//   unit; RE2 folds code points, so "s" finds "ſ" there and not here.
// - "." takes a newline here; RE2 only with dot_nl, which is set.
// - Syntax of one side only: RE2's flags "(?i)", "\A", "\z", POSIX classes
//   and "\pN"; this engine's lookaheads and back references.
// - RE2 counts UTF-8 bytes, this engine UTF-16 units: offsets are mapped.
#include <zntext/regexp.h>

#include "regexp/shared_syntax_patterns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZN_HAVE_RE2
#include <re2/re2.h>
#endif

namespace {

#ifdef ZN_HAVE_RE2

struct Found {
    int start;
    int length;
    bool operator==(const Found &o) const { return start == o.start && length == o.length; }
};

std::vector<Found> zntextAll(const std::string &pattern, const std::string &subject, bool caseSensitive)
{
    const ZnRegExp rx(ZnString::fromUtf8(pattern.data(), ZnSizeType(pattern.size())),
                      caseSensitive ? Zn::CaseSensitive : Zn::CaseInsensitive);
    const ZnString s = ZnString::fromUtf8(subject.data(), ZnSizeType(subject.size()));
    std::vector<Found> out;
    for (const ZnRegExpMatch &m : rx.globalMatch(s))
        out.push_back({m.capturedStart(), m.capturedLength()});
    return out;
}

// Byte offsets of RE2 turned into UTF-16 units.
std::vector<int> unitOffsets(const std::string &utf8)
{
    std::vector<int> units(utf8.size() + 1, 0);
    int u = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        units[i] = u;
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xc0) != 0x80)
            u += c >= 0xf0 ? 2 : 1;
    }
    units[utf8.size()] = u;
    return units;
}

std::vector<Found> re2All(const RE2 &rx, const std::string &subject)
{
    const std::vector<int> units = unitOffsets(subject);
    std::vector<Found> out;
    re2::StringPiece text(subject), m;
    std::size_t pos = 0;
    while (pos <= subject.size() && rx.Match(text, pos, subject.size(), RE2::UNANCHORED, &m, 1)) {
        const std::size_t begin = std::size_t(m.data() - subject.data());
        out.push_back({units[begin], units[begin + m.size()] - units[begin]});
        pos = begin + m.size();
        if (m.empty()) {
            ++pos;
            while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xc0) == 0x80)
                ++pos;
        }
    }
    return out;
}

RE2::Options re2Options(bool caseSensitive)
{
    RE2::Options o;
    o.set_longest_match(true);
    o.set_case_sensitive(caseSensitive);
    o.set_dot_nl(true);
    o.set_log_errors(false);
    return o;
}

std::string show(const std::vector<Found> &v)
{
    std::string s;
    for (const Found &f : v)
        s += std::to_string(f.start) + "+" + std::to_string(f.length) + " ";
    return s;
}

SharedSyntaxPatterns::Syntax re2Syntax()
{
    return {{"a", "a", "b", "c", "A", ".", "[ab]", "[^a]", "[a-c]", "\\w", "\\d", " ", "-"},
            {"^", "$", "\\b", "\\B"},
            {"(", "(?:"},
            "abcAB -\n1",
            16};
}

TEST(RegExpOracle, RandomPatternsAgreeWithRe2LongestMatch)
{
    SharedSyntaxPatterns maker(5150, re2Syntax());
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string pattern = maker.pattern();
        for (bool cs : {true, false}) {
            const RE2 re2(pattern, re2Options(cs));
            ASSERT_TRUE(re2.ok()) << pattern << ": " << re2.error();
            ASSERT_TRUE(ZnRegExp(ZnString::fromUtf8(pattern.c_str())).isValid()) << pattern;
            for (int s = 0; s < 4; ++s) {
                const std::string subject = maker.subject();
                const std::vector<Found> want = re2All(re2, subject);
                const std::vector<Found> got = zntextAll(pattern, subject, cs);
                ASSERT_TRUE(got == want) << "pattern " << pattern << " subject \"" << subject << "\" cs " << cs
                                         << "\n zntext " << show(got) << "\n re2    " << show(want);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 24000);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(RegExpOracle, RealisticPatternsOverRealText)
{
    // The repository's own prose, and the system's licence texts when present.
    std::string text = readFile(std::string(ZN_SOURCE_DIR) + "/README.md");
    for (const char *licence : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"})
        text += readFile(licence);
    ASSERT_GT(text.size(), 1000u);
    const char *patterns[] = {
        "License",
        "software",
        "program|license|copyright|source|warranty",
        "[a-z]+ing",
        "([A-Z][a-z]+) ([A-Z][a-z]+)",
        "\\bthe\\b",
        "[a-z]+ed\\b",
        "(a|aa)*b",
        "\\b(\\w+)\\s+of\\b",
        "[0-9]+(\\.[0-9]+)*",
        "\"[^\"]*\"",
        "https?://[^ )>]+",
        "\\([^)]*\\)",
        "^[A-Z]",
        "[.,;:]$",
        "(the|a|an) [a-z]+",
        "[A-Za-z]+ (of|to|in) [A-Za-z]+",
        "  +",
        "\\w+@\\w+",
        "(?:[a-z]{2,4} ){3}",
        "\\B[aeiou]{2}\\B",
        "-{2,}|={2,}",
        "[^ ]*",
    };
    for (const char *p : patterns) {
        for (bool cs : {true, false}) {
            const RE2 re2(p, re2Options(cs));
            ASSERT_TRUE(re2.ok()) << p;
            const std::vector<Found> want = re2All(re2, text);
            const std::vector<Found> got = zntextAll(p, text, cs);
            EXPECT_EQ(got.size(), want.size()) << p << " cs " << cs;
            EXPECT_TRUE(got == want) << p << " cs " << cs;
        }
    }
}

#else

TEST(RegExpOracle, Re2NotInstalled)
{
    GTEST_SKIP() << "RE2 not found by pkg-config (package libre2-dev): the differential test is skipped";
}

#endif

} // namespace
