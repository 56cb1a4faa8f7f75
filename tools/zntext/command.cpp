// The subcommand table and the I/O helpers every subcommand shares.
// Covered by tests/tool/run_tool_tests.py.

#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZnTool {

namespace {

// A function-local static, so that registrations from other translation
// units (run during static initialisation, in an unspecified order) always
// find the table constructed.
std::vector<Command> &table()
{
    static std::vector<Command> all;
    return all;
}

std::string describeError(const std::string &path, int err)
{
    const std::string shown = path.empty() || path == "-" ? std::string("standard input") : path;
    return shown + ": " + std::strerror(err);
}

// Opens `path` for reading, standard input for "" and "-". Returns -1 with
// errno set on failure; `owned` tells whether the caller must close it.
int openInput(const std::string &path, bool *owned)
{
    if (path.empty() || path == "-") {
        *owned = false;
        return STDIN_FILENO;
    }
    *owned = true;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // open() succeeds on directories; reading them fails later with a
        // less helpful message, so refuse them here.
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return -1;
        }
    }
    return fd;
}

// Reads up to `size` bytes, retrying on interruption. Returns the count, 0 at
// the end, -1 on error.
ssize_t readSome(int fd, char *buffer, std::size_t size)
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

Registration::Registration(const Command &command)
{
    std::vector<Command> &all = table();
    // Kept sorted by name so that `zntext --help` does not depend on the
    // order in which the linker laid out the translation units.
    auto at = std::lower_bound(all.begin(), all.end(), command,
                               [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
    all.insert(at, command);
}

const std::vector<Command> &commands()
{
    return table();
}

const char *version()
{
    return ZNTEXT_TOOL_VERSION;
}

namespace {
std::string &commandName()
{
    static std::string name;
    return name;
}
} // namespace

void setCommandName(const std::string &name)
{
    commandName() = name;
}

void report(const std::string &message)
{
    std::fflush(stdout);
    const std::string &name = commandName();
    // No allocation here: this also reports running out of memory.
    const bool named =
        name.empty() || (message.compare(0, name.size(), name) == 0 && message.compare(name.size(), 2, ": ") == 0);
    std::fprintf(stderr, "zntext: %s%s%s\n", named ? "" : name.c_str(), named ? "" : ": ", message.c_str());
}

int usageError(const std::string &message)
{
    report(message);
    return UsageError;
}

bool wantsVersion(const std::vector<std::string> &args)
{
    for (const std::string &arg : args) {
        if (arg == "--")
            break;
        if (arg == "--version")
            return true;
    }
    return false;
}

bool wantsHelp(const std::vector<std::string> &args, const char *usage, bool dashHIsHelp)
{
    for (const std::string &arg : args) {
        if (arg == "--")
            break; // what follows is operands, even if it reads "-h"
        if (arg == "--help" || (arg == "-h" && dashHIsHelp)) {
            std::fputs(usage, stdout);
            if (*usage && usage[std::strlen(usage) - 1] != '\n')
                std::fputc('\n', stdout);
            return true;
        }
    }
    return false;
}

bool readFile(const std::string &path, std::string *out, std::string *error)
{
    out->clear();
    bool owned = false;
    const int fd = openInput(path, &owned);
    if (fd < 0) {
        if (error)
            *error = describeError(path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out->reserve(std::size_t(st.st_size));

    bool ok = true;
    std::size_t used = 0;
    for (;;) {
        if (out->size() - used < 65536)
            out->resize(std::max<std::size_t>(out->size() * 2, used + 65536));
        const ssize_t n = readSome(fd, &(*out)[used], out->size() - used);
        if (n < 0) {
            if (error)
                *error = describeError(path, errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    out->resize(ok ? used : 0);
    if (owned)
        ::close(fd);
    return ok;
}

bool readBlocks(const std::string &path, std::size_t blockSize,
                bool (*onBlock)(const char *data, std::size_t size, void *context), void *context, std::string *error)
{
    bool owned = false;
    const int fd = openInput(path, &owned);
    if (fd < 0) {
        if (error)
            *error = describeError(path, errno);
        return false;
    }
    if (blockSize == 0)
        blockSize = 1;
    std::vector<char> buffer(blockSize);
    bool ok = true;
    for (;;) {
        // Blocks are handed on as read() returns them, so that a slow
        // producer on a pipe sees its output promptly; callers must not rely
        // on block boundaries.
        const ssize_t n = readSome(fd, buffer.data(), blockSize);
        if (n < 0) {
            if (error)
                *error = describeError(path, errno);
            ok = false;
            break;
        }
        // A callback's false means "stop reading", which is not a read error.
        if (n == 0 || !onBlock(buffer.data(), std::size_t(n), context))
            break;
    }
    if (owned)
        ::close(fd);
    return ok;
}

bool writeOut(const char *data, std::size_t size)
{
    if (size == 0)
        return !std::ferror(stdout);
    return std::fwrite(data, 1, size, stdout) == size;
}

} // namespace ZnTool
