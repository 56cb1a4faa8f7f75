// The UTF-16 number parses: the narrowing of the text (a unit outside ASCII
// fails the parse, a long text parses like a short one) and the range of float.

#include <zntext/core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumberParse, Utf16Text)
{
    struct Case {
        const char16_t *text;
        int base;
        long long want;
        bool ok;
    } cases[] = {
        {u"  -12 ", 10, -12, true}, {u"0x7fffffffffffffff", 0, 9223372036854775807LL, true},
        {u"0b101", 0, 5, true},     {u"1\u00a0", 10, 0, false}, // a space above ASCII is not white space here
        {u"\uff11", 10, 0, false},                              // a fullwidth digit
        {u"1\u0100", 10, 0, false},                             // would read as "1\0" if the unit were truncated
        {u"", 10, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ZnString(c.text).toStdString());
        bool ok = !c.ok;
        EXPECT_EQ(znParseLongLong(ZnStringView(c.text), &ok, c.base), c.want);
        EXPECT_EQ(ok, c.ok);
    }
    // Longer than the buffer on the stack: the same result.
    const ZnString longText =
        ZnString(ZnSizeType(100), ZnChar(u' ')) + ZnString(u"123") + ZnString(ZnSizeType(100), ZnChar(u' '));
    bool ok = false;
    EXPECT_EQ(znParseLongLong(longText, &ok), 123);
    EXPECT_TRUE(ok);
    const ZnString zeros = ZnString(ZnSizeType(300), ZnChar(u'0')) + ZnString(u"18446744073709551615");
    EXPECT_EQ(znParseULongLong(zeros, &ok), std::numeric_limits<unsigned long long>::max());
    EXPECT_TRUE(ok);
    EXPECT_EQ(znParseULongLong(ZnStringView(u"-1"), &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(znParseLongLong(ZnStringView(), nullptr), 0);
}

TEST(NumberParse, FloatRange)
{
    struct Case {
        const char16_t *text;
        bool ok;
    } cases[] = {
        {u"3.4028234e38", true}, {u"3.5e38", false}, {u"-3.5e38", false}, {u"1e-46", false},
        {u"1e-40", true},        {u"0", true},       {u"inf", true},      {u"nan", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ZnString(c.text).toStdString());
        bool ok = !c.ok;
        const float f = znParseFloat(ZnStringView(c.text), &ok);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(f, 0.0f);
        }
    }
    bool ok = false;
    EXPECT_EQ(znParseDouble(ZnStringView(u" 2.5e-3 "), &ok), 2.5e-3);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::isinf(znParseDouble(ZnStringView(u"-infinity"), &ok)));
    EXPECT_TRUE(ok);
}
