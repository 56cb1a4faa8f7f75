// The thirty table-driven single-byte codecs: every row against an
// independent published source of its standard (with each deliberate
// difference listed below), the committed table against a fresh run of its
// generator, the reverse maps over the whole BMP, the vector loops against
// the plain loop, and the one-time publication of the reverse map.

#include <zntext/codecs.h>

// The conversion loops and the codec class are internal to the library
// (hidden symbols), so they are compiled into this test as well, to be called
// directly.
#include "codecs/simpletextcodec.cpp"
#include "codecs/singlebytekernels.cpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// U+FFFD is what decoding gives for a byte without a character, so the tables and maps below use
// the same value to mean unassigned.
constexpr char16_t Undefined = 0xFFFD;

// Where a row's independent source is: the WHATWG Encoding Standard's index
// (in the shared mapping data) or glibc's charmap (Debian's locales package).
enum SourceKind { Whatwg, Glibc };

// What one table row is expected to be, and where its independent mapping is found. The name is
// compared exactly, and the number is what codecOf looks the codec up by.
struct RowSource {
    const char *name;
    int mib;
    // Compared as a whole string with the output of joined(), so order, spelling and the lack of a
    // blank after the comma all matter.
    const char *aliases; // comma-separated, in order
    SourceKind kind;
    const char *source;
};

// The order is part of the test: BuiltinRowsStandInTableOrder walks this array backwards to
// predict the end of the registry's list. A new row has to go in at its table position, and the
// array size has to follow.
const RowSource rowSources[30] = {
    {"KOI8-R", 2084, "csKOI8R", Whatwg, "koi8-r"},
    {"KOI8-U", 2088, "KOI8-RU", Glibc, "KOI8-U"},
    {"ISO-8859-2", 5, "latin2,iso-ir-101,csISOLatin2", Whatwg, "iso-8859-2"},
    {"ISO-8859-3", 6, "latin3,iso-ir-109,csISOLatin3", Whatwg, "iso-8859-3"},
    {"ISO-8859-4", 7, "latin4,iso-ir-110,csISOLatin4", Whatwg, "iso-8859-4"},
    {"ISO-8859-5", 8, "cyrillic,iso-ir-144,csISOLatinCyrillic", Whatwg, "iso-8859-5"},
    {"ISO-8859-6", 82, "ISO-8859-6-I,ECMA-114,ASMO-708,arabic,iso-ir-127,csISOLatinArabic", Whatwg, "iso-8859-6"},
    {"ISO-8859-7", 10, "ECMA-118,greek,iso-ir-126,csISOLatinGreek", Whatwg, "iso-8859-7"},
    {"ISO-8859-8", 85, "ISO 8859-8-I,iso-ir-138,hebrew,csISOLatinHebrew", Whatwg, "iso-8859-8"},
    {"ISO-8859-9", 12, "iso-ir-148,latin5,csISOLatin5", Glibc, "ISO-8859-9"},
    {"ISO-8859-10", 13, "iso-ir-157,latin6,ISO-8859-10:1992,csISOLatin6", Whatwg, "iso-8859-10"},
    {"ISO-8859-13", 109, "", Whatwg, "iso-8859-13"},
    {"ISO-8859-14", 110, "iso-ir-199,latin8,iso-celtic", Whatwg, "iso-8859-14"},
    {"ISO-8859-16", 112, "iso-ir-226,latin10", Whatwg, "iso-8859-16"},
    {"IBM850", 2009, "CP850,csPC850Multilingual", Glibc, "IBM850"},
    {"IBM874", -874, "CP874", Whatwg, "windows-874"},
    {"IBM866", 2086, "CP866,csIBM866", Whatwg, "ibm866"},
    {"windows-1250", 2250, "CP1250", Whatwg, "windows-1250"},
    {"windows-1251", 2251, "CP1251", Whatwg, "windows-1251"},
    {"windows-1252", 2252, "CP1252", Whatwg, "windows-1252"},
    {"windows-1253", 2253, "CP1253", Whatwg, "windows-1253"},
    {"windows-1254", 2254, "CP1254", Whatwg, "windows-1254"},
    {"windows-1255", 2255, "CP1255", Whatwg, "windows-1255"},
    {"windows-1256", 2256, "CP1256", Whatwg, "windows-1256"},
    {"windows-1257", 2257, "CP1257", Whatwg, "windows-1257"},
    {"windows-1258", 2258, "CP1258", Whatwg, "windows-1258"},
    {"macintosh", 2027, "Apple Roman,MacRoman", Whatwg, "macintosh"},
    {"WINSAMI2", -165, "WS2", Glibc, "SAMI-WS2"},
    {"TIS-620", 2259, "ISO 8859-11", Glibc, "TIS-620"},
    {"hp-roman8", 2004, "roman8,csHPRoman8", Glibc, "HP-ROMAN8"},
};

// Every place where a row deliberately differs from its independent source.
// C1 stands for "the C1 control of the byte's own value": the web index
// fills the code pages' unassigned bytes with those, and glibc does the same
// for HP Roman-8's unused 80-9F.
constexpr int C1 = -1;
// One entry can cover several bytes that differ in the same way. The two values are code units,
// Undefined or C1, and C1 is resolved for each byte separately: for windows-1250 and byte 81 it
// means U+0081.
struct Difference {
    const char *row;
    const char *bytes; // space-separated hex
    int ours;
    int theirs;
    const char *why;
};
// A row and byte pair belongs here once, because the map built from this list keeps just the last
// entry for a pair. The row name has to match the one in rowSources, or the entry is not found and
// the byte is compared as if it were unlisted.
const Difference differences[] = {
    {"ISO-8859-7", "A4", Undefined, 0x20AC, "the 1987 edition has no euro sign"},
    {"ISO-8859-7", "A5", Undefined, 0x20AF, "the 1987 edition has no drachma sign"},
    {"ISO-8859-7", "AA", Undefined, 0x037A, "the 1987 edition has no ypogegrammeni"},
    {"ISO-8859-8", "AF", 0x203E, 0x00AF, "the 1988 edition has an overline here, later ones a macron"},
    {"ISO-8859-8", "FD", Undefined, 0x200E, "the 1988 edition has no left-to-right mark"},
    {"ISO-8859-8", "FE", Undefined, 0x200F, "the 1988 edition has no right-to-left mark"},
    {"IBM874", "81 82 83 84 86 87 88 89 8A 8B 8C 8D 8E 8F 90 98 99 9A 9B 9C 9D 9E 9F", Undefined, C1,
     "unassigned in code page 874"},
    {"windows-1250", "81 83 88 90 98", Undefined, C1, "unassigned in code page 1250"},
    {"windows-1251", "98", Undefined, C1, "unassigned in code page 1251"},
    {"windows-1252", "81 8D 8F 90 9D", Undefined, C1, "unassigned in code page 1252"},
    {"windows-1253", "81 88 8A 8C 8D 8E 8F 90 98 9A 9C 9D 9E 9F", Undefined, C1, "unassigned in code page 1253"},
    {"windows-1254", "81 8D 8E 8F 90 9D 9E", Undefined, C1, "unassigned in code page 1254"},
    {"windows-1255", "81 8A 8C 8D 8E 8F 90 9A 9C 9D 9E 9F", Undefined, C1, "unassigned in code page 1255"},
    {"windows-1255", "CA", Undefined, 0x05BA, "the vendor's published table leaves CA unassigned"},
    {"windows-1257", "81 83 88 8A 8C 90 98 9A 9C 9F", Undefined, C1, "unassigned in code page 1257"},
    {"windows-1258", "81 8A 8D 8E 8F 90 9A 9D 9E", Undefined, C1, "unassigned in code page 1258"},
    {"TIS-620", "80", 0x20AC, Undefined, "the row is code page 874 without A0, extensions included"},
    {"TIS-620", "85", 0x2026, Undefined, "as above"},
    {"TIS-620", "91", 0x2018, Undefined, "as above"},
    {"TIS-620", "92", 0x2019, Undefined, "as above"},
    {"TIS-620", "93", 0x201C, Undefined, "as above"},
    {"TIS-620", "94", 0x201D, Undefined, "as above"},
    {"TIS-620", "95", 0x2022, Undefined, "as above"},
    {"TIS-620", "96", 0x2013, Undefined, "as above"},
    {"TIS-620", "97", 0x2014, Undefined, "as above"},
    {"hp-roman8", "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F",
     Undefined, C1, "HP Roman-8 defines no characters at 80-9F"},
};

// Both locations come in as macros. The mapping data is read under the first; the generator script
// and the committed table are found under the second.
const std::string sharedDir = ZN_SHARED_DIR;
const std::string sourceDir = ZN_SOURCE_DIR;

bool fileExists(const std::string &path)
{
    // The file is opened for reading, so one that exists but cannot be read counts as absent too.
    return std::ifstream(path).good();
}

// byte -> unit for 0x80-0xFF; missing bytes are undefined.
using Mapping = std::map<int, int>;

// "index-NAME.txt": lines "pointer<TAB>0xUNIT<TAB>...", byte = 0x80 + pointer.
bool readWhatwg(const std::string &name, Mapping *out)
{
    // A file that cannot be opened gives false and leaves the mapping untouched; the caller then
    // reports the source as unavailable instead of failing.
    std::ifstream in(sharedDir + "/data/mappings/whatwg/index-" + name + ".txt");
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int pointer = -1;
        std::string unit;
        fields >> pointer >> unit;
        // The index describes just the upper half, so pointer 0 is byte 0x80 and pointer 127 is
        // byte 0xFF. In base 16 strtol accepts the "0x" in front of the unit.
        if (pointer >= 0 && pointer < 128)
            (*out)[0x80 + pointer] = int(std::strtol(unit.c_str(), nullptr, 16));
    }
    return true;
}

// glibc charmap lines "<UXXXX>   /xNN   NAME"; compressed, so read through gzip.
bool readGlibc(const std::string &name, Mapping *out)
{
    const std::string path = "/usr/share/i18n/charmaps/" + name + ".gz";
    if (!fileExists(path))
        return false;
    FILE *pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!pipe)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned unit = 0, byte = 0;
        char tail = 0;
        // The third conversion takes the character after the two hex digits. Requiring a blank
        // there rejects a longer code, where a slash would follow, and a line that does not start
        // with "<U" converts nothing. Bytes below 0x80 are dropped because the test checks the
        // ASCII half by itself.
        if (std::sscanf(line, "<U%x> /x%2x%c", &unit, &byte, &tail) == 3 && (tail == ' ' || tail == '\t') &&
            byte >= 0x80)
            (*out)[int(byte)] = int(unit);
    }
    // A non-zero exit status, such as from a failed decompression, makes the source unavailable
    // even if some lines were already stored. The caller then discards the partial mapping.
    return pclose(pipe) == 0;
}

ZnTextCodec *codecOf(const RowSource &row)
{
    // The number finds the codec and the name confirms it. A codec that answers to the right
    // number under another name gives null, which the callers' assertions report.
    ZnTextCodec *codec = ZnTextCodec::codecForMib(row.mib);
    return codec && codec->codecName() == row.name ? codec : nullptr;
}

// Splits at blanks and reads each piece as hex, so "81 8D" gives 129 and 141.
std::vector<int> hexList(const char *bytes)
{
    std::vector<int> out;
    std::istringstream in(bytes);
    std::string item;
    while (in >> item)
        out.push_back(int(std::strtol(item.c_str(), nullptr, 16)));
    return out;
}

// Puts a comma between the items and none at the ends, to match the form of RowSource::aliases.
std::string joined(const ZnList<ZnByteArray> &list)
{
    std::string out;
    for (const ZnByteArray &a : list)
        out += (out.empty() ? "" : ",") + a.toStdString();
    return out;
}

std::string hexUnits(const ZnString &s)
{
    std::string out;
    // The longest piece is a blank, four hex digits and the terminator, six characters in all,
    // since a unit has 16 bits.
    char buf[8];
    for (ZnChar c : s) {
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", unsigned(c.unicode()));
        out += buf;
    }
    return out;
}

} // namespace

TEST(SingleByte, RowsAnswerToTheirNamesAliasesAndNumbers)
{
    for (const RowSource &row : rowSources) {
        SCOPED_TRACE(row.name);
        ZnTextCodec *codec = codecOf(row);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(joined(codec->aliases()), row.aliases);
        EXPECT_EQ(ZnTextCodec::codecForName(row.name), codec);
        // Each alias must lead back to this very codec. An alias claimed by two rows would
        // therefore fail for one of them.
        for (const ZnByteArray &alias : codec->aliases())
            EXPECT_EQ(ZnTextCodec::codecForName(alias), codec) << alias.toStdString();
    }
    EXPECT_EQ(ZnTextCodec::codecForName("cp1251")->codecName(), "windows-1251");
    EXPECT_EQ(ZnTextCodec::codecForMib(-874)->codecName(), "IBM874");
    EXPECT_EQ(ZnTextCodec::codecForName("iso-8859-16")->codecName(), "ISO-8859-16");
}

// The registry holds these rows in table order: 1 TSCII, 2-10 ISCII, 11-40
// the single-byte rows, and 57-59 the Latin codecs and UTF-8 at the front,
// behind only US-ASCII, constructed after them.
TEST(SingleByte, BuiltinRowsStandInTableOrder)
{
    const ZnList<int> mibs = ZnTextCodec::availableMibs();
    // The four entries checked at the front and the forty at the end (30 single-byte rows, 9 ISCII
    // scripts and TSCII) make 44. With fewer entries the two ranges would overlap or run out of
    // the list.
    ASSERT_GE(mibs.size(), 44);
    EXPECT_EQ(mibs.at(0), 3); // US-ASCII, constructed after the rows
    EXPECT_EQ(mibs.at(1), 106);
    EXPECT_EQ(mibs.at(2), 4);
    EXPECT_EQ(mibs.at(3), 111);
    std::vector<int> expectedTail;
    // The list runs against table order, so the loops count down: hp-roman8's 2004 comes first and
    // KOI8-R's 2084 last of the thirty, followed by -3008 up to -3000 and finally 2107.
    for (int row = 29; row >= 0; --row)
        expectedTail.push_back(rowSources[row].mib);
    for (int script = 8; script >= 0; --script)
        expectedTail.push_back(-3000 - script);
    expectedTail.push_back(2107);
    // Counting back from the end leaves the middle of the list unchecked, so codecs that stand
    // between the front entries and these rows do not affect the comparison.
    const std::vector<int> tail(mibs.end() - ZnSizeType(expectedTail.size()), mibs.end());
    EXPECT_EQ(tail, expectedTail);
}

// Every byte of every row against the independent source.
TEST(SingleByte, RowsMatchTheirIndependentSources)
{
    std::vector<std::string> unavailable;
    std::map<std::pair<std::string, int>, const Difference *> listed;
    // Spreads every entry over its bytes, so the five bytes of the windows-1250 entry become five
    // keys that point to one Difference. The key holds the row name as a std::string, so it is
    // compared by text and not by pointer.
    for (const Difference &d : differences)
        for (int b : hexList(d.bytes))
            listed[{d.row, b}] = &d;

    for (const RowSource &row : rowSources) {
        SCOPED_TRACE(row.name);
        Mapping source;
        const bool read = row.kind == Whatwg ? readWhatwg(row.source, &source) : readGlibc(row.source, &source);
        // A source that is not installed costs just its own row. The remaining rows are still
        // compared, and the missing ones are named at the end.
        if (!read) {
            unavailable.push_back(row.source);
            continue;
        }
        ZnTextCodec *codec = codecOf(row);
        ASSERT_NE(codec, nullptr);
        char bytes[256];
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        const ZnString decoded = codec->toUnicode(bytes, 256);
        // The byte value is used as an index into the decoded text below, which works only if each
        // byte gave exactly one unit.
        ASSERT_EQ(decoded.size(), 256);
        // The source readers keep nothing below 0x80, so the lower half is checked here against
        // plain ASCII.
        for (int b = 0; b < 0x80; ++b)
            ASSERT_EQ(decoded.at(b).unicode(), b);
        for (int b = 0x80; b < 0x100; ++b) {
            const int ours = decoded.at(b).unicode();
            const auto s = source.find(b);
            // A byte the source does not mention counts as undefined there, which makes it
            // comparable with the U+FFFD the codec gives for an unassigned byte.
            const int theirs = s == source.end() ? Undefined : s->second;
            const auto d = listed.find({row.name, b});
            if (d == listed.end()) {
                EXPECT_EQ(ours, theirs) << "byte " << std::hex << b;
            } else {
                // A listed difference must still be one, exactly as listed.
                EXPECT_EQ(ours, d->second->ours == C1 ? b : d->second->ours) << "byte " << std::hex << b;
                // For windows-1252 and byte 81 the entry asks for U+FFFD on our side and U+0081 on
                // the source's, C1 being replaced by the byte itself.
                EXPECT_EQ(theirs, d->second->theirs == C1 ? b : d->second->theirs) << "byte " << std::hex << b;
            }
        }
    }
    // The skip comes after the loop so that the available sources are still compared. A mismatch
    // recorded before it keeps the test failed.
    if (!unavailable.empty()) {
        std::string list;
        for (const std::string &s : unavailable)
            list += " " + s;
        GTEST_SKIP() << "independent sources not installed (glibc charmaps come with Debian's locales package):"
                     << list;
    }
}

// Each row's reverse map over the whole BMP: a unit encodes to the byte that
// decodes to it, every other unit to "?" and counted.
TEST(SingleByte, EncodingIsTheInverseOfDecodingOverTheBmp)
{
    // Holds each 16-bit value once, at the index equal to the value, lone surrogates and U+FFFD
    // included. A position in the encoded output is thus also the unit that produced it.
    ZnString all = ZnString::uninitialized(0x10000);
    for (int u = 0; u < 0x10000; ++u)
        all.data()[u] = ZnChar(char16_t(u));
    for (const RowSource &row : rowSources) {
        SCOPED_TRACE(row.name);
        ZnTextCodec *codec = codecOf(row);
        ASSERT_NE(codec, nullptr);
        // The expected reverse map is derived from the codec's own decoding, one byte at a time;
        // -1 stands for a unit that no byte decodes to.
        std::vector<int> expected(0x10000, -1);
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const char16_t u = codec->toUnicode(&c, 1).at(0).unicode();
            // Undefined bytes stay out of the map. If they were entered, U+FFFD would seem to have
            // a byte, and the second undefined byte of a row would be taken for a duplicate.
            if (u != Undefined) {
                ASSERT_EQ(expected[u], -1) << "two bytes decode to U+" << std::hex << u;
                expected[u] = b;
            }
        }
        ZnTextCodec::State state;
        const ZnByteArray out = codec->fromUnicode(all.unicode(), 0x10000, &state);
        // An unmapped unit still yields one byte, so the output is as long as the input and can be
        // indexed by unit.
        ASSERT_EQ(out.size(), 0x10000);
        ZnSizeType unmapped = 0;
        for (int u = 0; u < 0x10000; ++u) {
            if (expected[u] < 0)
                ++unmapped;
            // U+003F gives a question mark as well, so the bytes alone cannot tell a real one from
            // a replacement. The comparison with invalidCount after the loop does that.
            const int want = expected[u] < 0 ? '?' : expected[u];
            // A plain char may be signed, and without the cast a byte such as 0xC1 would compare
            // as a negative number.
            if ((unsigned char)out.at(u) != want) {
                ADD_FAILURE() << "U+" << std::hex << u << " gave " << int((unsigned char)out.at(u));
                // Stops at the first wrong unit to avoid thousands of messages. This also cuts the
                // unmapped count short, so the count check below may fail along with it.
                break;
            }
        }
        EXPECT_EQ(state.invalidCount, unmapped);
    }
}

TEST(SingleByte, DocumentedCases)
{
    struct DecodeCase {
        const char *codec;
        // The length is taken with strlen, so a case here cannot contain a zero byte.
        const char *bytes;
        const char16_t *text;
    } decodes[] = {
        {"KOI8-R", "\xC1", u"\u0430"},
        {"windows-1252", "a\x81\x80", u"a\uFFFD\u20AC"},
        {"TIS-620", "\xA0\xA1", u"\uFFFD\u0E01"},
        {"IBM874", "\xA0\xA1", u"\u00A0\u0E01"},
        {"ISO-8859-7", "\xA4\xA1", u"\uFFFD\u2018"},
        {"ISO-8859-8", "\xAF\xFD", u"\u203E\uFFFD"},
        {"macintosh", "\xDB\xF0", u"\u20AC\uF8FF"},
        {"hp-roman8", "\x80\xA1\xFF", u"\uFFFD\u00C0\uFFFD"},
        {"WINSAMI2", "\x82\xBE\xC0", u"\u010C\u017D\u00C0"},
    };
    for (const DecodeCase &c : decodes) {
        SCOPED_TRACE(c.codec);
        ZnTextCodec *codec = ZnTextCodec::codecForName(c.codec);
        ASSERT_NE(codec, nullptr);
        // Undefined bytes are replacements like any other, counted.
        ZnTextDecoder decoder(codec);
        const ZnString text(c.text);
        EXPECT_EQ(hexUnits(decoder.toUnicode(c.bytes, int(std::strlen(c.bytes)))), hexUnits(text));
        // Each U+FFFD in the expected text stands for one undefined byte, so their number is the
        // expected count. For hp-roman8 the bytes 80 and FF make it 2.
        EXPECT_EQ(decoder.invalidCount(), text.count(ZnStringView(u"\uFFFD", 1)));
    }

    struct EncodeCase {
        const char *codec;
        const char16_t *text;
        const char *bytes;
        // Counted in 16-bit units, not characters: U+1F600 is a surrogate pair and costs two,
        // which together with U+FFFD makes the 3 of the windows-1251 case.
        int invalid;
    } encodes[] = {
        {"KOI8-R", u"\u0430", "\xC1", 0},
        {"windows-1252", u"\u20AC\u0101", "\x80?", 1},
        {"ISO-8859-7", u"\u20AC", "?", 1},
        {"macintosh", u"\uF8FF\u20AC\u00A4", "\xF0\xDB?", 1},
        {"windows-1251", u"\uFFFD\U0001F600", "???", 3},
    };
    for (const EncodeCase &c : encodes) {
        SCOPED_TRACE(c.codec);
        ZnTextEncoder encoder(ZnTextCodec::codecForName(c.codec));
        EXPECT_EQ(encoder.fromUnicode(ZnString(c.text)), ZnByteArray(c.bytes));
        EXPECT_EQ(encoder.invalidCount(), c.invalid);
    }
    ZnTextEncoder nulls(ZnTextCodec::codecForName("KOI8-R"), ZnTextCodec::InvalidAsNull);
    // The replacement is now a zero byte, so the expected value needs its explicit length of 3;
    // read as a C string it would end after the "a".
    EXPECT_EQ(nulls.fromUnicode(ZnString(u"a\u00E9b")), ZnByteArray("a\0b", 3));
    EXPECT_TRUE(nulls.hasFailure());
}

TEST(SingleByte, LengthsAndNullInput)
{
    ZnTextCodec *codec = ZnTextCodec::codecForName("KOI8-R");
    // A length of -1 means that the input runs up to its terminator.
    EXPECT_EQ(hexUnits(codec->toUnicode("a\xC1", -1, nullptr)), "0061 0430");
    EXPECT_TRUE(codec->toUnicode(nullptr, 4, nullptr).isEmpty());
    // Empty input gives an empty string that is still not a null one, a difference callers can
    // observe.
    EXPECT_FALSE(codec->toUnicode("", 0, nullptr).isNull());
    EXPECT_TRUE(codec->fromUnicode(nullptr, 4, nullptr).isEmpty());
    // With an explicit length a zero byte is ordinary input and does not end the text.
    EXPECT_EQ(codec->toUnicode("\0\xC1", 2, nullptr).size(), 2);
}

// The committed table is exactly what the generator makes from the pinned
// sources.
TEST(SingleByte, CommittedTableIsCurrent)
{
    // The shell's exit status tells whether the interpreter can be run; its output is thrown away.
    // Without it there is nothing to generate with, so the test is skipped and not failed.
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    if (!fileExists(sharedDir + "/data/mappings/unicode-consortium/ISO8859/8859-2.TXT"))
        GTEST_SKIP() << "the shared mapping data is not there";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/zntext-singlebyte-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The script path is relative, hence the change of directory. It happens in the shell that
    // runs the command, so the test's own working directory stays as it was.
    const std::string command = "cd '" + sourceDir + "' && python3 gen/singlebyte.py --mappings '" + sharedDir +
                                "/data/mappings' --out '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives
    // an empty string.
    auto slurp = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string fresh = slurp(std::string(dir) + "/singlebyte.inc");
    const std::string committed = slurp(sourceDir + "/codecs/tables/singlebyte.inc");
    // rmdir removes just an empty directory, so the generated file has to go first. Both steps
    // stand before the comparisons, so a stale table does not leave them behind.
    std::remove((std::string(dir) + "/singlebyte.inc").c_str());
    rmdir(dir);
    // Checked separately because two unreadable files would both be empty and would compare equal.
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == committed) << "codecs/tables/singlebyte.inc is stale: rerun gen/singlebyte.py";
}

// ---- the conversion loops ---------------------------------------------------

namespace {

using namespace ZnTextCodecPrivate;

// A table whose units spread over many high and low bytes, with gaps.
SingleByteDecodeTable syntheticTable()
{
    char16_t values[128];
    // Every eleventh entry from 5 on (5, 16, 27 and so on) is a gap. The others climb in steps of
    // 0x1F3 from 0x0100 to 0xF88D at index 127, so they are distinct, fit 16 bits and stay clear
    // of U+FFFD.
    for (int i = 0; i < 128; ++i)
        values[i] = i % 11 == 5 ? Undefined : char16_t(0x0100 + i * 0x1F3);
    SingleByteDecodeTable t;
    t.build(values);
    return t;
}

std::vector<unsigned char> reverseOf(const SingleByteDecodeTable &t)
{
    int top = 0x7F;
    for (char16_t v : t.values)
        if (v != Undefined && v > top)
            top = v;
    // Rounds up to the next multiple of 128 above the highest unit: a top of 0xF88D gives 0xF900
    // entries, and an ASCII-only table would give 0x80. Units from there on lie outside the map,
    // which is why the encoders are passed its size.
    std::vector<unsigned char> map((top + 128) & ~127, 0);
    for (int b = 0; b < 0x80; ++b)
        map[b] = (unsigned char)b;
    for (int i = 0; i < 128; ++i)
        if (t.values[i] != Undefined)
            map[t.values[i]] = (unsigned char)(0x80 + i);
    return map;
}

std::vector<ZnSizeType> testLengths()
{
    std::vector<ZnSizeType> lengths;
    // Running through every length up to 140 meets each remainder that blocks of 16, 32 or 64 can
    // leave, with and without a whole block in front. The longer lengths sit around 256 and 1024,
    // and 4099 leaves a tail after a long run.
    for (ZnSizeType n = 0; n <= 140; ++n)
        lengths.push_back(n);
    for (ZnSizeType n : {255, 256, 257, 1023, 1024, 1025, 4099})
        lengths.push_back(n);
    return lengths;
}

} // namespace

TEST(SingleByteKernels, DecodeFormsMatchThePlainLoop)
{
    const SingleByteDecodeTable table = syntheticTable();
    using Decode = void (*)(const unsigned char *, ZnSizeType, char16_t *, const SingleByteDecodeTable &) noexcept;
    std::vector<std::pair<const char *, Decode>> forms = {{"sse2", &SingleByteKernels::decodeSse2}};
    // The wider forms join in only if the processor reports support; calling them elsewhere would
    // end the test with an illegal instruction.
    if (SingleByteKernels::hasAvx2())
        forms.push_back({"avx2", &SingleByteKernels::decodeAvx2});
    if (SingleByteKernels::hasAvx512Vbmi())
        forms.push_back({"avx512", &SingleByteKernels::decodeAvx512});
    // The fixed seed gives the same input on every run, so a reported length, offset and density
    // can be reproduced.
    std::mt19937 rng(7);
    for (int density : {0, 10, 50, 100}) { // percentage of bytes at or above 0x80
        // The eight spare bytes leave room for the offsets: the longest read starts at 3 and
        // covers 4099.
        std::vector<unsigned char> in(4099 + 8);
        for (unsigned char &b : in)
            b = (unsigned char)(int(rng() % 100) < density ? 0x80 + rng() % 128 : rng() % 128);
        for (ZnSizeType n : testLengths()) {
            // Shifts the input by bytes and the output by units, so that the loops also meet
            // pointers that are not aligned to their vector size.
            for (int offset = 0; offset < 4; ++offset) {
                // The extra element keeps the vector from being empty when n is 0.
                std::vector<char16_t> want(n + 1);
                SingleByteKernels::decodeScalar(in.data() + offset, n, want.data(), table);
                for (const auto &form : forms) {
                    // Guard units on both sides catch writes out of range.
                    std::vector<char16_t> got(n + 80, 0xBEEF);
                    // The output starts one unit past the offset, so got[offset] is the guard in
                    // front and everything from n + 1 + offset on is the guard behind. At offset 3
                    // that leaves 76 units. The table cannot produce 0xBEEF, so a converted unit
                    // written there shows.
                    form.second(in.data() + offset, n, got.data() + 1 + offset, table);
                    bool ok = got[offset] == 0xBEEF;
                    for (ZnSizeType i = 0; ok && i < n; ++i)
                        ok = got[1 + offset + i] == want[i];
                    for (ZnSizeType i = n + 1 + offset; ok && i < ZnSizeType(got.size()); ++i)
                        ok = got[i] == 0xBEEF;
                    ASSERT_TRUE(ok) << form.first << " n=" << n << " offset=" << offset << " density=" << density;
                }
            }
        }
    }
}

TEST(SingleByteKernels, EncodeFormsMatchThePlainLoop)
{
    const SingleByteDecodeTable table = syntheticTable();
    // One reverse map serves all encoders, built from the same table the input is drawn from, so
    // that mapped units really occur.
    const std::vector<unsigned char> map = reverseOf(table);
    using Encode = ZnSizeType (*)(const char16_t *, ZnSizeType, unsigned char *, const unsigned char *, ZnSizeType,
                                  unsigned char) noexcept;
    using Latin1 = ZnSizeType (*)(const char16_t *, ZnSizeType, unsigned char *, unsigned char) noexcept;
    std::vector<std::pair<const char *, Encode>> forms = {{"sse2", &SingleByteKernels::encodeSse2}};
    std::vector<std::pair<const char *, Latin1>> latin1Forms = {{"sse2", &SingleByteKernels::latin1Sse2}};
    if (SingleByteKernels::hasAvx512Vbmi()) {
        forms.push_back({"avx512", &SingleByteKernels::encodeAvx512});
        latin1Forms.push_back({"avx512", &SingleByteKernels::latin1Avx512});
    }
    std::mt19937 rng(11);
    for (int density : {0, 3, 50, 100}) { // percentage of units outside ASCII
        std::vector<char16_t> in(4099 + 8);
        for (char16_t &u : in) {
            // At density 50 about half of the units are ASCII and a quarter come from the table.
            // The last quarter is split two to one between units below 0x200, which lie on both
            // sides of the Latin-1 limit, and arbitrary ones.
            if (int(rng() % 100) >= density)
                u = char16_t(rng() % 128);
            else if (rng() % 2)
                u = table.values[rng() % 128]; // mapped, or U+FFFD
            else
                u = char16_t(rng() % 3 ? rng() % 0x200 : rng()); // Latin-1 range, or anything
        }
        for (ZnSizeType n : testLengths()) {
            for (int offset = 0; offset < 4; ++offset) {
                std::vector<unsigned char> want(n + 1), wantLatin1(n + 1);
                // The plain loop supplies both the expected bytes and the expected return value; a
                // vector form has to agree on the two.
                const ZnSizeType wantBad = SingleByteKernels::encodeScalar(in.data() + offset, n, want.data(),
                                                                           map.data(), ZnSizeType(map.size()), 0);
                const ZnSizeType wantLatin1Bad =
                    SingleByteKernels::latin1Scalar(in.data() + offset, n, wantLatin1.data(), '?');
                // The callable hides the different signatures, so map-driven and Latin-1 forms
                // share one comparison. ASSERT_TRUE inside a lambda leaves just the lambda, so the
                // surrounding loops go on after a mismatch.
                auto check = [&](const char *name, const std::vector<unsigned char> &expected, ZnSizeType bad,
                                 auto run) {
                    std::vector<unsigned char> got(n + 80, 0xEE);
                    // Same layout as in the decoding test: one guard byte in front of the output
                    // and at least 76 behind it.
                    const ZnSizeType gotBad = run(got.data() + 1 + offset);
                    bool ok = got[offset] == 0xEE && gotBad == bad;
                    for (ZnSizeType i = 0; ok && i < n; ++i)
                        ok = got[1 + offset + i] == expected[i];
                    for (ZnSizeType i = n + 1 + offset; ok && i < ZnSizeType(got.size()); ++i)
                        ok = got[i] == 0xEE;
                    ASSERT_TRUE(ok) << name << " n=" << n << " offset=" << offset << " density=" << density;
                };
                for (const auto &form : forms)
                    check(form.first, want, wantBad, [&](unsigned char *out) {
                        return form.second(in.data() + offset, n, out, map.data(), ZnSizeType(map.size()), 0);
                    });
                for (const auto &form : latin1Forms)
                    check(form.first, wantLatin1, wantLatin1Bad,
                          [&](unsigned char *out) { return form.second(in.data() + offset, n, out, '?'); });
            }
        }
    }
}

// The first encodings on several threads race to build the reverse map: one
// copy is published, the others are freed (a leak shows under the address
// sanitizer), and every thread gets the right bytes.
TEST(SingleByte, ReverseMapIsPublishedOnce)
{
    // Eight units without the terminator, which is the length passed below. KOI8-R has bytes for
    // all but the last, so the result ends in a question mark and the count is 1.
    const char16_t text[] = u"\u0430\u0431 abc \u00E9";
    // A codec builds its reverse map just once, so one object offers a single chance for the race.
    // Each round therefore starts with a new one.
    for (int round = 0; round < 20; ++round) {
        auto *codec = new ZnSimpleTextCodec(0); // KOI8-R, fresh, no reverse map yet
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                // Spins until all eight threads have arrived, so that their first encodings start
                // as close together as possible. Without this the first thread could finish the
                // map before the others begin.
                while (ready.load() < 8) {
                }
                // The state belongs to the thread, so each one sees its own count of 1 and not a
                // sum over all eight.
                ZnTextCodec::State state;
                const ZnByteArray out = codec->fromUnicode(reinterpret_cast<const ZnChar *>(text), 8, &state);
                if (out != ZnByteArray("\xC1\xC2 abc ?") || state.invalidCount != 1)
                    wrong.fetch_add(1);
            });
        }
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        // The codec may go only after the joins, since the threads use it through a captured
        // reference.
        delete codec;
    }
}
