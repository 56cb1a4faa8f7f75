// The codec registry: lenient look-up, the cache, application codecs in
// front of the built-ins, unregistration, and concurrent use.

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A codec an application might add: ASCII only, under a name of its choice.
class AsciiTestCodec : public ZnTextCodec {
public:
    // Nothing here registers the codec explicitly. The tests below look it up right after
    // construction, so constructing the object is what adds it to the registry and deleting it is
    // what takes it out.
    explicit AsciiTestCodec(const char *name, int mib = -90001) : name(name), mib(mib) {}
    ZnByteArray codecName() const override { return name; }
    ZnList<ZnByteArray> aliases() const override { return {ZnByteArray("x-test-alias")}; }
    int mibNumber() const override { return mib; }
    // The state pointer is ignored in both directions, so this codec neither counts invalid
    // characters nor holds input back between calls.
    ZnString decodeBytes(const char *in, int length, State *) const override { return ZnString::fromLatin1(in, length); }
    ZnByteArray encodeChars(const ZnChar *in, int length, State *) const override
    {
        return ZnStringView(in, length).toLatin1();
    }

private:
    ZnByteArray name;
    int mib;
};

}  // namespace

TEST(Registry, LenientNameMatching)
{
    ZnTextCodec *utf8 = ZnTextCodec::codecForMib(106);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(utf8->codecName(), "UTF-8");
    // The spellings share the sequence u, t, f, 8 and differ in case, separators and surrounding
    // blanks. All of them must give the very same object, not just an equal one.
    for (const char *name : {"UTF-8", "utf8", "UTF_8", "utf-8", "U.T.F-8", "UTF 8", " utf-8\t"})
        EXPECT_EQ(ZnTextCodec::codecForName(name), utf8) << name;
    // Cached look-ups give the same answer.
    EXPECT_EQ(ZnTextCodec::codecForName("utf8"), utf8);

    ZnTextCodec *le = ZnTextCodec::codecForName("UTF16LE");
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le->codecName(), "UTF-16LE");
    EXPECT_EQ(ZnTextCodec::codecForMib(1015), ZnTextCodec::codecForName("UTF-16"));

    // Leniency stops at letters and digits: "UTF-88" has one digit too many and "UTF" has none,
    // and neither may fall back to UTF-8.
    for (const char *none : {"", "no-such-codec", "UTF-88", "UTF", "\xc3\xa9"})
        EXPECT_EQ(ZnTextCodec::codecForName(none), nullptr) << none;
    EXPECT_EQ(ZnTextCodec::codecForMib(0), nullptr);
}

TEST(Registry, UnicodeRowsComeFirstInTableOrder)
{
    const ZnList<int> mibs = ZnTextCodec::availableMibs();
    ASSERT_GE(mibs.size(), 8);
    EXPECT_EQ(mibs.first(), 3); // US-ASCII, constructed after the table's rows
    EXPECT_EQ(mibs.at(1), 106);
    // These six are compared as one block that starts wherever 1019 stands. A codec added in front
    // of the block does not disturb this check, but one inserted between its members does.
    const ZnList<int> utfRows{1019, 1018, 1017, 1014, 1013, 1015};
    const ZnSizeType at = mibs.indexOf(1019);
    ASSERT_GE(at, 0);
    EXPECT_EQ(mibs.mid(at, 6), utfRows);

    // A codec's name is followed directly by its aliases, so US-ASCII takes index 0, its aliases
    // take 1 to 8, and the next codec starts at 9.
    const ZnList<ZnByteArray> names = ZnTextCodec::availableCodecs();
    EXPECT_EQ(names.first(), "US-ASCII");
    EXPECT_EQ(names.at(9), "UTF-8"); // after US-ASCII's eight aliases
    EXPECT_TRUE(names.contains("UTF-32LE"));
}

TEST(Registry, ApplicationCodecWinsUntilDeleted)
{
    // The built-in has to be fetched before the application codec exists, because afterwards the
    // same name leads to the new object.
    ZnTextCodec *builtin = ZnTextCodec::codecForName("UTF-16BE");
    ASSERT_NE(builtin, nullptr);
    // Both the name, in another spelling, and the number 1013 collide with UTF-16BE, so the new
    // codec competes with the built-in for the same look-ups.
    auto *mine = new AsciiTestCodec("utf_16_be", 1013);
    const ZnList<int> mibs = ZnTextCodec::availableMibs();
    EXPECT_EQ(mibs.first(), 1013);  // in front of every built-in
    EXPECT_EQ(ZnTextCodec::codecForName("utf16-be"), mine);
    EXPECT_EQ(ZnTextCodec::codecForName("x-test-alias"), mine);
    delete mine;
    // Its cache entries went with it: the same names now find the built-in, or nothing.
    EXPECT_EQ(ZnTextCodec::codecForName("utf16-be"), builtin);
    EXPECT_EQ(ZnTextCodec::codecForName("x-test-alias"), nullptr);
    EXPECT_EQ(ZnTextCodec::codecForMib(1013), builtin);
    EXPECT_EQ(ZnTextCodec::availableMibs().first(), 3);
}

TEST(Registry, LocaleCodecIsForgottenWhenDeleted)
{
    auto *mine = new AsciiTestCodec("x-locale-test");
    ZnTextCodec::setCodecForLocale(mine);
    EXPECT_EQ(ZnTextCodec::codecForLocale(), mine);
    delete mine;
    // With the chosen codec gone, this call has to come up with another one. Which one depends on
    // the environment, so the test asks just that it is registered.
    ZnTextCodec *detected = ZnTextCodec::codecForLocale();
    ASSERT_NE(detected, nullptr);
    EXPECT_TRUE(ZnTextCodec::availableCodecs().contains(detected->codecName()));
}

TEST(Registry, ConcurrentLookupsListingsAndConstruction)
{
    // The workers only count what went wrong, and the one assertion on the total runs on the main
    // thread after they have all been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                if (ZnTextCodec::codecForName(i % 2 ? "utf8" : "UTF-32BE") == nullptr)
                    ++failures;
                if (ZnTextCodec::codecForMib(1014) == nullptr)
                    ++failures;
                if (i % 10 == 0 && ZnTextCodec::availableMibs().isEmpty())
                    ++failures;
                // Thread and round make the name unique, for example "x-thread-3-17". That is why
                // the look-up after the delete can demand null while other threads keep adding and
                // removing codecs of their own.
                const ZnByteArray name = "x-thread-" + ZnByteArray::number(t) + "-" + ZnByteArray::number(i);
                auto *mine = new AsciiTestCodec(name.constData());
                if (ZnTextCodec::codecForName(name) != mine)
                    ++failures;
                delete mine;
                if (ZnTextCodec::codecForName(name) != nullptr)
                    ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
