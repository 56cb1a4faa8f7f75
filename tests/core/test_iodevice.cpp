// ZnIODevice, ZnBuffer and ZnFile: open modes, reading and writing,
// positions, data appended to a buffer while it is read, text-mode line ends
// across read boundaries, files and pipes, and the errors of each.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string str(const ZnByteArray &a)
{
    return std::string(a.constData(), std::size_t(a.size()));
}

// Reads the device to its end in reads of `chunk` bytes.
std::string readInChunks(ZnIODevice &d, ZnSizeType chunk)
{
    std::string out;
    char buf[64];
    for (;;) {
        const ZnSizeType n = d.read(buf, chunk);
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

TEST(Buffer, OpenModesReadWriteAndSeek)
{
    ZnBuffer b;
    EXPECT_FALSE(b.isOpen());
    EXPECT_FALSE(b.open(ZnIODevice::NotOpen));
    EXPECT_FALSE(b.errorString().isEmpty());

    ASSERT_TRUE(b.open(ZnIODevice::WriteOnly));
    EXPECT_TRUE(b.isWritable());
    EXPECT_FALSE(b.isReadable());
    EXPECT_EQ(b.write("hello "), 6);
    EXPECT_EQ(b.write(ZnByteArray("world")), 5);
    EXPECT_EQ(b.pos(), 11);
    char c;
    EXPECT_EQ(b.read(&c, 1), -1); // not readable
    EXPECT_EQ(b.errorString(), ZnString("device not open for reading"));
    b.close();
    EXPECT_EQ(str(b.data()), "hello world");

    ASSERT_TRUE(b.open(ZnIODevice::ReadOnly));
    EXPECT_EQ(b.size(), 11);
    EXPECT_EQ(b.bytesAvailable(), 11);
    EXPECT_EQ(str(b.read(5)), "hello");
    EXPECT_TRUE(b.seek(6));
    EXPECT_FALSE(b.seek(12));
    EXPECT_FALSE(b.seek(-1));
    EXPECT_EQ(b.pos(), 6);
    EXPECT_EQ(str(b.readAll()), "world");
    EXPECT_TRUE(b.atEnd());
    EXPECT_EQ(b.read(&c, 1), 0);
    EXPECT_EQ(b.write("x"), -1); // not writable
    EXPECT_EQ(b.errorString(), ZnString("device not open for writing"));
    // The array cannot be replaced under an open device.
    b.setData("other", 5);
    EXPECT_EQ(str(b.data()), "hello world");
    EXPECT_TRUE(b.reset());
    EXPECT_EQ(b.pos(), 0);
    b.close();

    // Read-write keeps the data and overwrites from the position; append
    // writes at the end wherever the position is; write-only truncates.
    ASSERT_TRUE(b.open(ZnIODevice::ReadWrite));
    EXPECT_EQ(b.write("J"), 1);
    EXPECT_TRUE(b.seek(b.size()));
    EXPECT_EQ(b.write("!"), 1);
    b.close();
    EXPECT_EQ(str(b.data()), "Jello world!");
    ASSERT_TRUE(b.open(ZnIODevice::OpenMode(ZnIODevice::ReadWrite) | ZnIODevice::Append));
    EXPECT_TRUE(b.seek(0));
    EXPECT_EQ(b.write("?"), 1);
    b.close();
    EXPECT_EQ(str(b.data()), "Jello world!?");
    ASSERT_TRUE(b.open(ZnIODevice::WriteOnly));
    b.close();
    EXPECT_EQ(b.size(), 0);

    // An external array is used in place.
    ZnByteArray external("abc");
    ZnBuffer e(&external);
    ASSERT_TRUE(e.open(ZnIODevice::OpenMode(ZnIODevice::ReadWrite) | ZnIODevice::Append));
    EXPECT_EQ(e.write("d"), 1);
    EXPECT_EQ(str(external), "abcd");
    e.setBuffer(nullptr); // closes and uses an array of its own
    EXPECT_FALSE(e.isOpen());
    EXPECT_EQ(e.size(), 0);
    EXPECT_EQ(str(external), "abcd");
}

TEST(Buffer, DataAppendedWhileReadingIsSeen)
{
    ZnBuffer b;
    b.setData("first", 5);
    ASSERT_TRUE(b.open(ZnIODevice::ReadOnly));
    EXPECT_EQ(str(b.readAll()), "first");
    EXPECT_TRUE(b.atEnd());
    EXPECT_FALSE(b.waitForReadyRead(-1)); // never blocks
    EXPECT_EQ(b.bytesAvailable(), 0);

    b.appendData(" second", 7);
    EXPECT_FALSE(b.atEnd());
    EXPECT_EQ(b.bytesAvailable(), 7);
    EXPECT_TRUE(b.waitForReadyRead(0));
    EXPECT_EQ(str(b.read(3)), " se");
    b.appendData(ZnByteArray(" third"));
    b.buffer().append("!", 1); // appending to the array directly works as well
    EXPECT_EQ(str(b.readAll()), "cond third!");
    b.appendData(nullptr, 3);
    b.appendData("x", 0);
    EXPECT_TRUE(b.atEnd());

    // An array shrunk under the reader leaves nothing to read, not a
    // negative count.
    b.buffer().resize(2);
    EXPECT_EQ(b.bytesAvailable(), 0);
    EXPECT_TRUE(b.atEnd());
    char c;
    EXPECT_EQ(b.read(&c, 1), 0);
}

TEST(IODevice, TextModeTurnsCrLfIntoLfAcrossReads)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"\r\n\r\n", "\n\n"}, {"a\rb", "a\rb"}, // a lone CR stays
        {"a\r", "a\r"},                                             // also at the end
        {"\r\r\n", "\r\n"},                                         // the second CR pairs with the LF
        {"\r", "\r"},       {"\n\r", "\n\r"},     {"x\r\r\r\ny\r", "x\r\r\ny\r"},
        {"", ""},
    };
    for (const auto &c : cases) {
        for (ZnSizeType chunk = 1; chunk <= 5; ++chunk) {
            SCOPED_TRACE(std::string(c.in) + " in reads of " + std::to_string(chunk));
            ZnBuffer b;
            b.setData(c.in, ZnSizeType(std::string(c.in).size()));
            ASSERT_TRUE(b.open(ZnIODevice::OpenMode(ZnIODevice::ReadOnly) | ZnIODevice::Text));
            EXPECT_TRUE(b.isTextModeEnabled());
            EXPECT_EQ(readInChunks(b, chunk), c.out);
        }
    }

    // Text mode can be switched off on an open device; reads are raw again.
    ZnBuffer raw;
    raw.setData("a\r\nb", 4);
    EXPECT_TRUE(raw.open(ZnIODevice::OpenMode(ZnIODevice::ReadOnly) | ZnIODevice::Text));
    raw.setTextModeEnabled(false);
    EXPECT_EQ(str(raw.readAll()), "a\r\nb");
    raw.close();
    raw.setTextModeEnabled(true); // ignored while closed
    EXPECT_FALSE(raw.isTextModeEnabled());
}

// A file in a fresh temporary folder, removed with it.
struct TempFile {
    std::string dir, path;
    TempFile()
    {
        char templ[] = "/tmp/zntext-iodevice-XXXXXX";
        const char *d = mkdtemp(templ);
        dir = d ? d : "";
        path = dir + "/file";
    }
    ~TempFile()
    {
        ZnFile::remove(ZnString::fromLocal8Bit(path.c_str()));
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    ZnString name() const { return ZnString::fromLocal8Bit(path.c_str()); }
};

TEST(File, WriteReadSeekAndRemove)
{
    TempFile t;
    ASSERT_FALSE(t.dir.empty());
    ZnFile f(t.name());
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.size(), 0);
    ASSERT_TRUE(f.open(ZnIODevice::WriteOnly)) << f.errorString().toStdString();
    EXPECT_GE(f.handle(), 0);
    EXPECT_EQ(f.write("line 1\r\nline 2\n"), 15);
    EXPECT_TRUE(f.flush());
    f.close();
    EXPECT_EQ(f.handle(), -1);
    EXPECT_TRUE(f.exists());
    EXPECT_TRUE(ZnFile::exists(t.name()));
    EXPECT_EQ(f.size(), 15);

    ASSERT_TRUE(f.open(ZnIODevice::ReadOnly));
    EXPECT_FALSE(f.isSequential());
    EXPECT_EQ(f.bytesAvailable(), 15);
    EXPECT_TRUE(f.waitForReadyRead(-1));
    EXPECT_EQ(str(f.read(4)), "line");
    EXPECT_EQ(f.pos(), 4);
    EXPECT_TRUE(f.seek(6));
    EXPECT_EQ(str(f.readAll()), "\r\nline 2\n");
    EXPECT_TRUE(f.atEnd());
    EXPECT_FALSE(f.waitForReadyRead(0));
    EXPECT_TRUE(f.reset());
    f.setTextModeEnabled(true);
    EXPECT_EQ(readInChunks(f, 3), "line 1\nline 2\n");
    // The name cannot change while the file is open.
    f.setFileName(ZnString("elsewhere"));
    EXPECT_EQ(f.fileName(), t.name());
    f.close();

    // Append adds at the end; read-write neither truncates nor appends.
    ASSERT_TRUE(f.open(ZnIODevice::OpenMode(ZnIODevice::WriteOnly) | ZnIODevice::Append));
    EXPECT_EQ(f.write("3"), 1);
    f.close();
    ASSERT_TRUE(f.open(ZnIODevice::ReadWrite));
    EXPECT_EQ(f.write("L"), 1);
    EXPECT_TRUE(f.seek(0));
    EXPECT_EQ(str(f.readAll()), "Line 1\r\nline 2\n3");
    f.close();

    // An existing file with no bytes reads as empty, not null.
    ASSERT_TRUE(f.open(ZnIODevice::OpenMode(ZnIODevice::WriteOnly) | ZnIODevice::Truncate));
    f.close();
    ASSERT_TRUE(f.open(ZnIODevice::ReadOnly));
    const ZnByteArray none = f.readAll();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isNull());
    f.close();

    EXPECT_TRUE(ZnFile::remove(t.name()));
    EXPECT_FALSE(f.exists());
    EXPECT_FALSE(ZnFile::remove(t.name()));
    EXPECT_FALSE(ZnFile::remove(ZnString()));
}

TEST(File, Errors)
{
    TempFile t;
    ASSERT_FALSE(t.dir.empty());
    ZnFile missing(t.name());
    EXPECT_FALSE(missing.open(ZnIODevice::ReadOnly));
    EXPECT_NE(missing.errorString().toStdString().find("cannot open file"), std::string::npos);
    EXPECT_FALSE(missing.isOpen());
    char c;
    EXPECT_EQ(missing.read(&c, 1), -1);
    EXPECT_FALSE(missing.open(ZnIODevice::OpenMode(ZnIODevice::WriteOnly) | ZnIODevice::ExistingOnly));
    EXPECT_FALSE(missing.exists());

    ASSERT_TRUE(missing.open(ZnIODevice::OpenMode(ZnIODevice::WriteOnly) | ZnIODevice::NewOnly));
    EXPECT_FALSE(missing.open(ZnIODevice::ReadOnly));
    EXPECT_EQ(missing.errorString(), ZnString("file already open"));
    missing.close();
    EXPECT_FALSE(missing.open(ZnIODevice::OpenMode(ZnIODevice::WriteOnly) | ZnIODevice::NewOnly)); // exists now

    ZnFile dir(ZnString::fromLocal8Bit(t.dir.c_str()));
    EXPECT_FALSE(dir.open(ZnIODevice::ReadOnly));
    EXPECT_FALSE(dir.isOpen());

    ZnFile unnamed;
    EXPECT_FALSE(unnamed.open(ZnIODevice::ReadOnly));
    EXPECT_EQ(unnamed.errorString(), ZnString("no file name given"));
    ZnFile named(t.name());
    EXPECT_FALSE(named.open(ZnIODevice::NotOpen));
    EXPECT_EQ(named.errorString(), ZnString("no read or write mode given"));
    EXPECT_FALSE(named.open(-1, ZnIODevice::ReadOnly));
    EXPECT_FALSE(named.seek(0)); // closed

    ZnFile fresh;
    EXPECT_EQ(fresh.errorString(), ZnString("Unknown error"));
}

TEST(File, PipesAreSequentialAndWaitForData)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        ZnFile in;
        ASSERT_TRUE(in.open(fds[0], ZnIODevice::ReadOnly, /*closeOnClose=*/false));
        EXPECT_EQ(in.handle(), fds[0]);
        EXPECT_TRUE(in.isSequential());
        EXPECT_FALSE(in.atEnd());
        EXPECT_FALSE(in.seek(0));
        EXPECT_FALSE(in.waitForReadyRead(0)); // nothing written yet
        ASSERT_EQ(write(fds[1], "ab\r", 3), 3);
        EXPECT_TRUE(in.waitForReadyRead(1000));
        EXPECT_EQ(str(in.read(10)), "ab\r");
        ASSERT_EQ(write(fds[1], "\ncd", 3), 3);
        close(fds[1]);
        EXPECT_EQ(str(in.readAll()), "\ncd");
        EXPECT_EQ(in.read(10).size(), 0); // the writer is gone
    }
    // The descriptor was not the file's to close.
    EXPECT_EQ(close(fds[0]), 0);

    ASSERT_EQ(pipe(fds), 0);
    {
        ZnFile out;
        ASSERT_TRUE(out.open(fds[1], ZnIODevice::WriteOnly, /*closeOnClose=*/true));
        EXPECT_EQ(out.write("xyz"), 3);
    }
    char buf[8];
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 3);
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 0); // closed with the file
    close(fds[0]);
}

} // namespace
