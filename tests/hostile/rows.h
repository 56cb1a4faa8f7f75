// The tables of the hostile-input suite: each row is one generated attack
// with the limits it must stay within. A row passes when its child finishes
// within the limits and the attack finds its outcome acceptable: a clean
// error, or a success with the right result.
#pragma once

#include "hostile/sandbox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ZnHostile {

struct Row {
    std::string name; // the test's name: letters, digits and '_'
    Limits limits;
    Attack attack;
};

// Runs the row's attack in a child and fails the test unless it finished
// within the limits with an acceptable outcome; prints the costs either way.
inline void runRow(const Row &row)
{
    const Ending e = runAttack(row.limits, row.attack);
    const std::string costs = describe(e, row.limits);
    std::printf("[ costs    ] %s: %s; %s\n", row.name.c_str(), costs.c_str(), e.verdict.c_str());
    EXPECT_EQ(e.kind, Ending::Finished) << costs << "\n  verdict: " << e.verdict;
    if (e.kind == Ending::Finished) {
        EXPECT_TRUE(e.acceptable) << e.verdict << "\n  " << costs;
    }
}

// Test names and messages show a row by its name.
inline void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

inline std::string rowName(const testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

// `s` n times over, for the generators.
inline std::string repeat(const std::string &s, long n)
{
    std::string r;
    r.reserve(s.size() * std::size_t(n));
    for (long i = 0; i < n; ++i)
        r += s;
    return r;
}

// Limits of the common rows: seconds of CPU, hundreds of megabytes.
inline Limits limits(double cpuSeconds, long memoryMb = 512)
{
    Limits l;
    l.cpuSeconds = cpuSeconds;
    l.memoryMb = memoryMb;
    return l;
}

} // namespace ZnHostile
