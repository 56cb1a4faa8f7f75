// Big5 and Big5-HKSCS: fixed cases in both directions, the user-defined areas
// of plain Big5, the held lead byte across calls, a round trip over every code,
// and the generated table being current.
#include "codecs/cnkr_testutil.h"

using namespace CnKrTest;

namespace {

TEST(Big5, DecodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"Big5", bytes({0xA4, 0x40}), u"\u4E00", 0},
        {"Big5-HKSCS", bytes({0xA4, 0x40}), u"\u4E00", 0},
        {"Big5", bytes({0xFA, 0x40, 0xFE, 0xFE}), u"\uE000\uE310", 0}, // user-defined areas, as code page 950
        {"Big5", bytes({0x81, 0x40, 0x8D, 0xFE, 0x8E, 0x40, 0xA0, 0xFE}), u"\uEEB8\uF6B0\uE311\uEEB7", 0},
        {"Big5", bytes({0xC6, 0xA1, 0xC8, 0xFE, 0xF9, 0xFE}), u"\uF6B1\uF848\u2593", 0},
        {"Big5-HKSCS", bytes({0xC6, 0xA1, 0xF9, 0xFE}), u"\u2460\uFFED", 0}, // through the table
        {"Big5-HKSCS", bytes({0x87, 0x40, 0x87, 0x45}), u"\u43F0\uF26B", 0}, // U+27267 keeps its PUA point
        {"Big5-HKSCS", bytes({0x88, 0x62}), u"\uF325", 0},                   // a letter with two marks
        {"Big5-HKSCS", bytes({0x8E, 0x69, 0xBA, 0xE6}), u"\u7BB8\u7BB8", 0}, // a compatibility point
        {"Big5-HKSCS", bytes({0x81, 0x40}), u"\uFFFD@", 1},                  // unassigned: the ASCII trail is read again
        {"Big5", bytes({0xA2, 0xA4, 0xF9, 0xF9, 0xA3, 0xE1}), u"\u2550\u2550\u20AC", 0},
        {"Big5", bytes({0xA4, 0x30}), u"\uFFFD0", 1}, // the 0x30 breaks the code and is read again
        {"Big5-HKSCS", bytes({0xA4, 0x7F, 0x41}), u"\uFFFD\x7F" u"A", 1},
        {"Big5", bytes({0x80, 0xFF, 0x41}), u"\uFFFD\uFFFDA", 2},
    };
    expectDecodes(cases);
}

TEST(Big5, EncodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"Big5", bytes({0xA4, 0x40}), u"\u4E00", 0},
        {"Big5-HKSCS", bytes({0xA4, 0x40}), u"\u4E00", 0},
        {"Big5", bytes({0xA2, 0xA4, 0xA2, 0x7E}), u"\u2550\u256D", 0},       // Big5 writes the A2 codes ...
        {"Big5-HKSCS", bytes({0xF9, 0xF9, 0xF9, 0xFA}), u"\u2550\u256D", 0}, // ... HKSCS the F9 ones
        {"Big5", bytes({0xFA, 0x40}), u"\uE000", 0}, // the user-defined images go back to their codes
        {"Big5", bytes({0x81, 0x40, 0x8E, 0x40}), u"\uEEB8\uE311", 0},
        {"Big5-HKSCS", bytes({0xFA, 0x40, 0x88, 0x62}), u"\uE000\uF325", 0},
        {"Big5", bytes({0xC6, 0xA1, 0xC8, 0xFE, 0xF9, 0xFE}), u"\uF6B1\uF848\u2593", 0},
        {"Big5-HKSCS", bytes({0xBA, 0xE6, 0xA4, 0x51}), u"\u7BB8\u5341", 0},             // the preferred of two codes
        {"Big5", bytes({0xA2, 0x46, 0xA2, 0x44, 0xA2, 0x77}), u"\u00A2\u00A5\u2015", 0}, // one-way fallbacks
        {"Big5-HKSCS", bytes({0xC8, 0x79}), u"\u31CF", 0}, // encoded after 2000; decodes to U+F7E5
        {"Big5-HKSCS", "??", u"\U00027267", 2},            // surrogates are not combined
        {"Big5", "a?", u"a\u0E01", 1},
    };
    expectEncodes(cases);
}

TEST(Big5, HoldsTheLeadByteInTheState)
{
    for (const char *name : {"Big5", "Big5-HKSCS"}) {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(codec(name), bytes({0x41, 0xA4}), &state)), hex(u"A"));
        EXPECT_EQ(state.pendingCount, 1);
        EXPECT_EQ(state.stateData[0], 0xA4u);
        EXPECT_EQ(hex(decode(codec(name), bytes({0x40}), &state)), hex(u"\u4E00"));
        EXPECT_EQ(state.pendingCount, 0);
        EXPECT_EQ(state.stateData[1], 0x40u); // the last trail byte seen
        // Without a state the cut-off lead is an error of the input.
        EXPECT_EQ(hex(decode(codec(name), bytes({0x41, 0xA4}))), hex(u"A\uFFFD"));
        expectSplitsAgree(codec(name), markup + bytes({0x41, 0xA4, 0x40, 0x88, 0x62, 0xA4, 0x30, 0x80, 0xFA, 0x40, 0xC6,
                                                       0xA1, 0x42, 0xF9}));
    }
}

// Decodes every two-byte code; returns the codes in the order of the units.
std::string everyCode()
{
    std::string all;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail <= 0x7E || trail >= 0xA1)
                all += bytes({lead, trail});
    return all;
}

TEST(Big5, RoundTripsEveryCode)
{
    const std::string all = everyCode();
    for (const char *name : {"Big5", "Big5-HKSCS"}) {
        ZnTextCodec *c = codec(name);
        // One code at a time: an unassigned code's ASCII trail comes out after its replacement.
        std::u16string units;
        for (size_t i = 0; i < all.size(); i += 2)
            units += decode(c, all.substr(i, 2)).substr(0, 1);
        ASSERT_EQ(units.size(), 19782u);
        int assigned = 0, otherCode = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const std::string code = all.substr(2 * i, 2);
            if (units[i] == 0xFFFD)
                continue;
            ++assigned;
            const std::string back = encode(c, std::u16string(1, units[i]));
            if (back != code) {
                ++otherCode; // a character with two codes: the other one is preferred
                EXPECT_EQ(hex(decode(c, back)), hex(units.substr(i, 1))) << hex(code);
            }
        }
        // Big5 duplicates (box drawing, U+5341, U+5345), and for HKSCS the compatibility points too.
        EXPECT_EQ(otherCode, std::string(name) == "Big5" ? 10 : 94) << name;
        if (std::string(name) == "Big5-HKSCS") {
            EXPECT_EQ(assigned, 18555);
        }
    }
}

TEST(Big5, EncodedCharactersDecodeBackButForTheFallbacks)
{
    ZnTextCodec *big5 = codec("Big5");
    ZnTextCodec *hkscs = codec("Big5-HKSCS");
    int hkscsFallbacks = 0, hkscsFallbacksBig5Writes = 0, big5Other = 0, big5Region = 0;
    for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const std::u16string text(1, char16_t(u));
        const std::string code = encode(hkscs, text);
        if (code != "?") {
            ASSERT_EQ(code.size(), 2u) << std::hex << unsigned(u);
            const unsigned lead = static_cast<unsigned char>(code[0]);
            const bool big5Writes = lead >= 0xA1 && lead <= 0xF9 && !(code >= "\xC6\xA1" && code <= "\xC8\xFE");
            if (decode(hkscs, code) != text) {
                ++hkscsFallbacks;
                hkscsFallbacksBig5Writes += big5Writes;
            }
        }
        const std::string big5Code = encode(big5, text);
        if (big5Code != "?" && decode(big5, big5Code) != text) {
            // What Big5 writes but decodes otherwise: an HKSCS character in C6 A1-C8 FE
            // or at F9 FE, which plain Big5 reads as user-defined, or one of the fallbacks.
            if ((big5Code >= "\xC6\xA1" && big5Code <= "\xC8\xFE") || big5Code == "\xF9\xFE")
                ++big5Region;
            else
                ++big5Other;
        }
    }
    EXPECT_EQ(hkscsFallbacks, 47);
    EXPECT_EQ(big5Other, hkscsFallbacksBig5Writes);
    EXPECT_GT(big5Region, 0);
}

TEST(Big5, GeneratedTableIsCurrent)
{
    expectTableIsCurrent("big5.py", "big5_tables.inc");
}

} // namespace
