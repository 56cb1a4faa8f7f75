// Covered by tests/tool/run_tool_tests.py (bjson from files and pipes).

#include "mapped_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZnTool {

namespace {

// Brings a whole input into memory, by a read-only mapping for a non-empty regular file and
// otherwise by reading the descriptor to its end. A mapping that fails falls through to the read
// loop. The mapped flag records which way was taken, and the destructor goes by it. Call open()
// once per object, as it builds on the members' empty initial state.
std::string describe(const std::string &path, int err)
{
    return (path.empty() || path == "-" ? std::string("standard input") : path) + ": " + std::strerror(err);
}

} // namespace

MappedInput::~MappedInput()
{
    // munmap needs the length that was mapped, which capacity holds. If open() stored nothing,
    // bytes is null and free does nothing.
    if (mapped)
        ::munmap(bytes, capacity);
    else
        std::free(bytes);
}

bool MappedInput::open(const std::string &path, std::string *error)
{
    const bool standardInput = path.empty() || path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = describe(path, errno);
        return false;
    }
    struct stat st;
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!standardInput)
            ::close(fd);
        *error = describe(path, EISDIR);
        return false;
    }
    // mmap refuses a length of 0, and some special files, such as those in /proc, report size 0
    // yet have content; both are read instead.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void *p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            bytes = static_cast<char *>(p);
            length = capacity = std::size_t(st.st_size);
            mapped = true;
            // The mapping outlives its descriptor.
            if (!standardInput)
                ::close(fd);
            return true;
        }
    }
    // Read in blocks into a page-aligned buffer that doubles as it fills.
    bool ok = true;
    for (;;) {
        // The first buffer is 1 MiB; once more than 983040 bytes are in it, less than 64 KiB is
        // free and it grows to 2 MiB.
        if (capacity - length < 65536) {
            const std::size_t grown = capacity ? capacity * 2 : std::size_t(1) << 20;
            void *p = nullptr;
            if (::posix_memalign(&p, 4096, grown) != 0)
                throw std::bad_alloc();
            if (length)
                std::memcpy(p, bytes, length);
            std::free(bytes);
            bytes = static_cast<char *>(p);
            capacity = grown;
        }
        const ssize_t n = ::read(fd, bytes + length, capacity - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = describe(path, errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        length += std::size_t(n);
    }
    if (!standardInput)
        ::close(fd);
    return ok;
}

} // namespace ZnTool
