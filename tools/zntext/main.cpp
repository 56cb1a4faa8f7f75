// The zntext command line: dispatches to the registered subcommands (see
// command.h) and turns output errors into a failing exit status.
// Covered by tests/tool/run_tool_tests.py.

#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <new>
#include <unistd.h>

namespace {

void printOverview(std::FILE *to)
{
    std::fputs("Usage: zntext COMMAND [OPTION...] [ARGUMENT...]\n"
               "\n"
               "Text tools built on the zntext library. Commands read standard input when\n"
               "no file is named. Exit status: 0 success, 1 the input had problems,\n"
               "2 usage error.\n"
               "\n"
               "Commands:\n",
               to);
    std::size_t width = 0;
    for (const ZnTool::Command &c : ZnTool::commands())
        width = std::max(width, std::strlen(c.name));
    for (const ZnTool::Command &c : ZnTool::commands())
        std::fprintf(to, "  %-*s  %s\n", int(width), c.name, c.summary);
    std::fputs("\nOptions:\n"
               "  -h, --help  show this help\n"
               "  --version   show the version\n"
               "\nRun 'zntext COMMAND --help' for the options of a command.\n",
               to);
}

// Allocation failure anywhere (the library's buffers, operator new) ends
// the command with a message and status 2 instead of an abort.
[[noreturn]] void outOfMemory()
{
    static const std::string message = "out of memory"; // made before memory runs out
    ZnTool::report(message);
    ::_exit(ZnTool::UsageError);
}

const ZnTool::Command *findCommand(const std::string &name)
{
    for (const ZnTool::Command &c : ZnTool::commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

// Output goes through stdio; a failure (a full disk, a closed descriptor)
// may only show when the buffer is flushed, so it is checked at the very end.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        ZnTool::report(std::string("error writing standard output: ") + std::strerror(err ? err : EIO));
        return ZnTool::UsageError;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Large output (transcoding) is written in big pieces; a full buffer
    // saves system calls for the many small writes of the line-oriented
    // commands. A terminal keeps its line buffering.
    if (!::isatty(STDOUT_FILENO))
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    // The streaming commands allocate and free blocks of a few MiB in turn;
    // kept in the heap they are reused instead of being mapped, faulted in
    // and returned to the system each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    std::set_new_handler(&outOfMemory);
    ZnCorePrivate::setAllocationFailureHandler(&outOfMemory);

    if (argc < 2) {
        printOverview(stderr);
        return ZnTool::UsageError;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        printOverview(stdout);
        return finish(ZnTool::Success);
    }
    if (name == "--version") {
        std::printf("zntext %s\n", ZnTool::version());
        return finish(ZnTool::Success);
    }
    if (name == "help") {
        if (argc < 3) {
            printOverview(stdout);
            return finish(ZnTool::Success);
        }
        const ZnTool::Command *c = findCommand(argv[2]);
        if (!c)
            return ZnTool::usageError("unknown command '" + std::string(argv[2]) + "' (see 'zntext --help')");
        std::fputs(c->usage, stdout);
        return finish(ZnTool::Success);
    }
    if (!name.empty() && name[0] == '-')
        return ZnTool::usageError("unknown option '" + name + "' (see 'zntext --help')");

    const ZnTool::Command *c = findCommand(name);
    if (!c)
        return ZnTool::usageError("unknown command '" + name + "' (see 'zntext --help')");

    const std::vector<std::string> args(argv + 2, argv + argc);
    ZnTool::setCommandName(c->name);
    if (ZnTool::wantsHelp(args, c->usage, !c->ownsDashH))
        return finish(ZnTool::Success);
    if (ZnTool::wantsVersion(args)) {
        std::printf("zntext %s %s\n", c->name, ZnTool::version());
        return finish(ZnTool::Success);
    }
    // The library does not catch allocation failures; an input too large
    // for memory ends the command with a message instead of an abort.
    try {
        return finish(c->run(args));
    } catch (const std::bad_alloc &) {
        ZnTool::report("out of memory");
        return ZnTool::UsageError;
    }
}
