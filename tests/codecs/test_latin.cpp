// The ISO-8859-1 and ISO-8859-15 codecs: the eight differing positions, every
// unit of the BMP through both encoders, lengths and null input, the
// replacement byte and the invalid count.

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

ZnTextCodec *latin1()
{
    return ZnTextCodec::codecForMib(4);
}

ZnTextCodec *latin15()
{
    return ZnTextCodec::codecForMib(111);
}

// The comma goes in front of each item once `out` holds text, so there is no trailing separator to
// strip, and an empty list gives an empty string.
std::string names(const ZnList<ZnByteArray> &list)
{
    std::string out;
    for (const ZnByteArray &a : list)
        out += (out.empty() ? "" : ",") + a.toStdString();
    return out;
}

// One byte at which ISO-8859-15 departs from ISO-8859-1, and the unit it decodes to there. At the
// other 248 bytes the unit equals the byte value in both codecs.
struct Difference {
    unsigned char byte;
    char16_t latin15;
};
// Both directions are checked against this one list: `latin15Unit` reads it from byte to unit, the
// BMP test from unit to byte.
constexpr Difference differences[8] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                       {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

// Expected decoding of one byte: a listed byte gives its listed unit, any other its own value. So
// 0xA4 gives U+20AC, while 0xA5 falls through the loop and gives U+00A5.
char16_t latin15Unit(int byte)
{
    for (const Difference &d : differences)
        if (d.byte == byte)
            return d.latin15;
    return char16_t(byte);
}

} // namespace

TEST(Latin, NamesAliasesAndNumbers)
{
    ASSERT_NE(latin1(), nullptr);
    ASSERT_NE(latin15(), nullptr);
    EXPECT_EQ(latin1()->codecName(), "ISO-8859-1");
    EXPECT_EQ(names(latin1()->aliases()), "latin1,CP819,IBM819,iso-ir-100,csISOLatin1");
    EXPECT_EQ(latin15()->codecName(), "ISO-8859-15");
    EXPECT_EQ(names(latin15()->aliases()), "latin9");
    EXPECT_EQ(ZnTextCodec::codecForName("latin9"), latin15());
    EXPECT_EQ(ZnTextCodec::codecForName("IBM819"), latin1());
}

TEST(Latin, DecodesEveryByte)
{
    // Position and value coincide, so index `b` of either result is the decoding of byte `b`.
    char all[256];
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const ZnString one = latin1()->toUnicode(all, 256);
    const ZnString fifteen = latin15()->toUnicode(all, 256);
    ASSERT_EQ(one.size(), 256);
    ASSERT_EQ(fifteen.size(), 256);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(one.at(b).unicode(), b);
        EXPECT_EQ(fifteen.at(b).unicode(), latin15Unit(b));
    }
}

// Every BMP unit in one call: the result has one byte per unit, and exactly
// the units without a byte are replaced and counted.
TEST(Latin, EncodesEveryUnitOfTheBmp)
{
    // The string starts with indeterminate contents, so the loop has to write all 65536 units
    // before anything reads them. Unit `u` sits at index `u`, which lets the output be checked by
    // position.
    ZnString all = ZnString::uninitialized(0x10000);
    for (int u = 0; u < 0x10000; ++u)
        all.data()[u] = ZnChar(char16_t(u));
    for (ZnTextCodec *codec : {latin1(), latin15()}) {
        SCOPED_TRACE(codec->codecName().toStdString());
        const bool is15 = codec == latin15();
        ZnTextCodec::State state;
        const ZnByteArray out = codec->fromUnicode(all.unicode(), int(all.size()), &state);
        ASSERT_EQ(out.size(), 0x10000);
        ZnSizeType expectedInvalid = 0;
        for (int u = 0; u < 0x10000; ++u) {
            // -1 stands for "no byte in this codec". For ISO-8859-15, U+00A4 starts as 0xA4 and is
            // struck out, while U+20AC starts as -1 and becomes 0xA4. The listed units all lie
            // above 0xFF, so no unit meets both conditions and the order of the list does not
            // matter.
            int expected = u <= 0xFF ? u : -1;
            if (is15) {
                for (const Difference &d : differences) {
                    if (u == d.byte)
                        expected = -1; // its byte now stands for another character
                    if (u == d.latin15)
                        expected = d.byte;
                }
            }
            // Eight units leave and eight join for ISO-8859-15, so both codecs can encode 256
            // units and should count 65536 - 256 = 65280 replacements.
            if (expected < 0) {
                ++expectedInvalid;
                expected = '?';
            }
            // The cast matters where `char` is signed: byte 0xE9 would otherwise compare as a
            // negative number.
            if ((unsigned char)out.at(u) != expected) {
                // Only the first mismatch of a codec is reported. Leaving the loop here also cuts
                // `expectedInvalid` short, so the count check below may fail as a consequence.
                ADD_FAILURE() << "unit " << std::hex << u << " gave " << int((unsigned char)out.at(u));
                break;
            }
        }
        EXPECT_EQ(state.invalidCount, expectedInvalid);
    }
}

TEST(Latin, ReplacementByteAndCounting)
{
    // Six units: "a", the euro sign, the currency sign, two surrogates and "b". Each codec lacks
    // one of the two signs and both surrogates, hence three invalid units in every case.
    const char16_t text[] = u"a\u20AC\u00A4\U0001F600b"; // the emoji is a surrogate pair
    const int n = int(std::char_traits<char16_t>::length(text));
    const auto *in = reinterpret_cast<const ZnChar *>(text);
    struct Case {
        ZnTextCodec *codec;
        ZnTextCodec::Flags flags;
        const char *bytes;
        int invalid;
    } cases[] = {
        {latin1(), ZnTextCodec::Default, "a?\xA4??b", 3},
        {latin1(), ZnTextCodec::InvalidAsNull, "a\0\xA4\0\0b", 3},
        {latin15(), ZnTextCodec::Default, "a\xA4???b", 3},
        {latin15(), ZnTextCodec::InvalidAsNull, "a\xA4\0\0\0b", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec->codecName().toStdString() + (c.flags ? " InvalidAsNull" : ""));
        ZnTextCodec::State state(c.flags);
        state.invalidCount = 10; // the codecs add to it, never reset it
        state.pendingCount = 1;
        const ZnByteArray out = c.codec->fromUnicode(in, n, &state);
        // The length is given explicitly because the InvalidAsNull results contain NUL bytes, at
        // which a C string would end.
        EXPECT_EQ(out, ZnByteArray(c.bytes, 6));
        EXPECT_EQ(state.invalidCount, 10 + c.invalid);
        // The pending count of 1 set above must be cleared by the ISO-8859-15 encoder; for
        // ISO-8859-1 nothing is asserted about it.
        if (c.codec == latin15()) {
            EXPECT_EQ(state.pendingCount, 0);
        }
    }
    // Without a state the defaults apply and nothing is reported.
    EXPECT_EQ(latin15()->fromUnicode(in, n, nullptr), ZnByteArray("a\xA4???b", 6));
    EXPECT_FALSE(latin1()->canEncode(ZnChar(char16_t(0x20AC))));
    EXPECT_TRUE(latin1()->canEncode(ZnChar(char16_t(0xE9))));
    EXPECT_FALSE(latin15()->canEncode(ZnChar(char16_t(0xA4))));
    EXPECT_TRUE(latin15()->canEncode(ZnChar(char16_t(0x20AC))));
}

TEST(Latin, LengthsAndNullInput)
{
    for (ZnTextCodec *codec : {latin1(), latin15()}) {
        SCOPED_TRACE(codec->codecName().toStdString());
        // A negative length reads up to the NUL.
        EXPECT_EQ(codec->toUnicode("ab\xE9", -1, nullptr), ZnString(u"ab\u00E9"));
        // With an explicit length the NUL is an ordinary byte and all five are decoded.
        EXPECT_EQ(codec->toUnicode("ab\0cd", 5, nullptr).size(), 5);
        // A null pointer yields an empty result even when the length beside it is not zero.
        const ZnString none = codec->toUnicode(nullptr, 7, nullptr);
        EXPECT_TRUE(none.isEmpty());
        EXPECT_TRUE(codec->toUnicode("abc", 0, nullptr).isEmpty());
        EXPECT_TRUE(codec->fromUnicode(nullptr, 3, nullptr).isEmpty());
        EXPECT_FALSE(codec->fromUnicode(ZnString(u"")).isNull());
        // Decoding never counts anything, even with InvalidAsNull.
        ZnTextCodec::State state(ZnTextCodec::InvalidAsNull);
        codec->toUnicode("\x80\xFF", 2, &state);
        EXPECT_EQ(state.invalidCount, 0);
        EXPECT_EQ(state.pendingCount, 0);
    }
}

TEST(Latin, StatefulDecoderAndEncoder)
{
    ZnTextDecoder decoder(latin15());
    EXPECT_EQ(decoder.toUnicode("\xA4", 1), ZnString(u"\u20AC"));
    EXPECT_FALSE(decoder.hasFailure());
    // One byte is a whole character here, so the decoder has nothing to hold back between calls.
    EXPECT_FALSE(decoder.needsMoreData());
    ZnTextEncoder encoder(latin1(), ZnTextCodec::InvalidAsNull);
    // The expected result is one NUL byte, not an empty array, which is why the length 1 is
    // passed.
    EXPECT_EQ(encoder.fromUnicode(ZnString(u"\u20AC")), ZnByteArray("\0", 1));
    EXPECT_TRUE(encoder.hasFailure());
}
