// ZnIODevice: a byte device that can be opened, read and written; ZnBuffer: a
// device over a ZnByteArray in memory; ZnFile: a device over a file of the
// operating system.
//
// Reads and writes move raw bytes. In text mode (OpenModeFlag::Text, or
// setTextModeEnabled(true)) a read turns each CR LF pair into LF; writes are
// never translated (line ends are LF on this platform). A device never throws:
// failures give -1 (or false) and an errorString().
//
// ZnBuffer reads from its array at the current position and sees data that
// the application appends to buffer() while the device is open, so a reader
// fed from a ZnBuffer can be suspended and resumed as data arrives.
// waitForReadyRead never blocks on a ZnBuffer or a regular file.
//
// Thread rules: one device is used by one thread at a time. Costs: reads and
// writes are linear in the bytes moved; ZnFile reads through the operating
// system without a buffer of its own.
#pragma once

#include <zntext/core/flags.h>
#include <zntext/core/string.h>

// The interface of a byte device: open, read, write, seek, close, with an
// error string instead of exceptions. The XML reader and ZnDataStream read
// from one.
//
//     ZnFile file(ZnString("notes.txt"));
//     if (file.open(ZnIODevice::ReadOnly | ZnIODevice::Text))
//         ZnByteArray all = file.readAll();
class ZN_EXPORT ZnIODevice {
public:
    enum OpenModeFlag : std::uint32_t {
        NotOpen = 0x0000,
        ReadOnly = 0x0001,
        WriteOnly = 0x0002,
        ReadWrite = ReadOnly | WriteOnly,
        Append = 0x0004,      // writes go to the end
        Truncate = 0x0008,    // ZnFile: empty the file when opening it for writing
        Text = 0x0010,        // reads turn CR LF into LF
        Unbuffered = 0x0020,  // accepted for compatibility; devices here do not buffer
        NewOnly = 0x0040,     // ZnFile: fail if the file exists
        ExistingOnly = 0x0080 // ZnFile: fail if the file does not exist
    };
    using OpenMode = ZnFlags<OpenModeFlag>;

    ZnIODevice();
    virtual ~ZnIODevice();
    ZnIODevice(const ZnIODevice &) = delete;
    ZnIODevice &operator=(const ZnIODevice &) = delete;

    virtual bool open(OpenMode mode);
    virtual void close();
    bool isOpen() const noexcept;
    OpenMode openMode() const noexcept;
    bool isReadable() const noexcept;
    bool isWritable() const noexcept;
    void setTextModeEnabled(bool enabled) noexcept;
    bool isTextModeEnabled() const noexcept;

    // Random access: sequential devices report pos() 0 and refuse seek.
    virtual bool isSequential() const;
    virtual ZnSizeType pos() const;
    virtual ZnSizeType size() const;
    virtual bool seek(ZnSizeType pos);
    virtual bool atEnd() const;
    virtual bool reset();
    virtual ZnSizeType bytesAvailable() const;
    // Waits at most `msecs` milliseconds (-1: no limit) until data can be
    // read; true when some can. The base implementation returns false.
    virtual bool waitForReadyRead(int msecs);

    // Up to maxSize bytes; the count read, 0 at the end, -1 on error or when
    // the device is not readable.
    ZnSizeType read(char *data, ZnSizeType maxSize);
    ZnByteArray read(ZnSizeType maxSize);
    ZnByteArray readAll();
    // The count written, -1 on error or when the device is not writable.
    ZnSizeType write(const char *data, ZnSizeType size);
    ZnSizeType write(const ZnByteArray &data) { return write(data.constData(), data.size()); }
    ZnSizeType write(const char *cstr);

    ZnString errorString() const;

protected:
    // The device's own transfer, in raw bytes; -1 on error.
    virtual ZnSizeType readData(char *data, ZnSizeType maxSize) = 0;
    virtual ZnSizeType writeData(const char *data, ZnSizeType size) = 0;
    void setOpenMode(OpenMode mode) noexcept;
    void setErrorString(const ZnString &text);

private:
    struct Record;
    Record *d;
};

ZN_DECLARE_FLAG_OPERATORS(ZnIODevice::OpenModeFlag)

// A device over a ZnByteArray in memory, its own or the caller's; it sees
// bytes appended to the array while it is open.
//
//     ZnBuffer buffer;
//     buffer.open(ZnIODevice::WriteOnly);
//     buffer.write("hello");
class ZN_EXPORT ZnBuffer : public ZnIODevice {
public:
    // Works on an array of its own.
    ZnBuffer();
    // Works on *external, which must outlive the buffer (null: an array of its own).
    explicit ZnBuffer(ZnByteArray *external);
    ~ZnBuffer() override;

    ZnByteArray &buffer();
    const ZnByteArray &buffer() const;
    const ZnByteArray &data() const { return buffer(); }
    // Replace the array's contents; refused while the device is open.
    void setData(const ZnByteArray &data);
    void setData(const char *data, ZnSizeType size) { setData(ZnByteArray(data, size)); }
    // Use *external (null: an array of its own); closes the device first.
    void setBuffer(ZnByteArray *external);
    // Appends bytes at the end of the array, open or not; a suspended reader
    // sees them on its next fetch.
    void appendData(const char *data, ZnSizeType size);
    void appendData(const ZnByteArray &data) { appendData(data.constData(), data.size()); }

    bool open(OpenMode mode) override;
    void close() override;
    ZnSizeType pos() const override;
    ZnSizeType size() const override;
    bool seek(ZnSizeType pos) override;
    bool atEnd() const override;
    ZnSizeType bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    ZnSizeType readData(char *data, ZnSizeType maxSize) override;
    ZnSizeType writeData(const char *data, ZnSizeType size) override;

private:
    struct Record;
    Record *b;
};

// A device over a file of the operating system, named by a path.
//
//     ZnFile out(ZnString("out.txt"));
//     if (!out.open(ZnIODevice::WriteOnly | ZnIODevice::Truncate))
//         std::cerr << out.errorString() << '\n';
class ZN_EXPORT ZnFile : public ZnIODevice {
public:
    ZnFile();
    explicit ZnFile(const ZnString &fileName);
    ~ZnFile() override; // closes the file

    void setFileName(const ZnString &fileName);
    ZnString fileName() const;
    bool exists() const;
    static bool exists(const ZnString &fileName);
    static bool remove(const ZnString &fileName);

    bool open(OpenMode mode) override;
    // Works on an open descriptor (for example 0 for standard input); the
    // descriptor is closed by close() only when `closeOnClose` is true.
    bool open(int fd, OpenMode mode, bool closeOnClose = false);
    void close() override;
    int handle() const; // the descriptor, -1 when closed
    bool flush();

    bool isSequential() const override;
    ZnSizeType pos() const override;
    ZnSizeType size() const override;
    bool seek(ZnSizeType pos) override;
    bool atEnd() const override;
    ZnSizeType bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;

protected:
    ZnSizeType readData(char *data, ZnSizeType maxSize) override;
    ZnSizeType writeData(const char *data, ZnSizeType size) override;

private:
    struct Record;
    Record *f;
};
