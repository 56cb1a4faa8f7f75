// ZnFile: a device over a file descriptor of the operating system. Covered by
// tests/core/test_iodevice.cpp.

#include <zntext/core/iodevice.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the name and descriptor for ZnFile, which maps the device interface onto POSIX calls.
// Opening either creates a descriptor from the name or adopts one from the caller, and then tells
// the base class the mode. Position and size are asked of the system each time instead of being
// cached. Anything that is not a regular file is treated as sequential, which changes how the end,
// the available bytes and waiting are answered.
struct ZnFile::Record {
    ZnString name;
    int fd = -1;
    bool closeFd = true;
};

namespace {

ZnByteArray nativeName(const ZnString &name)
{
    return name.toLocal8Bit();
}

ZnString systemError(const char *what)
{
    return ZnString(what) + ZnString(": ") + ZnString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ZnFile::ZnFile() : f(new Record) {}

ZnFile::ZnFile(const ZnString &fileName) : f(new Record)
{
    f->name = fileName;
}

ZnFile::~ZnFile()
{
    // Must come before the delete, because close() reads the descriptor and its ownership flag
    // from the record.
    close();
    delete f;
}

void ZnFile::setFileName(const ZnString &fileName)
{
    if (!isOpen())
        f->name = fileName;
}

ZnString ZnFile::fileName() const
{
    return f->name;
}

bool ZnFile::exists() const
{
    return exists(f->name);
}

bool ZnFile::exists(const ZnString &fileName)
{
    struct stat st;
    return !fileName.isEmpty() && ::stat(nativeName(fileName).constData(), &st) == 0;
}

bool ZnFile::remove(const ZnString &fileName)
{
    return !fileName.isEmpty() && ::unlink(nativeName(fileName).constData()) == 0;
}

bool ZnFile::open(OpenMode mode)
{
    if (isOpen()) {
        setErrorString(ZnString("file already open"));
        return false;
    }
    const std::uint32_t rw = mode.toInt() & ReadWrite;
    if (rw == 0) {
        setErrorString(ZnString("no read or write mode given"));
        return false;
    }
    if (f->name.isEmpty()) {
        setErrorString(ZnString("no file name given"));
        return false;
    }
    // Reading and writing together keeps existing contents unless Truncate is given, while
    // WriteOnly without Append truncates: it yields O_WRONLY, O_CREAT and O_TRUNC, plus O_CLOEXEC,
    // which keeps the descriptor out of programs started by exec.
    int flags = rw == ReadWrite ? O_RDWR : (rw == WriteOnly ? O_WRONLY : O_RDONLY);
    flags |= O_CLOEXEC;
    if (rw & WriteOnly) {
        if (!mode.testFlag(ExistingOnly))
            flags |= O_CREAT;
        if (mode.testFlag(NewOnly))
            flags |= O_EXCL;
        if (mode.testFlag(Append))
            flags |= O_APPEND;
        else if (mode.testFlag(Truncate) || rw == WriteOnly)
            flags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(nativeName(f->name).constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setErrorString(systemError("cannot open file"));
        return false;
    }
    struct stat st;
    // The system lets a directory be opened for reading, so it has to be turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // Set after ::close, which may change errno, so that systemError reports the right reason.
        errno = EISDIR;
        setErrorString(systemError("cannot open file"));
        return false;
    }
    f->fd = fd;
    f->closeFd = true;
    ZnIODevice::open(mode);
    return true;
}

bool ZnFile::open(int fd, OpenMode mode, bool closeOnClose)
{
    if (isOpen() || fd < 0 || (mode.toInt() & ReadWrite) == 0) {
        setErrorString(ZnString("cannot open descriptor"));
        return false;
    }
    // The descriptor is taken as it is: the mode is only recorded, and nothing is created or
    // truncated. With closeOnClose false the caller still has to close it.
    f->fd = fd;
    f->closeFd = closeOnClose;
    ZnIODevice::open(mode);
    return true;
}

void ZnFile::close()
{
    if (f->fd >= 0 && f->closeFd)
        ::close(f->fd);
    f->fd = -1;
    ZnIODevice::close();
}

int ZnFile::handle() const
{
    return f->fd;
}

bool ZnFile::flush()
{
    // writeData passes bytes directly to the system and the record holds no buffer, so this only
    // reports whether a descriptor is present.
    return f->fd >= 0;
}

bool ZnFile::isSequential() const
{
    struct stat st;
    return f->fd >= 0 && ::fstat(f->fd, &st) == 0 && !S_ISREG(st.st_mode);
}

ZnSizeType ZnFile::pos() const
{
    if (f->fd < 0)
        return 0;
    off_t p = ::lseek(f->fd, 0, SEEK_CUR);
    return p < 0 ? 0 : ZnSizeType(p);
}

ZnSizeType ZnFile::size() const
{
    struct stat st;
    // An open file is measured through its descriptor, which stays correct after a rename; a
    // closed one is looked up by name.
    if (f->fd >= 0 ? ::fstat(f->fd, &st) != 0 : ::stat(nativeName(f->name).constData(), &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) ? ZnSizeType(st.st_size) : 0;
}

bool ZnFile::seek(ZnSizeType pos)
{
    if (f->fd < 0 || pos < 0)
        return false;
    return ::lseek(f->fd, off_t(pos), SEEK_SET) >= 0;
}

bool ZnFile::atEnd() const
{
    if (f->fd < 0)
        return true;
    // The end of a pipe or terminal shows only when a read returns nothing, so it cannot be
    // announced in advance.
    if (isSequential())
        return false;
    return pos() >= size();
}

ZnSizeType ZnFile::bytesAvailable() const
{
    if (f->fd < 0 || !isReadable())
        return 0;
    if (isSequential())
        return 0;
    ZnSizeType n = size() - pos();
    // The position may lie beyond the end, after a seek or when the file has shrunk, and the
    // difference is then negative.
    return n < 0 ? 0 : n;
}

bool ZnFile::waitForReadyRead(int msecs)
{
    if (f->fd < 0 || !isReadable())
        return false;
    // Waiting would not make a regular file grow, so the answer is immediate and msecs is ignored.
    if (!isSequential())
        return bytesAvailable() > 0;
    struct pollfd p = {f->fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, msecs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

ZnSizeType ZnFile::readData(char *data, ZnSizeType maxSize)
{
    ssize_t n;
    do {
        n = ::read(f->fd, data, std::size_t(maxSize));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        setErrorString(systemError("read error"));
        return -1;
    }
    return ZnSizeType(n);
}

ZnSizeType ZnFile::writeData(const char *data, ZnSizeType size)
{
    ZnSizeType done = 0;
    while (done < size) {
        ssize_t n = ::write(f->fd, data + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setErrorString(systemError("write error"));
            // If some bytes went out before the error, their count is returned, so the caller sees
            // a short write; -1 means that none were written.
            return done ? done : -1;
        }
        done += n;
    }
    return done;
}
