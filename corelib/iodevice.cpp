// ZnIODevice: open mode, text-mode reads and the error string shared by every
// device. Covered by tests/core/test_iodevice.cpp.

#include <zntext/core/iodevice.h>

#include <cstring>

struct ZnIODevice::Record {
    OpenMode mode;
    ZnString errorString;
    bool pendingCr = false;   // text mode: a CR ended the last read; its LF may follow
    bool hasHeldByte = false; // text mode: a byte read behind a held CR, not yet delivered
    char heldByte = 0;
};

ZnIODevice::ZnIODevice() : d(new Record) {}

ZnIODevice::~ZnIODevice()
{
    delete d;
}

bool ZnIODevice::open(OpenMode mode)
{
    d->mode = mode;
    d->pendingCr = d->hasHeldByte = false;
    return true;
}

void ZnIODevice::close()
{
    d->mode = NotOpen;
    d->pendingCr = d->hasHeldByte = false;
}

bool ZnIODevice::isOpen() const noexcept
{
    return (d->mode.toInt() & ReadWrite) != 0;
}

ZnIODevice::OpenMode ZnIODevice::openMode() const noexcept
{
    return d->mode;
}

bool ZnIODevice::isReadable() const noexcept
{
    return (d->mode.toInt() & ReadOnly) != 0;
}

bool ZnIODevice::isWritable() const noexcept
{
    return (d->mode.toInt() & WriteOnly) != 0;
}

void ZnIODevice::setTextModeEnabled(bool enabled) noexcept
{
    if (isOpen())
        d->mode.setFlag(Text, enabled);
}

bool ZnIODevice::isTextModeEnabled() const noexcept
{
    return d->mode.testFlag(Text);
}

bool ZnIODevice::isSequential() const
{
    return false;
}

ZnSizeType ZnIODevice::pos() const
{
    return 0;
}

ZnSizeType ZnIODevice::size() const
{
    return 0;
}

bool ZnIODevice::seek(ZnSizeType)
{
    return false;
}

bool ZnIODevice::atEnd() const
{
    return !isOpen() || bytesAvailable() <= 0;
}

bool ZnIODevice::reset()
{
    return seek(0);
}

ZnSizeType ZnIODevice::bytesAvailable() const
{
    return 0;
}

bool ZnIODevice::waitForReadyRead(int)
{
    return false;
}

ZnSizeType ZnIODevice::read(char *data, ZnSizeType maxSize)
{
    if (!isReadable()) {
        setErrorString(ZnString("device not open for reading"));
        return -1;
    }
    if (maxSize <= 0 || !data)
        return 0;
    if (!isTextModeEnabled())
        return readData(data, maxSize);

    // Text mode: CR LF becomes LF. A CR at the end of one read is held back
    // until the next read tells whether an LF follows it.
    ZnSizeType have = 0;
    if (d->pendingCr) {
        d->pendingCr = false;
        data[0] = '\r';
        have = 1;
    }
    ZnSizeType n;
    if (have == 1 && maxSize == 1) {
        char c;
        n = readData(&c, 1);
        if (n <= 0)
            return 1; // the held CR ended the data
        if (c == '\n') {
            data[0] = '\n';
            return 1;
        }
        // Deliver the CR now and examine c on its own next time.
        if (c == '\r') {
            d->pendingCr = true;
            return 1;
        }
        // A one-byte read has room for the CR only: c waits for the next read.
        d->heldByte = c;
        d->hasHeldByte = true;
        return 1;
    }
    if (d->hasHeldByte && have < maxSize) {
        data[have++] = d->heldByte;
        d->hasHeldByte = false;
    }
    n = readData(data + have, maxSize - have);
    if (n < 0) {
        if (have == 0)
            return -1;
        n = 0;
    }
    const ZnSizeType total = have + n;
    ZnSizeType w = 0;
    for (ZnSizeType r = 0; r < total; ++r) {
        const char c = data[r];
        if (c == '\r') {
            if (r + 1 < total) {
                if (data[r + 1] == '\n')
                    continue;
            } else if (n > 0) {
                d->pendingCr = true; // may be the first half of a pair
                continue;
            }
        }
        data[w++] = c;
    }
    // A read that brought only a CR, now held back, has nothing to deliver
    // yet; 0 would read as the end of the data, so read on (once: the next
    // read starts with the held CR and delivers at least one byte).
    if (w == 0 && d->pendingCr)
        return read(data, maxSize);
    return w;
}

ZnByteArray ZnIODevice::read(ZnSizeType maxSize)
{
    if (maxSize <= 0)
        return ZnByteArray();
    ZnByteArray out = ZnByteArray::uninitialized(maxSize);
    ZnSizeType n = read(out.data(), maxSize);
    out.resize(n < 0 ? 0 : n);
    return out;
}

ZnByteArray ZnIODevice::readAll()
{
    ZnByteArray out;
    if (!isReadable())
        return out;
    char block[16384];
    for (;;) {
        ZnSizeType n = read(block, ZnSizeType(sizeof block));
        if (n <= 0)
            break;
        out.append(block, n);
    }
    if (out.isNull())
        out = ZnByteArray("", 0);
    return out;
}

ZnSizeType ZnIODevice::write(const char *data, ZnSizeType size)
{
    if (!isWritable()) {
        setErrorString(ZnString("device not open for writing"));
        return -1;
    }
    if (size <= 0)
        return 0;
    return writeData(data, size);
}

ZnSizeType ZnIODevice::write(const char *cstr)
{
    return write(cstr, cstr ? ZnSizeType(std::strlen(cstr)) : 0);
}

ZnString ZnIODevice::errorString() const
{
    return d->errorString.isNull() ? ZnString("Unknown error") : d->errorString;
}

void ZnIODevice::setOpenMode(OpenMode mode) noexcept
{
    d->mode = mode;
}

void ZnIODevice::setErrorString(const ZnString &text)
{
    d->errorString = text;
}
