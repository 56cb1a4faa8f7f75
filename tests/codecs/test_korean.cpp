// EUC-KR and windows-949: fixed cases in both directions, unassigned cells,
// the held lead byte across calls, a round trip over every code and every
// Hangul syllable, and the generated table being current.
#include "codecs/cnkr_testutil.h"

using namespace CnKrTest;

namespace {

TEST(Korean, DecodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"EUC-KR", bytes({0xB0, 0xA1, 0xC8, 0xFE}), u"\uAC00\uD79D", 0},
        {"EUC-KR", bytes({0xA4, 0xD4, 0xCA, 0xA1, 0xA1, 0xA1}), u"\u3164\u4F3D\u3000", 0},
        {"EUC-KR", bytes({0xA2, 0xE6, 0xC9, 0xA1, 0xFE, 0xFE}), u"\uFFFD\uFFFD\uFFFD", 3}, // empty cells count
        {"EUC-KR", bytes({0xA1, 0x41}), u"\uFFFDA", 1},  // the "A" breaks the code and is read again
        {"EUC-KR", bytes({0x81, 0x41}), u"\uFFFDA", 1}, // 0x81 is no lead of EUC-KR
        {"windows-949", bytes({0x81, 0x41, 0xA1, 0x41, 0xC6, 0x52}), u"\uAC02\uC8A5\uD7A3", 0},
        {"windows-949", bytes({0xB0, 0xA1, 0xA2, 0xE6}), u"\uAC00\uFFFD", 1},
        {"windows-949", bytes({0xC6, 0x53}), u"\uFFFDS", 1}, // extension index 8822: past the table
        {"windows-949", bytes({0xC7, 0x41, 0x81, 0x5B}), u"\uFFFDA\uFFFD[", 2},
        {"windows-949", bytes({0x80, 0xFF, 0x81, 0x30}), u"\uFFFD\uFFFD\uFFFD0", 3},
    };
    expectDecodes(cases);
    ZnTextDecoder decoder(codec("EUC-KR"));
    decoder.toUnicode(bytes({0xA2, 0xE6}).c_str(), 2);
    EXPECT_TRUE(decoder.hasFailure()); // an empty cell is a failure like any other
}

TEST(Korean, EncodesTheFixedCases)
{
    const FixedCase cases[] = {
        {"EUC-KR", bytes({0xB0, 0xA1}), u"\uAC00", 0},
        {"EUC-KR", "?", u"\uAC02", 1},        // not in KS X 1001
        {"EUC-KR", "??", u"\uAC7E\uAC7F", 2}, // extension codes 81 A1 and 81 A2 are not EUC-KR's to write
        {"EUC-KR", "?", u"\u20AC", 1},        // the 1998 euro sign is not there either
        {"EUC-KR", bytes({0xA4, 0xD4, 0xCA, 0xA1, 0xA1, 0xA1}), u"\u3164\u4F3D\u3000", 0},
        {"windows-949", bytes({0x81, 0x41, 0xC6, 0x52, 0xB0, 0xA1}), u"\uAC02\uD7A3\uAC00", 0},
        {"windows-949", bytes({0xA1, 0x41}), u"\uC8A5", 0},
        {"windows-949", "??", u"\U00020000", 2}, // surrogates are not combined
    };
    expectEncodes(cases);
}

TEST(Korean, HoldsTheLeadByteInTheState)
{
    for (const char *name : {"EUC-KR", "windows-949"}) {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(codec(name), bytes({0x41, 0xB0}), &state)), hex(u"A"));
        EXPECT_EQ(state.pendingCount, 1);
        EXPECT_EQ(state.stateData[0], 0xB0u);
        EXPECT_EQ(hex(decode(codec(name), bytes({0xA1}), &state)), hex(u"\uAC00"));
        EXPECT_EQ(state.pendingCount, 0);
        EXPECT_EQ(hex(decode(codec(name), bytes({0x41, 0xB0}))), hex(u"A\uFFFD"));
        expectSplitsAgree(codec(name), markup + bytes({0x41, 0xB0, 0xA1, 0x81, 0x41, 0xA1, 0x41, 0xA2, 0xE6, 0x80, 0xC6,
                                                       0x53, 0x42, 0xB0}));
    }
}

TEST(Korean, RoundTripsEveryCode)
{
    ZnTextCodec *euckr = codec("EUC-KR");
    ZnTextCodec *cp949 = codec("windows-949");
    std::string ksx;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            ksx += bytes({lead, trail});
    const std::u16string units = decode(euckr, ksx);
    ASSERT_EQ(units.size(), 94u * 94u);
    EXPECT_TRUE(decode(cp949, ksx) == units);
    int assigned = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == 0xFFFD)
            continue;
        ++assigned;
        const std::u16string one(1, units[i]);
        EXPECT_EQ(hex(encode(euckr, one)), hex(ksx.substr(2 * i, 2)));
        EXPECT_EQ(hex(encode(cp949, one)), hex(ksx.substr(2 * i, 2)));
    }
    EXPECT_EQ(assigned, 8224);

    // Every modern syllable has a CP949 code that decodes back; 2350 of them
    // are KS X 1001 syllables, the others come from the extension in order.
    std::u16string syllables;
    for (char16_t u = 0xAC00; u <= 0xD7A3; ++u)
        syllables += u;
    ZnTextCodec::State state;
    const std::string codes = encode(cp949, syllables, &state);
    EXPECT_EQ(state.invalidCount, 0);
    ASSERT_EQ(codes.size(), 2u * 11172u);
    EXPECT_TRUE(decode(cp949, codes) == syllables);
    int extension = 0;
    std::string previous;
    for (size_t i = 0; i < codes.size(); i += 2) {
        const std::string code = codes.substr(i, 2);
        const bool inKsx = static_cast<unsigned char>(code[1]) >= 0xA1 && static_cast<unsigned char>(code[0]) >= 0xA1;
        if (inKsx)
            continue;
        EXPECT_TRUE(previous.empty() || previous < code) << hex(code); // ascending, as the table is
        previous = code;
        ++extension;
    }
    EXPECT_EQ(extension, 8822);
}

TEST(Korean, GeneratedTableIsCurrent)
{
    expectTableIsCurrent("ksx1001.py", "ksx1001_tables.inc");
}

} // namespace
