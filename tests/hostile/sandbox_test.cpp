// The sandbox itself: each way a child can end is told apart, so that a
// limit that is not applied cannot let the tables pass unmeasured.

#include "hostile/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace ZnHostile;

namespace {

// Runs one small attack for each way a child can end and checks that runAttack reports that kind.
// Each row pairs an attack with the ending it must provoke, and the parameterised test runs it
// under the limits from tight(). A separate test covers runProgram: input fed in pieces, both
// output streams and the exit status.
struct EndingCase {
    const char *name;
    Attack attack;
    Ending::Kind kind;
};

void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.name;
}

// The wall limit exceeds the CPU limit so that a busy loop runs out of CPU first, while a sleeping
// child, using almost none, reaches the wall clock.
Limits tight()
{
    Limits l;
    l.cpuSeconds = 1;
    l.wallSeconds = 3;
    l.memoryMb = 256;
    return l;
}

std::vector<EndingCase> endingCases()
{
    return {
        {"Verdict",
         [](std::string *verdict) {
             *verdict = "fine";
             return true;
         },
         Ending::Finished},
        {"Spin",
         [](std::string *) {
             // The volatile counter keeps the compiler from dropping the endless loop.
             for (volatile unsigned long i = 0;; i = i + 1) {
             }
             return true;
         },
         Ending::OutOfCpu},
        {"Sleep",
         [](std::string *) {
             for (;;)
                 pause();
             return true;
         },
         Ending::OutOfTime},
        {"Allocate",
         [](std::string *) {
             // Touched, so that the resident size grows where that is what is watched.
             std::vector<char *> blocks;
             for (;;) {
                 char *p = static_cast<char *>(std::malloc(1 << 24));
                 // malloc reports failure by null, so the exception is thrown by hand; escaping
                 // the attack, it counts as OutOfMemory. Sixteen blocks of 16 MiB already make 256
                 // MiB.
                 if (!p)
                     throw std::bad_alloc();
                 std::memset(p, 1, 1 << 24);
                 blocks.push_back(p);
             }
             return true;
         },
         Ending::OutOfMemory},
        {"Abort",
         [](std::string *) {
             std::abort();
             return true;
         },
         Ending::Crashed},
    };
}

class SandboxEndings : public testing::TestWithParam<EndingCase> {};

TEST_P(SandboxEndings, AreToldApart)
{
    const EndingCase &c = GetParam();
    const Ending e = runAttack(tight(), c.attack);
    EXPECT_EQ(e.kind, c.kind) << describe(e, tight()) << "; " << e.verdict;
    if (c.kind == Ending::Finished) {
        EXPECT_TRUE(e.acceptable);
        EXPECT_EQ(e.verdict, "fine");
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, SandboxEndings, testing::ValuesIn(endingCases()),
                         [](const testing::TestParamInfo<EndingCase> &info) { return std::string(info.param.name); });

TEST(SandboxProgram, FeedsInputAndKeepsOutput)
{
    int sent = 0;
    const Ending e = runProgram(tight(), {"/bin/sh", "-c", "wc -c; echo oops >&2; exit 3"}, [&](std::string *chunk) {
        // Three chunks of 1048576 bytes are sent, hence the 3145728 that wc prints; returning
        // false ends the input.
        if (sent == 3)
            return false;
        ++sent;
        chunk->assign(1 << 20, 'x');
        return true;
    });
    ASSERT_EQ(e.kind, Ending::Finished) << describe(e, tight());
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(e.out, "3145728\n");
    EXPECT_EQ(e.err, "oops\n");
}

} // namespace
