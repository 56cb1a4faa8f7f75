// GB18030, GBK and GB2312: fixed cases in both directions, the held bytes and
// the held surrogate across calls, replacement rules, a round trip over every
// code, and the generated table being current.
#include "codecs/cnkr_testutil.h"

using namespace CnKrTest;

namespace {

TEST(Gb18030, DecodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"GB18030", bytes({0xB0, 0xA1}), u"\u554A", 0},
        {"GB18030", bytes({0xA2, 0xE3}), u"\u20AC", 0},
        {"GB18030", bytes({0xA8, 0xBC}), u"\uE7C7", 0}, // the 2000 mapping, not the 2005 one
        {"GB18030", bytes({0x81, 0x35, 0xF4, 0x37}), u"\u1E3F", 0},
        {"GB18030", bytes({0x81, 0x30, 0x81, 0x30}), u"\u0080", 0},
        {"GB18030", bytes({0x84, 0x31, 0xA4, 0x39}), u"\uFFFF", 0},
        {"GB18030", bytes({0xAA, 0xA1}), u"\uE000", 0}, // user-defined area 1
        {"GB18030", bytes({0xAF, 0xFE}), u"\uE233", 0},
        {"GB18030", bytes({0xF8, 0xA1}), u"\uE234", 0}, // area 2
        {"GB18030", bytes({0xFE, 0xFE}), u"\uE4C5", 0},
        {"GB18030", bytes({0xA1, 0x40}), u"\uE4C6", 0}, // area 3, which skips trail 0x7F
        {"GB18030", bytes({0xA1, 0x80}), u"\uE505", 0},
        {"GB18030", bytes({0xA7, 0xA0}), u"\uE765", 0},
        {"GB18030", bytes({0x90, 0x30, 0x81, 0x30}), u"\U00010000", 0},
        {"GB18030", bytes({0xE3, 0x32, 0x9A, 0x35}), u"\U0010FFFF", 0},
        {"GB18030", bytes({0x81, 0x30, 0x41}), u"\uFFFD0A", 1}, // the "A" breaks the sequence: "0A" is read again
        {"GB18030", bytes({0x81, 0x30, 0x81, 0x41}), u"\uFFFD0\u4E04", 1},
        {"GB18030", bytes({0x84, 0x31, 0xA5, 0x30}), u"\uFFFD", 1}, // linear 39420: between the ranges
        {"GB18030", bytes({0xE3, 0x32, 0x9A, 0x36}), u"\uFFFD", 1}, // past U+10FFFF
        {"GB18030", bytes({0xFE, 0x39, 0xFE, 0x39}), u"\uFFFD", 1},
        {"GB18030", bytes({0x80, 0xFF, 0x41}), u"\uFFFD\uFFFDA", 2},
        {"GB18030", bytes({0x81, 0x7F, 0x42}), u"\uFFFD\x7F" u"B", 1},
        {"GBK", bytes({0xB0, 0xA1, 0x81, 0x40}), u"\u554A\u4E02", 0},
        {"GBK", bytes({0x81, 0x30, 0x41}), u"\uFFFD0A", 1}, // no four-byte codes: the digit is read again
        {"GBK", bytes({0x80}), u"\uFFFD", 1},
        {"GBK", bytes({0xAA, 0xA1, 0xA1, 0x40}), u"\uE000\uE4C6", 0},
        {"GB2312", bytes({0xB0, 0xA1, 0xAA, 0xA1, 0xF8, 0xA1}), u"\u554A\uE000\uE234", 0},
        {"GB2312", bytes({0x81, 0x40}), u"\uFFFD@", 1}, // 0x81 is no lead here
        {"GB2312", bytes({0xB0, 0x40}), u"\uFFFD@", 1}, // nor 0x40 a trail
    };
    expectDecodes(cases);
}

TEST(Gb18030, EncodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"GB18030", bytes({0xD2, 0xBB}), u"\u4E00", 0},
        {"GB18030", bytes({0x81, 0x30, 0x81, 0x30}), u"\u0080", 0},
        {"GB18030", bytes({0x84, 0x31, 0xA4, 0x39}), u"\uFFFF", 0},
        {"GB18030", bytes({0xAA, 0xA1, 0xFE, 0xFE, 0xA1, 0x40, 0xA1, 0x7E, 0xA1, 0x80, 0xA7, 0xA0}),
         u"\uE000\uE4C5\uE4C6\uE504\uE505\uE765", 0},
        {"GB18030", bytes({0xA2, 0xAB}), u"\uE766", 0}, // a Private Use point outside the areas, by table
        {"GB18030", bytes({0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35}), u"\U00010000\U0010FFFF", 0},
        {"GB18030", bytes({0x81, 0x35, 0xF4, 0x37, 0xA8, 0xBC}), u"\u1E3F\uE7C7", 0},
        {"GB18030", "a?b",
         u"a\xDC00"
         "b",
         1}, // lone low surrogate
        {"GB18030", "?b",
         u"\xD800"
         "b",
         1}, // high surrogate without its low half
        {"GB18030", bytes({'?', 0x90, 0x30, 0x81, 0x30}), u"\xD800\xD800\xDC00", 1},
        {"GBK", bytes({0x81, 0x40, 0xB0, 0xA1, 0xAA, 0xA1, 0xA1, 0x40}), u"\u4E02\u554A\uE000\uE4C6", 0},
        {"GBK", "?", u"\u0080", 1},      // has only a four-byte code
        {"GBK", "??", u"\U00010000", 2}, // surrogates are not combined
        {"GB2312", bytes({0xD2, 0xBB}), u"\u4E00", 0},
        {"GB2312", "?", u"\u4E02", 1}, // GBK code 81 40
        {"GB2312", bytes({0xAA, 0xA1, 0xF8, 0xA1, '?'}), u"\uE000\uE234\uE4C6", 1},
    };
    expectEncodes(cases);
}

TEST(Gb18030, HoldsIncompleteSequencesInTheState)
{
    ZnTextCodec *gb = codec("GB18030");
    // The state word keeps the held bytes with the first in the top 8 bits.
    ZnTextCodec::State state;
    EXPECT_EQ(hex(decode(gb, bytes({0x41, 0x81, 0x35, 0xF4}), &state)), hex(u"A"));
    EXPECT_EQ(state.pendingCount, 3);
    EXPECT_EQ(state.stateData[0], 0x8135F400u);
    EXPECT_EQ(hex(decode(gb, bytes({0x37}), &state)), hex(u"\u1E3F"));
    EXPECT_EQ(state.pendingCount, 0);

    ZnTextDecoder decoder(gb);
    EXPECT_EQ(hex(decoder.toUnicode(bytes({0x41, 0x81}).c_str(), 2).toStdU16String()), hex(u"A"));
    EXPECT_TRUE(decoder.needsMoreData());
    EXPECT_FALSE(decoder.hasFailure());

    for (const char *name : {"GBK", "GB2312"}) {
        ZnTextCodec::State s;
        EXPECT_EQ(hex(decode(codec(name), bytes({0xB0}), &s)), "");
        EXPECT_EQ(s.pendingCount, 1);
        EXPECT_EQ(s.stateData[0], 0xB0u);
        EXPECT_EQ(hex(decode(codec(name), bytes({0xA1}), &s)), hex(u"\u554A"));
        EXPECT_EQ(s.pendingCount, 0);
    }
}

TEST(Gb18030, ReplacesACutOffSequenceWhenNoStateIsGiven)
{
    // A self-contained call has no later call to complete the sequence: the
    // tail is an error and shows as one replacement rather than vanishing.
    EXPECT_EQ(hex(decode(codec("GB18030"), bytes({0x41, 0x81}))), hex(u"A\uFFFD"));
    EXPECT_EQ(hex(decode(codec("GB18030"), bytes({0x41, 0x81, 0x30, 0x81}))), hex(u"A\uFFFD"));
    EXPECT_EQ(hex(decode(codec("GBK"), bytes({0xB0}))), hex(u"\uFFFD"));
    EXPECT_EQ(encode(codec("GB18030"), u"a\xD800"), "a?");
}

TEST(Gb18030, DecodesTheSameInAnyPieces)
{
    const std::string sample = bytes({0x41, 0xB0, 0xA1, 0x81, 0x35, 0xF4, 0x37, 0x90, 0x30, 0x81, 0x30, 0x81, 0x30,
                                      0x41, 0xAA, 0xA1, 0x80, 0x84, 0x31, 0xA5, 0x30, 0xA1, 0x40, 0x42, 0xFE});
    for (const char *name : {"GB18030", "GBK", "GB2312"})
        expectSplitsAgree(codec(name), markup + sample);
}

TEST(Gb18030, CarriesAHighSurrogateAcrossCalls)
{
    ZnTextCodec *gb = codec("GB18030");
    ZnTextCodec::State state;
    EXPECT_EQ(encode(gb, u"x\xD800", &state), "x");
    EXPECT_EQ(state.pendingCount, 1);
    EXPECT_EQ(state.stateData[0], 0xD800u);
    EXPECT_EQ(hex(encode(gb, u"\xDC00y", &state)), hex(bytes({0x90, 0x30, 0x81, 0x30, 'y'})));
    EXPECT_EQ(state.pendingCount, 0);
    EXPECT_EQ(state.stateData[0], 0xFFFFFFFFu);
    EXPECT_EQ(state.invalidCount, 0);
    // A held surrogate followed by something else is replaced, and counted.
    EXPECT_EQ(encode(gb, u"\xDBFF", &state), "");
    EXPECT_EQ(encode(gb, u"z", &state), "?z");
    EXPECT_EQ(state.invalidCount, 1);
}

TEST(Gb18030, InvalidAsNullReplacesWithZero)
{
    ZnTextCodec::State decodeState(ZnTextCodec::InvalidAsNull);
    EXPECT_EQ(hex(decode(codec("GB18030"), bytes({0x80, 0x41}), &decodeState)), hex(std::u16string(u"\0A", 2)));
    ZnTextCodec::State encodeState(ZnTextCodec::InvalidAsNull);
    EXPECT_EQ(hex(encode(codec("GB2312"), u"\u4E02", &encodeState)), "00 ");
    EXPECT_EQ(encodeState.invalidCount, 1);
}

TEST(Gb18030, RoundTripsEveryCode)
{
    ZnTextCodec *gb = codec("GB18030");
    // Every two-byte code decodes to one character that encodes back to it.
    std::string twoByte;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                twoByte += bytes({lead, trail});
    ZnTextCodec::State state;
    const std::u16string units = decode(gb, twoByte, &state);
    ASSERT_EQ(units.size(), 23940u);
    EXPECT_EQ(state.invalidCount, 0);
    EXPECT_TRUE(encode(gb, units) == twoByte);
    EXPECT_TRUE(encode(codec("GBK"), units) == twoByte);
    EXPECT_TRUE(decode(codec("GBK"), twoByte) == units);

    // Every BMP character and every supplementary one encodes and decodes back.
    std::u16string all;
    for (char32_t u = 0; u <= 0x10FFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        if (u < 0x10000) {
            all += char16_t(u);
        } else {
            all += char16_t(0xD800 + ((u - 0x10000) >> 10));
            all += char16_t(0xDC00 + (u & 0x3FF));
        }
    }
    ZnTextCodec::State encodeState;
    const std::string encoded = encode(gb, all, &encodeState);
    EXPECT_EQ(encodeState.invalidCount, 0);
    EXPECT_EQ(encoded.size(), 128 + 23940 * 2 + 39420 * 4 + 0x100000 * 4);
    EXPECT_TRUE(decode(gb, encoded) == all);

    // GB2312: the codes whose bytes are both A1-FE.
    std::string high;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            high += bytes({lead, trail});
    ZnTextCodec *gb2312 = codec("GB2312");
    const std::u16string highUnits = decode(gb2312, high);
    ASSERT_EQ(highUnits.size(), 94u * 94u);
    EXPECT_TRUE(decode(gb, high) == highUnits);
    EXPECT_TRUE(encode(gb2312, highUnits) == high);
}

TEST(Gb18030, GeneratedTableIsCurrent)
{
    expectTableIsCurrent("gb18030.py", "gb18030_tables.inc");
}

} // namespace
