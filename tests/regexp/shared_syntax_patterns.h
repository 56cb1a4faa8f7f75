// Random patterns in a syntax this engine shares with another one, for the
// differential tests: alternations of sequences of factors, a factor being
// an anchor, or an atom from a table or a group (of the given openers),
// maybe repeated with * + ? {m} {m,} {m,n}; and random subjects over a
// small alphabet.
#pragma once

#include <random>
#include <string>
#include <vector>

class SharedSyntaxPatterns {
public:
    struct Syntax {
        std::vector<std::string> atoms;
        std::vector<std::string> anchors; // zero-width factors, never repeated
        std::vector<std::string> groups;  // openers, closed by ")"
        std::string subjectUnits;
        int longestSubject;
    };

    SharedSyntaxPatterns(std::uint32_t seed, Syntax syntax) : rng(seed), syntax(std::move(syntax)) {}

    std::string pattern() { return expression(0); }
    std::string subject()
    {
        std::string s;
        for (int n = pick(syntax.longestSubject); n > 0; --n)
            s += syntax.subjectUnits[std::size_t(pick(int(syntax.subjectUnits.size())))];
        return s;
    }
    int pick(int n) { return int(rng() % std::uint32_t(n)); }

private:
    std::string expression(int depth)
    {
        std::string e = term(depth);
        while (pick(4) == 0)
            e += "|" + term(depth);
        return e;
    }
    std::string term(int depth)
    {
        std::string t;
        for (int n = 1 + pick(3); n > 0; --n)
            t += factor(depth);
        return t;
    }
    std::string factor(int depth)
    {
        if (!syntax.anchors.empty() && pick(9) == 0)
            return syntax.anchors[std::size_t(pick(int(syntax.anchors.size())))];
        const std::string a = atom(depth);
        switch (pick(9)) {
        case 0:
            return a + "*";
        case 1:
            return a + "+";
        case 2:
            return a + "?";
        case 3: {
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
        const int n = int(syntax.atoms.size());
        const int k = pick(depth < 3 ? n + int(syntax.groups.size()) : n);
        if (k < n)
            return syntax.atoms[std::size_t(k)];
        return syntax.groups[std::size_t(k - n)] + expression(depth + 1) + ")";
    }

    std::mt19937 rng;
    Syntax syntax;
};
