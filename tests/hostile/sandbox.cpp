// The child processes of the hostile-input suite: limits set in the child,
// costs and endings read by the parent (see sandbox.h).

#include "hostile/sandbox.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers with predefined macros; Clang is asked through __has_feature
// below.
#define ZN_HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The test sits in an #if of its own because a compiler without __has_feature could not parse it
// as part of the #elif.
#define ZN_HOSTILE_SANITIZED 1
#endif
#endif

namespace ZnHostile {

namespace {

// Exit statuses of an attack's child.
constexpr int VerdictAcceptable = 0;
constexpr int VerdictWrong = 1;
constexpr int VerdictOutOfMemory = 3;
constexpr int ExecFailed = 127;

constexpr std::size_t MaxVerdict = 4000;   // bytes of a verdict kept
constexpr std::size_t MaxOutput = 1 << 16; // bytes of a program's output kept

using Clock = std::chrono::steady_clock;

// Without a wall limit of its own, a run gets four times its CPU seconds plus ten: 5 s of CPU
// gives 30 s.
double wallLimit(const Limits &limits)
{
    return limits.wallSeconds > 0 ? limits.wallSeconds : 4 * limits.cpuSeconds + 10;
}

// In the child, before the attack or the program runs.
void applyLimits(const Limits &limits)
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The kernel counts this limit in whole seconds, so fractions round up. The soft limit raises
    // SIGXCPU; the hard one, a second later, kills a child that survived it. run() recognises
    // both.
    const rlim_t cpu = rlim_t(std::ceil(limits.cpuSeconds));
    struct rlimit cpuLimit = {cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    if (addressSpaceLimited()) {
        const rlim_t bytes = rlim_t(limits.memoryMb) << 20;
        struct rlimit as = {bytes, bytes};
        setrlimit(RLIMIT_AS, &as);
    }
    // Set here, after the fork, because a child does not inherit its parent's alarm; like the
    // resource limits, it survives execv().
    alarm(unsigned(std::ceil(wallLimit(limits))));
}

// The second field of statm is the resident size in pages: 25600 pages of 4 KiB give 102400. A
// file that cannot be read counts as 0, so it never triggers the memory kill.
long residentKb(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Stops at end of file or when nothing is waiting, so `fd` must be non-blocking. Bytes past `cap`
// are still read and dropped; otherwise a talkative child would block on a full pipe.
void drain(int fd, std::string *into, std::size_t cap)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        if (into->size() < cap)
            into->append(buffer, std::min(std::size_t(n), cap - into->size()));
    }
}

// What the parent does while the child runs: feed its input, read its
// verdict, watch its size and the clock. Returns once the child is reaped.
struct Watch {
    Watch(const Limits &l, pid_t child) : limits(l), pid(child) {}

    // Held by reference: the caller's limits must outlive the watch.
    const Limits &limits;
    pid_t pid;
    int verdictFd = -1;         // read end, non-blocking
    int inputFd = -1;           // write end, non-blocking
    int outFd = -1, errFd = -1; // read ends, non-blocking: the program's output
    // Must be set whenever inputFd is, since pushInput() calls it unchecked.
    const Feed *feed = nullptr;
    // The chunk being written; pendingAt counts the bytes of it already sent, so a partial write
    // resumes where it stopped.
    std::string pending;
    std::size_t pendingAt = 0;
    std::string verdict, out, err;
    bool killedForTime = false, killedForMemory = false;

    void drainAll()
    {
        if (verdictFd >= 0)
            drain(verdictFd, &verdict, MaxVerdict);
        if (outFd >= 0)
            drain(outFd, &out, MaxOutput);
        if (errFd >= 0)
            drain(errFd, &err, MaxOutput);
    }

    // After the child ended: what it left in the pipes, then the pipes.
    void closeAll()
    {
        // The last drain comes before the closing, or a verdict written just before the exit would
        // be lost.
        closeInput();
        drainAll();
        for (int fd : {verdictFd, outFd, errFd})
            if (fd >= 0)
                close(fd);
        verdictFd = outFd = errFd = -1;
    }

    void closeInput()
    {
        if (inputFd >= 0)
            close(inputFd);
        inputFd = -1;
    }

    // Writes until the pipe is full, asking the feed for a new chunk each time the last one is
    // used up. When the feed returns false the pipe is closed, which the program sees as the end
    // of its input.
    void pushInput()
    {
        while (inputFd >= 0) {
            if (pendingAt == pending.size()) {
                pending.clear();
                pendingAt = 0;
                if (!(*feed)(&pending)) {
                    closeInput();
                    return;
                }
                continue;
            }
            const ssize_t n = write(inputFd, pending.data() + pendingAt, pending.size() - pendingAt);
            if (n > 0) {
                pendingAt += std::size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            closeInput(); // EPIPE: the program stopped reading
            return;
        }
    }

    Ending run()
    {
        const auto start = Clock::now();
        Ending e;
        int status = 0;
        struct rusage usage {};
        for (;;) {
            // Returns 0 while the child runs. On reaping, it also fills in the usage of this child
            // alone, not the sum over earlier children.
            const pid_t r = wait4(pid, &status, WNOHANG, &usage);
            if (r == pid)
                break;
            if (r < 0 && errno != EINTR) {
                // Not our child any more (someone else reaped it): no ending to tell.
                closeAll();
                e.verdict = "the child could not be waited for";
                return e;
            }
            if (inputFd >= 0)
                pushInput();
            drainAll();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // The child's own alarm should end it first; this is for one that blocks or ignores
            // SIGALRM. With 5 s of CPU the alarm comes at 30 s and this kill after 32 s.
            if (!killedForTime && !killedForMemory && elapsed > wallLimit(limits) + 2) {
                killedForTime = true;
                kill(pid, SIGKILL);
            }
            // Takes the place of RLIMIT_AS in sanitizer builds, where applyLimits() sets none.
            if (!addressSpaceLimited() && !killedForTime && !killedForMemory &&
                residentKb(pid) > limits.memoryMb * 1024) {
                killedForMemory = true;
                kill(pid, SIGKILL);
            }
            // Sleeps until a pipe is ready, but about 5 ms at most, so that the child's end and
            // the limits are checked even when it is silent.
            struct pollfd p[4];
            int n = 0;
            if (inputFd >= 0)
                p[n++] = {inputFd, POLLOUT, 0};
            for (int fd : {verdictFd, outFd, errFd})
                if (fd >= 0)
                    p[n++] = {fd, POLLIN, 0};
            if (n > 0)
                poll(p, nfds_t(n), 5);
            else
                usleep(5000);
        }
        closeAll();
        e.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        e.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        e.peakRssKb = usage.ru_maxrss;
        e.verdict = verdict;
        e.out = out;
        e.err = err;
        if (WIFEXITED(status)) {
            e.kind = Ending::Finished;
            e.status = WEXITSTATUS(status);
        } else {
            // The parent's own kills also show as SIGKILL, so their flags are tested first. A
            // SIGKILL without a flag is the hard CPU limit only if the CPU time was used up: with
            // a limit of 5 s, 6 s used means OutOfCpu, 0.3 s means Crashed.
            e.status = WTERMSIG(status);
            if (killedForMemory)
                e.kind = Ending::OutOfMemory;
            else if (killedForTime || e.status == SIGALRM)
                e.kind = Ending::OutOfTime;
            else if (e.status == SIGXCPU || (e.status == SIGKILL && e.cpuSeconds >= limits.cpuSeconds))
                e.kind = Ending::OutOfCpu;
            else
                e.kind = Ending::Crashed;
        }
        return e;
    }
};

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Address and thread sanitizers reserve huge ranges of address space for their shadow memory, so
// RLIMIT_AS would stop them at once; the parent watches the resident size instead.
bool addressSpaceLimited()
{
#ifdef ZN_HOSTILE_SANITIZED
    return false;
#else
    return true;
#endif
}

// The attack runs in a forked copy of this process, so its verdict has to come back through a pipe
// and its outcome through the exit status.
Ending runAttack(const Limits &limits, const Attack &attack)
{
    int fds[2];
    if (pipe(fds) != 0)
        return Ending{};
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return Ending{};
    }
    if (pid == 0) {
        close(fds[0]);
        applyLimits(limits);
        int code;
        std::string verdict;
        // Only a failed allocation is caught; another exception ends the child through abort() and
        // is reported as a crash.
        try {
            code = attack(&verdict) ? VerdictAcceptable : VerdictWrong;
        } catch (const std::bad_alloc &) {
            verdict = "std::bad_alloc";
            code = VerdictOutOfMemory;
        }
        if (verdict.size() > MaxVerdict)
            verdict.resize(MaxVerdict);
        const char *p = verdict.data();
        std::size_t left = verdict.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= std::size_t(n);
        }
        // Skips the exit handlers and static destructors copied from the test program.
        _exit(code);
    }
    close(fds[1]);
    setNonBlocking(fds[0]);
    Watch watch(limits, pid);
    watch.verdictFd = fds[0];
    Ending e = watch.run();
    // Finished so far means only that the child exited. A status other than the three verdicts
    // means the attack ended the process itself, which counts as a crash.
    if (e.kind == Ending::Finished) {
        if (e.status == VerdictOutOfMemory)
            e.kind = Ending::OutOfMemory;
        else if (e.status != VerdictAcceptable && e.status != VerdictWrong)
            e.kind = Ending::Crashed;
        e.acceptable = e.status == VerdictAcceptable;
    }
    return e;
}

// argv[0] must be a path, as execv() does not search PATH. The exit status is left in
// Ending::status for the caller to judge.
Ending runProgram(const Limits &limits, const std::vector<std::string> &argv, const Feed &feed)
{
    int input[2], out[2], err[2];
    if (pipe(input) != 0)
        return Ending{};
    if (pipe(out) != 0) {
        close(input[0]);
        close(input[1]);
        return Ending{};
    }
    if (pipe(err) != 0) {
        for (int fd : {input[0], input[1], out[0], out[1]})
            close(fd);
        return Ending{};
    }
    // Built before the fork, so the child need not allocate; the pointers borrow from `argv`.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // A program that stops reading must not kill the suite through SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execv(), so the program would otherwise start
        // with SIGPIPE disabled.
        sigaction(SIGPIPE, &previous, nullptr);
        dup2(input[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep input[1]: while a write end is open, its standard input never
        // ends.
        for (int fd : {input[0], input[1], out[0], out[1], err[0], err[1]})
            close(fd);
        applyLimits(limits);
        execv(args[0], args.data());
        // Reached only when execv() fails; the parent then sees a finished run with status 127.
        _exit(ExecFailed);
    }
    for (int fd : {input[0], out[1], err[1]})
        close(fd);
    Ending e;
    if (pid > 0) {
        // A blocking write could deadlock: the parent waiting for the program to read, the program
        // for its full output pipe to be emptied.
        for (int fd : {input[1], out[0], err[0]})
            setNonBlocking(fd);
        Watch watch(limits, pid);
        watch.inputFd = input[1];
        watch.outFd = out[0];
        watch.errFd = err[0];
        watch.feed = &feed;
        e = watch.run();
        // An uncaught std::bad_alloc, or the library's own allocation
        // failure, ends the program through abort().
        if (e.kind == Ending::Crashed &&
            (e.err.find("bad_alloc") != std::string::npos || e.err.find("out of memory") != std::string::npos))
            e.kind = Ending::OutOfMemory;
    } else {
        for (int fd : {input[1], out[0], err[0]})
            close(fd);
    }
    // Restored only now, after the last write to the program.
    sigaction(SIGPIPE, &previous, nullptr);
    return e;
}

std::string describe(const Ending &e, const Limits &limits)
{
    // Indexed by Ending::kind, so the order must follow that enumeration.
    static const char *const kinds[] = {"finished", "out of CPU time", "out of wall-clock time", "out of memory",
                                        "crashed"};
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s (status %d); CPU %.2f s of %.1f, wall %.2f s of %.1f, peak RSS %ld MB, memory limit %ld MB (%s)",
                  kinds[e.kind], e.status, e.cpuSeconds, limits.cpuSeconds, e.wallSeconds, wallLimit(limits),
                  e.peakRssKb / 1024, limits.memoryMb, addressSpaceLimited() ? "address space" : "resident size");
    return line;
}

} // namespace ZnHostile
