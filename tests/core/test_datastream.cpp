// ZnDataStream: the byte format of each value (compared with fixed bytes),
// round trips in both byte orders, and truncated, corrupt and random input
// read back as a clean failure.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// The cast to unsigned char matters where char is signed: a byte such as 0xff would otherwise
// shift to a negative index into digits.
std::string hex(const ZnByteArray &a)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (ZnSizeType i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a.at(i));
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs the given callable on a stream over a fresh array and returns what it wrote. The byte order
// is set before the callable runs, since it affects each multi-byte value written afterwards.
template <typename Write> ZnByteArray bytesOf(Write write, ZnDataStream::ByteOrder order = ZnDataStream::BigEndian)
{
    ZnByteArray out;
    ZnDataStream s(&out, ZnDataStream::WriteOnly);
    s.setByteOrder(order);
    write(s);
    EXPECT_EQ(s.status(), ZnDataStream::Ok);
    return out;
}

// The fixed underlying type decides the width in the stream: two bytes. Blue has two different
// bytes, 01 and 02, so a swapped order would show.
enum class Colour : std::int16_t { Red = 1, Blue = 0x102 };

// A composite value that exercises every kind of length and element.
struct Record {
    ZnString name;
    ZnByteArray blob;
    ZnList<ZnString> tags;
    ZnMap<ZnString, ZnList<std::int32_t>> table;
    double weight = 0;
    bool flag = false;

    // The nullness of the name is compared separately, so that a null name and an empty one count
    // as different whatever string equality says about them.
    friend bool operator==(const Record &a, const Record &b)
    {
        return a.name == b.name && a.blob == b.blob && a.tags == b.tags && a.table == b.table && a.weight == b.weight &&
               a.flag == b.flag && a.name.isNull() == b.name.isNull();
    }
};

// Fields are written back to back with no tags or names between them, so this order must match the
// one in operator>>.
ZnDataStream &operator<<(ZnDataStream &s, const Record &r)
{
    return s << r.name << r.blob << r.tags << r.table << r.weight << r.flag;
}

// Reads in the order operator<< wrote. No check is needed between fields, because after a failure
// the stream reads nothing more and the remaining values are reset.
ZnDataStream &operator>>(ZnDataStream &s, Record &r)
{
    return s >> r.name >> r.blob >> r.tags >> r.table >> r.weight >> r.flag;
}

Record sampleRecord()
{
    Record r;
    r.name = ZnString(u"na\u00efve \U0001f600");
    r.blob = ZnByteArray("\0\x01\xff", 3);
    // The round-trip test looks up the null tag at index 1 and the empty tag at index 2, so their
    // positions must stay.
    r.tags = {ZnString(u"a"), ZnString(), ZnString(u"", 0), ZnString(u"long tag")};
    r.table.insert(ZnString(u"one"), ZnList<std::int32_t>{1});
    r.table.insert(ZnString(u"many"), ZnList<std::int32_t>{-1, 0, 0x7fffffff});
    r.table.insert(ZnString(u"none"), ZnList<std::int32_t>());
    r.weight = -2.5;
    // The flag is the last byte of the record and is true, so a read cut short, which leaves
    // false, can be told from a complete one.
    r.flag = true;
    return r;
}

} // namespace

TEST(DataStream, ByteFormat)
{
    // Strings are prefixed with their length in bytes, not characters: "A" and U+20AC give 4.
    // Lists and maps are prefixed with their element count. A length up to 0xfffffffd takes four
    // bytes; 0xfffffffe announces an eight-byte length after it, and 0xffffffff marks null. That
    // is why 0xfffffffe itself needs the long form. The bytes are produced while this table is
    // built, so a status failure inside bytesOf is reported without the trace label set in the
    // loop below.
    struct Case {
        const char *what;
        ZnByteArray bytes;
        const char *want;
    } cases[] = {
        {"bool", bytesOf([](ZnDataStream &s) { s << true << false; }), "0100"},
        {"char and int8", bytesOf([](ZnDataStream &s) { s << 'A' << std::int8_t(-1) << std::uint8_t(0x80); }),
         "41ff80"},
        {"int16", bytesOf([](ZnDataStream &s) { s << std::int16_t(-2); }), "fffe"},
        {"int32", bytesOf([](ZnDataStream &s) { s << std::int32_t(1) << std::uint32_t(0xdeadbeef); }),
         "00000001deadbeef"},
        {"int64 and long long", bytesOf([](ZnDataStream &s) { s << std::int64_t(-1) << 0x0102030405060708LL; }),
         "ffffffffffffffff0102030405060708"},
        {"little-endian int32", bytesOf([](ZnDataStream &s) { s << std::int32_t(1); }, ZnDataStream::LittleEndian),
         "01000000"},
        {"ZnChar and char16_t", bytesOf([](ZnDataStream &s) { s << ZnChar(u'\u20ac') << u'A'; }), "20ac0041"},
        {"float", bytesOf([](ZnDataStream &s) { s << 1.0f; }), "3f800000"},
        {"double", bytesOf([](ZnDataStream &s) { s << 1.0; }), "3ff0000000000000"},
        {"little-endian double", bytesOf([](ZnDataStream &s) { s << -2.0; }, ZnDataStream::LittleEndian),
         "00000000000000c0"},
        {"string", bytesOf([](ZnDataStream &s) { s << ZnString(u"A\u20ac"); }), "00000004004120ac"},
        {"little-endian string", bytesOf([](ZnDataStream &s) { s << ZnString(u"A"); }, ZnDataStream::LittleEndian),
         "020000004100"},
        {"string beyond the BMP", bytesOf([](ZnDataStream &s) { s << ZnString(u"\U0001f600"); }), "00000004d83dde00"},
        {"null string", bytesOf([](ZnDataStream &s) { s << ZnString(); }), "ffffffff"},
        {"empty string", bytesOf([](ZnDataStream &s) { s << ZnString(u"", 0); }), "00000000"},
        {"byte array", bytesOf([](ZnDataStream &s) { s << ZnByteArray("ab"); }), "000000026162"},
        {"null byte array", bytesOf([](ZnDataStream &s) { s << ZnByteArray(); }), "ffffffff"},
        {"C string", bytesOf([](ZnDataStream &s) { s << "hi"; }), "000000026869"},
        {"null C string", bytesOf([](ZnDataStream &s) { s << static_cast<const char *>(nullptr); }), "ffffffff"},
        {"list", bytesOf([](ZnDataStream &s) {
             // The count 2 comes first as four bytes, then each element as two: 0001 and 0002.
             s << ZnList<std::int16_t>{1, 2};
         }),
         "0000000200010002"},
        {"empty list", bytesOf([](ZnDataStream &s) { s << ZnList<ZnString>(); }), "00000000"},
        {"map in key order", bytesOf([](ZnDataStream &s) {
             // Key 2 goes in before key 1, yet the expected bytes hold 01 01 before 02 00, so the
             // output follows key order and not insertion order.
             ZnMap<std::int8_t, bool> m;
             m.insert(2, false);
             m.insert(1, true);
             s << m;
         }),
         "0000000201010200"},
        {"pair", bytesOf([](ZnDataStream &s) { s << std::make_pair(std::int8_t(1), ZnString(u"x")); }),
         "01000000020078"},
        {"enum as its underlying type", bytesOf([](ZnDataStream &s) { s << Colour::Blue; }), "0102"},
        {"long length", bytesOf([](ZnDataStream &s) { s.writeLength(0xfffffffeLL); }), "fffffffe00000000fffffffe"},
        {"short length at the limit", bytesOf([](ZnDataStream &s) { s.writeLength(0xfffffffdLL); }), "fffffffd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(c.bytes), c.want);
    }
}

TEST(DataStream, RoundTripsInBothByteOrders)
{
    for (auto order : {ZnDataStream::BigEndian, ZnDataStream::LittleEndian}) {
        SCOPED_TRACE(order);
        const Record record = sampleRecord();
        const float nanBits = [] {
            // A NaN never compares equal, not even to itself, so the test goes through the bit
            // pattern both here and after reading back.
            const std::uint32_t bits = 0x7fc00123u; // a NaN with a payload
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }();
        ZnHash<ZnString, std::uint64_t> hash;
        // With all 64 bits set, a value narrowed or sign-converted on the way would no longer
        // match.
        hash.insert(ZnString(u"k"), 0xffffffffffffffffULL);
        const ZnByteArray bytes = bytesOf(
            [&](ZnDataStream &s) {
                s << record << nanBits << std::int16_t(-300) << std::uint64_t(1) << 'z' << ZnChar(u'\xd800')
                  << 9223372036854775807LL << Colour::Red << hash << ZnList<ZnList<ZnString>>{{}, {ZnString(u"x")}};
            },
            order);

        ZnDataStream in(bytes);
        // The bytes carry no header that tells their order, so the reader must be given the same
        // one as the writer.
        in.setByteOrder(order);
        Record r;
        float f = 0;
        std::int16_t i16 = 0;
        std::uint64_t u64 = 0;
        char c = 0;
        ZnChar ch;
        long long ll = 0;
        // Starts as the other enumerator, so a read that left the variable alone would be noticed.
        Colour colour = Colour::Blue;
        ZnHash<ZnString, std::uint64_t> h;
        ZnList<ZnList<ZnString>> nested;
        in >> r >> f >> i16 >> u64 >> c >> ch >> ll >> colour >> h >> nested;
        EXPECT_EQ(in.status(), ZnDataStream::Ok);
        // Reaching the end shows that the reads consumed as many bytes as the writes produced; a
        // wrong width in one operator would leave some over or run short.
        EXPECT_TRUE(in.atEnd());
        EXPECT_TRUE(r == record);
        // Null and empty are told apart by their length fields, ffffffff and 00000000, and must
        // come back as two different values.
        EXPECT_TRUE(r.tags.at(1).isNull());
        EXPECT_FALSE(r.tags.at(2).isNull());
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, 0x7fc00123u);
        EXPECT_EQ(i16, -300);
        EXPECT_EQ(u64, 1u);
        EXPECT_EQ(c, 'z');
        EXPECT_EQ(ch, ZnChar(u'\xd800')); // a lone surrogate is a code unit like any other
        EXPECT_EQ(ll, 9223372036854775807LL);
        EXPECT_EQ(colour, Colour::Red);
        EXPECT_TRUE(h == hash);
        EXPECT_EQ(nested.size(), 2);
        EXPECT_EQ(nested.at(1).at(0), ZnString(u"x"));
    }
}

TEST(DataStream, EveryTruncationFailsCleanly)
{
    const Record record = sampleRecord();
    const ZnByteArray bytes = bytesOf([&](ZnDataStream &s) { s << record; });
    // The lengths run from no bytes at all to one byte short of the record, so the last round
    // loses just the flag.
    for (ZnSizeType n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ZnDataStream in(bytes.left(n));
        Record r;
        // 7 is neither the default 0 nor the recorded -2.5, so a 0.0 afterwards can only come from
        // the stream resetting the value.
        r.weight = 7;
        in >> r;
        EXPECT_EQ(in.status(), ZnDataStream::ReadPastEnd);
        // Values not read are reset, never half-filled from the cut; the
        // weight is complete only when nothing but the final flag is cut.
        if (n < bytes.size() - 1) {
            EXPECT_EQ(r.weight, 0.0);
        }
        EXPECT_FALSE(r.flag);
    }
    // The uncut bytes must succeed, which shows that the failures above come from the cuts and not
    // from the record.
    ZnDataStream in(bytes);
    Record r;
    in >> r;
    EXPECT_EQ(in.status(), ZnDataStream::Ok);
    EXPECT_TRUE(r == record);
}

TEST(DataStream, CorruptInputIsReported)
{
    // ReadCorruptData is for lengths that cannot be valid, such as 3 bytes for a string of
    // two-byte units, or the long form used for 5. ReadPastEnd is for lengths that are well formed
    // but ask for more than is there, such as 0x100000000.
    struct Case {
        const char *what;
        ZnByteArray bytes;
        ZnDataStream::Status want;
    } cases[] = {
        {"a string of an odd byte count", ZnByteArray("\0\0\0\x01\0\0\0\x03\0a\0", 11), ZnDataStream::ReadCorruptData},
        {"a list whose count is the null length", ZnByteArray("\xff\xff\xff\xff", 4), ZnDataStream::ReadCorruptData},
        {"a long length that fits the short form", ZnByteArray("\xff\xff\xff\xfe\0\0\0\0\0\0\0\x05", 12),
         ZnDataStream::ReadCorruptData},
        {"a long length beyond any string", ZnByteArray("\xff\xff\xff\xfe\xff\xff\xff\xff\xff\xff\xff\xff", 12),
         ZnDataStream::ReadCorruptData},
        {"a long length beyond the data", ZnByteArray("\xff\xff\xff\xfe\0\0\0\x01\0\0\0\0", 12),
         ZnDataStream::ReadPastEnd},
        {"a list claiming four billion strings", ZnByteArray("\xff\xff\xff\xf0\0\0\0\x02\0x", 10),
         ZnDataStream::ReadPastEnd},
        {"a string claiming four gigabytes", ZnByteArray("\xff\xff\xff\xf0xx", 6), ZnDataStream::ReadPastEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZnDataStream in(c.bytes);
        // Each case is read as a list of strings, so its first length is the list's element count.
        // In the first case that count is 1, and the odd length 3 belongs to the string inside.
        ZnList<ZnString> list;
        in >> list;
        EXPECT_EQ(in.status(), c.want);
        // The list must be empty even where an element was readable: the case counting 0xfffffff0
        // strings holds a complete "x" before the data runs out.
        EXPECT_TRUE(list.isEmpty());
    }
    // The same bytes read as a string: the null length is a null string here.
    ZnDataStream in(ZnByteArray("\xff\xff\xff\xff", 4));
    ZnString s(u"old");
    in >> s;
    EXPECT_EQ(in.status(), ZnDataStream::Ok);
    EXPECT_TRUE(s.isNull());
}

TEST(DataStream, StatusIsStickyAndTheFirstFailureWins)
{
    // Six bytes hold one complete int32, 7, and only half of the second, so the first read
    // succeeds and the next one fails.
    const ZnByteArray bytes("\0\0\0\x07\0\x01", 6);
    ZnDataStream in(bytes);
    std::int32_t a = -1, b = -1;
    std::int16_t c = -1;
    in >> a >> b;
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 0); // ran past the end
    EXPECT_EQ(in.status(), ZnDataStream::ReadPastEnd);
    // A later status does not replace an earlier failure, so the caller sees the original cause
    // until resetStatus is called.
    in.setStatus(ZnDataStream::ReadCorruptData);
    EXPECT_EQ(in.status(), ZnDataStream::ReadPastEnd);
    in >> c; // nothing is read after a failure
    EXPECT_EQ(c, 0);
    in.resetStatus();
    EXPECT_EQ(in.status(), ZnDataStream::Ok);
    EXPECT_TRUE(in.atEnd()); // the failed read consumed what was left

    char raw[4] = {};
    // After the skip two bytes remain. Asking for 4 returns the 2 that exist and sets ReadPastEnd;
    // a further raw read on the failed stream returns -1, not 0.
    ZnDataStream r(ZnByteArray("xyz"));
    EXPECT_EQ(r.skipRawData(1), 1);
    EXPECT_EQ(r.readRawData(raw, 4), 2);
    EXPECT_EQ(std::string(raw, 2), "yz");
    EXPECT_EQ(r.status(), ZnDataStream::ReadPastEnd);
    EXPECT_EQ(r.readRawData(raw, 1), -1);
}

TEST(DataStream, ModesAndVersions)
{
    ZnByteArray target("old");
    {
        // Append keeps "old" and continues after it. The raw bytes are added without a length
        // prefix, unlike a string written with operator<<.
        ZnDataStream out(&target, ZnDataStream::Append);
        out << std::int8_t(1);
        EXPECT_EQ(out.writeRawData("zz", 2), 2);
    }
    EXPECT_EQ(target, ZnByteArray("old\x01zz"));
    {
        // WriteOnly discards the earlier content, so the position after one int8 is 1 and the
        // array holds that byte alone.
        ZnDataStream out(&target, ZnDataStream::WriteOnly);
        out << std::int8_t(2);
        EXPECT_EQ(out.position(), 1);
    }
    EXPECT_EQ(target, ZnByteArray("\x02"));
    {
        ZnDataStream in(&target, ZnDataStream::ReadOnly);
        std::int8_t v = 0;
        in >> v;
        EXPECT_EQ(v, 2);
        in << std::int8_t(3); // not open for writing
        EXPECT_EQ(in.status(), ZnDataStream::WriteFailed);
    }
    EXPECT_EQ(target, ZnByteArray("\x02"));

    // A stream with neither array nor device can be used without crashing: writes set WriteFailed,
    // while reads set ReadPastEnd and zero the value.
    ZnDataStream nothing;
    nothing << 1;
    EXPECT_EQ(nothing.status(), ZnDataStream::WriteFailed);
    ZnDataStream nothingToRead;
    int v = 5;
    nothingToRead >> v;
    EXPECT_EQ(v, 0);
    EXPECT_EQ(nothingToRead.status(), ZnDataStream::ReadPastEnd);

    ZnByteArray future;
    ZnDataStream out(&future, ZnDataStream::WriteOnly);
    EXPECT_EQ(out.version(), ZnDataStream::CurrentVersion);
    // Versions above the current one are refused when writing, and not even part of the value
    // reaches the array.
    out.setVersion(ZnDataStream::CurrentVersion + 1);
    out << 1;
    EXPECT_EQ(out.status(), ZnDataStream::WriteFailed);
    EXPECT_TRUE(future.isEmpty());
    ZnDataStream in(ZnByteArray("\0\0\0\x01", 4));
    // Version 0 is refused on reading although the four bytes would form a valid int32. The status
    // is ReadCorruptData, which separates this from running out of data.
    in.setVersion(0);
    in >> v;
    EXPECT_EQ(in.status(), ZnDataStream::ReadCorruptData);
}

TEST(DataStream, RandomBytesNeverCrash)
{
    // The fixed seed repeats the same inputs on every run, so a crash can be reproduced.
    std::mt19937 rng(20240611);
    const Record valid = sampleRecord();
    const ZnByteArray good = bytesOf([&](ZnDataStream &s) { s << valid; });
    for (int round = 0; round < 3000; ++round) {
        ZnByteArray bytes;
        if (round % 2) {
            // A valid record with a few bytes changed: lengths and counts go wrong.
            bytes = good;
            // At most three bytes change, since the same position can be drawn twice. Most of the
            // record stays intact, so the reader can get well into it before meeting a damaged
            // length.
            for (int k = 0; k < 3; ++k)
                bytes[ZnSizeType(rng() % std::uint32_t(bytes.size()))] = char(rng());
        } else {
            bytes.resize(ZnSizeType(rng() % 64));
            for (char &b : bytes)
                b = char(rng());
        }
        ZnDataStream in(bytes);
        Record r;
        ZnVariant v;
        in >> r >> v;
        // The status is left unchecked because changed or random bytes may still parse. What must
        // hold for any input is that the reader never moves beyond the data.
        EXPECT_LE(in.position(), bytes.size());
    }
}

TEST(DataStream, Devices)
{
    const Record record = sampleRecord();
    ZnBuffer buffer;
    ASSERT_TRUE(buffer.open(ZnIODevice::ReadWrite));
    {
        ZnDataStream out(&buffer);
        out << record << std::int32_t(5);
        EXPECT_EQ(out.status(), ZnDataStream::Ok);
    }
    const ZnByteArray written = buffer.data();
    // A device must receive exactly the bytes that an array does, so either kind of stream can
    // read what the other wrote.
    EXPECT_EQ(written, bytesOf([&](ZnDataStream &s) { s << record << std::int32_t(5); }));

    // Writing left the device's position at the end, so it must go back to the start before the
    // new stream can read.
    ASSERT_TRUE(buffer.seek(0));
    ZnDataStream in(&buffer);
    Record r;
    std::int32_t five = 0;
    in >> r >> five;
    EXPECT_EQ(in.status(), ZnDataStream::Ok);
    EXPECT_TRUE(r == record);
    EXPECT_EQ(five, 5);
    EXPECT_TRUE(in.atEnd());

    // Every truncation, and a length far beyond what the device holds.
    for (ZnSizeType n = 0; n < written.size() - 4; n += 7) { // cut inside the record
        SCOPED_TRACE(n);
        ZnBuffer cut;
        cut.setData(written.left(n));
        ASSERT_TRUE(cut.open(ZnIODevice::ReadOnly));
        ZnDataStream s(&cut);
        Record got;
        s >> got;
        EXPECT_EQ(s.status(), ZnDataStream::ReadPastEnd);
        EXPECT_FALSE(got.flag);
    }
    ZnBuffer huge;
    // The marker is followed by the eight-byte length 0x1000000000, but only the 5 bytes of
    // "short" exist. The claimed length must not be trusted as an amount to allocate up front; the
    // read has to end in ReadPastEnd with the old content dropped.
    huge.setData(ZnByteArray("\xff\xff\xff\xfe\0\0\0\x10\0\0\0\0short", 17)); // claims 64 GiB
    ASSERT_TRUE(huge.open(ZnIODevice::ReadOnly));
    ZnDataStream s(&huge);
    ZnByteArray blob("old");
    s >> blob;
    EXPECT_EQ(s.status(), ZnDataStream::ReadPastEnd);
    EXPECT_TRUE(blob.isNull());

    s << std::int8_t(1); // the device is read-only
    // The stream still carries ReadPastEnd from the blob, and the first failure wins, so the write
    // before this line cannot show its own status. Once cleared, the same write reports
    // WriteFailed.
    s.resetStatus();
    s << std::int8_t(1);
    EXPECT_EQ(s.status(), ZnDataStream::WriteFailed);
    // This buffer is never opened. Reading from it counts as running out of data, and the value is
    // still reset to 0.
    ZnBuffer closed;
    ZnDataStream c(&closed);
    std::int8_t v = 1;
    c >> v;
    EXPECT_EQ(c.status(), ZnDataStream::ReadPastEnd);
    EXPECT_EQ(v, 0);
}
