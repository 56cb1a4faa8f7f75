// Document type declarations, declarations and entities: events and errors.

#include "xml/documents.h"
#include "xml/recorder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>

using namespace ZnXmlTest;

namespace {

// Feeds small documents to the reader and checks what comes out: the exact handler events for
// declarations and entities, or the exact error text with its position. Most tests go through
// parseWhole, while those that need an external entity build a Recorder with its own resolveEntity
// and read its events directly. The two tables drive the basic tests, and dtdDocuments hands their
// texts to other tests. The later tests deal with limits: how far entities may expand and how long
// checking many declarations may take.
std::vector<std::string> body(const Outcome &o)
{
    std::vector<std::string> e = o.events;
    // The size test comes first so that indexing stays in range. A list that opens differently is
    // returned whole, so an unexpected start shows up as a mismatch in the caller.
    if (e.size() >= 2 && e[0] == "setDocumentLocator" && e[1] == "startDocument")
        e.erase(e.begin(), e.begin() + 2);
    return e;
}

struct DtdCase {
    const char *doc;
    std::vector<std::string> events; // after startDocument
};

// Lists are compared whole, so what is absent counts too. ELEMENT declarations and an ATTLIST
// without attributes give no event. In the row with notations, a second "e" and the later "% e"
// are both silent once "e" is declared, and "gif" needs no notation of its own. attributeDecl
// shows empty strings for type, default and value whatever was declared.
const DtdCase dtdCases[] = {
    {"<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'hi'>]><r xmlns='u'>&e;<p:x xmlns:p='v'/></r>",
     {"processingInstruction(\"xml\",\"version='1.0'\")", "startDTD(\"r\",null,null)",
      "internalEntityDecl(\"e\",\"hi\")", "endDTD", "startPrefixMapping(\"\",\"u\")",
      "startElement(\"u\",\"r\",\"r\",[])", "characters(\"hi\")", "startPrefixMapping(\"p\",\"v\")",
      "startElement(\"v\",\"x\",\"p:x\",[])", "endElement(\"v\",\"x\",\"p:x\")", "endPrefixMapping(\"p\")",
      "endElement(\"u\",\"r\",\"r\")", "endPrefixMapping(\"\")", "endDocument"}},
    {"<!DOCTYPE r><r/>",
     {"startDTD(\"r\",null,null)", "endDTD", "startElement(null,\"r\",\"r\",[])", "endElement(null,\"r\",\"r\")",
      "endDocument"}},
    {"<!DOCTYPE r SYSTEM 's.dtd' [<!ELEMENT r (#PCDATA)>]><r/>",
     {"startDTD(\"r\",null,\"s.dtd\")", "endDTD", "startElement(null,\"r\",\"r\",[])", "endElement(null,\"r\",\"r\")",
      "endDocument"}},
    {"<!DOCTYPE r PUBLIC 'p' \"s\"><r/>",
     {"startDTD(\"r\",\"p\",\"s\")", "endDTD", "startElement(null,\"r\",\"r\",[])", "endElement(null,\"r\",\"r\")",
      "endDocument"}},
    {"<!DOCTYPE r [<!NOTATION n PUBLIC 'p'><!NOTATION m SYSTEM 'm'><!ENTITY % p 'x'>"
     "<!ENTITY e SYSTEM 'e.xml'><!ENTITY u SYSTEM 'u.gif' NDATA gif><!ENTITY e 'again'><!ENTITY % e 'pe'>]><r/>",
     {"startDTD(\"r\",null,null)", "notationDecl(\"n\",\"p\",null)", "notationDecl(\"m\",null,\"m\")",
      "internalEntityDecl(\"%p\",\"x\")", "externalEntityDecl(\"e\",null,\"e.xml\")",
      "unparsedEntityDecl(\"u\",null,\"u.gif\",\"gif\")", "endDTD", "startElement(null,\"r\",\"r\",[])",
      "endElement(null,\"r\",\"r\")", "endDocument"}},
    {"<!DOCTYPE r [<!ELEMENT e (a|b)*><!ELEMENT f (#PCDATA|a)*><!ELEMENT g EMPTY><!ELEMENT h ANY>"
     "<!ELEMENT i ((a,b)?|(c|d)+,e*)><!ATTLIST e a CDATA #IMPLIED b ID #REQUIRED><!ATTLIST e c (x|y) 'x'>"
     "<!ATTLIST e d NOTATION (n) #FIXED 'n' e IDREFS #IMPLIED f ENTITIES #IMPLIED g NMTOKENS #IMPLIED><!ATTLIST e>"
     "<!-- c --><?pi d?>]><r/>",
     {"startDTD(\"r\",null,null)", "attributeDecl(\"e\",\"a\",\"\",\"\",\"\")",
      "attributeDecl(\"e\",\"b\",\"\",\"\",\"\")", "attributeDecl(\"e\",\"c\",\"\",\"\",\"\")",
      "attributeDecl(\"e\",\"d\",\"\",\"\",\"\")", "attributeDecl(\"e\",\"e\",\"\",\"\",\"\")",
      "attributeDecl(\"e\",\"f\",\"\",\"\",\"\")", "attributeDecl(\"e\",\"g\",\"\",\"\",\"\")", "comment(\" c \")",
      "processingInstruction(\"pi\",\"d\")", "endDTD", "startElement(null,\"r\",\"r\",[])",
      "endElement(null,\"r\",\"r\")", "endDocument"}},
    // Entity values: character references at once, general references as written.
    {"<!DOCTYPE r [<!ENTITY a 'a&b;c'><!ENTITY b 'a&#65;c'>]><r/>",
     {"startDTD(\"r\",null,null)", "internalEntityDecl(\"a\",\"a&b;c\")", "internalEntityDecl(\"b\",\"aAc\")", "endDTD",
      "startElement(null,\"r\",\"r\",[])", "endElement(null,\"r\",\"r\")", "endDocument"}},
    // A parameter entity's text is read as declarations.
    {"<!DOCTYPE r [<!ENTITY % p '<!ENTITY e \"x\">'> %p;]><r>&e;</r>",
     {"startDTD(\"r\",null,null)", "internalEntityDecl(\"%p\",\"<!ENTITY e \"x\">\")",
      "internalEntityDecl(\"e\",\"x\")", "endDTD", "startElement(null,\"r\",\"r\",[])", "characters(\"x\")",
      "endElement(null,\"r\",\"r\")", "endDocument"}},
    // Markup in an entity, quotes of an entity inside a quoted value, external
    // entities without a resolver (skipped at once, before the pending text).
    {"<!DOCTYPE r [<!ENTITY m '<b x=\"1\"/>t'><!ENTITY q '\"'><!ENTITY x SYSTEM 'x'>]><r a=\"&q;\">&m;&x;</r>",
     {"startDTD(\"r\",null,null)", "internalEntityDecl(\"m\",\"<b x=\"1\"/>t\")", "internalEntityDecl(\"q\",\"\"\")",
      "externalEntityDecl(\"x\",null,\"x\")", "endDTD", "startElement(null,\"r\",\"r\",[a{null,\"a\"}=\"\"\"])",
      "startElement(null,\"b\",\"b\",[x{null,\"x\"}=\"1\"])", "endElement(null,\"b\",\"b\")", "skippedEntity(\"x\")",
      "characters(\"t\")", "endElement(null,\"r\",\"r\")", "endDocument"}},
};

TEST(XmlDtd, EventSequences)
{
    for (const DtdCase &c : dtdCases) {
        SCOPED_TRACE(c.doc);
        Outcome o = parseWhole(c.doc);
        // A failed expectation here does not end the test, so the event comparison below still
        // shows how far a refused document got.
        EXPECT_TRUE(o.ok) << o.error;
        EXPECT_EQ(body(o), c.events);
    }
}

TEST(XmlDtd, EntityBoundaries)
{
    Outcome o =
        parseWhole("<!DOCTYPE r [<!ENTITY e 'hi'>]><r>&e;<p:x xmlns:p='v'/></r>", false, [](ZnXmlSimpleReader &r) {
            // This feature adds the startEntity and endEntity events. The first row of dtdCases
            // parses the same kind of reference without it and has neither.
            r.setFeature(ZnString("http://zntext.org/xml/features/report-start-end-entity"), true);
        });
    ASSERT_TRUE(o.ok) << o.error;
    // With boundaries reported, the entity's text gets a characters event of its own. The run that
    // goes on after the reference is then empty but still reported, hence characters("") before
    // the prefix mapping.
    const std::vector<std::string> expected = {"startElement(null,\"r\",\"r\",[])",
                                               "startEntity(\"e\")",
                                               "characters(\"hi\")",
                                               "endEntity(\"e\")",
                                               "characters(\"\")",
                                               "startPrefixMapping(\"p\",\"v\")"};
    std::vector<std::string> e = body(o);
    ASSERT_GE(e.size(), 8u);
    // Indexes 0 to 2 hold startDTD, internalEntityDecl and endDTD, so the six events of interest
    // sit at 3 to 8.
    EXPECT_EQ(std::vector<std::string>(e.begin() + 3, e.begin() + 9), expected);
}

TEST(XmlDtd, ExternalEntitiesThroughTheResolver)
{
    struct Resolver : Recorder {
        // Both branches return true; the source decides the outcome. A source is read in place of
        // the reference, while null makes the reader report skippedEntity and carry on.
        bool resolveEntity(const ZnString &, const ZnString &systemId, ZnXmlInputSource *&source) override
        {
            if (systemId == ZnString("t.xml")) {
                source = new ZnXmlInputSource;
                // The leading text declaration belongs to the entity's form, not its content, so
                // only "text" may arrive as characters.
                source->setData(ZnString("<?xml encoding='x'?>text"));
            } else {
                source = nullptr;
            }
            return true;
        }
    } r;
    ZnXmlSimpleReader reader;
    installAll(reader, r);
    ZnXmlInputSource source;
    source.setData(ZnString("<!DOCTYPE r [<!ENTITY t SYSTEM 't.xml'><!ENTITY n SYSTEM 'n.xml'>]><r>&t;&n;</r>"));
    ASSERT_TRUE(reader.parse(&source)) << r.errorMessage;
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "characters(\"text\")"), r.events.end()) << r.joined();
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "skippedEntity(\"n\")"), r.events.end());
}

// The characters events of a document, in order.
std::vector<std::string> texts(const Outcome &o)
{
    std::vector<std::string> t;
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    for (const std::string &e : o.events)
        if (e.rfind("characters(", 0) == 0)
            t.push_back(e);
    return t;
}

TEST(XmlDtd, ReferenceStartsAFreshRunOfText)
{
    // A reference that opens a run of text must not pick up what the text
    // buffer held from the attribute value, instruction or entity value
    // read before it.
    const struct {
        const char *doc;
        // Every characters event of the document must be listed, so a run split in two fails as
        // well. In the last row "&e;" and "&#33;" have to arrive together as one "v!", with
        // nothing left of "zz". In the row before, "&lt;foo>" gives the text "<foo>" and no
        // element.
        std::vector<std::string> texts;
    } cases[] = {
        {"<d a='zz'>&amp;</d>", {"characters(\"&\")"}},
        {"<d a='zz'>&#65;b</d>", {"characters(\"Ab\")"}},
        {"<d><?pi data?>&lt;x</d>", {"characters(\"<x\")"}},
        {"<d><!--c-->&gt;</d>", {"characters(\">\")"}},
        {"<!DOCTYPE d [<!ENTITY e '&lt;foo>'>]><d>&e;</d>", {"characters(\"<foo>\")"}},
        {"<!DOCTYPE d [<!ENTITY e 'v'>]><d a='zz'><x/>&e;&#33;</d>", {"characters(\"v!\")"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.doc);
        Outcome o = parseWhole(c.doc);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(texts(o), c.texts);
    }
}

// Parses a document whose content references one external entity with the
// given text.
Outcome withExternalText(const std::string &entityText)
{
    struct Resolver : Recorder {
        ZnString text;
        // Both identifiers are ignored, so whatever external entity the document names gets the
        // same text.
        bool resolveEntity(const ZnString &, const ZnString &, ZnXmlInputSource *&source) override
        {
            source = new ZnXmlInputSource;
            source->setData(text);
            return true;
        }
    } r;
    // The length is passed along, so the long generated texts are converted without a search for a
    // terminating zero. This has to happen before the parse, which calls the resolver.
    r.text = ZnString::fromUtf8(entityText.data(), ZnSizeType(entityText.size()));
    // Declared after the handler, the reader is destroyed first and does not outlive the object
    // installed in it.
    ZnXmlSimpleReader reader;
    installAll(reader, r);
    ZnXmlInputSource source;
    // The expected errors depend on this exact text. The declaration ends at column 41, "<r>" at
    // 44 and "&t;" at 47, which is the "1:47" of the refused cases. Any change in length here
    // moves it.
    source.setData(ZnString("<!DOCTYPE r [<!ENTITY t SYSTEM 't.xml'>]><r>&t;</r>"));
    const bool ok = reader.parse(&source);
    return {ok, r.events, r.errorMessage};
}

TEST(XmlDtd, TextDeclarationsOfExternalEntities)
{
    // Errors in entity text are reported at the reference's end.
    const std::string refused = "1:47: invalid name for processing instruction";
    const struct {
        std::string text;
        const char *texts; // the content's characters, or null when the declaration is refused
    } cases[] = {
        {"<?xml version='1.0' encoding='UTF-8'?>t", "t"},
        {"<?xml encoding=\"x-y_z.1\" ?>t", "t"},
        {"<?xml\n\tversion = '1.0'\r\n encoding= 'a' ?>t", "t"},
        {"<?xml ?>t", "t"},
        {"<?xml version='1.0'encoding='a'?>t", "t"},
        {"<?xml version='a:b-c'?>t", "t"},
        // The declaration ends at the first "?>".
        {"<?xml version='1.0'?>?>t", "?>t"},
        {"<?xml" + std::string(100000, ' ') + "version='1.0'?>t", "t"},
        // Not of the form: left in the text, where the instruction is refused.
        {"<?xml version='1.0' standalone='yes'?>t", nullptr},
        {"<?xml version='1.0\"?>t", nullptr},
        {"<?xml encoding='1x'?>t", nullptr},
        {"<?xml version=''?>t", nullptr},
        // Hostile: whitespace that would make the match backtrack without
        // end, a value that would exhaust the stack, no end at all.
        {"<?xml" + std::string(100000, ' ') + "x?>t", nullptr},
        {"<?xml version='" + std::string(200000, '1') + "'?>t", nullptr},
        {"<?xml version='1.0'" + std::string(200000, ' ') + "t", nullptr},
    };
    for (const auto &c : cases) {
        // Some texts run to 200,000 characters, so the trace shows only the first 60.
        SCOPED_TRACE(c.text.substr(0, 60));
        Outcome o = withExternalText(c.text);
        if (!c.texts) {
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.error, refused);
            continue;
        }
        ASSERT_TRUE(o.ok) << o.error;
        // Exactly one characters event is allowed, so no part of the declaration may reach the
        // content, and the text must not be split.
        EXPECT_EQ(texts(o), std::vector<std::string>{"characters(\"" + std::string(c.texts) + "\")"});
    }
    // An instruction whose target only starts with "xml" is no declaration.
    EXPECT_EQ(withExternalText("<?xmlversion='1.0'?>t").error, "1:47: unexpected character");
    // A longer target that begins with "xml-" is an ordinary instruction, so it is reported
    // instead of being removed or refused.
    Outcome pi = withExternalText("<?xml-stylesheet href='a'?>t");
    ASSERT_TRUE(pi.ok) << pi.error;
    EXPECT_NE(std::find(pi.events.begin(), pi.events.end(), "processingInstruction(\"xml-stylesheet\",\"href='a'\")"),
              pi.events.end());
}

struct ErrorCase {
    const char *doc;
    const char *error; // "line:column: message"
};

// Columns count from 1. In the PUBLIC row the ">" at column 23 stands where a system identifier is
// due. An entity fault is reported where the entity is used: the recursive "e" fails at 39, the
// ";" of its reference in the content, not inside its declaration. In the recursion limit row, 13
// characters and three declarations of 17 end at column 64, and the error is at 65.
const ErrorCase dtdErrors[] = {
    {"<!DOCTYPE r><!DOCTYPE r><r/>", "1:25: more than one document type definition"},
    {"<!DOCTYPE r PUBLIC 'p'><r/>", "1:23: unexpected character"},
    {"<!DOCTYPE r [<!ELEMENT e (#PCDATA|a)>]><r/>", "1:37: unexpected character"},
    {"<!DOCTYPE r [<!ATTLIST e a CDATA>]><r/>", "1:33: letter is expected"},
    {"<!DOCTYPE r [<!ATTLIST e a CDATA >]><r/>", "1:34: unexpected character"},
    {"<!DOCTYPE r [<!ENTITY e 'a&e;'>]><r>&e;</r>", "1:39: recursive entities"},
    {"<!DOCTYPE r [<!ENTITY u SYSTEM 'u' NDATA n>]><r>&u;</r>", "1:51: unparsed entity reference in wrong context"},
    {"<!DOCTYPE r [<!ENTITY x SYSTEM 'x'>]><r a='&x;'/>",
     "1:46: external parsed general entity reference not allowed in attribute value"},
    {"<!DOCTYPE r [<!ENTITY % a 'x'><!ENTITY % b 'x'><!ENTITY % c 'x'><!ENTITY d 'x'>]><r/>",
     "1:65: DTD parsing exceeded recursion limit of 2."},
    {"<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT s ANY]><r/>", "1:45: unexpected character"},
    {"<!DOCTYPE r [<!ELEMENT e (a|(b>]><r/>", "1:31: unexpected character"},
};

TEST(XmlDtd, Errors)
{
    for (const ErrorCase &c : dtdErrors) {
        SCOPED_TRACE(c.doc);
        Outcome o = parseWhole(c.doc);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, c.error);
    }
}

TEST(XmlDtd, ExpansionSizeCheck)
{
    const std::string a(4000, 'a');
    // "b" expands to 2 * 4000 = 8000 characters, over the limit of 4096, though its own text is
    // only six long. The last declaration is not measured, so "c" is there to keep "b" from being
    // last.
    Outcome o = parseWhole("<!DOCTYPE r [<!ENTITY a '" + a + "'><!ENTITY b '&a;&a;'><!ENTITY c 'c'>]><r/>");
    EXPECT_FALSE(o.ok);
    // Cutting after the first space drops the "line:column:" prefix, so only the message is
    // compared. Without a space, npos + 1 wraps to 0 and the whole error is compared.
    EXPECT_EQ(o.error.substr(o.error.find(' ') + 1),
              "The XML entity \"b\" expands to a string that is too large to process (8000 characters > 4096).");
}

// Each declaration is measured once, by its own text: a long chain of
// entities, each referring to the one before, costs what it holds (the whole
// map measured at every declaration took seconds for 20,000), and the sum
// through the chain still finds the one that grows too large.
TEST(XmlDtd, ManyDeclarationsAreCheckedInLinearTime)
{
    std::string decls;
    // Gives e1 the value 'x', e2 'x&e1;', e3 'x&e2;' and so on. Each value is tiny, and only
    // following the references reveals the growth.
    for (int i = 1; i <= 20000; ++i)
        decls += "<!ENTITY e" + std::to_string(i) + " 'x" + (i > 1 ? "&e" + std::to_string(i - 1) + ";" : "") + "'>";
    // The clock starts after the text is built, so only the parse is timed. A steady clock is not
    // disturbed by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const Outcome chain = parseWhole("<!DOCTYPE r [" + decls + "]><r/>");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(chain.ok);
    EXPECT_NE(chain.error.find("The XML entity \"e2050\" expands to a string that is too large to process (4098"),
              std::string::npos)
        << chain.error;

    std::string flat;
    // The counterpart that must pass: as many declarations, but each refers at most to f0, so no
    // expansion grows with the count. The character and predefined references in the values must
    // not be mistaken for a chain.
    for (int i = 0; i < 20000; ++i)
        flat += "<!ENTITY f" + std::to_string(i) + " 'value &amp; &#32;" + (i > 0 ? " &f0;'>" : "'>");
    EXPECT_TRUE(parseWhole("<!DOCTYPE r [" + flat + "]><r>&f19999;</r>").ok);
}

TEST(XmlDtd, ExpansionOfTheLastEntityIsBounded)
{
    // The last declaration escapes the size check; the reader's own bound
    // stops the expansion instead of letting it run away.
    std::string refs;
    for (int i = 0; i < 1000; ++i)
        refs += "&a;";
    std::string uses;
    for (int i = 0; i < 1000; ++i)
        uses += "&b;";
    // "b" stands for 1000 * 4000 = 4,000,000 characters, and the content uses it 1000 times, which
    // would come to 4,000,000,000. Being declared last, "b" gets past the check on declarations,
    // so the failure has to come while the content is read.
    Outcome o = parseWhole("<!DOCTYPE r [<!ENTITY a '" + std::string(4000, 'a') + "'><!ENTITY b '" + refs + "'>]><r>" +
                           uses + "</r>");
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("entity references expand to too much text"), std::string::npos) << o.error;
}

} // namespace

// The incremental tests parse each of these documents once for every possible cut, so a long row
// added to either table costs far more there than here.
std::vector<std::string> ZnXmlTest::dtdDocuments()
{
    std::vector<std::string> docs;
    for (const DtdCase &c : dtdCases)
        docs.push_back(c.doc);
    // Refused documents are included because a parse in pieces must also report the same error at
    // the same position.
    for (const ErrorCase &c : dtdErrors)
        docs.push_back(c.doc);
    return docs;
}
