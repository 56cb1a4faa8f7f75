// ZnBuffer: a device over a byte array in memory. Covered by
// tests/core/test_iodevice.cpp.

#include <zntext/core/iodevice.h>

#include <cstring>

// Reads and writes a byte array in memory through the device interface. The record holds an array
// of its own, a pointer to the array in use and one position shared by reading and writing. A
// caller's array is only pointed to, so it must outlive its use here. Because buffer() hands out
// the array itself, its size can change between calls. open() may empty the array and sets the
// position, so it comes before any transfer.
struct ZnBuffer::Record {
    ZnByteArray own;
    ZnByteArray *array = &own;
    ZnSizeType position = 0;
};

ZnBuffer::ZnBuffer() : b(new Record) {}

ZnBuffer::ZnBuffer(ZnByteArray *external) : b(new Record)
{
    if (external)
        b->array = external;
}

ZnBuffer::~ZnBuffer()
{
    delete b;
}

ZnByteArray &ZnBuffer::buffer()
{
    return *b->array;
}

const ZnByteArray &ZnBuffer::buffer() const
{
    return *b->array;
}

void ZnBuffer::setData(const ZnByteArray &data)
{
    if (isOpen()) {
        setErrorString(ZnString("ZnBuffer::setData: buffer is open"));
        return;
    }
    *b->array = data;
    b->position = 0;
}

void ZnBuffer::setBuffer(ZnByteArray *external)
{
    // Closing first means the array is never swapped under an open device. Null switches back to
    // the own array, which still has its old content.
    close();
    b->array = external ? external : &b->own;
    b->position = 0;
}

void ZnBuffer::appendData(const char *data, ZnSizeType size)
{
    if (data && size > 0)
        b->array->append(data, size);
}

bool ZnBuffer::open(OpenMode mode)
{
    if ((mode.toInt() & ReadWrite) == 0) {
        setErrorString(ZnString("ZnBuffer::open: no read or write mode given"));
        return false;
    }
    // Writing without reading or Append starts from an empty array; ReadWrite keeps the content.
    if (mode.testFlag(Truncate) || ((mode.toInt() & ReadWrite) == WriteOnly && !mode.testFlag(Append)))
        b->array->resize(0);
    ZnIODevice::open(mode);
    b->position = mode.testFlag(Append) ? b->array->size() : 0;
    return true;
}

void ZnBuffer::close()
{
    ZnIODevice::close();
}

ZnSizeType ZnBuffer::pos() const
{
    return b->position;
}

ZnSizeType ZnBuffer::size() const
{
    return b->array->size();
}

bool ZnBuffer::seek(ZnSizeType pos)
{
    if (pos < 0 || pos > b->array->size())
        return false;
    b->position = pos;
    return true;
}

bool ZnBuffer::atEnd() const
{
    return b->position >= b->array->size();
}

ZnSizeType ZnBuffer::bytesAvailable() const
{
    // The array may have been shrunk below the position through buffer().
    const ZnSizeType left = b->array->size() - b->position;
    return isReadable() && left > 0 ? left : 0;
}

bool ZnBuffer::waitForReadyRead(int)
{
    return bytesAvailable() > 0;
}

ZnSizeType ZnBuffer::readData(char *data, ZnSizeType maxSize)
{
    const ZnSizeType left = b->array->size() - b->position;
    const ZnSizeType n = left < maxSize ? left : maxSize;
    // Negative when the array has shrunk below the position.
    if (n <= 0)
        return 0;
    std::memcpy(data, b->array->constData() + b->position, std::size_t(n));
    b->position += n;
    return n;
}

ZnSizeType ZnBuffer::writeData(const char *data, ZnSizeType size)
{
    // Append writes at the end, wherever seek() went before.
    if (openMode().testFlag(Append))
        b->position = b->array->size();
    // With 10 bytes and position 8, writing 5 overwrites two bytes and grows the array to 13.
    const ZnSizeType end = b->position + size;
    if (end > b->array->size())
        b->array->resize(end);
    std::memcpy(b->array->data() + b->position, data, std::size_t(size));
    b->position = end;
    return size;
}
