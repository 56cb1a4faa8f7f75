// Codec detection: the locale codec through a fake locale seam (so no case
// touches the process's real locale), its cache, byte-order marks and HTML
// character-set declarations.

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The locale the fake seam presents. A null pointer is "unknown" or "unset".
struct FakeLocale {
    const char *codeset = nullptr;
    const char *ctype = nullptr;
    std::map<std::string, std::string> environment;
    int initCalls = 0;
    int codesetCalls = 0;
};
FakeLocale fake;

const ZnLocaleSeam fakeSeam = {
    [] { ++fake.initCalls; },
    [] {
        ++fake.codesetCalls;
        return fake.codeset;
    },
    [] { return fake.ctype; },
    [](const char *name) {
        const auto it = fake.environment.find(name);
        return it == fake.environment.end() ? ZnByteArray() : ZnByteArray(it->second.c_str());
    },
};

class Detection : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeLocale();
        previous = ZnCorePrivate::setLocaleSeam(&fakeSeam);
        ZnTextCodec::setCodecForLocale(nullptr);
    }
    void TearDown() override
    {
        ZnCorePrivate::setLocaleSeam(previous);
        ZnTextCodec::setCodecForLocale(nullptr);
    }
    static std::string detected()
    {
        ZnTextCodec::setCodecForLocale(nullptr);
        ZnTextCodec *c = ZnTextCodec::codecForLocale();
        return c ? c->codecName().toStdString() : "(null)";
    }

    const ZnLocaleSeam *previous = nullptr;
};

// A codec of the test's own, to be made the locale codec and deleted.
class TestCodec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override { return "x-detection-test"; }
    int mibNumber() const override { return -999001; }
    ZnString decodeBytes(const char *in, int length, State *) const override
    {
        return ZnString::fromLatin1(in, length);
    }
    ZnByteArray encodeChars(const ZnChar *in, int length, State *) const override
    {
        return ZnStringView(in, length).toLatin1();
    }
};

ZnByteArray bytes(const char *s, int n)
{
    return ZnByteArray(s, n);
}

} // namespace

TEST_F(Detection, LocaleCases)
{
    struct Case {
        const char *codeset;
        const char *ctype;
        const char *lcAll;
        const char *lcCtype;
        const char *lang;
        const char *expected;
    } cases[] = {
        // The runtime's code set decides when a codec answers to it.
        {"UTF-8", "C", "ru_RU.KOI8-R", nullptr, "de_DE@euro", "UTF-8"},
        {"ANSI_X3.4-1968", "C", nullptr, nullptr, "ru_RU.KOI8-R", "KOI8-R"},
        // The LC_CTYPE locale's code set, then the environment's.
        {nullptr, "pl_PL.ISO-8859-2", nullptr, nullptr, "ru_RU.KOI8-R", "ISO-8859-2"},
        {nullptr, "C", nullptr, "C", "de_DE.ISO-8859-15@euro", "ISO-8859-15"},
        {nullptr, "C", "", "C", "ru_RU.CP1251", "windows-1251"},
        // LC_ALL before LC_CTYPE before LANG; "C" and empty fall through.
        {nullptr, "C", "ru_RU.KOI8-R", "pl_PL.ISO-8859-2", "en_US.UTF-8", "KOI8-R"},
        {nullptr, "C", "C", "pl_PL.ISO-8859-2", "en_US.UTF-8", "ISO-8859-2"},
        {nullptr, "C", "", "", "en_US.UTF-8", "UTF-8"},
        // Whole names when no code set is named.
        {nullptr, "KOI8-U", nullptr, nullptr, nullptr, "KOI8-U"},
        {nullptr, "C", nullptr, nullptr, "ISO-8859-2", "ISO-8859-2"},
        {nullptr, "C", nullptr, nullptr, "latin2@modifier", "ISO-8859-2"},
        // "@euro" without a named code set means ISO 8859-15.
        {nullptr, "C", nullptr, "C", "de_DE@euro", "ISO-8859-15"},
        {nullptr, "de_DE@euro", nullptr, nullptr, nullptr, "ISO-8859-15"},
        {nullptr, "C", nullptr, nullptr, "cp1252@euro", "ISO-8859-15"},
        // A named code set wins over "@euro".
        {nullptr, "C", nullptr, nullptr, "de_DE.UTF-8@euro", "UTF-8"},
        {nullptr, "de_DE.UTF-8", nullptr, nullptr, "de_DE@euro", "UTF-8"},
        // Nothing usable: ISO-8859-1.
        {nullptr, nullptr, nullptr, nullptr, nullptr, "ISO-8859-1"},
        {"", "", "", "", "", "ISO-8859-1"},
        {"unknown-set", "C", nullptr, nullptr, "xx_YY.no-such-set", "ISO-8859-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("codeset=") + (c.codeset ? c.codeset : "-") + " ctype=" + (c.ctype ? c.ctype : "-") +
                     " LC_ALL=" + (c.lcAll ? c.lcAll : "-") + " LC_CTYPE=" + (c.lcCtype ? c.lcCtype : "-") +
                     " LANG=" + (c.lang ? c.lang : "-"));
        fake = FakeLocale();
        fake.codeset = c.codeset;
        fake.ctype = c.ctype;
        if (c.lcAll)
            fake.environment["LC_ALL"] = c.lcAll;
        if (c.lcCtype)
            fake.environment["LC_CTYPE"] = c.lcCtype;
        if (c.lang)
            fake.environment["LANG"] = c.lang;
        EXPECT_EQ(detected(), c.expected);
        EXPECT_EQ(fake.initCalls, 1); // the core prepares its locale support first
    }
}

TEST_F(Detection, LocaleCodecIsCachedUntilResetOrDeleted)
{
    fake.codeset = "KOI8-R";
    ZnTextCodec *first = ZnTextCodec::codecForLocale();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->codecName(), "KOI8-R");
    fake.codeset = "UTF-8";
    EXPECT_EQ(ZnTextCodec::codecForLocale(), first); // cached: the locale is not read again
    EXPECT_EQ(fake.codesetCalls, 1);

    auto *mine = new TestCodec;
    ZnTextCodec::setCodecForLocale(mine);
    EXPECT_EQ(ZnTextCodec::codecForLocale(), mine);
    delete mine; // clears the cache entry that points at it
    EXPECT_EQ(ZnTextCodec::codecForLocale()->codecName(), "UTF-8");
    EXPECT_EQ(fake.codesetCalls, 2);

    ZnTextCodec::setCodecForLocale(nullptr);
    fake.codeset = "ISO-8859-2";
    EXPECT_EQ(ZnTextCodec::codecForLocale()->codecName(), "ISO-8859-2");
}

// With the real seam the answer is some codec, whatever this machine's locale.
TEST(DetectionSystem, RealLocaleGivesACodec)
{
    ZnTextCodec::setCodecForLocale(nullptr);
    EXPECT_NE(ZnTextCodec::codecForLocale(), nullptr);
    ZnTextCodec::setCodecForLocale(nullptr);
}

TEST(DetectionUtf, ByteOrderMarks)
{
    ZnTextCodec *fallback = ZnTextCodec::codecForName("KOI8-R");
    struct Case {
        ZnByteArray data;
        const char *expected; // null: the default
    } cases[] = {
        {bytes("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
        {bytes("\xFF\xFE\x00\x00\x41", 5), "UTF-32LE"},
        {bytes("\xFF\xFE\x41\x00", 4), "UTF-16LE"},
        {bytes("\xFF\xFE\x00", 3), "UTF-16LE"}, // too short for UTF-32LE
        {bytes("\xFE\xFF", 2), "UTF-16BE"},
        {bytes("\xEF\xBB\xBF", 3), "UTF-8"},
        {bytes("\xEF\xBB", 2), nullptr},
        {bytes("\xFF", 1), nullptr},
        {bytes("\x00\x00\xFE", 3), nullptr},
        {ZnByteArray(), nullptr},
        {bytes("<html>", 6), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        ZnTextCodec *got = ZnTextCodec::codecForUtfText(c.data, fallback);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->codecName(), c.expected ? c.expected : "KOI8-R");
        if (!c.expected) {
            EXPECT_EQ(ZnTextCodec::codecForUtfText(c.data), ZnTextCodec::codecForMib(4));
            EXPECT_EQ(ZnTextCodec::codecForUtfText(c.data, nullptr), nullptr);
        }
    }
}

TEST(DetectionHtml, CharsetDeclarations)
{
    const std::string padding(1100, ' ');
    struct Case {
        std::string html;
        const char *expected; // null: the default
    } cases[] = {
        {"<META content=\"text/html; charset=KOI8-R\">", "KOI8-R"},
        {"<html><head><meta http-equiv=Content-Type content='text/html; charset=windows-1251'>", "windows-1251"},
        {"<meta charset=\"utf-8\">", "UTF-8"}, // the opening quote stays in the name and is ignored
        {"<meta content=\"charset=unicode\">", "UTF-8"},
        {"<meta content=\"charset=UNICODE\">", "UTF-8"},
        {"<meta content=\"charset=latin2\">", "ISO-8859-2"},
        {"<meta charset=\"no-such-set\">", nullptr},
        {"<meta charset=utf-8", nullptr},    // no closing byte in the window
        {"<meta charset=\">", nullptr},      // the byte just after "charset=" is skipped: no name
        {"charset=utf-8\"<meta >", nullptr}, // the declaration must follow "meta "
        {"<metacharset=\"utf-8\">", nullptr},
        {"<meta>" + padding + "<meta charset=\"utf-8\">", nullptr}, // beyond the first 1024 bytes
        {"\xEF\xBB\xBF<meta charset=\"KOI8-R\">", "UTF-8"},         // a byte-order mark wins
        {std::string("\xFF\xFE<\0", 4), "UTF-16LE"},
        {"", nullptr},
    };
    ZnTextCodec *fallback = ZnTextCodec::codecForName("IBM866");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html.substr(0, 80));
        const ZnByteArray html = ZnByteArray::fromStdString(c.html);
        ZnTextCodec *got = ZnTextCodec::codecForHtml(html, fallback);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->codecName(), c.expected ? c.expected : "IBM866");
        ZnTextCodec *oneArgument = ZnTextCodec::codecForHtml(html);
        EXPECT_EQ(oneArgument, c.expected ? got : ZnTextCodec::codecForName("ISO-8859-1"));
        EXPECT_EQ(Zn::codecForHtml(html), oneArgument);
    }
}
