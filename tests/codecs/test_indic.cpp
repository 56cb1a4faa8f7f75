// The ISCII and TSCII codecs: the layout tables in both directions, the
// virama flag carried between calls, the pairs, and TSCII's longest match.

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each unit becomes four upper-case hex digits, and out.empty() leaves the separator off the
// first, so U+0915 U+094D gives "0915 094D" and empty text gives "". The tables of expected units
// below are written in exactly this form.
std::string hexUnits(const ZnString &s)
{
    std::string out;
    char buf[8];
    for (ZnChar c : s) {
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", unsigned(c.unicode()));
        out += buf;
    }
    return out;
}

// Same layout as hexUnits, with two digits a byte.
std::string hexBytes(const ZnByteArray &a)
{
    std::string out;
    char buf[8];
    for (char c : a) {
        // The cast to unsigned char matters where plain char is signed: B3 would otherwise widen
        // to FFFFFFB3 and no longer print as two digits.
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", unsigned((unsigned char)c));
        out += buf;
    }
    return out;
}

// The text ends at the first NUL, so this suits only the ISCII cases; the TSCII cases contain
// U+0000 and pass a length instead.
ZnString units(const char16_t *s)
{
    return ZnString(s);
}

ZnTextCodec *codec(const char *name)
{
    ZnTextCodec *c = ZnTextCodec::codecForName(name);
    // An ASSERT macro returns without a value, which a function with a result cannot do, hence
    // EXPECT here.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The order is significant: the entry at index n must be the codec numbered -3000 - n, so
// "iscii-tml" at index 5 is -3005.
const char *const isciiNames[9] = {"iscii-dev", "iscii-bng", "iscii-pnj", "iscii-gjr", "iscii-ori",
                                   "iscii-tml", "iscii-tlg", "iscii-knd", "iscii-mlm"};

} // namespace

TEST(Iscii, NamesAndNumbers)
{
    for (int script = 0; script < 9; ++script) {
        ZnTextCodec *c = ZnTextCodec::codecForMib(-3000 - script);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->codecName(), isciiNames[script]);
        EXPECT_TRUE(c->aliases().isEmpty());
    }
}

TEST(Iscii, Decoding)
{
    // The bytes are measured with strlen, so no case here can hold a zero byte. A case that leaves
    // out the last member expects no invalid input.
    struct Case {
        const char *codec;
        const char *bytes;
        const char *units;
        int invalid = 0;
    } cases[] = {
        {"iscii-dev", "\xB3", "0915"},
        {"iscii-dev", "\xAD", "0910"},
        {"iscii-dev", "\xE8\xE8", "094D 200C"},
        {"iscii-dev", "\xE8\xE9", "094D 200D"},
        {"iscii-dev", "\xE8\xFF", "094D 200D"},
        {"iscii-dev", "\xE9\xE9", "093C 093C"}, // a nukta only joins after E8
        {"iscii-dev",
         "\xE8"
         "a\xE8",
         "094D 0061 094D"}, // ASCII clears the flag
        {"iscii-dev", "A\x90\xA0", "0041 0090 0000", 1}, // A0 is undefined: a replacement (U+0000 here)
        {"iscii-dev", "\xD9\xEB", "0000 0000", 2},
        {"iscii-bng", "\xB3", "0995"},
        {"iscii-mlm", "\xB3\xF1", "0D15 0D66"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + hexBytes(ZnByteArray(c.bytes)));
        // A fresh state for each case keeps a flag set by a trailing E8 from reaching the next
        // one. InvalidAsNull is why undefined bytes show as 0000 in the table.
        ZnTextCodec::State state(ZnTextCodec::InvalidAsNull);
        EXPECT_EQ(hexUnits(codec(c.codec)->toUnicode(c.bytes, int(std::strlen(c.bytes)), &state)), c.units);
        EXPECT_EQ(state.invalidCount, c.invalid);
    }
}

TEST(Iscii, Encoding)
{
    // The expected bytes are in hexBytes form. A character the codec cannot encode gives 3F and
    // counts once, as the Bengali letter U+0995 does in "iscii-dev".
    struct Case {
        const char *codec;
        const char16_t *text;
        const char *bytes;
        int invalid;
    } cases[] = {
        {"iscii-dev", u"\u0915", "B3", 0},
        {"iscii-dev", u"\u0958", "B3 E9", 0},
        {"iscii-dev", u"\u0965", "EA EA", 0},
        {"iscii-dev", u"\u094D\u200C", "E8 E8", 0},
        {"iscii-dev", u"\u094D\u200D", "E8 E9", 0},
        {"iscii-dev", u"\u200C", "", 0},
        {"iscii-dev", u"\u094Da\u200C", "E8 61 E8", 0}, // ASCII keeps the flag
        {"iscii-dev", u"\u094D\u0915\u200D", "E8 B3", 0},
        {"iscii-dev", u"\u0900\u0904\u0995\u20AC", "3F 3F 3F 3F", 4},
        {"iscii-bng", u"\u0995\u09DC", "B3 BF E9", 0}, // 09DC is pair 5: 0x21 and the nukta
        {"iscii-tml", u"\u0BE6", "F1", 0},
    };
    for (const Case &c : cases) {
        // The inner parentheses make a std::string first; without them this would try to add two
        // character pointers.
        SCOPED_TRACE(c.codec + (" " + hexUnits(units(c.text))));
        ZnTextCodec::State state;
        EXPECT_EQ(hexBytes(codec(c.codec)->fromUnicode(units(c.text).unicode(),
                                                       int(std::char_traits<char16_t>::length(c.text)), &state)),
                  c.bytes);
        EXPECT_EQ(state.invalidCount, c.invalid);
    }
    // The same unencodable character that gave 3F above gives a zero byte in this mode. The
    // expected array needs its explicit length of 1, since a NUL-terminated reading of it would be
    // empty.
    ZnTextEncoder nulls(codec("iscii-dev"), ZnTextCodec::InvalidAsNull);
    EXPECT_EQ(nulls.fromUnicode(ZnString(u"\u20AC")), ZnByteArray("\0", 1));
    EXPECT_TRUE(nulls.hasFailure());
}

// The flags cross call boundaries in both directions.
TEST(Iscii, ViramaFlagCarriesAcrossCalls)
{
    ZnTextDecoder decoder(codec("iscii-dev"));
    EXPECT_EQ(hexUnits(decoder.toUnicode("\xB3\xE8", 2)), "0915 094D");
    EXPECT_EQ(hexUnits(decoder.toUnicode("\xE8", 1)), "200C");
    EXPECT_EQ(hexUnits(decoder.toUnicode("\xE9", 1)), "200D"); // the second E8 set the flag again
    EXPECT_EQ(hexUnits(decoder.toUnicode("\xE9", 1)), "093C");
    // A set virama flag is not unfinished input: every E8 has already produced its character by
    // the time the call returns.
    EXPECT_FALSE(decoder.needsMoreData());

    ZnTextEncoder encoder(codec("iscii-dev"));
    EXPECT_EQ(hexBytes(encoder.fromUnicode(ZnString(u"\u094D"))), "E8");
    EXPECT_EQ(hexBytes(encoder.fromUnicode(ZnString(u"\u200D"))), "E9");
    // The first U+200D used up the flag left by U+094D, so this one has nothing to join and
    // produces no bytes.
    EXPECT_EQ(hexBytes(encoder.fromUnicode(ZnString(u"\u200D"))), "");
}

// Each script's characters with a one-byte ISCII code come back through
// the decoder: the two layout tables agree.
TEST(Iscii, SingleByteCodesRoundTrip)
{
    for (const char *name : isciiNames) {
        SCOPED_TRACE(name);
        ZnTextCodec *c = codec(name);
        // B3 decodes to KA, which sits at offset 0x15 of its script's block, so the subtraction
        // finds the block's start: 0915 gives 0900 and 0D15 gives 0D00.
        const char16_t base = c->toUnicode("\xB3", 1).at(0).unicode() - 0x15; // KA
        int roundTrips = 0;
        for (int h = 1; h < 0x80; ++h) {
            const ZnChar u(char16_t(base + h));
            // A new state for each character, or the flag set by a virama would change how a later
            // one is encoded.
            ZnTextCodec::State state;
            const ZnByteArray bytes = c->fromUnicode(&u, 1, &state);
            // The size alone is not enough, because the replacement for an unencodable character
            // is also a single byte.
            if (state.invalidCount != 0 || bytes.size() != 1)
                continue; // no ISCII code, or a pair
            const ZnString back = c->toUnicode(bytes);
            EXPECT_EQ(hexUnits(back), hexUnits(ZnString(u))) << "offset " << std::hex << h;
            ++roundTrips;
        }
        // The exact count keeps the test from passing on skipped offsets alone, and shows up any
        // code added to or lost from the table.
        EXPECT_EQ(roundTrips, 83); // the one-byte codes of the offset table
    }
}

TEST(Tscii, Decoding)
{
    ZnTextCodec *tscii = codec("TSCII");
    EXPECT_EQ(tscii->mibNumber(), 2107);
    // The length is explicit because one case ends in a zero byte. One byte may give several
    // units: 82 becomes four.
    struct Case {
        const char *bytes;
        int length;
        const char *units;
        int invalid;
    } cases[] = {
        {"\xAB", 1, "0B85", 0},
        {"\xCC", 1, "0B95 0BC1", 0},
        {"\x8C", 1, "0BE7 0BB7 0B82", 0},
        {"a\x82z", 3, "0061 0BB8 0BCD 0BB0 0BC0 007A", 0}, // the ligature SRI
        {"\xFE\xFF", 2, "FFFD FFFD", 2},
        {"\xDC\xEB\xEC\xFD", 4, "0B95 0BC2 0BA9 0BC2 0B95 0BCD 0BA9 0BCD", 0},
        {"\x93\x94\x00", 3, "201C 201D 0000", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hexBytes(ZnByteArray(c.bytes, c.length)));
        ZnTextCodec::State state;
        EXPECT_EQ(hexUnits(tscii->toUnicode(c.bytes, c.length, &state)), c.units);
        EXPECT_EQ(state.invalidCount, c.invalid);
    }
    // The default state above turned FE into FFFD; this mode must give U+0000 and still record the
    // failure.
    ZnTextDecoder nulls(tscii, ZnTextCodec::InvalidAsNull);
    EXPECT_EQ(hexUnits(nulls.toUnicode("\xFE", 1)), "0000");
    EXPECT_TRUE(nulls.hasFailure());
}

TEST(Tscii, EncodingTakesTheLongestMatch)
{
    // The encoder prefers the longest run it has a code for. 0BE7 0BB7 0B82 is the single byte 8C,
    // but with 0B83 last the three-unit match fails, so 87 takes the first two units and B7 the
    // third.
    struct Case {
        const char16_t *text;
        int length;
        const char *bytes;
        int invalid;
    } cases[] = {
        {u"\u0B95\u0BC1", 2, "CC", 0},
        {u"\u0B9E\u0BC1", 2, "9A", 0},
        {u"\u0B95\u0BBF", 2, "B8 A2", 0}, // no two-unit entry: one by one
        {u"\u0BE7\u0BB7\u0B82", 3, "8C", 0},
        {u"\u0BE7\u0BB7\u0B83", 3, "87 B7", 0},
        {u"\u0BE7\u0BB7", 2, "87", 0},
        {u"\u201C\u201D", 2, "93 94", 0},
        {u"\u0BB8\u0BCD\u0BB0\u0BC0\u0BB8\u0BCD", 6, "82 8A", 0},
        {u"a\u00A9\u0B95", 3, "61 A9 B8", 0},
        {u"\u0BE6\u20AC\u0BE7", 3, "80 3F 81", 1},
        // A NUL after a character is kept, not taken as the end of a key.
        {u"\u0B95\u0000\u0BC1", 3, "B8 00 A4", 0},
        {u"\u0BE7\u0BB7\u0000", 3, "87 00", 0},
    };
    ZnTextCodec *tscii = codec("TSCII");
    for (const Case &c : cases) {
        SCOPED_TRACE(hexUnits(ZnString(c.text, c.length)));
        ZnTextCodec::State state;
        // The cast hands over the array with its own length, so units after an embedded U+0000
        // still reach the encoder. It relies on ZnChar having the layout of a char16_t.
        EXPECT_EQ(hexBytes(tscii->fromUnicode(reinterpret_cast<const ZnChar *>(c.text), c.length, &state)), c.bytes);
        EXPECT_EQ(state.invalidCount, c.invalid);
    }
}

// Every byte encodes back to itself.
TEST(Tscii, EveryByteRoundTrips)
{
    ZnTextCodec *tscii = codec("TSCII");
    // The loop stops at FD because FE and FF are undefined and decode to replacements, as the
    // Decoding cases show.
    for (int b = 0; b <= 0xFD; ++b) {
        const char byte = char(b);
        const ZnString text = tscii->toUnicode(&byte, 1);
        ZnTextCodec::State state;
        // All the units of one byte go in together, since the encoder must recombine them: the
        // four units from 82 have to come back as 82, not as separate codes.
        const ZnByteArray back = tscii->fromUnicode(text.unicode(), int(text.size()), &state);
        EXPECT_EQ(hexBytes(back), hexBytes(ZnByteArray(&byte, 1))) << hexUnits(text);
        EXPECT_EQ(state.invalidCount, 0);
    }
}
