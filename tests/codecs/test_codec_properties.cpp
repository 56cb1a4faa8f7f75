// Properties of every registered codec (codec_properties.h): replacements
// counted, in one piece and in pieces; ASCII bytes never lost; every code of
// every table encoding back to itself but for the listed exceptions; and
// where the decoder and encoder say the first failure began.

#include "codec_properties.h"
#include "codec_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace CodecTest;

namespace {

// Every registered codec once (one found by a name is found by its number too).
std::vector<const ZnTextCodec *> allCodecs()
{
    std::vector<const ZnTextCodec *> out;
    for (int mib : ZnTextCodec::availableMibs())
        if (const ZnTextCodec *c = ZnTextCodec::codecForMib(mib))
            if (std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
    return out;
}

bool isUnicodeCodec(int mib)
{
    return mib == 106 || (mib >= 1013 && mib <= 1019);
}

// ---- Every code of a codec's tables ------------------------------------------

struct Code {
    std::string bytes;
    std::u16string text;
};

// The byte sequences that decode, after `context`, to text without a
// failure and with nothing held: one byte, or a prefix that the decoder
// holds without output, grown by one byte at a time. Four-byte codes (only
// GB18030 has them, all ending in a digit) are grown from the digits, and
// only below lead 0x85 (the BMP) and at 0x90 and 0xE3 (the first and last
// leads of the supplementary planes), which keeps the test fast.
std::vector<Code> everyCode(const ZnTextCodec *c, const std::string &context = std::string())
{
    std::vector<Code> codes;
    std::vector<std::string> prefixes{std::string()};
    for (int length = 1; length <= 4 && !prefixes.empty(); ++length) {
        std::vector<std::string> held;
        for (const std::string &prefix : prefixes) {
            if (length == 4) {
                const unsigned lead = static_cast<unsigned char>(prefix[0]);
                if (!(lead < 0x85 || lead == 0x90 || lead == 0xE3))
                    continue;
            }
            for (int b = length == 4 ? 0x30 : 0; b <= (length == 4 ? 0x39 : 0xFF); ++b) {
                const std::string bytes = prefix + char(b);
                ZnTextCodec::State state;
                const std::u16string text = decode(c, context + bytes, &state);
                if (text.empty() && state.pendingCount > 0 && state.invalidCount == 0)
                    held.push_back(bytes);
                else if (!text.empty() && state.pendingCount == 0 && state.invalidCount == 0)
                    codes.push_back({bytes, text});
            }
        }
        prefixes.swap(held);
    }
    return codes;
}

// A code that does not come back as itself: the table gives its character a
// second code, which the encoder writes. One row per code or per range of
// codes of one reason; `written` is the encoder's code for a single code.
struct RoundTripException {
    const char *codec;
    unsigned first, last; // the codes, big-endian (ISO-2022-JP: the designation, or the highest byte)
    unsigned written;     // the code the encoder writes for a single code; 0 for a range
    const char *why;
};

// clang-format off
const RoundTripException roundTripExceptions[] = {
    {"Big5",       0xA2CC, 0xA2CC, 0xA451, "U+5341 twice in Big5; the encoder writes the common code"},
    {"Big5",       0xA2CE, 0xA2CE, 0xA4CA, "U+5345 twice in Big5; the encoder writes the common code"},
    {"Big5",       0xF9E9, 0xF9EB, 0,      "box drawing of the ETen extension that A2 already has; Big5 writes the A2 codes"},
    {"Big5",       0xF9F9, 0xF9FD, 0,      "box drawing of the ETen extension that A2 already has; Big5 writes the A2 codes"},
    {"Big5-HKSCS", 0xA2CC, 0xA2CC, 0xA451, "U+5341 twice in Big5; the encoder writes the common code"},
    {"Big5-HKSCS", 0xA2CE, 0xA2CE, 0xA4CA, "U+5345 twice in Big5; the encoder writes the common code"},
    {"Big5-HKSCS", 0xA27E, 0xA2A7, 0,      "box drawing HKSCS has at F9; HKSCS writes the F9 codes"},
    {"Big5-HKSCS", 0x8740, 0xA0FE, 0,      "HKSCS compatibility codes of characters Big5 has: the encoder writes the Big5 code"},
    {"Big5-HKSCS", 0xF9D6, 0xFEFE, 0,      "HKSCS compatibility codes of characters Big5 has: the encoder writes the Big5 code"},
    {"ISO-2022-JP", 0x1B2440, 0x1B2440, 0,    "JIS X 0208-1978 text (ESC $ @) is written as JIS X 0208-1983 (ESC $ B)"},
    {"ISO-2022-JP", 0x80, 0xFF, 0,            "eight-bit bytes in a designated set read as their seven-bit forms, which the encoder writes"},
};
// clang-format on

unsigned codeValue(const std::string &bytes)
{
    unsigned v = 0;
    for (unsigned char b : bytes)
        v = v << 8 | b;
    return v;
}

} // namespace

// ---- (a) counted replacements, (b) ASCII transparency -------------------------

namespace {

// Random bytes, biased towards what breaks sequences: high bytes, ASCII
// punctuation and controls, ESC.
std::string randomBytes(std::mt19937 &rng, std::size_t n)
{
    static const char specials[] = "\x1B\x0E\x0F<>\"\n\r 0@A~\\";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned r = rng();
        s.push_back(r % 4 == 0 ? specials[(r >> 8) % (sizeof specials - 1)] : char(r >> 16));
    }
    return s;
}

// Valid text of the codec (random codes of its tables, with ASCII between),
// then broken: bytes dropped (cutting sequences), bytes inserted.
std::string brokenText(std::mt19937 &rng, const std::vector<Code> &codes, std::size_t n)
{
    std::string s;
    while (s.size() < n) {
        const unsigned r = rng();
        s += r % 3 == 0 ? std::string(1, char('a' + r % 26)) : codes[(r >> 4) % codes.size()].bytes;
    }
    for (int k = int(rng() % 4); k > 0 && !s.empty(); --k)
        s.erase(rng() % s.size(), 1);
    for (int k = int(rng() % 4); k > 0; --k)
        s.insert(s.begin() + long(rng() % (s.size() + 1)), char(rng() % 3 == 0 ? '<' : 0x80 + rng() % 0x80));
    return s;
}

std::vector<std::size_t> randomCuts(std::mt19937 &rng, std::size_t size)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < size; at += 1 + rng() % 5)
        cuts.push_back(at);
    return cuts;
}

} // namespace

TEST(CodecProperties, EveryReplacementCountedAndNoAsciiByteLost)
{
    std::mt19937 rng(20270102);
    for (const ZnTextCodec *c : allCodecs()) {
        SCOPED_TRACE(c->codecName().toStdString());
        std::vector<Code> codes;
        if (isUnicodeCodec(c->mibNumber())) {
            // No table to walk: the encodings of a few characters of each length.
            for (const char16_t *text : {u"a", u"\u00E9", u"\u4E9C", u"\U0001F600", u"\uFFFD"})
                codes.push_back({encode(c, text), text});
        } else {
            codes = everyCode(c);
        }
        ASSERT_FALSE(codes.empty());
        const bool ascii = CodecProperties::isAsciiCompatible(c);
        for (int round = 0; round < 300; ++round) {
            const std::string in =
                round % 2 ? randomBytes(rng, 1 + rng() % 64) : brokenText(rng, codes, 1 + rng() % 64);
            std::string problem = CodecProperties::checkCountedDecoding(c, in, randomCuts(rng, in.size()));
            if (problem.empty() && ascii)
                problem = CodecProperties::checkAsciiTransparency(c, in);
            ASSERT_EQ(problem, "") << hex(in);
        }
    }
}

TEST(CodecProperties, EveryEncoderSubstituteCounted)
{
    std::mt19937 rng(7);
    // Characters from every script the codecs write, and some nobody writes.
    const char16_t pool[] = {u'a',    u'~',    u'\\',   0x00A5, 0x00E9, 0x0416, 0x05D0, 0x0E01, 0x0915, 0x0B95,
                             0x2014, 0x2212, 0xFF0D, 0x20AC, 0x3042, 0x30A2, 0xFF71, 0x4E9C, 0x4E02, 0xAC00,
                             0x5341, 0xE000, 0xFFFD, 0xD800, 0xDC00, 0x10FF, 0x1F00};
    for (const ZnTextCodec *c : allCodecs()) {
        SCOPED_TRACE(c->codecName().toStdString());
        if (isUnicodeCodec(c->mibNumber()))
            continue; // their substitute is U+FFFD's encoding: the core's tests
        for (int round = 0; round < 100; ++round) {
            std::u16string text;
            for (int k = 1 + int(rng() % 20); k > 0; --k)
                text.push_back(pool[rng() % (sizeof pool / sizeof pool[0])]);
            ASSERT_EQ(CodecProperties::checkCountedEncoding(c, text), "") << hex(text);
        }
    }
}

TEST(CodecProperties, ByteSwallowedByNoBrokenSequence)
{
    // The issue's cases and their kin: the byte after a broken sequence survives.
    const struct {
        const char *codec;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"Shift_JIS", "a\x81 b", u"a\uFFFD b"},
        {"EUC-JP", "a\xA4 b", u"a\uFFFD b"},
        {"EUC-JP", "\x8F\xB0<", u"\uFFFD<"},
        {"EUC-KR", "\xB0\"", u"\uFFFD\""},
        {"windows-949", "\x81\n", u"\uFFFD\n"},
        {"Big5", "\xA4<", u"\uFFFD<"},
        {"Big5-HKSCS", "\xA4\r", u"\uFFFD\r"},
        {"GB18030", "\x81\x30\x81<", u"\uFFFD0\uFFFD<"},
        {"GBK", "\x81\x3E", u"\uFFFD>"},
        {"GB2312", "\xB0<", u"\uFFFD<"},
        {"ISO-2022-JP", "\x1B$B0\x1B(Ba", u"\uFFFD" u"a"},
        {"ISO-2022-JP", "\x1B$B0\n", u"\uFFFD\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + hex(c.in));
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(ZnTextCodec::codecForName(c.codec), c.in, &state)), hex(c.out));
        EXPECT_EQ(state.invalidCount, ZnSizeType(std::count(c.out.begin(), c.out.end(), u'\uFFFD')));
    }
}

// ---- (c) round trips -----------------------------------------------------------

TEST(CodecProperties, EveryCodeEncodesBackToItself)
{
    std::vector<int> used(sizeof roundTripExceptions / sizeof roundTripExceptions[0]);
    auto exceptionFor = [&](const std::string &codec, unsigned code) -> const RoundTripException * {
        for (std::size_t r = 0; r < used.size(); ++r) {
            const RoundTripException &e = roundTripExceptions[r];
            if (codec == e.codec && code >= e.first && code <= e.last) {
                ++used[r];
                return &e;
            }
        }
        return nullptr;
    };
    for (const ZnTextCodec *c : allCodecs()) {
        const int mib = c->mibNumber();
        if (isUnicodeCodec(mib) || mib == 39)
            continue; // no table; ISO-2022-JP below
        const std::string name = c->codecName().toStdString();
        SCOPED_TRACE(name);
        int failures = 0;
        for (const Code &code : everyCode(c)) {
            const std::string back = encode(c, code.text);
            if (back == code.bytes)
                continue;
            const RoundTripException *e = exceptionFor(name, codeValue(code.bytes));
            ZnTextCodec::State state;
            const std::u16string again = decode(c, back, &state);
            if (e && (e->written == 0 || e->written == codeValue(back)) && again == code.text &&
                state.invalidCount == 0)
                continue;
            if (++failures <= 6)
                ADD_FAILURE() << hex(code.bytes) << "-> " << hex(code.text) << "-> " << hex(back);
        }
        EXPECT_EQ(failures, 0);
    }
    // ISO-2022-JP: every code after each designation, written back with the
    // designation the encoder uses and the return to ASCII at the end. The
    // ASCII and Roman sets share their bytes with ASCII, which the encoder
    // writes without designation, as it writes the controls that stay ASCII
    // in the other sets: there the text comes back, not the bytes.
    const ZnTextCodec *jis = ZnTextCodec::codecForMib(39);
    const std::string toAscii = "\x1B(B";
    for (const char *designation : {"\x1B$B", "\x1B$@", "\x1B$(D", "\x1B(I", "", "\x1B(J"}) {
        SCOPED_TRACE(hex(designation));
        const bool twoByteOrKana = std::string(designation).size() > 0 && std::string(designation) != "\x1B(J";
        int failures = 0;
        for (const Code &code : everyCode(jis, designation)) {
            const bool exact = twoByteOrKana && code.text[0] >= 0x80; // controls stay ASCII there
            const std::string back = encode(jis, code.text);
            const std::string whole = designation + code.bytes + (*designation ? toAscii : std::string());
            if (back == whole || (!exact && decode(jis, back) == code.text))
                continue;
            // What the encoder writes instead: the 1983 designation for the
            // 1978 one, seven-bit bytes for eight-bit ones (each a listed row).
            std::string canonical = std::string(designation) == "\x1B$@" ? "\x1B$B" : designation;
            unsigned highest = 0;
            for (unsigned char b : code.bytes) {
                canonical += char(b & 0x7F);
                highest = std::max(highest, unsigned(b));
            }
            canonical += toAscii;
            const RoundTripException *e = back == canonical ? exceptionFor("ISO-2022-JP", codeValue(designation)) : nullptr;
            if (!e && back == canonical && highest >= 0x80)
                e = exceptionFor("ISO-2022-JP", highest);
            if (e)
                continue;
            if (++failures <= 6)
                ADD_FAILURE() << hex(whole) << "-> " << hex(code.text) << "-> " << hex(back);
        }
        EXPECT_EQ(failures, 0);
    }
    for (std::size_t r = 0; r < used.size(); ++r)
        EXPECT_GT(used[r], 0) << "exception row " << r << " (" << roundTripExceptions[r].codec << " "
                              << roundTripExceptions[r].why << ") explains nothing";
}

// ---- Where the first failure began; leaving failures out ---------------------

TEST(CodecProperties, FirstFailureOffsetAcrossCalls)
{
    const struct {
        const char *codec;
        std::vector<std::string> pieces;
        ZnSizeType offset; // of the first failure in everything given
    } cases[] = {
        {"UTF-8", {"ab", "c\xE2\x82", "(x\xFF"}, 3},   // the sequence began in the call before
        {"Shift_JIS", {"abc\x81", " ", "\x81"}, 3},    // a lead broken by a space
        {"windows-1252", {"a", "b\x81\x81"}, 2},       // an undefined byte
        {"GB18030", {"\x81\x30", "\x81", "!"}, 0},      // a four-byte code broken at its end
        {"ISO-2022-JP", {"ab\x1B(Z", "x"}, 5},         // text after an unknown designation
        {"EUC-KR", {"\xB0\xA1\xA2\xE6"}, 2},            // an empty cell
        {"UTF-16LE", {bytes({0x61, 0}), bytes({0, 0xDC}), bytes({0x62, 0})}, 2}, // a lone low surrogate
        {"ISO-8859-1", {"\xFF\xFE"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codec);
        ZnTextDecoder decoder(ZnTextCodec::codecForName(c.codec));
        for (const std::string &piece : c.pieces)
            decoder.toUnicode(piece.data(), int(piece.size()));
        EXPECT_EQ(decoder.firstInvalidOffset(), c.offset);
    }
    // The encoder counts UTF-16 units; a single-byte codec fails each half of a pair.
    ZnTextEncoder encoder(ZnTextCodec::codecForName("ISO-8859-15"));
    encoder.fromUnicode(ZnString(u"ab"));
    EXPECT_EQ(encoder.firstInvalidOffset(), -1);
    encoder.fromUnicode(ZnString(u"c\U0001F600\u20AC\u00A4"));
    EXPECT_EQ(encoder.firstInvalidOffset(), 3);
    EXPECT_EQ(encoder.invalidCount(), 3); // both halves of the pair, and U+00A4
}

TEST(CodecProperties, SkippingLeavesOutWhatFailed)
{
    const struct {
        const char *codec;
        std::string in;
        std::u16string out;
        ZnSizeType count;
    } decodes[] = {
        {"Shift_JIS", "a\x81 b\xEF\xBF", u"a b", 2},   // the cut-off lead at the end still waits
        {"UTF-8", "\xEF\xBF\xBDx\xFFy", u"\uFFFDxy", 1}, // a U+FFFD of the input stays
        {"windows-1252", "\x81\x80", u"\u20AC", 1},
        {"ISO-2022-JP", "\x1B$B0\x1B(Ba", u"a", 1},
    };
    for (const auto &c : decodes) {
        SCOPED_TRACE(c.codec);
        for (std::size_t piece : {std::size_t(1), c.in.size()}) {
            ZnTextDecoder decoder(ZnTextCodec::codecForName(c.codec));
            decoder.setSkipInvalid(true);
            std::u16string out;
            for (std::size_t at = 0; at < c.in.size(); at += piece) {
                const ZnString s = decoder.toUnicode(c.in.data() + at, int(std::min(piece, c.in.size() - at)));
                out.append(s.utf16(), std::size_t(s.size()));
            }
            EXPECT_EQ(hex(out), hex(c.out));
            EXPECT_EQ(decoder.invalidCount(), c.count);
        }
    }
    const struct {
        const char *codec;
        std::u16string in;
        std::string out;
    } encodes[] = {
        {"US-ASCII", u"caf\u00E9!", "caf!"},
        {"Shift_JIS", u"\u4E02\u4E9Ca", "\x88\x9F" "a"}, // no stand-in 81 A0 either
        {"ISO-2022-JP", u"\u4E9C\u20AC\u4E9C", "\x1B$B0!0!\x1B(B"},
        {"UTF-8", u"a\xDC00" "b", "ab"},
    };
    for (const auto &c : encodes) {
        SCOPED_TRACE(c.codec);
        ZnTextEncoder encoder(ZnTextCodec::codecForName(c.codec));
        encoder.setSkipInvalid(true);
        EXPECT_EQ(hex(encoder.fromUnicode(ZnStringView(reinterpret_cast<const ZnChar *>(c.in.data()),
                                                      ZnSizeType(c.in.size()))).toStdString()),
                  hex(c.out));
        EXPECT_EQ(encoder.invalidCount(), 1);
    }
}

TEST(CodecProperties, UsAsciiIsBuiltInAfterTheTable)
{
    const ZnTextCodec *ascii = ZnTextCodec::codecForMib(3);
    ASSERT_NE(ascii, nullptr);
    EXPECT_EQ(ascii->codecName(), "US-ASCII");
    for (const char *alias : {"ASCII", "ANSI_X3.4-1968", "iso-ir-6", "us", "IBM367", "cp367", "csASCII", "ISO646-US"})
        EXPECT_EQ(ZnTextCodec::codecForName(alias), ascii) << alias;
    EXPECT_EQ(ZnTextCodec::availableMibs().first(), 3);
    ZnTextDecoder decoder(ascii);
    const ZnString text = decoder.toUnicode(ZnByteArray("a\x80z\xFF"));
    EXPECT_EQ(hex(std::u16string(text.utf16(), std::size_t(text.size()))), hex(std::u16string(u"a\uFFFDz\uFFFD")));
    EXPECT_EQ(decoder.invalidCount(), 2);
    EXPECT_EQ(decoder.firstInvalidOffset(), 1);
    EXPECT_TRUE(ascii->canEncode(ZnString(u"plain\x7F")));
    EXPECT_FALSE(ascii->canEncode(ZnChar(char16_t(0x80))));
}
