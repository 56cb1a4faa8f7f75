// Strict mode's character checks: units that are no characters of a
// document (wherever they stand, however they arrive: read in place, through
// a source's own next(), in pieces, from bytes the decoder could not map, or
// in an external entity), character references to them, and the fifth
// edition's name characters.

#include "xml/scan_p.h"
#include "xml/strict_cases.h"

#include <zntext/core/iodevice.h>

#include <random>

using namespace ZnXmlTest;

namespace {

void configure(ZnXmlSimpleReader &reader, Recorder &r)
{
    reader.setFeature(strictFeature(), true);
    r.withPositions = true;
    installAll(reader, r);
}

// One strict parse of the text, whole or through a source of its own.
Outcome strictWhole(const std::u16string &doc, bool unitByUnit = false)
{
    ZnXmlSimpleReader reader;
    Recorder r;
    configure(reader, r);
    ZnXmlInputSource plain;
    plain.setData(ZnString::fromStdU16String(doc));
    OwnTextSource units(doc);
    const bool ok = reader.parse(unitByUnit ? static_cast<ZnXmlInputSource *>(&units) : &plain);
    return {ok, r.events, r.errorMessage};
}

// A strict incremental parse of the text in pieces that start at the cuts.
Outcome strictPieces(const std::u16string &doc, const std::vector<ZnSizeType> &cuts)
{
    ZnXmlSimpleReader reader;
    Recorder r;
    configure(reader, r);
    ZnXmlInputSource source;
    const bool ok = feedPieces(reader, source, ZnString::fromStdU16String(doc), cuts);
    return {ok, r.events, r.errorMessage};
}

// The vector scans of the window against the definition, over text that
// is mostly plain with units at the edges of the classes here and there, at
// every start and length.
TEST(XmlStrictCharacters, WindowScansFindTheFirstUnitThatIsNoCharacter)
{
    const auto definition = [](const std::u16string &s, std::size_t i) {
        for (; i < s.size(); ++i) {
            const char16_t u = s[i];
            if (u >= 0xd800 && u <= 0xdbff) {
                if (i + 1 == s.size())
                    return s.size();
                if (s[i + 1] < 0xdc00 || s[i + 1] > 0xdfff)
                    return i;
                ++i;
            } else if ((u < 0x20 && u != 0x9 && u != 0xa && u != 0xd) || (u >= 0xdc00 && u <= 0xdfff) || u >= 0xfffe) {
                return i;
            }
        }
        return s.size();
    };
    using Scan = const char16_t *(*)(const char16_t *, const char16_t *);
    std::vector<Scan> scans = {ZnXmlPrivate::scanInvalidChars};
#if defined(__SSE2__)
    scans.push_back(ZnXmlPrivate::ScanDetail::scanInvalidCharsSse2);
#endif
#if defined(ZN_CPU_X86)
    if (ZnCpu::has(ZnCpu::Level::Avx2))
        scans.push_back(ZnXmlPrivate::ScanDetail::scanInvalidCharsAvx2);
    if (ZnCpu::has(ZnCpu::Level::Avx512))
        scans.push_back(ZnXmlPrivate::ScanDetail::scanInvalidCharsAvx512);
#endif
    const char16_t edges[] = {0x0,    0x8,    0x9,    0xa,    0xb,    0xd,    0x1f,   0x20,   0x7f,
                              0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffd, 0xfffe, 0xffff};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::u16string s(std::size_t(random() % 160), u'a');
        for (char16_t &u : s)
            if (random() % 24 == 0)
                u = edges[random() % (sizeof edges / sizeof *edges)];
        for (std::size_t from = 0; from <= s.size(); ++from) {
            const std::size_t expected = definition(s, from);
            for (Scan scan : scans)
                ASSERT_EQ(std::size_t(scan(s.data() + from, s.data() + s.size()) - s.data()), expected)
                    << "round " << round << " from " << from;
        }
    }
}

TEST(XmlStrictCharacters, UnitsThatAreNoCharactersAreRefusedWhereTheyStand)
{
    expectStrictRefusals({
        {"control character at the start", "\x01<a/>", ":1:1: invalid character", false},
        {"control character in content", "<a>x\x01y</a>", ":1:5: invalid character", true},
        {"NUL in content", std::string("<a>\0</a>", 8), ":1:4: invalid character", true},
        {"control character on a later line", "<a>\n\n  \x1f</a>", ":3:3: invalid character", true},
        {"control character in an attribute value", "<a b='\x0b'/>", ":1:7: invalid character", true},
        {"control character in an instruction", "<?pi \x0c?><a/>", ":1:6: invalid character", true},
        {"control character in a comment", "<a><!-- \x7 --></a>", ":1:9: invalid character", true},
        {"control character in CDATA", "<a><![CDATA[\x10]]></a>", ":1:13: invalid character", true},
        {"control character in an entity value", "<!DOCTYPE a [<!ENTITY e '\x02'>]><a/>", ":1:26: invalid character",
         true},
        {"control character in a name's run", "<ab\x01/>", ":1:4: invalid character", false},
        {"control character after the root", "<a/>\x01", ":1:5: invalid character", false},
        {"control character after the root's whitespace", "<a/>\n \x01", ":2:2: invalid character", false},
        // U+FFFE and U+FFFF are no end of the document in strict mode.
        {"U+FFFF after the root", "<a/>\xef\xbf\xbf", ":1:5: invalid character", true},
        {"U+FFFE in content", "<a>\xef\xbf\xbe</a>", ":1:4: invalid character", false},
        {"U+FFFF in an attribute value", "<a b='x\xef\xbf\xbf'/>", ":1:8: invalid character", false},
        {"bytes that are no UTF-8", "<a>x\xed\xa0\x80</a>", ":1:5: invalid character", true},
        {"bytes that are no UTF-8 after a U+FFFD as written", "<a>\xef\xbf\xbd x \xff</a>", ":1:8: invalid character",
         true},
        {"a byte that starts no UTF-8 sequence", "<a>\n\xff</a>", ":2:1: invalid character", true},
        {"bytes that are no UTF-8 in a comment", "<!--\xc0\xaf--><a/>", ":1:5: invalid character", true},
        // An encoding that cannot write U+FFFD gives it only for input its
        // decoder could not map, counted as such or not.
        {"bytes that map to nothing in EUC-JP", "<?xml version='1.0' encoding='EUC-JP'?><a>\xa4\xa2\xa9\xa1</a>",
         ":1:44: invalid character", true},
        {"bytes that are no UTF-16", std::string("\xff\xfe<\0a\0>\0\x00\xdcx\0", 12), "invalid character", false},
    });
}

TEST(XmlStrictCharacters, EveryCharacterIsAcceptedAsInTheDefaultMode)
{
    expectStrictAcceptsAsDefault({
        "<a b='\t\n\r x'>\t\r\n \x20~\x7f\xc2\x80</a>",
        // U+D7FF, U+E000, U+FFFD (as written, not a decoder's replacement), U+10000, U+10FFFF
        "<a>\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf</a>",
        "<a b='\xef\xbf\xbd\xf0\x9f\x98\x80'><!--\xf0\x9f\x98\x80--><?p \xef\xbf\xbd?></a>",
        std::string("\xff\xfe<\0a\0>\0\x3d\xd8\x00\xde<\0/\0a\0>\0", 20), // UTF-16 with a pair
        "<a>&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#65;</a>",
        "<!DOCTYPE a [<!ENTITY e '&#x10FFFF;&#9;'>]><a b='&#xFFFD;'>&e;</a>",
    });
}

// A fault far into a long text is found at its place, and pairs of
// surrogates anywhere in it are characters (also around the positions where
// a vector scan's blocks meet).
TEST(XmlStrictCharacters, LongTextsAreCheckedThroughout)
{
    const std::string pair = "\xf0\x9f\x98\x80"; // U+1F600
    std::vector<std::string> sound;
    for (int before : {8187, 8188, 8189, 8190, 16379, 16380})
        sound.push_back("<a>" + std::string(std::size_t(before), 'x') + pair + std::string(9000, 'y') + "</a>");
    expectStrictAcceptsAsDefault(sound);
    expectStrictRefusals({
        {"a control character far in", "<a>" + std::string(30000, 'x') + "\x01</a>", ":1:30004: invalid character",
         true},
        {"a control character at the end of a part", "<a>" + std::string(8189, 'x') + "\x01</a>",
         ":1:8193: invalid character", true},
        {"a control character at the start of a part", "<a>" + std::string(8190, 'x') + "\x01</a>",
         ":1:8194: invalid character", true},
    });
}

// The default mode's content table lets "]]>" pass right after a reference,
// an instruction, a child element or a comment.
TEST(XmlStrictCharacters, CharacterDataNeverHoldsTheEndOfACdataSection)
{
    const char *message = "error occurred while parsing content";
    expectStrictRefusals({
        {"after a child element", "<a><b/>]]></a>", message, true},
        {"after a reference", "<a>&amp;]]></a>", message, true},
        {"after an instruction", "<a><?p?>]]></a>", message, true},
        {"after a comment", "<a><!--c-->]]></a>", message, true},
        {"after text", "<a>x]]></a>", message, false},
    });
    expectStrictAcceptsAsDefault({"<a><b/>]]</a>", "<a>&amp;]>]</a>", "<a><?p?>] ]></a>", "<a><!--c-->]</a>"});
}

TEST(XmlStrictCharacters, CharacterReferencesMustNameCharacters)
{
    expectStrictRefusals({
        {"reference to U+0000", "<a>&#0;</a>", ":1:7: invalid character reference", true},
        {"reference to U+001F", "<a>&#x1f;</a>", ":1:9: invalid character reference", true},
        {"reference to a high surrogate", "<a>&#xD800;</a>", "invalid character reference", true},
        {"reference to a low surrogate", "<a>&#57343;</a>", "invalid character reference", true},
        {"reference to U+FFFE", "<a b='&#xFFFE;'/>", "invalid character reference", true},
        {"reference to U+FFFF", "<a>&#65535;</a>", "invalid character reference", true},
        {"reference past U+10FFFF", "<a>&#x110000;</a>", "invalid character reference", false},
        {"reference past 32 bits", "<a>&#99999999999;</a>", "invalid character reference", false},
        {"reference in an entity value", "<!DOCTYPE a [<!ENTITY e '&#1;'>]><a/>", "invalid character reference", true},
    });
}

TEST(XmlStrictCharacters, ExternalEntitiesAreCheckedAsTheyAreLoaded)
{
    StrictOptions options;
    options.files = {
        {"control.ent", "x\x01y"},
        {"ffff.ent", "x\xef\xbf\xbf"},
        {"bad-utf8.ent", "x\xed\xa0\x80"},
        {"good.ent", "<?xml version='1.0' encoding='UTF-8'?>\xf0\x9f\x98\x80\xef\xbf\xbd\t"},
        {"control.pe", "<!ENTITY e '\x01'>"},
    };
    const std::string dtd = "<!DOCTYPE a [<!ENTITY c SYSTEM 'control.ent'><!ENTITY f SYSTEM 'ffff.ent'>"
                            "<!ENTITY b SYSTEM 'bad-utf8.ent'><!ENTITY g SYSTEM 'good.ent'>]>";
    expectStrictRefusals(
        {
            // The locator shows the reference's end.
            {"control character in an external entity", dtd + "<a>&c;</a>", ":1:144: invalid character", true},
            {"U+FFFF in an external entity", dtd + "<a>&f;</a>", "invalid character", false},
            {"bytes that are no UTF-8 in an external entity", dtd + "<a>&b;</a>", "invalid character", true},
            {"control character in an external parameter entity",
             "<!DOCTYPE a [<!ENTITY % p SYSTEM 'control.pe'>%p;]><a/>", "invalid character", true},
        },
        options);
    expectStrictAcceptsAsDefault({dtd + "<a>&g;</a>"}, options);
}

// Data arriving in pieces gives the verdict, the error and the positions of
// one parse, wherever the text is cut: inside a pair, right after a lone
// surrogate, at the unit that is refused.
TEST(XmlStrictCharacters, PiecesGiveTheVerdictOfOneParse)
{
    const std::vector<std::pair<std::u16string, std::string>> docs = {
        {u"<a b='\U0001F600'>x\U00010000y<!--\U0010FFFF--></a>", ""},
        {u"<\U00010000 \U000EFFFF='v'>\U0001D032</\U00010000>", ""},
        {u"<a>x\xd800y</a>", "1:5: invalid character"},
        {u"<a>x\xdc00y</a>", "1:5: invalid character"},
        {u"<a>x\xd800\xd800\xdc00</a>", "1:5: invalid character"},
        {u"<a>\U00010000\xdc00</a>", "1:6: invalid character"},
        {u"<a>x\xd800", "1:5: invalid character"},
        // Where the grammar refuses a high surrogate itself, it does so
        // before the end shows that the surrogate has no pair.
        {u"<a/>\xd800", "1:5: unexpected character"},
        {u"<a>x\x01</a>", "1:5: invalid character"},
        {u"<a>x\xfffe</a>", "1:5: invalid character"},
        {u"<a/>\n\xffff", "2:1: invalid character"},
        {u"<a/>\xfffe", "1:5: invalid character"},
    };
    for (const auto &[doc, error] : docs) {
        SCOPED_TRACE(ZnString::fromStdU16String(doc).toStdString());
        const Outcome expected = strictWhole(doc);
        EXPECT_EQ(expected.ok, error.empty()) << show(expected);
        EXPECT_EQ(expected.error, error);
        // A source with a next() of its own ends its text with U+FFFE and
        // U+FFFF.
        if (doc.find_first_of(u"\xfffe\xffff") == std::u16string::npos) {
            EXPECT_TRUE(strictWhole(doc, true) == expected) << "unit by unit:\n" << show(strictWhole(doc, true));
        }
        for (ZnSizeType cut = 0; cut <= ZnSizeType(doc.size()); ++cut) {
            const Outcome got = strictPieces(doc, {cut});
            ASSERT_TRUE(got == expected) << "cut at " << cut << "\nexpected:\n"
                                         << show(expected) << "got:\n"
                                         << show(got);
        }
        const Outcome got = strictPieces(doc, cutsEvery(1, ZnSizeType(doc.size())));
        ASSERT_TRUE(got == expected) << "one at a time\nexpected:\n" << show(expected) << "got:\n" << show(got);
    }
}

// Bytes the decoder cannot map are refused at their place, whichever block
// of a device brings them, and a U+FFFD as written before them is not: also
// in a block that starts inside a character (the device gives 64 KiB a
// block, and the long document has a two-byte character at 65535).
TEST(XmlStrictCharacters, UndecodableBytesFromADevice)
{
    const std::vector<std::pair<std::string, std::string>> docs = {
        {"<a>\xc3\xa9\xef\xbf\xbd\n\xe2\x82\xac\xed\xa0\x80</a>", "2:2: invalid character"},
        {"<a>" + std::string(65532, 'x') + "\xc3\xa9\xef\xbf\xbd \xff</a>", "1:65539: invalid character"},
        // A U+FFFD as written across the end of the first block.
        {"<a>" + std::string(65531, 'x') + "\xef\xbf\xbdx\xff</a>", "1:65537: invalid character"},
    };
    for (const auto &[doc, error] : docs) {
        for (std::size_t step : {1, 3, 1000, 70000}) {
            SCOPED_TRACE(std::to_string(doc.size()) + " bytes in steps of " + std::to_string(step));
            ZnXmlSimpleReader reader;
            Recorder r;
            configure(reader, r);
            EXPECT_FALSE(feedDevice(reader, doc, step));
            EXPECT_EQ(r.errorMessage, error);
        }
    }
}

// The fifth edition's classes at the edges of their ranges, as the first
// character of a name and after its first: in element, attribute,
// instruction, entity and notation names and in name tokens.
TEST(XmlStrictCharacters, NamesFollowTheFifthEdition)
{
    struct Case {
        char32_t c;
        bool start, inside;
    };
    const Case cases[] = {
        {0xaa, false, false},   {0xb7, false, true},     {0xbf, false, false},     {0xc0, true, true},
        {0xd7, false, false},   {0xf7, false, false},    {0x2ff, true, true},      {0x300, false, true},
        {0x36f, false, true},   {0x370, true, true},     {0x37d, true, true},      {0x37e, false, false},
        {0x37f, true, true},    {0x660, true, true},     {0x1fff, true, true},     {0x2000, false, false},
        {0x200b, false, false}, {0x200c, true, true},    {0x200d, true, true},     {0x200e, false, false},
        {0x203e, false, false}, {0x203f, false, true},   {0x2040, false, true},    {0x2041, false, false},
        {0x206f, false, false}, {0x2070, true, true},    {0x218f, true, true},     {0x2190, false, false},
        {0x2bff, false, false}, {0x2c00, true, true},    {0x2fef, true, true},     {0x2ff0, false, false},
        {0x3000, false, false}, {0x3001, true, true},    {0xd7ff, true, true},     {0xe000, false, false},
        {0xf8ff, false, false}, {0xf900, true, true},    {0xfdcf, true, true},     {0xfdd0, false, false},
        {0xfdef, false, false}, {0xfdf0, true, true},    {0xfffd, true, true},     {0x10000, true, true},
        {0xeffff, true, true},  {0xf0000, false, false}, {0x10ffff, false, false},
    };
    for (const Case &k : cases) {
        const std::u32string one(1, k.c);
        const std::string ch = ZnString::fromUcs4(one.data(), 1).toStdString();
        SCOPED_TRACE(std::to_string(std::uint32_t(k.c)));
        const std::string start = ch + "x", inside = "x" + ch;
        const std::vector<std::string> starting = {
            "<" + start + "/>",
            "<a " + start + "='v'/>",
            "<?" + start + "?><a/>",
            "<!DOCTYPE a [<!ENTITY " + start + " 'v'>]><a/>",
            "<!DOCTYPE a [<!NOTATION " + start + " SYSTEM 'n'>]><a/>",
        };
        const std::vector<std::string> within = {
            "<" + inside + "/>",
            "<a " + inside + "='v'/>",
            "<?" + inside + "?><a/>",
            "<!DOCTYPE a [<!ENTITY " + inside + " 'v'>]><a/>",
            "<!DOCTYPE a [<!ATTLIST a b (" + ch + ") #IMPLIED>]><a/>",
        };
        for (const std::string &d : starting)
            EXPECT_EQ(parseBytes(d, true).ok, k.start) << d;
        for (const std::string &d : within)
            EXPECT_EQ(parseBytes(d, true).ok, k.inside) << d;
    }
    // A name token may start with any name character.
    EXPECT_TRUE(parseBytes("<!DOCTYPE a [<!ATTLIST a b (\xcc\x80x|-x|.x|1x) #IMPLIED>]><a/>", true).ok);
}

} // namespace

// A document whose bytes end inside a character ends with one replacement
// character: strict mode refuses it as bytes it could not decode, the
// default mode as text after the document element (as a stray byte 0xFF),
// whether the bytes come whole, in pieces of a byte array, or from a device.
TEST(XmlStrictCharacters, ATruncatedFinalCharacterIsNeverDropped)
{
    const std::string utf16le("\xff\xfe<\0r\0/\0>\0", 10), utf16be("\xfe\xff\0<\0r\0/\0>", 10);
    const std::string utf32le("<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 16);
    const struct {
        const char *form;
        std::string bytes;
    } tails[] = {
        {"UTF-8, three bytes of four", "<r/>\xf0\x9d\x84"},
        {"UTF-8, one byte of two", "<r/>\xc3"},
        {"UTF-16LE, an odd byte", utf16le + "x"},
        {"UTF-16LE, a lone high surrogate", utf16le + std::string("\x34\xd8", 2)},
        {"UTF-16BE, a high surrogate and half its pair", utf16be + std::string("\xd8\x34\xdd", 3)},
        {"UTF-32LE, three bytes of four", utf32le + std::string("\x1e\xd1\x01", 3)},
    };
    for (const auto &t : tails) {
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(std::string(t.form) + (strict ? ", strict" : ", default mode"));
            const std::string expected = strict ? "1:5: invalid character" : "1:5: unexpected character";
            const Outcome whole = parseBytes(t.bytes, strict);
            EXPECT_FALSE(whole.ok);
            EXPECT_EQ(whole.error, expected);
            for (std::size_t cut = 0; cut <= t.bytes.size(); ++cut) {
                StrictRun run(strict, {});
                ZnXmlInputSource source;
                source.setData(ZnByteArray(t.bytes.data(), ZnSizeType(cut)));
                bool ok = run.reader.parse(&source, true);
                if (ok) {
                    source.setData(ZnByteArray(t.bytes.data() + cut, ZnSizeType(t.bytes.size() - cut)));
                    ok = run.reader.parseContinue() && run.reader.parseContinue();
                }
                EXPECT_FALSE(ok) << "cut at " << cut;
                EXPECT_EQ(run.outcome(ok).error, expected) << "cut at " << cut;
            }
            for (std::size_t step : {1, 3, 1000}) {
                StrictRun run(strict, {});
                EXPECT_FALSE(feedDevice(run.reader, t.bytes, step)) << "steps of " << step;
                EXPECT_EQ(run.outcome(false).error, expected) << "steps of " << step;
            }
        }
    }
    // A character whose bytes come in pieces after the root is not taken for
    // the end of the document, nor for a truncated one; a U+FFFF after the
    // root ends it, as in one parse.
    for (const std::string &doc : {std::string("<r/><!-- \xc3\xa9\xe2\x82\xac -->"), std::string("<r/>\xe2\x82\xac"),
                                  std::string("\xfe\xff\0<\0f\0/\0>\xff\xff\xff\xff", 14)}) {
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(doc + (strict ? " (strict)" : ""));
            const Outcome whole = parseBytes(doc, strict);
            for (std::size_t step : {1, 2, 100}) {
                StrictRun run(strict, {});
                // (The verdict is left out: the harness's last parseContinue
                // finds nothing to continue where the document ended early.)
                const Outcome got = run.outcome(feedDevice(run.reader, doc, step));
                EXPECT_EQ(got.events, whole.events) << "steps of " << step;
                EXPECT_EQ(got.error, whole.error) << "steps of " << step;
            }
        }
    }
    // Fewer bytes than choose the decoder wait for the end, and then end the document.
    for (const std::string &doc :
         {std::string("\r"), std::string("<r"), std::string("<r>"), std::string("\xff\xfe<", 3)}) {
        SCOPED_TRACE(doc);
        const Outcome whole = parseBytes(doc, true);
        EXPECT_FALSE(whole.ok);
        StrictRun run(true, {});
        EXPECT_FALSE(feedDevice(run.reader, doc, 1));
        EXPECT_EQ(run.outcome(false).error, whole.error);
    }
}
