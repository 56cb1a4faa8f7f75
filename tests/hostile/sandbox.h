// The hostile-input suite's sandbox: runs one attack in a child process under
// a CPU-time limit, a wall-clock limit and a memory limit, and tells how the
// child ended, so that a hang, a memory bomb or a crash fails one row of a
// table instead of the whole test run.
//
// The memory limit is an address-space limit (RLIMIT_AS) in plain builds.
// Under AddressSanitizer the process reserves terabytes of shadow memory, so
// no address-space limit can be set; the parent then watches the child's
// resident size and kills it past the limit, which bounds the same thing a
// little later. ThreadSanitizer has the same shadow and is handled alike.
//
// Thread rules: one sandbox call at a time per process; the child runs on a
// copy of the calling thread only (fork), so attacks start no threads of
// their own before they run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ZnHostile {

struct Limits {
    double cpuSeconds = 5;  // RLIMIT_CPU: SIGXCPU past it
    double wallSeconds = 0; // 0: four times the CPU limit and ten seconds
    long memoryMb = 512;    // address space (or resident size under the sanitizers)
};

// How a child ended.
struct Ending {
    enum Kind {
        Finished,    // exited: with a verdict (runAttack), or with any status (runProgram)
        OutOfCpu,    // killed by SIGXCPU
        OutOfTime,   // past the wall-clock limit
        OutOfMemory, // an allocation failed under the limit, or (sanitizers) killed past it
        Crashed      // killed by another signal, or exited without a verdict
    };
    Kind kind = Crashed;
    int status = 0;          // the exit status (any, for runProgram), or the signal
    double cpuSeconds = 0;   // user and system time of the child
    double wallSeconds = 0;  // from fork to reaping
    long peakRssKb = 0;      // the child's maximum resident size
    bool acceptable = false; // the attack's own verdict (Finished only)
    std::string verdict;     // what the attack saw: its outcome or what was wrong
    std::string out, err;    // runProgram: the start of the program's standard output and error
};

// Whether memory is bounded by RLIMIT_AS in this build (false under the sanitizers).
bool addressSpaceLimited();

// An attack: returns true when the outcome is acceptable (a clean error or a
// correct success) and says what it saw in *verdict. Run in the child; an
// std::bad_alloc escaping it counts as OutOfMemory.
using Attack = std::function<bool(std::string *verdict)>;
Ending runAttack(const Limits &limits, const Attack &attack);

// Runs a program in the child with the limits, writing what `feed` produces
// to its standard input: feed(chunk) fills *chunk with the next piece and
// returns false when there is none (the generator runs in the parent, so the
// input is never held whole). The first 64 KiB of its output and of its
// errors are kept.
using Feed = std::function<bool(std::string *chunk)>;
Ending runProgram(const Limits &limits, const std::vector<std::string> &argv, const Feed &feed);

// One line for a failure message: the kind, the status, the measured costs.
std::string describe(const Ending &e, const Limits &limits);

} // namespace ZnHostile
