// ZnDataStream: binary serialisation of values to and from a byte array or a
// ZnIODevice, in a documented, versioned format that does not depend on the
// host.
//
// Format version 1 (Version1, the current one). Multi-byte values are in the
// stream's byte order, big-endian unless setByteOrder() says otherwise:
//
//   bool                      1 byte: 0 false, 1 true (any non-zero reads as true)
//   char, int8_t, uint8_t     1 byte
//   int16_t, uint16_t,
//   ZnChar, char16_t          2 bytes
//   int32_t, uint32_t         4 bytes
//   int64_t, uint64_t,
//   long long, unsigned ...   8 bytes
//   float                     4 bytes, IEEE 754 binary32 (bit pattern kept, NaNs included)
//   double                    8 bytes, IEEE 754 binary64 (bit pattern kept)
//   enum types                their underlying integer type
//   length L                  uint32: L itself when L < 0xFFFFFFFE; 0xFFFFFFFF for "null";
//                             0xFFFFFFFE followed by L as a uint64 when L >= 0xFFFFFFFE
//   ZnByteArray               length in bytes, then the bytes; a null array is the null length
//   ZnString                  length in bytes (twice the units), then the UTF-16 code units;
//                             a null string is the null length
//   const char *              as the ZnByteArray of its bytes, without the terminator
//                             (a null pointer writes a null array); read back as a ZnByteArray
//   ZnList<T>                 count (a length, never null), then the elements in order
//   ZnMap<K,V>, ZnHash<K,V>   count, then key and value of each entry (a map in key order)
//   std::pair<A,B>            first, then second
//
// Other types add their own operators on top of these (they document their
// layout in their headers). A program that keeps data beyond its own run
// should write the version it used first and set it on the reading stream.
//
// Errors: the status keeps the first failure and stays until resetStatus().
// ReadPastEnd: the data ended inside a value; ReadCorruptData: a value that
// cannot be right (an odd byte count for a string, a null or non-canonical
// count, an unsupported version); WriteFailed: nothing to write to, or a
// read-only stream. After a failure every read yields the type's default (a
// null string, an empty list, 0) without consuming input, and writes do
// nothing, so a chain `in >> a >> b >> c` can be checked once at the end.
// Hostile input cannot make the stream allocate much more than the data it
// holds: on a byte array a length is checked against the bytes left before
// anything is allocated; on a device, data of a claimed length is read in
// growing blocks, so a length the device cannot back fails after at most
// about twice the bytes it did deliver.
//
// Cost: linear in the bytes moved. Thread rules: one stream is used by one
// thread at a time; the array or device it uses belongs to that thread
// meanwhile.
#pragma once

#include <zntext/core/containers.h>
#include <zntext/core/flags.h>

#include <type_traits>
#include <utility>

class ZnIODevice;

// Writes values to, and reads them from, a byte array or a device in the
// host-independent binary format above; a failure sets status() and later
// reads give default values.
//
//     ZnByteArray bytes;
//     ZnDataStream out(&bytes, ZnDataStream::WriteOnly);
//     out << ZnString("name") << std::int32_t(42);
class ZN_EXPORT ZnDataStream {
public:
    enum Version {
        Version1 = 1,             // the format above
        CurrentVersion = Version1 // what new streams use
    };
    enum ByteOrder {
        BigEndian = 0,   // network order, the default
        LittleEndian = 1 // host order on x86-64 and most ARM systems
    };
    enum Status {
        Ok = 0,              // no failure so far
        ReadPastEnd = 1,     // the data ended inside a value
        ReadCorruptData = 2, // a value that cannot be right
        WriteFailed = 3      // nothing to write to, or not open for writing
    };
    enum OpenModeFlag : std::uint32_t {
        NotOpen = 0x0,
        ReadOnly = 0x1,  // read *array from its start
        WriteOnly = 0x2, // empty *array, then write it from the start
        Append = 0x4     // write after the current contents of *array
    };
    using OpenMode = ZnFlags<OpenModeFlag>;

    // A stream on nothing: reads fail with ReadPastEnd, writes with WriteFailed.
    ZnDataStream() noexcept;
    // Reads a (shared, unchanging) copy of `data`.
    explicit ZnDataStream(const ZnByteArray &data) noexcept;
    // Reads or writes *array as `mode` says; the array must outlive the stream.
    ZnDataStream(ZnByteArray *array, OpenMode mode) noexcept;
    // Reads and writes an open device at its current position, as far as
    // its open mode allows. Open it without Text: text mode would turn
    // CR LF in the data into LF. The device must outlive the stream, which
    // does not own it.
    explicit ZnDataStream(ZnIODevice *device) noexcept;
    ZnDataStream(const ZnDataStream &) = delete;
    ZnDataStream &operator=(const ZnDataStream &) = delete;
    ~ZnDataStream();

    Status status() const noexcept { return m_status; }
    // Records `status` unless a failure is recorded already (the first wins).
    void setStatus(Status status) noexcept;
    void resetStatus() noexcept { m_status = Ok; }

    ByteOrder byteOrder() const noexcept { return m_byteOrder; }
    void setByteOrder(ByteOrder order) noexcept { m_byteOrder = order; }
    int version() const noexcept { return m_version; }
    // A version this library does not know makes every read fail with
    // ReadCorruptData and every write with WriteFailed.
    void setVersion(int version) noexcept { m_version = version; }

    // Whether a reading stream has consumed all its data (true when it is
    // not reading at all).
    bool atEnd() const;
    // The device the stream works on, or null.
    ZnIODevice *device() const noexcept { return m_device; }
    // Bytes consumed by reads, or written, so far.
    ZnSizeType position() const noexcept { return m_pos; }

    ZnDataStream &operator>>(bool &v);
    ZnDataStream &operator>>(char &v);
    ZnDataStream &operator>>(std::int8_t &v);
    ZnDataStream &operator>>(std::uint8_t &v);
    ZnDataStream &operator>>(std::int16_t &v);
    ZnDataStream &operator>>(std::uint16_t &v);
    ZnDataStream &operator>>(std::int32_t &v);
    ZnDataStream &operator>>(std::uint32_t &v);
    ZnDataStream &operator>>(std::int64_t &v);
    ZnDataStream &operator>>(std::uint64_t &v);
    ZnDataStream &operator>>(char16_t &v);
    ZnDataStream &operator>>(ZnChar &v);
    ZnDataStream &operator>>(float &v);
    ZnDataStream &operator>>(double &v);
    ZnDataStream &operator>>(ZnByteArray &v);
    ZnDataStream &operator>>(ZnString &v);
    // long long where it is not the same type as int64_t.
    template <typename T,
              typename = std::enable_if_t<(std::is_same_v<T, long long> ||
                                           std::is_same_v<T, unsigned long long>)&&!std::is_same_v<T, std::int64_t> &&
                                          !std::is_same_v<T, std::uint64_t>>>
    ZnDataStream &operator>>(T &v)
    {
        std::uint64_t u = 0;
        *this >> u;
        v = T(u);
        return *this;
    }

    ZnDataStream &operator<<(bool v);
    ZnDataStream &operator<<(char v);
    ZnDataStream &operator<<(std::int8_t v);
    ZnDataStream &operator<<(std::uint8_t v);
    ZnDataStream &operator<<(std::int16_t v);
    ZnDataStream &operator<<(std::uint16_t v);
    ZnDataStream &operator<<(std::int32_t v);
    ZnDataStream &operator<<(std::uint32_t v);
    ZnDataStream &operator<<(std::int64_t v);
    ZnDataStream &operator<<(std::uint64_t v);
    ZnDataStream &operator<<(char16_t v);
    ZnDataStream &operator<<(ZnChar v);
    ZnDataStream &operator<<(float v);
    ZnDataStream &operator<<(double v);
    ZnDataStream &operator<<(const ZnByteArray &v);
    ZnDataStream &operator<<(const ZnString &v);
    ZnDataStream &operator<<(const char *v);
    template <typename T,
              typename = std::enable_if_t<(std::is_same_v<T, long long> ||
                                           std::is_same_v<T, unsigned long long>)&&!std::is_same_v<T, std::int64_t> &&
                                          !std::is_same_v<T, std::uint64_t>>>
    ZnDataStream &operator<<(T v)
    {
        return *this << std::uint64_t(v);
    }

    // The length encoding (see the table above), for the operators of
    // container-like types. readLength() returns -1 and sets *isNull for the
    // null length, and -1 with the status set on failure; the length it
    // returns is at most what a container of this library can hold.
    void writeLength(ZnSizeType length);
    void writeNullLength();
    ZnSizeType readLength(bool *isNull = nullptr);
    // A count of elements: a length that may not be null.
    ZnSizeType readCount();

    // Raw bytes without a length. readRawData returns the number of bytes
    // read (fewer than `length` only at the end of the data, which sets
    // ReadPastEnd), or -1 when the stream had failed already;
    // writeRawData returns `length`, or -1 on failure.
    ZnSizeType readRawData(char *data, ZnSizeType length);
    ZnSizeType writeRawData(const char *data, ZnSizeType length);
    // Skips `length` bytes of input; returns the number skipped or -1.
    ZnSizeType skipRawData(ZnSizeType length);

private:
    bool canRead() noexcept;
    bool canWrite() noexcept;
    bool readBytes(void *out, ZnSizeType n);
    ZnSizeType rawRead(char *out, ZnSizeType n);
    const char *readPayload(ZnSizeType n, ZnByteArray *holder);
    void writeBytes(const void *in, ZnSizeType n);
    template <typename T> ZnDataStream &readInteger(T &v);
    template <typename T> ZnDataStream &writeInteger(T v);

    ZnByteArray m_readData; // what a reading stream reads (shared)
    ZnByteArray *m_writeTarget = nullptr;
    ZnIODevice *m_device = nullptr;
    ZnSizeType m_pos = 0; // read offset, or bytes written
    OpenMode m_mode;
    Status m_status = Ok;
    ByteOrder m_byteOrder = BigEndian;
    int m_version = CurrentVersion;
};

template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
inline ZnDataStream &operator<<(ZnDataStream &s, E e)
{
    return s << static_cast<std::underlying_type_t<E>>(e);
}
template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
inline ZnDataStream &operator>>(ZnDataStream &s, E &e)
{
    std::underlying_type_t<E> v{};
    s >> v;
    e = static_cast<E>(v);
    return s;
}

template <typename A, typename B> inline ZnDataStream &operator<<(ZnDataStream &s, const std::pair<A, B> &p)
{
    return s << p.first << p.second;
}
template <typename A, typename B> inline ZnDataStream &operator>>(ZnDataStream &s, std::pair<A, B> &p)
{
    return s >> p.first >> p.second;
}

template <typename T> inline ZnDataStream &operator<<(ZnDataStream &s, const ZnList<T> &list)
{
    s.writeLength(list.size());
    for (const T &v : list)
        s << v;
    return s;
}
template <typename T> inline ZnDataStream &operator>>(ZnDataStream &s, ZnList<T> &list)
{
    list.clear();
    const ZnSizeType n = s.readCount();
    ZnList<T> out;
    // No reserve(n): n comes from the input; each element consumes input, so
    // the loop ends at the end of the data whatever n claims.
    for (ZnSizeType i = 0; i < n; ++i) {
        T v{};
        s >> v;
        if (s.status() != ZnDataStream::Ok)
            return s;
        out.append(std::move(v));
    }
    list = out;
    return s;
}

template <typename K, typename V> inline ZnDataStream &operator<<(ZnDataStream &s, const ZnMap<K, V> &map)
{
    s.writeLength(map.size());
    for (const auto &kv : map)
        s << kv.first << kv.second;
    return s;
}
template <typename K, typename V> inline ZnDataStream &operator>>(ZnDataStream &s, ZnMap<K, V> &map)
{
    map.clear();
    const ZnSizeType n = s.readCount();
    ZnMap<K, V> out;
    for (ZnSizeType i = 0; i < n; ++i) {
        K k{};
        V v{};
        s >> k >> v;
        if (s.status() != ZnDataStream::Ok)
            return s;
        out.insert(k, v);
    }
    map = out;
    return s;
}

template <typename K, typename V> inline ZnDataStream &operator<<(ZnDataStream &s, const ZnHash<K, V> &hash)
{
    s.writeLength(hash.size());
    for (const auto &kv : hash)
        s << kv.first << kv.second;
    return s;
}
template <typename K, typename V> inline ZnDataStream &operator>>(ZnDataStream &s, ZnHash<K, V> &hash)
{
    hash.clear();
    const ZnSizeType n = s.readCount();
    ZnHash<K, V> out;
    for (ZnSizeType i = 0; i < n; ++i) {
        K k{};
        V v{};
        s >> k >> v;
        if (s.status() != ZnDataStream::Ok)
            return s;
        out.insert(k, v);
    }
    hash = out;
    return s;
}
