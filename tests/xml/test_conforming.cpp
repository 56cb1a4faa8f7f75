// The conforming feature: line ends in every construct, attribute values by
// their declared type, attributes defaulted by the internal and the
// external subset, namespaces from defaults, all against the handler calls
// expected, with strict mode and without it; and the incremental property
// in this mode, a CR at the end of one piece and its LF at the start of the
// next included.

#include "xml/strict_cases.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZnXmlTest;

namespace {

const ZnString &conformingFeature()
{
    static const ZnString name("http://zntext.io/xml/features/conforming");
    return name;
}

// The calls that carry the document's content (the declarations' own
// reports are left out: they are not what this mode changes).
std::vector<std::string> contentCalls(const std::vector<std::string> &events)
{
    std::vector<std::string> out;
    for (const std::string &e : events)
        for (const char *kind : {"startElement", "characters", "processingInstruction(\"p\"", "comment",
                                 "startPrefixMapping", "endPrefixMapping", "notationDecl", "startDTD"})
            if (e.compare(0, std::strlen(kind), kind) == 0)
                out.push_back(e);
    return out;
}

struct Case {
    const char *rule;
    std::string doc;
    std::vector<std::string> calls;
    std::map<std::string, std::string> files; // external entities
    bool strictOnly = false;                  // the external subset is read in strict mode only
    bool namespaces = true;
};

Outcome conformingParse(const Case &c, bool strict)
{
    StrictOptions options;
    options.files = c.files;
    options.namespaces = c.namespaces;
    StrictRun run(strict, options);
    run.reader.setFeature(conformingFeature(), true);
    ZnXmlInputSource source;
    source.setData(ZnByteArray(c.doc.data(), ZnSizeType(c.doc.size())));
    return run.outcome(run.reader.parse(&source));
}

TEST(XmlConforming, HandlersReceiveWhatXmlGivesTheApplication)
{
    const std::vector<Case> cases = {
        // Line ends, wherever text comes from.
        {"character data",
         "<r>a\r\nb\rc\r\r\nd\n\re</r>",
         {"startElement(null,\"r\",\"r\",[])", "characters(\"a\nb\nc\n\nd\n\ne\")"}},
        {"an instruction",
         "<?p a\r\nb\r?><r/>",
         {"processingInstruction(\"p\",\"a\nb\n\")", "startElement(null,\"r\",\"r\",[])"}},
        {"a comment", "<!--a\r\nb\r--><r/>", {"comment(\"a\nb\n\")", "startElement(null,\"r\",\"r\",[])"}},
        {"a CDATA section",
         "<r><![CDATA[a\r\nb\r]]></r>",
         {"startElement(null,\"r\",\"r\",[])", "characters(\"a\nb\n\")"}},
        {"an entity's literal",
         "<!DOCTYPE r [<!ENTITY e 'a\r\nb\r'>]><r>&e;</r>",
         {"startDTD(\"r\",null,null)", "startElement(null,\"r\",\"r\",[])", "characters(\"a\nb\n\")"}},
        {"an external entity",
         "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>",
         {"startDTD(\"r\",null,null)", "startElement(null,\"r\",\"r\",[])", "characters(\"a\nb\n\")"},
         {{"e.ent", "a\r\nb\r"}}},
        {"character references stay",
         "<r a='&#13;&#10;x&#9;'>&#13;&#10;</r>",
         {"startElement(null,\"r\",\"r\",[a{null,\"a\"}=\"\r\nx\t\"])", "characters(\"\r\n\")"}},
        // Attribute values: whitespace as written becomes spaces; tokenised
        // types lose leading and trailing spaces and runs of them.
        {"CDATA and undeclared attributes",
         "<r u='a\r\nb\tc\rd'/>",
         {"startElement(null,\"r\",\"r\",[u{null,\"u\"}=\"a b c d\"])"}},
        {"each tokenised type",
         "<!DOCTYPE r [<!ATTLIST r c CDATA #IMPLIED t NMTOKENS #IMPLIED i ID #IMPLIED e (x|y) #IMPLIED n NOTATION (g) "
         "#IMPLIED>]><r c=' a\tb\n ' t='  a \t b  ' i=' x ' e='\ty ' n=' g'/>",
         {"startDTD(\"r\",null,null)", "startElement(null,\"r\",\"r\",[c{null,\"c\"}=\" a b  \" t{null,\"t\"}=\"a b\" "
                                       "i{null,\"i\"}=\"x\" e{null,\"e\"}=\"y\" "
                                       "n{null,\"n\"}=\"g\"])"}},
        {"references in tokenised values",
         "<!DOCTYPE r [<!ENTITY e 'x&#9;y'><!ATTLIST r t NMTOKENS #IMPLIED>]><r t='&#32;a&#9;b&#32;&#32;c &e; ' "
         "c='&e;'/>",
         {"startDTD(\"r\",null,null)",
          "startElement(null,\"r\",\"r\",[t{null,\"t\"}=\"a\tb c x y\" c{null,\"c\"}=\"x y\"])"}},
        // Defaults, after the specified attributes, in declaration order.
        {"defaults of the internal subset",
         "<!DOCTYPE r [<!ATTLIST r a CDATA 'd1' b CDATA #IMPLIED c NMTOKEN '  t  ' f CDATA #FIXED 'F\tG' g CDATA "
         "#REQUIRED>]><r z='1' a='s'/>",
         {"startDTD(\"r\",null,null)", "startElement(null,\"r\",\"r\",[z{null,\"z\"}=\"1\" a{null,\"a\"}=\"s\" "
                                       "c{null,\"c\"}=\"t\"(defaulted) f{null,\"f\"}=\"F G\"(defaulted)])"}},
        {"the first declaration binds",
         "<!DOCTYPE r [<!ATTLIST r a CDATA 'one'><!ATTLIST r a NMTOKEN ' two ' b CDATA 'b'><!ATTLIST s a CDATA "
         "'s'>]><r/>",
         {"startDTD(\"r\",null,null)",
          "startElement(null,\"r\",\"r\",[a{null,\"a\"}=\"one\"(defaulted) b{null,\"b\"}=\"b\"(defaulted)])"}},
        {"after a parameter entity not read",
         "<!DOCTYPE r [<!ATTLIST r a CDATA 'x'><!ENTITY % p SYSTEM 'missing.ent'>%p;<!ATTLIST r b CDATA 'y'>]><r/>",
         {"startDTD(\"r\",null,null)", "startElement(null,\"r\",\"r\",[a{null,\"a\"}=\"x\"(defaulted)])"}},
        {"defaults of the external subset",
         "<!DOCTYPE r SYSTEM 'r.dtd'><r/>",
         {"startDTD(\"r\",null,\"r.dtd\")", "startElement(null,\"r\",\"r\",[x{null,\"x\"}=\"ext\"(defaulted)])"},
         {{"r.dtd", "<!ATTLIST r x CDATA 'ext'>"}},
         true},
        // Namespace declarations among the defaults.
        {"namespaces from defaults",
         "<!DOCTYPE p:r [<!ATTLIST p:r xmlns:p CDATA 'urn:p' xmlns CDATA 'urn:d' p:a CDATA 'v'>]><p:r q='1'><c/></p:r>",
         {"startDTD(\"p:r\",null,null)", "startPrefixMapping(\"p\",\"urn:p\")", "startPrefixMapping(\"\",\"urn:d\")",
          "startElement(\"urn:p\",\"r\",\"p:r\",[q{null,\"q\"}=\"1\" p:a{\"urn:p\",\"a\"}=\"v\"(defaulted)])",
          "startElement(\"urn:d\",\"c\",\"c\",[])", "endPrefixMapping(\"p\")", "endPrefixMapping(\"\")"}},
        {"a written prefix bound by a default",
         "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'urn:p'>]><r p:a='1'/>",
         {"startDTD(\"r\",null,null)", "startPrefixMapping(\"p\",\"urn:p\")",
          "startElement(null,\"r\",\"r\",[p:a{\"urn:p\",\"a\"}=\"1\"])", "endPrefixMapping(\"p\")"}},
        {"a written declaration wins",
         "<!DOCTYPE r [<!ATTLIST r xmlns CDATA 'urn:d'>]><r xmlns='urn:w'/>",
         {"startDTD(\"r\",null,null)", "startPrefixMapping(\"\",\"urn:w\")", "startElement(\"urn:w\",\"r\",\"r\",[])",
          "endPrefixMapping(\"\")"}},
        {"defaults without namespace processing",
         "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'u' a CDATA 'v'>]><r/>",
         {"startDTD(\"r\",null,null)",
          "startElement(null,null,\"r\",[xmlns:p{null,null}=\"u\"(defaulted) a{null,null}=\"v\"(defaulted)])"},
         {},
         false,
         false},
        {"public identifiers",
         "<!DOCTYPE r [<!NOTATION n PUBLIC ' a\r\n  b  '>]><r/>",
         {"startDTD(\"r\",null,null)", "notationDecl(\"n\",\"a b\",null)", "startElement(null,\"r\",\"r\",[])"}},
    };
    for (const Case &c : cases) {
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(std::string(c.rule) + (strict ? ", strict" : ", default rules"));
            const Outcome o = conformingParse(c, strict);
            ASSERT_TRUE(o.ok) << o.error;
            if (strict || !c.strictOnly)
                EXPECT_EQ(contentCalls(o.events), c.calls) << show(o);
        }
    }
}

// Without the feature, text and attributes stay as read.
TEST(XmlConforming, TheDefaultModeIsUnchanged)
{
    const Outcome o = parseWhole("<!DOCTYPE r [<!ATTLIST r a CDATA 'd' t NMTOKEN #IMPLIED>]><r t=' x\r\n'>a\r\nb</r>");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(contentCalls(o.events),
              (std::vector<std::string>{"startDTD(\"r\",null,null)",
                                        "startElement(null,\"r\",\"r\",[t{null,\"t\"}=\" x\r\n\"])",
                                        "characters(\"a\r\nb\")"}));
}

// Line ends at every distance from each other (so that the vector moves
// over the text meet CRs at every place of a block) and whitespace at every
// place of long attribute values: the events of the same document written
// with LF and spaces.
TEST(XmlConforming, LongRunsGiveTheEventsOfTheirNormalForm)
{
    std::string doc = "<r>", normal = "<r>";
    const char *const ends[] = {"\r\n", "\r", "\n", "\r\r\n"};
    for (int length = 0; length < 70; ++length) {
        const std::string run(std::size_t(length), char('a' + length % 26));
        doc += run + ends[length % 4];
        normal += run + (length % 4 == 3 ? "\n\n" : "\n");
    }
    for (int at = 0; at < 200; ++at) {
        std::string value(200, 'v');
        std::string spaced = value;
        value[std::size_t(at)] = "\t\n\r"[at % 3];
        spaced[std::size_t(at)] = ' ';
        doc += "<e a='" + value + "'/>";
        normal += "<e a='" + spaced + "'/>";
    }
    doc += "</r>";
    normal += "</r>";
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        const Outcome got = conformingParse({"", doc, {}}, strict);
        const Outcome expected = conformingParse({"", normal, {}}, strict);
        ASSERT_TRUE(got.ok && expected.ok);
        EXPECT_EQ(contentCalls(got.events), contentCalls(expected.events));
    }
}

Outcome incrementalParse(const ZnString &doc, const std::vector<ZnSizeType> &cuts, bool strict)
{
    StrictRun run(strict, {});
    run.reader.setFeature(conformingFeature(), true);
    run.recorder.withPositions = true;
    ZnXmlInputSource source;
    return run.outcome(feedPieces(run.reader, source, doc, cuts));
}

// The events, positions and verdict of one parse, in pieces cut anywhere
// (between a CR and its LF too), one unit at a time, and through a source
// that cannot be read in place.
TEST(XmlConforming, PiecesGiveTheEventsOfOneParse)
{
    const std::vector<std::string> docs = {
        "<r>a\r\nb\r\rc\r</r>\r\n",
        "<?p a\r\nb?>\r\n<r a='x\r\ny'><!--c\r\n--><![CDATA[\r\n]]>\r</r>\r",
        "<!DOCTYPE r [\r\n<!ENTITY e 'a\r\nb'>\r\n<!ATTLIST r a CDATA 'v\r\nw' t NMTOKENS ' p\r\n q "
        "'>\r\n]>\r\n<r>&e;\r\n</r>",
        "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'urn:p'>]>\r\n<r p:a='1'>\r\n<p:c/>\r</r>",
        "<r>\r\n<unclosed a='\r\n'>\r\n",
    };
    for (const std::string &d : docs) {
        const ZnString doc = ZnString::fromUtf8(d.data(), ZnSizeType(d.size()));
        for (const bool strict : {true, false}) {
            SCOPED_TRACE(d + (strict ? " (strict)" : ""));
            const Outcome expected = incrementalParse(doc, {}, strict);
            for (ZnSizeType cut = 1; cut < doc.size(); ++cut) {
                const Outcome got = incrementalParse(doc, {cut}, strict);
                ASSERT_TRUE(got == expected) << "cut at " << cut << "\nexpected:\n"
                                             << show(expected) << "got:\n"
                                             << show(got);
            }
            const Outcome each = incrementalParse(doc, cutsEvery(1, doc.size()), strict);
            EXPECT_TRUE(each == expected) << "one at a time\n" << show(each);

            StrictRun run(strict, {});
            run.reader.setFeature(conformingFeature(), true);
            run.recorder.withPositions = true;
            OwnTextSource units(doc.toStdU16String());
            const Outcome own = run.outcome(run.reader.parse(&units));
            EXPECT_TRUE(own == expected) << "a source of its own\n" << show(own);
        }
    }
}

} // namespace
