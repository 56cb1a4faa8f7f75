// ZnMetaType and ZnVariant: built-in types and their conversions, user
// types registered by name (with the operations detected for them), values
// kept in place and on the heap, equality, data-stream and debug forms.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has equality and the debug and stream operators below but no operator<, and two ints need no
// destructor. UserTypes checks each of these facts against what is detected for the type.
struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }
};

ZnDebug operator<<(ZnDebug dbg, const Point &p)
{
    // nospace() applies only while this operator runs: UserTypes expects "Point(1, 2)" without
    // extra spaces inside, yet a space between one variant and the next.
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << "Point(" << p.x << ", " << p.y << ')';
    return dbg;
}

ZnDataStream &operator<<(ZnDataStream &s, const Point &p)
{
    // Written as fixed 32-bit values, x first, so the bytes don't depend on the size of int.
    // operator>> must read the same widths in the same order.
    return s << std::int32_t(p.x) << std::int32_t(p.y);
}

ZnDataStream &operator>>(ZnDataStream &s, Point &p)
{
    std::int32_t x = 0, y = 0;
    s >> x >> y;
    p.x = x;
    p.y = y;
    return s;
}

// Too big to be kept in place; counts its lives so that leaks and double
// destruction show.
std::atomic<int> liveBlobs{0};
// Each constructor adds one and the destructor takes one away, so the counter equals the number of
// objects alive. Declaring the move constructor also removes the implicit assignment operators, so
// a Blob can be constructed and destroyed but never assigned over.
struct Blob {
    Blob() { ++liveBlobs; }
    Blob(const Blob &o) : text(o.text) { ++liveBlobs; }
    // A move counts too, because the moved-from object still exists and its destructor will
    // subtract one later.
    Blob(Blob &&o) noexcept : text(std::move(o.text)) { ++liveBlobs; }
    ~Blob() { --liveBlobs; }
    std::string text = std::string(100, 'b');
    // Enlarges the object itself; the hundred characters of text don't, as a string that long
    // keeps them in its own allocation.
    char padding[32] = {};
};

// No equality, no streams.
struct Opaque {
    int v = 3;
};

// Converts to a variant, as value classes do, and has no operators of its
// own: none may be found through the conversion (they would call back into
// the type's interface without end).
struct Convertible {
    int v = 1;
    operator ZnVariant() const { return ZnVariant(v); }
};

} // namespace

ZN_DECLARE_METATYPE(Convertible)
ZN_DECLARE_METATYPE(Point)
ZN_DECLARE_METATYPE(Blob)
ZN_DECLARE_METATYPE(Opaque)

TEST(Variant, BuiltinTypes)
{
    const ZnVariant invalid{};
    EXPECT_FALSE(invalid.isValid());
    EXPECT_TRUE(invalid.isNull());
    EXPECT_EQ(invalid.typeName(), nullptr);
    EXPECT_EQ(invalid.toInt(), 0);

    // Pairs a value with the id and name it must report. 5L and 5LL share LongLong, so long has no
    // id of its own here, and a plain char literal becomes a ZnString decoded from UTF-8.
    struct Case {
        ZnVariant v;
        int id;
        const char *name;
    } cases[] = {
        {ZnVariant(true), ZnMetaType::Bool, "bool"},
        {ZnVariant(-5), ZnMetaType::Int, "int"},
        {ZnVariant(5u), ZnMetaType::UInt, "unsigned int"},
        {ZnVariant(5LL), ZnMetaType::LongLong, "long long"},
        {ZnVariant(5L), ZnMetaType::LongLong, "long long"},
        {ZnVariant(5ULL), ZnMetaType::ULongLong, "unsigned long long"},
        {ZnVariant(0.5), ZnMetaType::Double, "double"},
        {ZnVariant(0.5f), ZnMetaType::Float, "float"},
        {ZnVariant(ZnChar(u'c')), ZnMetaType::Char, "ZnChar"},
        {ZnVariant(ZnString(u"s")), ZnMetaType::String, "ZnString"},
        {ZnVariant("utf8 \xc3\xa9"), ZnMetaType::String, "ZnString"},
        {ZnVariant(ZnByteArray("b")), ZnMetaType::ByteArray, "ZnByteArray"},
        {ZnVariant(ZnList<ZnString>{ZnString(u"l")}), ZnMetaType::StringList, "ZnList<ZnString>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.typeId(), c.id);
        EXPECT_STREQ(c.v.typeName(), c.name);
        // Closes the circle: the name reported for the value must lead back to the same id.
        EXPECT_EQ(ZnMetaType::fromName(c.name).id(), c.id);
        const ZnVariant copy = c.v;
        EXPECT_TRUE(copy == c.v);
    }
    // The two bytes c3 a9 must come out as the single character U+00E9, not as two.
    EXPECT_EQ(ZnVariant("utf8 \xc3\xa9").toString(), u"utf8 \u00e9");
    EXPECT_TRUE(ZnVariant(ZnString()).isNull());
    // A string built from a pointer with length 0 is empty but not null, unlike the
    // default-constructed one above.
    EXPECT_FALSE(ZnVariant(ZnString(u"", 0)).isNull());
    EXPECT_EQ(ZnMetaType::fromType<ZnString>().id(), ZnMetaType::String);
    // Names are normalised before the lookup, so const, the reference and the short form
    // "unsigned" all reach the built-in type.
    EXPECT_EQ(ZnMetaType::fromName("const ZnString &").id(), ZnMetaType::String);
    EXPECT_EQ(ZnMetaType::fromName("unsigned").id(), ZnMetaType::UInt);
    EXPECT_FALSE(ZnMetaType::fromName("NoSuchType").isValid());
    EXPECT_FALSE(ZnMetaType(999).isValid());
}

TEST(Variant, Conversions)
{
    // The rows pin down the edges. Halves round away from zero (-2.5 gives -3), and a value out of
    // range fails instead of wrapping: 4294967296 is 2^32, which truncation to 32 bits would turn
    // into 0, and 0x10000 is one past the largest 16-bit unit.
    struct Case {
        const char *what;
        ZnVariant from;
        int to;
        ZnVariant want; // invalid: the conversion fails
    } cases[] = {
        {"int to string", ZnVariant(42), ZnMetaType::String, ZnVariant(ZnString(u"42"))},
        {"string to int", ZnVariant(ZnString(u" 42 ")), ZnMetaType::Int, ZnVariant(42)},
        {"non-numeric string to int", ZnVariant(ZnString(u"x")), ZnMetaType::Int, ZnVariant()},
        {"decimal string to int", ZnVariant(ZnString(u"1.5")), ZnMetaType::Int, ZnVariant()},
        {"string to double", ZnVariant(ZnString(u"1.5")), ZnMetaType::Double, ZnVariant(1.5)},
        {"double to int rounds", ZnVariant(3.6), ZnMetaType::Int, ZnVariant(4)},
        {"negative double to int rounds", ZnVariant(-2.5), ZnMetaType::Int, ZnVariant(-3)},
        {"double out of int range", ZnVariant(1e20), ZnMetaType::Int, ZnVariant()},
        {"double to long long", ZnVariant(1e18), ZnMetaType::LongLong, ZnVariant(1000000000000000000LL)},
        {"NaN to int", ZnVariant(std::nan("")), ZnMetaType::Int, ZnVariant()},
        {"negative to unsigned", ZnVariant(-1), ZnMetaType::UInt, ZnVariant()},
        {"unsigned beyond long long", ZnVariant(18446744073709551615ULL), ZnMetaType::LongLong, ZnVariant()},
        {"long long to int, too big", ZnVariant(4294967296LL), ZnMetaType::Int, ZnVariant()},
        {"bool to string", ZnVariant(true), ZnMetaType::String, ZnVariant(ZnString(u"true"))},
        {"\"false\" to bool", ZnVariant(ZnString(u"False")), ZnMetaType::Bool, ZnVariant(false)},
        {"\"0\" to bool", ZnVariant(ZnString(u"0")), ZnMetaType::Bool, ZnVariant(false)},
        {"\"\" to bool", ZnVariant(ZnString(u"", 0)), ZnMetaType::Bool, ZnVariant(false)},
        {"other text to bool", ZnVariant(ZnString(u"no")), ZnMetaType::Bool, ZnVariant(true)},
        {"number to bool", ZnVariant(0.0), ZnMetaType::Bool, ZnVariant(false)},
        {"char to int", ZnVariant(ZnChar(u'A')), ZnMetaType::Int, ZnVariant(65)},
        {"int to char", ZnVariant(0x20ac), ZnMetaType::Char, ZnVariant(ZnChar(u'\u20ac'))},
        {"int beyond a char", ZnVariant(0x10000), ZnMetaType::Char, ZnVariant()},
        {"char to string", ZnVariant(ZnChar(u'A')), ZnMetaType::String, ZnVariant(ZnString(u"A"))},
        {"one-unit string to char", ZnVariant(ZnString(u"z")), ZnMetaType::Char, ZnVariant(ZnChar(u'z'))},
        {"longer string to char", ZnVariant(ZnString(u"zz")), ZnMetaType::Char, ZnVariant()},
        {"bytes to int", ZnVariant(ZnByteArray("12")), ZnMetaType::Int, ZnVariant(12)},
        {"string to bytes is UTF-8", ZnVariant(ZnString(u"\u00e9")), ZnMetaType::ByteArray,
         ZnVariant(ZnByteArray("\xc3\xa9"))},
        {"bytes to string is UTF-8", ZnVariant(ZnByteArray("\xc3\xa9")), ZnMetaType::String,
         ZnVariant(ZnString(u"\u00e9"))},
        {"a list of one to string", ZnVariant(ZnList<ZnString>{ZnString(u"a")}), ZnMetaType::String,
         ZnVariant(ZnString(u"a"))},
        {"a list of two to string", ZnVariant(ZnList<ZnString>{ZnString(u"a"), ZnString(u"b")}), ZnMetaType::String,
         ZnVariant()},
        {"string to list", ZnVariant(ZnString(u"a")), ZnMetaType::StringList,
         ZnVariant(ZnList<ZnString>{ZnString(u"a")})},
        {"float to string, shortest", ZnVariant(0.1f), ZnMetaType::String, ZnVariant(ZnString(u"0.1"))},
        {"double to string, shortest", ZnVariant(0.1), ZnMetaType::String, ZnVariant(ZnString(u"0.1"))},
        {"double beyond float", ZnVariant(1e300), ZnMetaType::Float, ZnVariant()},
        {"unsigned long long to string", ZnVariant(18446744073709551615ULL), ZnMetaType::String,
         ZnVariant(ZnString(u"18446744073709551615"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ZnMetaType target(c.to);
        // canConvert() answers for the pair of types, not for the value: it is true for string to
        // int even where the text is "x" and convert() then fails.
        EXPECT_TRUE(c.from.canConvert(target));
        // convert() changes the variant in place, so it works on a copy of the table's value.
        ZnVariant v = c.from;
        const bool ok = v.convert(target);
        EXPECT_EQ(ok, c.want.isValid());
        EXPECT_EQ(v.typeId(), c.to); // a failed conversion leaves a default of the target
        if (c.want.isValid()) {
            EXPECT_TRUE(v == c.want) << v.toString().toStdString();
        } else {
            // A variant built from a type alone holds that type's default value, such as 0 for
            // Int, which is what a failed conversion must leave.
            EXPECT_TRUE(v == ZnVariant(target));
        }
    }

    // Starts as true so that the false below proves toInt() wrote to it.
    bool ok = true;
    EXPECT_EQ(ZnVariant(ZnString(u"x")).toInt(&ok), 0);
    EXPECT_FALSE(ok);
    // value<T>() converts when the stored type differs, and returns a default T when no conversion
    // exists, as with int to Point below.
    EXPECT_EQ(ZnVariant(ZnString(u"7")).value<long long>(), 7);
    EXPECT_EQ(ZnVariant(7).value<ZnString>(), u"7");
    EXPECT_FALSE(ZnVariant(7).canConvert<Point>());
    EXPECT_EQ(ZnVariant(7).value<Point>(), Point());
    ZnVariant v(1);
    // An invalid target has no default value to fall back on, so here the failed conversion leaves
    // the variant invalid instead of typed.
    EXPECT_FALSE(v.convert(ZnMetaType()));
    EXPECT_FALSE(v.isValid());
}

TEST(Variant, NumericEquality)
{
    EXPECT_TRUE(ZnVariant(1) == ZnVariant(1LL));
    EXPECT_TRUE(ZnVariant(1u) == ZnVariant(1.0));
    // 0.5 is exact in both float and double. A value such as 0.1 would not do, since 0.1f and 0.1
    // differ once widened.
    EXPECT_TRUE(ZnVariant(0.5f) == ZnVariant(0.5));
    // Converted to unsigned 64-bit, -1 becomes exactly 18446744073709551615, so a comparison by
    // plain cast would wrongly call these equal.
    EXPECT_FALSE(ZnVariant(-1) == ZnVariant(18446744073709551615ULL));
    EXPECT_FALSE(ZnVariant(true) == ZnVariant(1)); // bool is not a number here
    // Equality doesn't go through the string conversions, although "1" does convert to the int 1.
    EXPECT_FALSE(ZnVariant(ZnString(u"1")) == ZnVariant(1));
    EXPECT_TRUE(ZnVariant() == ZnVariant());
    // An invalid variant differs from a stored 0 even though its toInt() gives 0.
    EXPECT_FALSE(ZnVariant() == ZnVariant(0));
}

TEST(Variant, UserTypes)
{
    const ZnMetaType point = ZnMetaType::fromType<Point>();
    ASSERT_TRUE(point.isValid());
    EXPECT_GE(point.id(), int(ZnMetaType::User));
    EXPECT_STREQ(point.name(), "Point");
    // const and the reference are dropped both from the C++ type and, in the next check, from the
    // written name.
    EXPECT_EQ(ZnMetaType::fromType<const Point &>(), point);
    EXPECT_EQ(ZnMetaType::fromName("const Point&"), point);
    EXPECT_EQ(ZnMetaType(point.id()), point);
    EXPECT_EQ(point.sizeOf(), ZnSizeType(sizeof(Point)));
    EXPECT_EQ(point.alignOf(), ZnSizeType(alignof(Point)));
    EXPECT_TRUE(point.isEqualityComparable());
    EXPECT_FALSE(point.isOrdered());
    EXPECT_TRUE(point.hasRegisteredDebugStreamOperator());
    EXPECT_TRUE(point.hasRegisteredDataStreamOperators());
    EXPECT_FALSE(point.flags().testFlag(ZnMetaType::NeedsDestruction));

    const ZnMetaType opaque = ZnMetaType::fromType<Opaque>();
    EXPECT_NE(opaque, point);
    EXPECT_FALSE(opaque.isEqualityComparable());
    EXPECT_FALSE(opaque.hasRegisteredDebugStreamOperator());
    EXPECT_FALSE(opaque.hasRegisteredDataStreamOperators());
    EXPECT_TRUE(ZnMetaType::fromType<ZnString>().isOrdered());
    const ZnMetaType convertible = ZnMetaType::fromType<Convertible>();
    EXPECT_FALSE(convertible.isEqualityComparable());
    EXPECT_FALSE(convertible.hasRegisteredDebugStreamOperator());
    EXPECT_FALSE(convertible.hasRegisteredDataStreamOperators());

    // A second registration under the same name keeps the first.
    static const ZnMetaType::Interface impostor = {"Point", 1,       1,       0,       nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The impostor is given the id already held by "Point", and the next check shows that the id
    // still leads to the first interface.
    EXPECT_EQ(ZnMetaType::registerType(&impostor), point.id());
    EXPECT_EQ(ZnMetaType(point.id()).iface(), point.iface());
    EXPECT_EQ(ZnMetaType::registerType(nullptr), 0);

    EXPECT_TRUE(ZnMetaType::registerAlias("PointAlias", point.id()));
    EXPECT_EQ(ZnMetaType::fromName("PointAlias"), point);
    // A name in use can't be pointed at another type, whether it is an earlier alias or, as in the
    // next check, a built-in name.
    EXPECT_FALSE(ZnMetaType::registerAlias("PointAlias", opaque.id()));
    EXPECT_FALSE(ZnMetaType::registerAlias("int", point.id()));
    // Registering a known type under a further name adds an alias and returns the existing id.
    EXPECT_EQ(znRegisterMetaType<Point>("PointAlias2"), point.id());
    EXPECT_EQ(ZnMetaType::fromName("PointAlias2"), point);

    const ZnVariant v = ZnVariant::fromValue(Point{1, 2});
    EXPECT_EQ(v.metaType(), point);
    EXPECT_EQ(v.value<Point>(), (Point{1, 2}));
    EXPECT_TRUE(v == ZnVariant::fromValue(Point{1, 2}));
    EXPECT_FALSE(v == ZnVariant::fromValue(Point{2, 1}));
    EXPECT_EQ(v.toInt(), 0);
    EXPECT_TRUE(v.canConvert<Point>());
    EXPECT_FALSE(v.canConvert<int>());
    const ZnVariant o = ZnVariant::fromValue(Opaque{});
    EXPECT_FALSE(o == ZnVariant::fromValue(Opaque{})); // no equality: never equal
    EXPECT_EQ(o.value<Opaque>().v, 3);

    ZnString text;
    // The temporary ZnDebug is gone at the end of this statement, before text is compared. A type
    // without a debug operator, like Opaque, shows its name alone.
    ZnDebug(&text) << v << ZnVariant(ZnString(u"s")) << ZnVariant() << o;
    EXPECT_EQ(text, u"ZnVariant(Point, Point(1, 2)) ZnVariant(ZnString, \"s\") ZnVariant(Invalid) ZnVariant(Opaque)");
}

TEST(Variant, ValuesOnTheHeapLiveAndDieOnce)
{
    // The count is compared with this baseline after the inner scope has destroyed b and all
    // variants made from it. A leak leaves it higher, a double destruction lower.
    const int before = liveBlobs;
    {
        Blob b;
        b.text = "payload";
        ZnVariant v = ZnVariant::fromValue(b);
        ZnVariant copy = v;
        ZnVariant moved = std::move(copy);
        // Reading copy after the move is deliberate: a moved-from variant must be invalid, not a
        // second owner of the blob.
        EXPECT_FALSE(copy.isValid());
        EXPECT_EQ(moved.value<Blob>().text, "payload");
        // v already holds a blob, which has to be destroyed when the new copy takes its place.
        v = moved;
        v = ZnVariant(1); // replaces the blob
        // Blob has no conversion to int, so only the effect on the old value matters: the blob
        // held by moved must be released exactly once.
        moved.convert(ZnMetaType(ZnMetaType::Int));
        // The pointer from constData() leads into a temporary variant, which lives until the end
        // of this full expression, so text must be read here and the pointer not kept.
        EXPECT_EQ(static_cast<const Blob *>(ZnVariant::fromValue(b).constData())->text, "payload");
    }
    EXPECT_EQ(liveBlobs, before);

    // Values kept in place move as well.
    ZnVariant s(ZnString(u"in place"));
    ZnVariant t = std::move(s);
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(t.toString(), u"in place");
    // Self-assignment must not destroy the value before copying from it.
    t = t;
    EXPECT_EQ(t.toString(), u"in place");
}

TEST(Variant, DataStream)
{
    // The order matters. The values are read back in sequence, and the cut-short check near the
    // end relies on the Point being last.
    const ZnVariant values[] = {
        ZnVariant(),
        ZnVariant(true),
        ZnVariant(-7),
        ZnVariant(7u),
        ZnVariant(-7LL),
        ZnVariant(7ULL),
        ZnVariant(2.5),
        ZnVariant(2.5f),
        ZnVariant(ZnChar(u'\u20ac')),
        ZnVariant(ZnString()),
        ZnVariant(ZnString(u"text")),
        ZnVariant(ZnByteArray("\0\1", 2)),
        ZnVariant(ZnList<ZnString>{ZnString(u"a"), ZnString()}),
        ZnVariant::fromValue(Point{3, -4}),
    };
    ZnByteArray bytes;
    {
        ZnDataStream out(&bytes, ZnDataStream::WriteOnly);
        for (const ZnVariant &v : values)
            out << v;
        ASSERT_EQ(out.status(), ZnDataStream::Ok);
    }
    ZnDataStream in(bytes);
    for (const ZnVariant &want : values) {
        SCOPED_TRACE(want.typeName() ? want.typeName() : "invalid");
        // Starts as a valid int, so that reading the invalid first value has to change it to pass.
        ZnVariant got(1);
        in >> got;
        EXPECT_EQ(in.status(), ZnDataStream::Ok);
        EXPECT_EQ(got.typeId(), want.typeId());
        EXPECT_TRUE(got == want);
        // Compares nullness separately, so that a null string can't come back as merely empty.
        EXPECT_EQ(got.isNull(), want.isNull());
    }
    // No bytes may remain: each value must read exactly as much as it wrote.
    EXPECT_TRUE(in.atEnd());

    // The form: the type name as a byte array, then the value.
    ZnByteArray one;
    {
        ZnDataStream out(&one, ZnDataStream::WriteOnly);
        out << ZnVariant(std::int32_t(1));
    }
    // Four bytes of length, big-endian 3, then "int", then the four-byte value 1: 4 + 3 + 4 = 11.
    // The length is passed explicitly because the literal contains zero bytes.
    EXPECT_EQ(one, ZnByteArray("\0\0\0\x03int\0\0\0\x01", 11));

    ZnByteArray unknown;
    {
        ZnDataStream out(&unknown, ZnDataStream::WriteOnly);
        // Builds the same form by hand, with a name that isn't registered, so the reader can't
        // know how to take the value that follows.
        out << ZnByteArray("NoSuchType") << std::int32_t(1);
    }
    ZnDataStream bad(unknown);
    ZnVariant v(1);
    bad >> v;
    EXPECT_EQ(bad.status(), ZnDataStream::ReadCorruptData);
    EXPECT_FALSE(v.isValid());

    ZnByteArray sink;
    ZnDataStream out(&sink, ZnDataStream::WriteOnly);
    // Opaque has no stream operators, so the failure shows in the status of the stream.
    out << ZnVariant::fromValue(Opaque{});
    EXPECT_EQ(out.status(), ZnDataStream::WriteFailed);

    // A value cut short is no value.
    ZnDataStream cut(bytes.left(bytes.size() - 1));
    // Reads the 13 complete values of the 14 and stops before the last. The missing byte is the
    // final one of the Point's y, so the read after the loop gets all of x but only three bytes of
    // y.
    for (std::size_t i = 0; i + 1 < sizeof values / sizeof values[0]; ++i)
        cut >> v;
    cut >> v;
    EXPECT_EQ(cut.status(), ZnDataStream::ReadPastEnd);
    EXPECT_FALSE(v.isValid());
}

TEST(Variant, NormalisedNames)
{
    // The rows show the rules: outer spaces, const and references go, spaces around template
    // brackets and commas go, and other runs of whitespace shrink to one space. So "long
    // long\tint" becomes "long long int" and then its short form "long long".
    struct Case {
        const char *in;
        const char *want;
    } cases[] = {
        {"  ZnString  ", "ZnString"},
        {"const ZnString &", "ZnString"},
        {"ZnString const&", "ZnString"},
        {"ZnList < ZnList<int> >", "ZnList<ZnList<int>>"},
        {"unsigned", "unsigned int"},
        {"long  long\tint", "long long"},
        {"ZnMap<ZnString, int>", "ZnMap<ZnString,int>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ZnMetaType::normalizedType(c.in), ZnByteArray(c.want));
    }
}

TEST(Variant, RegistrationFromManyThreads)
{
    // Eight interfaces of one name, registered at once: one of them wins
    // and every thread gets its id. (They stay alive: the registry keeps
    // the winner's address.)
    static ZnMetaType::Interface interfaces[8];
    // Sized in advance, so each thread writes its own element without a lock and the vector never
    // reallocates under them.
    std::vector<int> ids(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // All eight are filled before the first thread starts; from then on the test itself
        // doesn't modify them.
        interfaces[t] = ZnMetaTypePrivate::InterfaceFor<Point>::iface;
        interfaces[t].name = "ThreadedType";
    }
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it, while ids is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &ids] {
            ids[std::size_t(t)] = ZnMetaType::registerType(&interfaces[t]);
            // The lookups run while other threads may still be registering, so reads of the
            // registry overlap with writes to it.
            for (int i = 0; i < 200; ++i)
                ZnMetaType::fromName("ThreadedType");
        });
    }
    // ids may be read only after every join, which makes the threads' writes visible here.
    for (std::thread &t : threads)
        t.join();
    for (int id : ids)
        EXPECT_EQ(id, ids[0]);
    // Equal ids alone would also pass if every registration had failed alike, so the shared id
    // must lie in the range of user types.
    EXPECT_GE(ids[0], int(ZnMetaType::User));
}
