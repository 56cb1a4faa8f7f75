// The zntext tool on hostile input, fed through a pipe by a generator so that
// no input is ever held whole: a back-reference pattern, a line longer than
// the regex engine's positions reach, a gigabyte text node under a memory
// limit. The tool must answer rightly or fail cleanly: exit status 2 with a
// message, never a crash or a wrong answer.

#include "hostile/rows.h"

#include <climits>
#include <functional>
#include <memory>
#include <optional>

using namespace ZnHostile;

namespace {

// Generates `prefix`, then `fill` bytes of `unit`, then `suffix`, a
// megabyte at a time.
Feed generate(std::string prefix, std::size_t fill, char unit, std::string suffix)
{
    struct State {
        int stage = 0;
        std::size_t left;
    };
    auto state = std::make_shared<State>();
    state->left = fill;
    return [=](std::string *chunk) {
        switch (state->stage) {
        case 0:
            *chunk = prefix;
            state->stage = 1;
            return true;
        case 1:
            if (state->left > 0) {
                const std::size_t n = std::min<std::size_t>(state->left, 1 << 20);
                chunk->assign(n, unit);
                state->left -= n;
                return true;
            }
            *chunk = suffix;
            state->stage = 2;
            return true;
        default:
            return false;
        }
    };
}

struct ToolCase {
    const char *name;
    Limits limits;
    std::vector<std::string> args;
    std::function<Feed()> input;
    int rightStatus;
    std::optional<std::string> rightOutput; // what a right answer prints (none: anything)
    // Only an allocation that fails under RLIMIT_AS lets the tool fail
    // cleanly here; under the sanitizers the row cannot be run.
    bool needsAddressSpaceLimit = false;
};

// Runs the tool; right is the expected output and status, clean is status 2
// with a message on standard error.
void runToolCase(const ToolCase &c)
{
#ifndef ZN_TOOL_PATH
    GTEST_SKIP() << "the zntext tool is not built";
#else
    if (c.needsAddressSpaceLimit && !addressSpaceLimited())
        GTEST_SKIP() << "no address-space limit under the sanitizers, so no allocation fails";
    std::vector<std::string> argv = {ZN_TOOL_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Ending e = runProgram(c.limits, argv, c.input());
    const std::string costs = describe(e, c.limits);
    std::printf("[ costs    ] %s: %s; status %d, output \"%s\", error \"%s\"\n", c.name, costs.c_str(), e.status,
                e.out.substr(0, 80).c_str(), e.err.substr(0, 200).c_str());
    ASSERT_EQ(e.kind, Ending::Finished) << costs << "\n  standard error: " << e.err.substr(0, 2000);
    const bool right = e.status == c.rightStatus && (!c.rightOutput || e.out == *c.rightOutput);
    const bool clean = e.status == 2 && !e.err.empty();
    EXPECT_TRUE(right || clean) << "status " << e.status << ", output \"" << e.out.substr(0, 200) << "\", error \""
                                << e.err.substr(0, 2000) << "\"";
#endif
}

// A line longer than ZnRegExp's positions reach.
constexpr std::size_t longLine = std::size_t(INT_MAX / 2) + 4096;

std::vector<ToolCase> toolCases()
{
    return {
        {"GrepBackReference3k",
         limits(20), // the engine's work limit, as for the library's back-reference rows
         {"grep", "-c", "(a*)*\\1b"},
         [] { return generate("", 3000, 'a', "cb\n"); },
         0,
         "1\n"},
        // Finding the needle past INT_MAX / 2 units takes more memory than
        // the limit: the tool must say so. (ZnRegExp's own answer on such a
        // subject is a row of the regexp table, at no memory cost.)
        {"GrepLinePastHalfOfIntMax",
         limits(30, 1024),
         {"grep", "-c", "needle"},
         [] { return generate("", longLine, 'a', "needle\n"); },
         0,
         "1\n",
         true},
        {"XmlEventsOnAGigabyteTextNode",
         limits(30, 768),
         {"xml", "events"},
         [] { return generate("<r>", std::size_t(1) << 30, 'a', "</r>"); },
         0,
         std::nullopt,
         true},
    };
}

class ToolAttacks : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolAttacks, StayWithinBounds)
{
    runToolCase(GetParam());
}

void PrintTo(const ToolCase &c, std::ostream *os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Hostile, ToolAttacks, testing::ValuesIn(toolCases()),
                         [](const testing::TestParamInfo<ToolCase> &info) { return std::string(info.param.name); });

} // namespace
