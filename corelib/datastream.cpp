// ZnDataStream. Covered by tests/core/test_datastream.cpp.

#include <zntext/core/datastream.h>
#include <zntext/core/iodevice.h>

#include <cstring>
#include <limits>

namespace {

// Converts integers, floating-point values, strings and byte arrays to and from a flat byte
// format, held in an array in memory or moved through a device. The stream operators reduce a
// value to fixed-width integers or to a length prefix and a payload; readInteger and writeInteger
// settle the byte order, while readBytes, readPayload and writeBytes move the bytes. They share a
// position and a status whose first error sticks and makes canRead and canWrite refuse further
// transfers, so a caller may chain operators and check once at the end. No type tags are stored:
// values must be read in the order and with the types they were written.
constexpr std::uint32_t NullLength = 0xffffffffu;     // a null string or array
constexpr std::uint32_t ExtendedLength = 0xfffffffeu; // a 64-bit length follows

// What a container here can hold: ZnSizeType is signed, and a string's byte
// count is twice its units.
constexpr std::uint64_t MaxLength = std::uint64_t(std::numeric_limits<ZnSizeType>::max()) / 2;

// Goes through the unsigned type of the same width, so signed integers and char16_t can share it;
// 0x1234 becomes 0x3412.
template <typename T> T byteSwap(T v) noexcept
{
    if constexpr (sizeof(T) == 1) {
        return v;
    } else if constexpr (sizeof(T) == 2) {
        return T(__builtin_bswap16(std::uint16_t(v)));
    } else if constexpr (sizeof(T) == 4) {
        return T(__builtin_bswap32(std::uint32_t(v)));
    } else {
        static_assert(sizeof(T) == 8, "integers of 1, 2, 4 or 8 bytes");
        return T(__builtin_bswap64(std::uint64_t(v)));
    }
}

// Swapping is needed when (order == BigEndian) equals this flag: a big-endian stream on a
// little-endian host, or the reverse. In the other two cases the bytes already lie in stream
// order.
constexpr bool hostIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

} // namespace

ZnDataStream::ZnDataStream() noexcept = default;

ZnDataStream::ZnDataStream(const ZnByteArray &data) noexcept : m_readData(data), m_mode(ReadOnly) {}

ZnDataStream::ZnDataStream(ZnByteArray *array, OpenMode mode) noexcept
{
    if (!array)
        return;
    // The flags are tested in order and the first match wins. ReadOnly combined with WriteOnly
    // therefore gives a reading stream and leaves the array as it was, and Append combined with
    // WriteOnly keeps the old contents, because only the last branch clears them.
    if (mode.toInt() & ReadOnly) {
        m_readData = *array;
        m_mode = ReadOnly;
    } else if (mode.toInt() & Append) {
        // Only the pointer is kept, so the array has to outlive the writes made through this
        // stream.
        m_writeTarget = array;
        m_mode = Append;
    } else if (mode.toInt() & WriteOnly) {
        array->clear();
        m_writeTarget = array;
        m_mode = WriteOnly;
    }
}

ZnDataStream::ZnDataStream(ZnIODevice *device) noexcept : m_device(device)
{
    if (device)
        m_mode = OpenMode(ReadOnly) | WriteOnly; // the device's own mode decides each transfer
}

ZnDataStream::~ZnDataStream() = default;

void ZnDataStream::setStatus(Status status) noexcept
{
    // Later errors cannot hide the first one, and passing Ok does not clear an error that is
    // already set.
    if (m_status == Ok)
        m_status = status;
}

bool ZnDataStream::atEnd() const
{
    if (m_device)
        return m_device->atEnd();
    // An array stream that is not open for reading counts as being at its end.
    return !(m_mode.toInt() & ReadOnly) || m_pos >= m_readData.size();
}

bool ZnDataStream::canRead() noexcept
{
    if (m_status != Ok)
        return false;
    // The version is checked before each read, since a layout outside the known range cannot be
    // interpreted. Reading reports this as corrupt data, while canWrite reports it as a failed
    // write.
    if (m_version < Version1 || m_version > CurrentVersion) {
        setStatus(ReadCorruptData);
        return false;
    }
    if (m_device ? !m_device->isReadable() : !(m_mode.toInt() & ReadOnly)) {
        setStatus(ReadPastEnd);
        return false;
    }
    return true;
}

bool ZnDataStream::canWrite() noexcept
{
    if (m_status != Ok)
        return false;
    const bool writable = m_device ? m_device->isWritable() : m_writeTarget != nullptr;
    if (!writable || m_version < Version1 || m_version > CurrentVersion) {
        setStatus(WriteFailed);
        return false;
    }
    return true;
}

// Up to n bytes from the array or the device, without touching the status.
ZnSizeType ZnDataStream::rawRead(char *out, ZnSizeType n)
{
    if (m_device) {
        // A device may deliver less than asked (a buffer filled in pieces).
        ZnSizeType got = 0;
        // Asks again until n bytes have arrived or the device returns zero or an error, so a short
        // result means that the device had no more to give at this time.
        while (got < n) {
            const ZnSizeType r = m_device->read(out + got, n - got);
            if (r <= 0)
                break;
            got += r;
        }
        m_pos += got;
        return got;
    }
    // Relies on m_pos never passing the end of the array; the read paths either stop at the size
    // or set the position exactly to it.
    const ZnSizeType left = m_readData.size() - m_pos;
    const ZnSizeType k = n < left ? n : left;
    if (k > 0)
        std::memcpy(out, m_readData.constData() + m_pos, std::size_t(k));
    m_pos += k;
    return k;
}

bool ZnDataStream::readBytes(void *out, ZnSizeType n)
{
    if (!canRead())
        return false;
    // Compared with the remainder, not as m_pos + n, which could overflow for a huge n. Nothing is
    // copied on failure, and atEnd() is true afterwards.
    if (!m_device && n > m_readData.size() - m_pos) {
        m_pos = m_readData.size(); // what was left is spent on the failed value
        setStatus(ReadPastEnd);
        return false;
    }
    if (rawRead(static_cast<char *>(out), n) != n) {
        setStatus(ReadPastEnd);
        return false;
    }
    return true;
}

// The next n bytes of a length-prefixed value, or null (status set). From
// an array they are read in place; from a device into *holder, in blocks
// that double, so a length the device cannot back costs little.
const char *ZnDataStream::readPayload(ZnSizeType n, ZnByteArray *holder)
{
    if (!m_device) {
        // The same test as in readBytes, made before the pointer is formed. The returned pointer
        // leads into m_readData and has no alignment guarantee, because the payload may start at
        // any offset.
        if (n > m_readData.size() - m_pos) {
            m_pos = m_readData.size();
            setStatus(ReadPastEnd);
            return nullptr;
        }
        const char *p = m_readData.constData() + m_pos;
        m_pos += n;
        return p;
    }
    constexpr ZnSizeType firstBlock = 64 * 1024;
    *holder = ZnByteArray("", 0);
    // With n = 300000 the blocks are 65536, 65536, 131072 and finally 37856 bytes. Memory thus
    // grows only after the device has delivered the earlier blocks. For n = 0 the loop is skipped
    // and the result is an empty payload, not a failure.
    while (holder->size() < n) {
        const ZnSizeType have = holder->size();
        ZnSizeType block = have < firstBlock ? firstBlock : have;
        if (block > n - have)
            block = n - have;
        holder->resize(have + block);
        const ZnSizeType got = rawRead(holder->data() + have, block);
        if (got != block) {
            // A partial payload is dropped, so the caller sees either the whole value or none of
            // it.
            holder->clear();
            setStatus(ReadPastEnd);
            return nullptr;
        }
    }
    return holder->constData();
}

void ZnDataStream::writeBytes(const void *in, ZnSizeType n)
{
    if (!canWrite())
        return;
    if (m_device) {
        // A short write counts as a failure, and m_pos is then not advanced, even if the device
        // took some of the bytes.
        if (n > 0 && m_device->write(static_cast<const char *>(in), n) != n)
            setStatus(WriteFailed);
        else
            m_pos += n;
        return;
    }
    if (n == 0) {
        // Writing zero bytes still turns a null target into an empty one, so the caller can tell
        // that a write took place.
        if (m_writeTarget->isNull())
            *m_writeTarget = ZnByteArray("", 0);
        return;
    }
    m_writeTarget->append(static_cast<const char *>(in), n);
    m_pos += n;
}

template <typename T> ZnDataStream &ZnDataStream::readInteger(T &v)
{
    T raw{};
    if (!readBytes(&raw, sizeof raw)) {
        // A failed read gives zero instead of leaving the old value, and the operators built on
        // this inherit it: false for bool, 0.0 for floating point.
        v = T(0);
        return *this;
    }
    const bool swap = (m_byteOrder == BigEndian) == hostIsLittleEndian;
    v = swap ? byteSwap(raw) : raw;
    return *this;
}

template <typename T> ZnDataStream &ZnDataStream::writeInteger(T v)
{
    const bool swap = (m_byteOrder == BigEndian) == hostIsLittleEndian;
    const T raw = swap ? byteSwap(v) : v;
    writeBytes(&raw, sizeof raw);
    return *this;
}

// ---- reading --------------------------------------------------------------------

ZnDataStream &ZnDataStream::operator>>(bool &v)
{
    std::uint8_t b = 0;
    readInteger(b);
    // The writer stores 0 or 1, but any nonzero byte is accepted as true.
    v = b != 0;
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(char &v)
{
    // Read as an unsigned byte, so the result does not depend on whether char is signed on the
    // platform.
    std::uint8_t b = 0;
    readInteger(b);
    v = char(b);
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(std::int8_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::uint8_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::int16_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::uint16_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::int32_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::uint32_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::int64_t &v)
{
    return readInteger(v);
}
ZnDataStream &ZnDataStream::operator>>(std::uint64_t &v)
{
    return readInteger(v);
}

ZnDataStream &ZnDataStream::operator>>(char16_t &v)
{
    std::uint16_t u = 0;
    readInteger(u);
    v = char16_t(u);
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(ZnChar &v)
{
    char16_t u = 0;
    *this >> u;
    v = ZnChar(u);
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(float &v)
{
    std::uint32_t bits = 0;
    readInteger(bits);
    // The bit pattern is copied, not converted, so NaN payloads and the sign of zero are part of
    // what is stored. The integer detour lets readInteger handle the byte order.
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(double &v)
{
    std::uint64_t bits = 0;
    readInteger(bits);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

// Returns -1 both for a null value and for a failure. Callers tell them apart by *isNull or by the
// status, which stays Ok for null.
ZnSizeType ZnDataStream::readLength(bool *isNull)
{
    if (isNull)
        *isNull = false;
    std::uint32_t first = 0;
    readInteger(first);
    if (m_status != Ok)
        return -1;
    if (first == NullLength) {
        if (isNull)
            *isNull = true;
        return -1;
    }
    if (first != ExtendedLength)
        return ZnSizeType(first);
    std::uint64_t wide = 0;
    readInteger(wide);
    if (m_status != Ok)
        return -1;
    // The long form is only for lengths the short one cannot carry.
    if (wide < ExtendedLength || wide > MaxLength) {
        // A long form that holds 10 is rejected, although a short prefix of 10 is fine, so each
        // length has one valid encoding. The upper bound keeps the cast to the signed size type
        // from overflowing.
        setStatus(ReadCorruptData);
        return -1;
    }
    return ZnSizeType(wide);
}

ZnSizeType ZnDataStream::readCount()
{
    bool isNull = false;
    const ZnSizeType n = readLength(&isNull);
    // A container can be null but a count cannot, so the null marker is an error here, and the
    // result is -1 as for other failures.
    if (isNull)
        setStatus(ReadCorruptData);
    return n;
}

ZnDataStream &ZnDataStream::operator>>(ZnByteArray &v)
{
    // Cleared first, so that a null marker, a bad length or missing data leaves no trace of the
    // old value.
    v.clear();
    bool isNull = false;
    const ZnSizeType n = readLength(&isNull);
    if (n < 0)
        return *this;
    // Checked before allocating: a length may claim more than the data holds.
    ZnByteArray holder;
    const char *p = readPayload(n, &holder);
    if (!p)
        return *this;
    // For a device the holder already contains the payload; for an array p points into the
    // stream's own data, and a new value is built from it.
    v = m_device ? holder : ZnByteArray(p, n);
    return *this;
}

ZnDataStream &ZnDataStream::operator>>(ZnString &v)
{
    v.clear();
    bool isNull = false;
    const ZnSizeType bytes = readLength(&isNull);
    if (bytes < 0)
        return *this;
    // The prefix counts bytes, not UTF-16 units, so an odd number cannot describe a string.
    if (bytes % 2) {
        setStatus(ReadCorruptData);
        return *this;
    }
    ZnByteArray holder;
    const char *p = readPayload(bytes, &holder);
    if (!p)
        return *this;
    const ZnSizeType units = bytes / 2;
    ZnString s = ZnString::uninitialized(units);
    if (units) {
        char16_t *out = reinterpret_cast<char16_t *>(s.data());
        // Copied as bytes because p may be misaligned for char16_t. The swap then works in place
        // on the copy and leaves the source data unchanged.
        std::memcpy(out, p, std::size_t(bytes));
        if ((m_byteOrder == BigEndian) == hostIsLittleEndian)
            for (ZnSizeType i = 0; i < units; ++i)
                out[i] = byteSwap(out[i]);
    }
    v = s;
    return *this;
}

// Takes bytes without a prefix or byte swapping. If the data runs short, the bytes obtained are
// still delivered and counted, with ReadPastEnd set; -1 means that nothing was attempted.
ZnSizeType ZnDataStream::readRawData(char *data, ZnSizeType length)
{
    if (length < 0 || !canRead())
        return -1;
    const ZnSizeType n = rawRead(data, length);
    if (n < length)
        setStatus(ReadPastEnd);
    return n;
}

ZnSizeType ZnDataStream::skipRawData(ZnSizeType length)
{
    if (length < 0 || !canRead())
        return -1;
    ZnSizeType n = 0;
    if (m_device) {
        char scratch[4096];
        // A device is skipped by reading and discarding, which works without seeking. Skipping
        // 10000 bytes takes reads of 4096, 4096 and 1808.
        while (n < length) {
            const ZnSizeType want = length - n < ZnSizeType(sizeof scratch) ? length - n : ZnSizeType(sizeof scratch);
            const ZnSizeType got = rawRead(scratch, want);
            n += got;
            if (got < want)
                break;
        }
    } else {
        const ZnSizeType left = m_readData.size() - m_pos;
        n = length < left ? length : left;
        m_pos += n;
    }
    if (n < length)
        setStatus(ReadPastEnd);
    return n;
}

// ---- writing --------------------------------------------------------------------

ZnDataStream &ZnDataStream::operator<<(bool v)
{
    return writeInteger(std::uint8_t(v ? 1 : 0));
}
ZnDataStream &ZnDataStream::operator<<(char v)
{
    return writeInteger(std::uint8_t(v));
}
ZnDataStream &ZnDataStream::operator<<(std::int8_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::uint8_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::int16_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::uint16_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::int32_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::uint32_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::int64_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(std::uint64_t v)
{
    return writeInteger(v);
}
ZnDataStream &ZnDataStream::operator<<(char16_t v)
{
    return writeInteger(std::uint16_t(v));
}
ZnDataStream &ZnDataStream::operator<<(ZnChar v)
{
    return writeInteger(std::uint16_t(v.unicode()));
}

ZnDataStream &ZnDataStream::operator<<(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return writeInteger(bits);
}

ZnDataStream &ZnDataStream::operator<<(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return writeInteger(bits);
}

void ZnDataStream::writeLength(ZnSizeType length)
{
    if (length < 0) {
        setStatus(WriteFailed);
        return;
    }
    // Values from 0xfffffffe up would collide with the two markers. 0xfffffffd still fits in 4
    // bytes, while 0xfffffffe is written as the marker followed by 8 bytes, 12 in all.
    if (std::uint64_t(length) < ExtendedLength) {
        writeInteger(std::uint32_t(length));
    } else {
        writeInteger(ExtendedLength);
        writeInteger(std::uint64_t(length));
    }
}

void ZnDataStream::writeNullLength()
{
    writeInteger(NullLength);
}

ZnDataStream &ZnDataStream::operator<<(const ZnByteArray &v)
{
    // Null and empty stay distinct: null is the marker alone, empty is a zero length with no
    // payload.
    if (v.isNull()) {
        writeNullLength();
        return *this;
    }
    writeLength(v.size());
    writeBytes(v.constData(), v.size());
    return *this;
}

ZnDataStream &ZnDataStream::operator<<(const ZnString &v)
{
    if (v.isNull()) {
        writeNullLength();
        return *this;
    }
    // Detect and prevent integer overflow: the byte count is twice the units.
    if (v.size() > std::numeric_limits<ZnSizeType>::max() / 2) {
        setStatus(WriteFailed);
        return *this;
    }
    writeLength(v.size() * 2);
    if (!canWrite())
        return *this;
    if ((m_byteOrder == BigEndian) != hostIsLittleEndian) {
        writeBytes(v.utf16(), v.size() * 2);
        return *this;
    }
    // Swapped in blocks so that a long string needs no second copy.
    char16_t block[512];
    const char16_t *p = v.utf16();
    ZnSizeType left = v.size();
    // A string of 1300 units goes out in blocks of 512, 512 and 276. The status is checked each
    // time, so a failed block ends the loop.
    while (left > 0 && m_status == Ok) {
        const ZnSizeType n = left < ZnSizeType(512) ? left : ZnSizeType(512);
        for (ZnSizeType i = 0; i < n; ++i)
            block[i] = byteSwap(p[i]);
        writeBytes(block, n * 2);
        p += n;
        left -= n;
    }
    return *this;
}

ZnDataStream &ZnDataStream::operator<<(const char *v)
{
    if (!v) {
        writeNullLength();
        return *this;
    }
    // The terminating zero is neither counted nor written. The layout equals that of a byte array,
    // so the text can be read back as ZnByteArray.
    const ZnSizeType n = ZnSizeType(std::strlen(v));
    writeLength(n);
    writeBytes(v, n);
    return *this;
}

ZnSizeType ZnDataStream::writeRawData(const char *data, ZnSizeType length)
{
    if (length < 0 || !canWrite())
        return -1;
    writeBytes(data, length);
    // writeBytes returns nothing, so success is read from the status, which was Ok when canWrite
    // let the call through.
    return m_status == Ok ? length : -1;
}
