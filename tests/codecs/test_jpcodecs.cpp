// The EUC-JP, ISO-2022-JP and Shift_JIS codecs: names and numbers, decoding
// and encoding tables of cases (good and bad input, replacements and their
// counting), the state words between calls, decoding cut at every position
// and at random against one piece, real Japanese text, and Shift_JIS
// against the C library's code page 932.

#include "test_jputil.h"

#include <iconv.h>

#include <random>
#include <tuple>

using namespace JpTest;

namespace {

TEST(JpCodecs, NamesAndNumbers)
{
    struct Case {
        const char *name;
        int mib;
        const char *aliases;
    };
    for (const Case &c :
         {Case{"EUC-JP", 18, ""}, Case{"ISO-2022-JP", 39, "JIS7"}, Case{"Shift_JIS", 17, "SJIS,MS_Kanji"}}) {
        ZnTextCodec *codec = ZnTextCodec::codecForName(c.name);
        ASSERT_NE(codec, nullptr) << c.name;
        EXPECT_EQ(codec->codecName(), ZnByteArray(c.name));
        EXPECT_EQ(ZnTextCodec::codecForMib(c.mib), codec);
        std::string aliases;
        for (const ZnByteArray &a : codec->aliases())
            aliases += (aliases.empty() ? "" : ",") + a.toStdString();
        EXPECT_EQ(aliases, c.aliases);
    }
    EXPECT_EQ(ZnTextCodec::codecForName("jis7"), ZnTextCodec::codecForMib(39));
    EXPECT_EQ(ZnTextCodec::codecForName("ms-kanji"), ZnTextCodec::codecForMib(17));
    EXPECT_EQ(ZnTextCodec::codecForName("eucjp"), ZnTextCodec::codecForMib(18));
}

enum Which { Euc, Jis, Sjis };

struct DecodeCase {
    Which codec;
    std::string in;
    std::u16string out;
    int invalid; // replacements counted
};

TEST(JpCodecs, Decoding)
{
    const DecodeCase cases[] = {
        {Euc, "abc\n", u"abc\n", 0},
        {Euc, bytes({0xB0, 0xA1}), u"\u4E9C", 0},
        {Euc, bytes({0x8E, 0xB1}), u"\uFF71", 0},
        {Euc, bytes({0x8F, 0xB0, 0xA1}), u"\u4E02", 0},
        {Euc, bytes({0xA1, 0xC0, 0x8F, 0xA2, 0xB7}), u"\uFF3C\uFF5E", 0}, // variant 0 reads as variant 2
        {Euc, bytes({0xA4, 0x41, 0x42}), u"\uFFFD" u"AB", 1},             // the A breaks the pair and is read again
        {Euc, bytes({0x8E, 0x41, 0x8E, 0xE0, 0x42}), u"\uFFFD" u"A\uFFFD" u"B", 2}, // E0 goes with the 8E
        {Euc, bytes({0x8F, 0x41, 0x8F, 0xB0, 0x41, 0x42}), u"\uFFFD" u"A\uFFFD" u"AB", 2},
        {Euc, bytes({0x80, 0x8D, 0x90, 0xA0, 0xFF}), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", 5},
        {Euc, bytes({0xAD, 0xA1, 0xA9, 0xA1, 0xF5, 0xA1}), u"\uFFFD\uFFFD\uFFFD", 3}, // unmapped cells count
        {Euc, bytes({0x8F, 0xF3, 0xF3}), u"\uFFFD", 1},                               // IBM cell, flag off
        {Euc, bytes({0xB0}), u"\uFFFD", 0}, // cut off without a state: one replacement, nothing counted
        {Euc, bytes({0x8F, 0xB0}), u"\uFFFD", 0},
        {Sjis, "a\\~", u"a\\~", 0},
        {Sjis, bytes({0x88, 0x9F}), u"\u4E9C", 0},
        {Sjis, bytes({0xB1, 0xDF, 0xA1}), u"\uFF71\uFF9F\uFF61", 0},
        {Sjis, bytes({0x00, 0x41}), std::u16string(1, u'\0') + u"A", 0}, // NUL is ASCII like the rest
        {Sjis, bytes({0xF0, 0x40, 0xFC, 0xFC}), u"\uFFFD@\uFFFD", 2}, // an unmapped code's ASCII trail is read again
        {Sjis, bytes({0x87, 0x40, 0xFA, 0x40}), u"\uFFFD@\uFFFD@", 2}, // vendor rows off in variant 0
        {Sjis, bytes({0x81, 0x5F, 0x81, 0x7C}), u"\uFF3C\uFF0D", 0},
        {Sjis, bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", 5},
        {Sjis, bytes({0x88, 0x20, 0x88, 0x7F, 0x88, 0xFD, 0x41}), u"\uFFFD \uFFFD\x7F\uFFFD" u"A", 3}, // no byte swallowed but FD
        {Sjis, bytes({0x88}), u"\uFFFD", 0},
        {Jis, "plain", u"plain", 0},
        {Jis, "\x1B$B0!\x1B(BA", u"\u4E9CA", 0},
        {Jis, "\x1B$@0!\x1B(B", u"\u4E9C", 0},
        {Jis, "\x1B$(D0!\x1B(B", u"\u4E02", 0},
        {Jis, "\x1B(J\\~a", u"\u00A5\u203Ea", 0},
        {Jis, "\x1B(I1_\x1B(B1", u"\uFF71\uFF9F1", 0},
        {Jis,
         "a\x0E"
         "1\x0F"
         "b",
         u"a\uFF71b", 0},
        {Jis,
         "\x1B(J\x0E"
         "1\x0F\\",
         u"\uFF71\u00A5", 0}, // SI goes back to Roman
        {Jis,
         "\x1B$B\x0E"
         "1\x0F"
         "a",
         u"\uFF71a", 0},                               // but not to JIS X 0208
        {Jis, "\x1B(ZAB\x1B(BC", u"\uFFFD\uFFFDC", 2}, // unknown designation
        {Jis, "\x1B$ZAB", u"\uFFFD\uFFFD", 2},
        {Jis, "\x1B$(CAB", u"\uFFFD\uFFFD", 2},
        {Jis,
         "\x1B"
         "AB",
         u"\uFFFD", 1},                             // ESC A ends the escape, B is text
        {Jis, "\x1B$B0\x1B(BA", u"\uFFFD" u"A", 1}, // the half character is one replacement
        {Jis, "\x1B$B0!\x7F\x7F", u"\u4E9C\x7F\x7F", 0}, // controls stay themselves in JIS X 0208
        {Jis, "\x1B$B0\n0!", u"\uFFFD\n\u4E9C", 1},
        {Jis, "\xB1\xE0", u"\uFF71\uFFFD", 1}, // eight-bit katakana in ASCII
        {Jis, "\x1B$B0", u"\uFFFD", 0},        // cut off without a state
        {Jis, "\x1B$", u"\uFFFD", 0},
    };
    JpCodecs codecs(nullptr);
    const ZnTextCodec *byWhich[] = {codecs.eucJp.get(), codecs.jis.get(), codecs.sjis.get()};
    for (const DecodeCase &c : cases) {
        const ZnTextCodec *codec = byWhich[c.codec];
        SCOPED_TRACE(codec->codecName().toStdString() + " " + hex(c.in));
        EXPECT_EQ(hex(decode(codec, c.in)), hex(c.out));
        // With a state, the same text (a cut-off tail waits instead) and the count.
        ZnTextCodec::State state;
        std::u16string withState = decode(codec, c.in, &state);
        if (state.pendingCount || state.stateData[2])
            withState += u'\uFFFD';
        EXPECT_EQ(hex(withState), hex(c.out));
        EXPECT_EQ(state.invalidCount, c.invalid);
    }
}

struct EncodeCase {
    Which codec;
    std::u16string in;
    std::string out;
    int invalid;
};

TEST(JpCodecs, Encoding)
{
    const EncodeCase cases[] = {
        {Euc, u"abc", "abc", 0},
        {Euc, u"\uFF71\u4E9C", bytes({0x8E, 0xB1, 0xB0, 0xA1}), 0},
        {Euc, u"\u4E02", bytes({0x8F, 0xB0, 0xA1}), 0},
        {Euc, u"\u00A5\u203E\\", "\\~\\", 0}, // the Roman yen and overline take ASCII's bytes
        {Euc, u"\uFF3C\uFF5E\u2212", bytes({0xA1, 0xC0, 0x8F, 0xA2, 0xB7, 0xA1, 0xDD}), 0}, // FF5E: the code that reads back
        {Euc, u"\u20AC\u2460", "??", 2},
        {Euc,
         u"\xD800"
         "a\xDC00",
         "?a?", 2},
        {Euc, u"\U00020000", "??", 2},
        {Sjis, u"\u4E9C\uFF71a", bytes({0x88, 0x9F, 0xB1, 0x61}), 0},
        {Sjis, u"\u4E02", bytes({0x81, 0xA0}), 1}, // only JIS X 0212 has it: a stand-in, counted
        {Sjis, u"\u00A5\u3000\u7199", bytes({0x5C, 0x81, 0x40, 0xEA, 0xA4}), 0},
        {Sjis, u"\u20AC\u2460\xDBFF", "???", 3},
        {Jis, u"\u4E9CA", "\x1B$B0!\x1B(BA", 0},
        {Jis, u"\u4E9C", "\x1B$B0!\x1B(B", 0},
        {Jis, u"\u4E02\u4E9C", "\x1B$(D0!\x1B$B0!\x1B(B", 0},
        {Jis, u"\uFF71a\uFF71", "\x1B(I1\x1B(Ba\x1B(I1\x1B(B", 0},
        {Jis, u"\u00A5a", "\x1B(J\\a\x1B(B", 0},                   // 5C is the yen sign only in Roman
        {Jis, u"\u4E9C\u00A5a\\", "\x1B$B0!\x1B(J\\a\x1B(B\\", 0}, // backslash leaves Roman
        {Jis, u"\u20AC", "\x1B(B?\x1B(B", 1},
        {Jis, u"\u20AC\u20ACa", "\x1B(B??\x1B(Ba", 2},
        {Jis, u"\u4E9C\u20AC\u4E9C", "\x1B$B0!\x1B(B?\x1B$B0!\x1B(B", 1},
        {Jis, u"\xD83D\xDE00", "\x1B(B??\x1B(B", 2},
    };
    JpCodecs codecs(nullptr);
    const ZnTextCodec *byWhich[] = {codecs.eucJp.get(), codecs.jis.get(), codecs.sjis.get()};
    for (const EncodeCase &c : cases) {
        const ZnTextCodec *codec = byWhich[c.codec];
        SCOPED_TRACE(codec->codecName().toStdString() + " " + hex(c.in));
        ZnTextEncoder encoder(codec);
        const ZnByteArray out = encoder.fromUnicode(ZnStringView(c.in.data(), ZnSizeType(c.in.size())));
        EXPECT_EQ(hex(out.toStdString()), hex(c.out));
        EXPECT_EQ(encoder.invalidCount(), c.invalid);
        EXPECT_EQ(hex(encode(codec, c.in)), hex(c.out)); // no state: the same bytes
    }
}

TEST(JpCodecs, InvalidAsNull)
{
    JpCodecs codecs(nullptr);
    // Broken input and unmapped, well-formed codes alike become U+0000.
    const std::tuple<const ZnTextCodec *, std::string, std::u16string> broken[] = {
        {codecs.eucJp.get(), bytes({0xFF, 0x61, 0xAD, 0xA1}), std::u16string(u"\0a\0", 3)},
        {codecs.sjis.get(), bytes({0xFF, 0x61, 0xF0, 0x40}), std::u16string(u"\0a\0@", 4)},
    };
    for (const auto &[codec, in, out] : broken) {
        ZnTextDecoder decoder(codec, ZnTextCodec::InvalidAsNull);
        const ZnString s = decoder.toUnicode(in.data(), int(in.size()));
        EXPECT_EQ(hex(std::u16string(s.utf16(), std::size_t(s.size()))), hex(out));
        EXPECT_EQ(decoder.invalidCount(), 2);
    }
    const std::pair<const ZnTextCodec *, std::string> encoded[] = {
        {codecs.eucJp.get(), bytes({0x00, 0x61})},
        {codecs.sjis.get(), bytes({0x00, 0x61})},
        {codecs.jis.get(), bytes({0x1B, '(', 'B', 0x00, 0x1B, '(', 'B', 0x61})},
    };
    for (const auto &[codec, out] : encoded) {
        ZnTextEncoder encoder(codec, ZnTextCodec::InvalidAsNull);
        EXPECT_EQ(hex(encoder.fromUnicode(ZnString(u"\u20ACa")).toStdString()), hex(out));
        EXPECT_TRUE(encoder.hasFailure());
        EXPECT_FALSE(codec->canEncode(ZnChar(char16_t(0x20AC))));
        EXPECT_TRUE(codec->canEncode(ZnChar(char16_t(0x4E9C))));
    }
}

// The state words between calls, as the codecs document them.
TEST(JpCodecs, StateBetweenCalls)
{
    JpCodecs codecs(nullptr);
    {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(codecs.eucJp.get(), bytes({0x8F, 0xB0}), &state)), "");
        EXPECT_EQ(state.pendingCount, 2);
        EXPECT_EQ(state.stateData[0], 0x8Fu);
        EXPECT_EQ(state.stateData[1], 0xB0u);
        EXPECT_EQ(hex(decode(codecs.eucJp.get(), bytes({0xA1}), &state)), hex(std::u16string(u"\u4E02")));
        EXPECT_EQ(state.pendingCount, 0);
    }
    {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(codecs.sjis.get(), bytes({0x41, 0x88}), &state)), hex(std::u16string(u"A")));
        EXPECT_EQ(state.pendingCount, 1);
        EXPECT_EQ(state.stateData[0], 0x88u);
        EXPECT_EQ(hex(decode(codecs.sjis.get(), bytes({0x20}), &state)), hex(std::u16string(u"\uFFFD ")));
        EXPECT_EQ(state.pendingCount, 0);
        EXPECT_EQ(state.invalidCount, 1);
    }
    {
        const ZnTextCodec *jis = codecs.jis.get();
        ZnTextCodec::State state;
        decode(jis, "\x1B$", &state); // inside an escape: the state reads Invalid until it ends
        EXPECT_EQ(state.pendingCount, 1);
        EXPECT_EQ(state.stateData[0], unsigned('$'));
        EXPECT_EQ(state.stateData[1], unsigned(ZnJisCodec::Invalid));
        EXPECT_EQ(state.stateData[2], 1u);
        decode(jis, "(", &state);
        EXPECT_EQ(state.pendingCount, 2);
        EXPECT_EQ(state.stateData[0], (unsigned('$') << 8) | '(');
        EXPECT_EQ(hex(decode(jis, "D0", &state)), "");
        EXPECT_EQ(state.pendingCount, 1);
        EXPECT_EQ(state.stateData[0], 0x30u);
        EXPECT_EQ(state.stateData[1], unsigned(ZnJisCodec::Jis0212));
        EXPECT_EQ(state.stateData[2], 0u);
        EXPECT_EQ(hex(decode(jis, "!\x1B(J\x0E", &state)), hex(std::u16string(u"\u4E02")));
        EXPECT_EQ(state.stateData[1], unsigned(ZnJisCodec::JisKatakana) | (unsigned(ZnJisCodec::JisRoman) << 8));
        EXPECT_EQ(hex(decode(jis, "1\x0F\\", &state)), hex(std::u16string(u"\uFF71\u00A5")));
        EXPECT_EQ(state.stateData[1] & 0xFF, unsigned(ZnJisCodec::JisRoman));
        EXPECT_EQ(state.invalidCount, 0);
    }
    // The converter is chosen when the codec is made: later changes to the
    // environment do not reach it.
    JpCodecs microsoft("cp932");
    {
        ScopedUnicodeMap later("unicode-0201");
        EXPECT_EQ(hex(decode(microsoft.sjis.get(), bytes({0x81, 0x60}))), hex(std::u16string(u"\uFF5E")));
        EXPECT_EQ(hex(decode(codecs.sjis.get(), bytes({0x81, 0x60}))), hex(std::u16string(u"\u301C")));
    }
}

// A mix of everything each codec knows, with some broken bytes.
std::string sample(Which which)
{
    switch (which) {
    case Euc:
        return "<p>" +
               bytes({0xC6, 0xFC, 0xCB, 0xDC, 0xB8, 0xEC, 0x8E, 0xB1, 0x8F, 0xB0, 0xA1, 0xA4, 0x41, 0x80, 0x8F, 0xB0,
                      0x41, 0xA1, 0xC0}) +
               "</p>\n" + bytes({0xB0, 0xA1, 0x8E});
    case Sjis:
        return "<p>" +
               bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0xB1, 0x00, 0x88, 0x20, 0x80, 0xF0, 0x40, 0x81, 0x5F}) +
               "</p>\n" + bytes({0x88, 0x9F, 0x88});
    case Jis:
        return "<p>\x1B$BF|K\\8l\x1B(I1\x0F\x1B(J\\\x1B(Z!\x1B$(D0!\x1B$B0\x1B(B</p>\n\x0E"
               "1\x0F\x1B$@0!\x1B";
    }
    return {};
}

TEST(JpCodecs, PiecesAgreeWithOnePiece)
{
    for (const char *map : {(const char *)nullptr, "cp932,udc"}) {
        JpCodecs codecs(map);
        const ZnTextCodec *byWhich[] = {codecs.eucJp.get(), codecs.jis.get(), codecs.sjis.get()};
        for (Which which : {Euc, Jis, Sjis}) {
            const ZnTextCodec *codec = byWhich[which];
            const std::string in = sample(which);
            SCOPED_TRACE(codec->codecName().toStdString());
            ZnSizeType wholeInvalid = 0;
            bool wholePending = false;
            const std::u16string whole = decodeInPieces(codec, in, {}, &wholeInvalid, &wholePending);
            for (size_t cut = 1; cut < in.size(); ++cut) {
                for (size_t cut2 = cut; cut2 < in.size(); ++cut2) {
                    ZnSizeType invalid = 0;
                    bool pending = false;
                    EXPECT_EQ(hex(decodeInPieces(codec, in, {cut, cut2}, &invalid, &pending)), hex(whole))
                        << "cut at " << cut << " and " << cut2;
                    EXPECT_EQ(invalid, wholeInvalid);
                    EXPECT_EQ(pending, wholePending);
                }
            }
            std::vector<size_t> every;
            for (size_t i = 1; i < in.size(); ++i)
                every.push_back(i);
            EXPECT_EQ(hex(decodeInPieces(codec, in, every)), hex(whole)) << "byte by byte";
        }
    }
}

// Text shaped like each encoding (runs of ASCII and of two-byte codes long
// enough for the vector and unrolled paths, designations, shifts) with
// stray bytes dropped in.
std::string shapedInput(std::mt19937 &random, Which which)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char *const designations[] = {"\x1B(B",  "\x1B(J", "\x1B(I", "\x1B$@", "\x1B$B",
                                               "\x1B$(D", "\x0E",   "\x0F",   "\x1B$",  "\x1B(Z"};
    std::string in;
    while (in.size() < 200) {
        const int kind = pick(4);
        const int n = pick(40);
        if (kind == 0) {
            for (int i = 0; i < n; ++i)
                in += char(0x20 + pick(0x5F));
        } else if (kind == 1) {
            for (int i = 0; i < n; ++i) {
                if (which == Jis) {
                    in += char(0x21 + pick(94));
                    in += char(0x21 + pick(94));
                } else if (which == Euc) {
                    in += char(0xA1 + pick(94));
                    in += char(0xA1 + pick(94));
                } else {
                    in += char(0x81 + pick(31));
                    in += char(0x40 + pick(189));
                }
            }
        } else if (kind == 2) {
            in += designations[pick(10)];
        } else {
            in += char(pick(256));
        }
    }
    return in;
}

// Random and shaped input: one piece against random pieces and against one
// byte a call (which runs only the plain state machine, the reference for
// the fast paths).
TEST(JpCodecs, RandomInputInRandomPieces)
{
    JpCodecs codecs("cp932,udc,ibm-vdc");
    std::mt19937 random(20240601);
    const ZnTextCodec *all[] = {codecs.eucJp.get(), codecs.jis.get(), codecs.sjis.get()};
    for (int round = 0; round < 400; ++round) {
        std::string in(std::uniform_int_distribution<int>(0, 300)(random), '\0');
        const int flavour = round % 4; // mostly ASCII, mostly high bytes, anything, or shaped
        for (char &c : in) {
            const int r = std::uniform_int_distribution<int>(0, 255)(random);
            c = char(flavour == 0 ? (r < 200 ? r % 0x80 : r) : flavour == 1 ? (r | 0x80) : r);
            if (round % 5 == 0 && r % 7 == 0)
                c = "\x1B$B(JD@I\x0E\x0F"[r % 11];
        }
        for (Which which : {Euc, Jis, Sjis}) {
            const ZnTextCodec *codec = all[which];
            if (flavour == 3)
                in = shapedInput(random, which);
            ZnSizeType wholeInvalid = 0;
            bool wholePending = false;
            const std::u16string whole = decodeInPieces(codec, in, {}, &wholeInvalid, &wholePending);
            std::vector<size_t> cuts, every;
            for (size_t i = 1; i < in.size(); ++i) {
                every.push_back(i);
                if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
                    cuts.push_back(i);
            }
            for (const std::vector<size_t> *pieces : {&cuts, &every}) {
                ZnSizeType invalid = 0;
                bool pending = false;
                ASSERT_EQ(hex(decodeInPieces(codec, in, *pieces, &invalid, &pending)), hex(whole))
                    << codec->codecName().toStdString() << " " << hex(in);
                ASSERT_EQ(invalid, wholeInvalid);
                ASSERT_EQ(pending, wholePending);
            }
            // Whatever came out encodes, one character for one.
            const std::string bytes = encode(codec, whole);
            ASSERT_EQ(decode(codec, bytes).size(), whole.size()) << codec->codecName().toStdString() << " " << hex(in);
        }
    }
}

// The W3C's XML 1.0 recommendation in Japanese, in the three encodings
// from the W3C conformance suite: all three decode to the same text (bar the
// encoding declaration of the first line), and encode back to the same bytes.
TEST(JpCodecs, RealText)
{
    const std::string dir = std::string(ZN_SHARED_DIR) + "/corpora/xmlconf/japanese/";
    const std::string files[] = {"pr-xml-euc-jp.xml", "pr-xml-iso-2022-jp.xml", "pr-xml-shift_jis.xml"};
    const char *names[] = {"EUC-JP", "ISO-2022-JP", "Shift_JIS"};
    std::u16string reference;
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = readFile(dir + files[i]);
        if (bytes.empty())
            GTEST_SKIP() << "no conformance suite under " << dir;
        const ZnTextCodec *codec = ZnTextCodec::codecForName(names[i]);
        ZnTextDecoder decoder(codec);
        const ZnString s = decoder.toUnicode(bytes.data(), int(bytes.size()));
        EXPECT_FALSE(decoder.hasFailure()) << names[i];
        const std::u16string text(s.utf16(), std::size_t(s.size()));
        EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos) << names[i];
        EXPECT_NE(text.find(u"\u65E5\u672C\u8A9E\u8A33"), std::u16string::npos) << names[i]; // a phrase of its title
        const std::u16string body = text.substr(text.find(u'\n'));
        if (reference.empty())
            reference = body;
        EXPECT_TRUE(body == reference) << names[i] << " decodes differently";
        EXPECT_TRUE(encode(codec, text) == bytes) << names[i] << " does not encode back to its bytes";
    }
}

// Under "cp932", every two-byte Shift_JIS code decodes as the C library's
// code page 932 converter has it, except the user-defined rows 0xF0-0xF9,
// which these codecs leave unmapped.
TEST(JpCodecs, ShiftJisAgainstCodePage932)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        GTEST_SKIP() << "no CP932 converter in the C library";
    JpCodecs codecs("cp932");
    int compared = 0;
    for (unsigned int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (unsigned int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {char(lead), char(trail)};
            char out[8];
            char *ip = in, *op = out;
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = iconv(cd, &ip, &inLeft, &op, &outLeft);
            const char16_t theirs = rc == size_t(-1) || outLeft != 6
                                        ? char16_t(0xFFFD)
                                        : char16_t((unsigned char)out[0] | ((unsigned char)out[1] << 8));
            const std::u16string ours = decode(codecs.sjis.get(), std::string(in, 2));
            // An unmapped code with an ASCII trail gives the trail after the replacement.
            ASSERT_EQ(ours.size(), ours[0] == 0xFFFD && trail < 0x80 ? 2u : 1u);
            if (lead >= 0xF0 && lead <= 0xF9) {
                EXPECT_EQ(unsigned(ours[0]), 0xFFFDu);
                continue;
            }
            EXPECT_EQ(unsigned(ours[0]), unsigned(theirs)) << std::hex << lead << " " << trail;
            ++compared;
        }
    }
    iconv_close(cd);
    EXPECT_GT(compared, 7000);
}

} // namespace
