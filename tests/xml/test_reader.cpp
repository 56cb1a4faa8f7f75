// Event sequences and error reports of the reader on whole documents.

#include "xml/documents.h"
#include "xml/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ZnXmlTest;

namespace {

// The events after setDocumentLocator and startDocument.
std::vector<std::string> body(const Outcome &o)
{
    // Works on a copy because the outcome is const and callers go on to read its other fields.
    std::vector<std::string> e = o.events;
    // The size check comes first so that a parse with fewer than two events is not indexed past
    // its end. The pair is cut only when both events stand in their places. Otherwise the list
    // comes back whole, and a missing or misplaced opening event shows up as a mismatch in the
    // caller's comparison.
    if (e.size() >= 2 && e[0] == "setDocumentLocator" && e[1] == "startDocument")
        e.erase(e.begin(), e.begin() + 2);
    return e;
}

// One row of the event table. An attribute is written as qualified name, then {namespace, local
// name}, then its value, so p:x{"u","x"}="1" is p:x bound to "u". An unquoted null means a null
// string, which is distinct from the empty string "". As doc is a plain C string, a document here
// cannot contain a NUL.
struct EventCase {
    const char *doc;
    std::vector<std::string> events; // after startDocument, endDocument included
};

const EventCase eventCases[] = {
    {"<a x='1' y='2'>hi</a>",
     {"startElement(null,\"a\",\"a\",[x{null,\"x\"}=\"1\" y{null,\"y\"}=\"2\"])", "characters(\"hi\")",
      "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<a><b/></a>",
     {"startElement(null,\"a\",\"a\",[])", "startElement(null,\"b\",\"b\",[])", "endElement(null,\"b\",\"b\")",
      "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<a> <b/> </a>",
     {"startElement(null,\"a\",\"a\",[])", "characters(\" \")", "startElement(null,\"b\",\"b\",[])",
      "endElement(null,\"b\",\"b\")", "characters(\" \")", "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<a><![CDATA[x]]y]]]></a>",
     {"startElement(null,\"a\",\"a\",[])", "startCDATA", "characters(\"x]]y]\")", "endCDATA",
      "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<a><![CDATA[]]></a>",
     {"startElement(null,\"a\",\"a\",[])", "startCDATA", "characters(\"\")", "endCDATA", "endElement(null,\"a\",\"a\")",
      "endDocument"}},
    {"<p:a xmlns:p='u' p:x='1'/>",
     {"startPrefixMapping(\"p\",\"u\")", "startElement(\"u\",\"a\",\"p:a\",[p:x{\"u\",\"x\"}=\"1\"])",
      "endElement(\"u\",\"a\",\"p:a\")", "endPrefixMapping(\"p\")", "endDocument"}},
    {"<a xmlns='u'><b/></a>",
     {"startPrefixMapping(\"\",\"u\")", "startElement(\"u\",\"a\",\"a\",[])", "startElement(\"u\",\"b\",\"b\",[])",
      "endElement(\"u\",\"b\",\"b\")", "endElement(\"u\",\"a\",\"a\")", "endPrefixMapping(\"\")", "endDocument"}},
    // An attribute before the declaration of its prefix is not in the namespace.
    {"<a p:x='1' xmlns:p='u'/>",
     {"startPrefixMapping(\"p\",\"u\")", "startElement(null,\"a\",\"a\",[p:x{null,\"x\"}=\"1\"])",
      "endElement(null,\"a\",\"a\")", "endPrefixMapping(\"p\")", "endDocument"}},
    // Every start mapping has its end, that of a prefix the child binds anew too.
    {"<a xmlns:p='u'><b xmlns:p='v' xmlns:q='w'/></a>",
     {"startPrefixMapping(\"p\",\"u\")", "startElement(null,\"a\",\"a\",[])", "startPrefixMapping(\"p\",\"v\")",
      "startPrefixMapping(\"q\",\"w\")", "startElement(null,\"b\",\"b\",[])", "endElement(null,\"b\",\"b\")",
      "endPrefixMapping(\"p\")", "endPrefixMapping(\"q\")", "endElement(null,\"a\",\"a\")", "endPrefixMapping(\"p\")",
      "endDocument"}},
    {"<a xmlns='u'><b xmlns='' xmlns:p='v'><c xmlns='u'/></b></a>",
     {"startPrefixMapping(\"\",\"u\")", "startElement(\"u\",\"a\",\"a\",[])", "startPrefixMapping(\"\",\"\")",
      "startPrefixMapping(\"p\",\"v\")", "startElement(\"\",\"b\",\"b\",[])", "startPrefixMapping(\"\",\"u\")",
      "startElement(\"u\",\"c\",\"c\",[])", "endElement(\"u\",\"c\",\"c\")", "endPrefixMapping(\"\")",
      "endElement(\"\",\"b\",\"b\")", "endPrefixMapping(\"\")", "endPrefixMapping(\"p\")",
      "endElement(\"u\",\"a\",\"a\")", "endPrefixMapping(\"\")", "endDocument"}},
    {"<a b='1'c='2'/>",
     {"startElement(null,\"a\",\"a\",[b{null,\"b\"}=\"1\" c{null,\"c\"}=\"2\"])", "endElement(null,\"a\",\"a\")",
      "endDocument"}},
    {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>",
     {"processingInstruction(\"xml\",\"version='1.0' encoding='UTF-8' standalone='yes'\")",
      "startElement(null,\"a\",\"a\",[])", "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><a/>",
     {"processingInstruction(\"xml\",\"version='1.0' encoding='UTF-8' standalone='no'\")",
      "startElement(null,\"a\",\"a\",[])", "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<?xml version='1.0'?>\n<a/>",
     {"processingInstruction(\"xml\",\"version='1.0'\")", "startElement(null,\"a\",\"a\",[])",
      "endElement(null,\"a\",\"a\")", "endDocument"}},
    {"<?xml-stylesheet href='a'?><a><?pi a?b?"
     "?><?pi?></a>",
     {"processingInstruction(\"xml-stylesheet\",\"href='a'\")", "startElement(null,\"a\",\"a\",[])",
      "processingInstruction(\"pi\",\"a?b?\")", "processingInstruction(\"pi\",\"\")", "endElement(null,\"a\",\"a\")",
      "endDocument"}},
    {"<!----><a><!-- a - b --></a><!--x-->",
     {"comment(\"\")", "startElement(null,\"a\",\"a\",[])", "comment(\" a - b \")", "endElement(null,\"a\",\"a\")",
      "comment(\"x\")", "endDocument"}},
    // Names outside ASCII; a lone '>' and "]]" before a reference are text.
    {"<\xc3\xa9\x31>a>b&amp;]]>c</\xc3\xa9\x31>",
     {"startElement(null,\"\xc3\xa9\x31\",\"\xc3\xa9\x31\",[])", "characters(\"a>b&]]>c\")",
      "endElement(null,\"\xc3\xa9\x31\",\"\xc3\xa9\x31\")", "endDocument"}},
    // References: predefined, decimal, hexadecimal, beyond the BMP; text runs stay whole.
    {"<a>&lt;&#65;&#x42;&#x10000;</a>",
     {"startElement(null,\"a\",\"a\",[])", "characters(\"<AB\xf0\x90\x80\x80\")", "endElement(null,\"a\",\"a\")",
      "endDocument"}},
    // Attribute values keep line ends and take references; quotes of the other kind are text.
    {"<a v='x\r\ny\"&amp;&#33;'/>",
     {"startElement(null,\"a\",\"a\",[v{null,\"v\"}=\"x\r\ny\"&!\"])", "endElement(null,\"a\",\"a\")", "endDocument"}},
    // Undeclared entities are skipped, after the text before them.
    {"<a x='1&u;2'>a&u;b</a>",
     {"skippedEntity(\"u\")", "startElement(null,\"a\",\"a\",[x{null,\"x\"}=\"12\"])", "characters(\"a\")",
      "skippedEntity(\"u\")", "characters(\"b\")", "endElement(null,\"a\",\"a\")", "endDocument"}},
    // Whitespace and misc after the root.
    {"<a/>\n<?p d?>\n<!--c-->\n",
     {"startElement(null,\"a\",\"a\",[])", "endElement(null,\"a\",\"a\")", "processingInstruction(\"p\",\"d\")",
      "comment(\"c\")", "endDocument"}},
};

// Compares the complete list, so an extra, missing or reordered event fails as much as a wrong
// one.
TEST(XmlReader, EventSequences)
{
    for (const EventCase &c : eventCases) {
        // Adds the document to each failure message inside the loop; without it a failing row
        // could not be told from the others.
        SCOPED_TRACE(c.doc);
        Outcome o = parseWhole(c.doc);
        // EXPECT rather than ASSERT, so one failing document does not hide the rows after it, and
        // its events are still compared.
        EXPECT_TRUE(o.ok) << o.error;
        EXPECT_EQ(body(o), c.events);
    }
}

TEST(XmlReader, NamespacesOffGiveNullNamesAndKeepXmlnsAttributes)
{
    Outcome o = parseWhole("<p:a xmlns:p='u' x='1'/>", false, [](ZnXmlSimpleReader &r) {
        // With this feature off the declaration takes no effect as a namespace: no prefix mapping
        // events come, xmlns:p stays in the attribute list, and both namespace and local name are
        // null, leaving only the qualified name.
        r.setFeature(ZnString("http://xml.org/sax/features/namespaces"), false);
    });
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(body(o),
              (std::vector<std::string>{"startElement(null,null,\"p:a\",[xmlns:p{null,null}=\"u\" x{null,null}=\"1\"])",
                                        "endElement(null,null,\"p:a\")", "endDocument"}));
}

TEST(XmlReader, NamespacePrefixesFeatureReportsDeclarations)
{
    Outcome o = parseWhole("<p:a xmlns:p='u' p:x='1'/>", false, [](ZnXmlSimpleReader &r) {
        // Namespace processing stays on here, so the element and p:x are still resolved to "u"
        // while the declaration is listed as an attribute too.
        r.setFeature(ZnString("http://xml.org/sax/features/namespace-prefixes"), true);
    });
    // Must be an ASSERT: the next check indexes the event list, which may be too short after a
    // failed parse.
    ASSERT_TRUE(o.ok);
    // Index 1 because startPrefixMapping("p","u") comes first, as in the table row for this same
    // document. The declaration keeps its place before p:x and is itself put in the xmlns
    // namespace with the local name p.
    EXPECT_EQ(body(o)[1], "startElement(\"u\",\"a\",\"p:a\",[xmlns:p{\"http://www.w3.org/2000/xmlns/\",\"p\"}=\"u\" "
                          "p:x{\"u\",\"x\"}=\"1\"])");
}

TEST(XmlReader, WhitespaceOnlyTextCanBeDropped)
{
    Outcome o = parseWhole("<a> <b/>\n<![CDATA[ ]]></a>", false, [](ZnXmlSimpleReader &r) {
        // Drops the space before b and the line end after it. The single space in the CDATA
        // section is still expected, since the feature leaves CDATA alone.
        r.setFeature(ZnString("http://zntext.io/xml/features/report-whitespace-only-CharData"), false);
    });
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(body(o),
              (std::vector<std::string>{"startElement(null,\"a\",\"a\",[])", "startElement(null,\"b\",\"b\",[])",
                                        "endElement(null,\"b\",\"b\")", "startCDATA", "characters(\" \")", "endCDATA",
                                        "endElement(null,\"a\",\"a\")", "endDocument"}));
}

// One row of the error table. Line and column both count from 1 and name the character at which
// the reader gave up, not the start of the faulty construct.
struct ErrorCase {
    const char *doc;
    const char *error; // "line:column: message"
};

const ErrorCase errorCases[] = {
    {"<a>", "1:4: unexpected end of file"},
    {"", "1:1: unexpected end of file"},
    {"<a>x]]>y</a>", "1:7: error occurred while parsing content"},
    {"<a></b>", "1:7: tag mismatch"},
    {"<a>\n  <b></c>\n</a>", "2:9: tag mismatch"},
    {"x<a/>", "1:1: error occurred while parsing element"},
    {"<a/><b/>", "1:6: unexpected character"},
    {" <?xml version='1.0'?><a/>", "1:7: invalid name for processing instruction"},
    {"<?XML version='1.0'?><a/>", "1:6: invalid name for processing instruction"},
    {"<?xml encoding='x'?><a/>", "1:19: version expected while reading the XML declaration"},
    {"<?xml version='1.0' standalone='maybe'?><a/>", "1:39: wrong value for standalone declaration"},
    {"<?xml version='1.0' foo='x'?><a/>",
     "1:28: encoding declaration or standalone declaration expected while reading the XML declaration"},
    {"<?xml version='1.0' encoding='x' foo='y'?><a/>",
     "1:41: standalone declaration expected while reading the XML declaration"},
    {"<?xml version='1.0' standalone='no' encoding='x'?><a/>", "1:37: unexpected character"},
    {"<a><!-- a -- b --></a>", "1:13: error occurred while parsing comment"},
    {"<1a/>", "1:2: error occurred while parsing element"},
    {"<a 1='x'/>", "1:4: error occurred while parsing element"},
    {"<a x='<'/>", "1:7: unexpected character"},
    {"<a>&#X41;</a>", "1:6: error occurred while parsing reference"},
    {"<a>&#x110000;</a>", "1:13: error occurred while parsing reference"},
    {"<a>& b</a>", "1:5: letter is expected"},
    {"<a><&/a>", "1:5: error occurred while parsing content"},
    {"\r\n<a>\r\r</b>", "4:4: tag mismatch"},
};

} // namespace

// Defined by its qualified name outside the unnamed namespace, so that other files can link to it;
// the unnamed namespace is closed above and reopened below for that. The event table is built
// during dynamic initialisation, so a call from another file's static initialiser could come
// before it exists.
std::vector<std::string> ZnXmlTest::sampleDocuments()
{
    std::vector<std::string> docs;
    // Accepted documents come first, then the refused ones, the empty document among them. Callers
    // cannot assume that a sample parses.
    for (const EventCase &c : eventCases)
        docs.push_back(c.doc);
    for (const ErrorCase &c : errorCases)
        docs.push_back(c.doc);
    return docs;
}

namespace {

TEST(XmlReader, ErrorsCarryMessageLineAndColumn)
{
    for (const ErrorCase &c : errorCases) {
        SCOPED_TRACE(c.doc);
        Outcome o = parseWhole(c.doc);
        EXPECT_FALSE(o.ok);
        // Only the error text is compared; events delivered before the error are not checked here.
        EXPECT_EQ(o.error, c.error);
    }
}

TEST(XmlReader, LocatorFollowsLinesAndColumns)
{
    // setDocumentLocator comes after the first character was read.
    struct AtStart : ZnXmlDefaultHandler {
        std::string where;
        // The position is turned into text during the call, because the locator moves on as the
        // reader does and would show a later place if it were read after the parse.
        void setDocumentLocator(ZnXmlLocator *l) override
        {
            where = std::to_string(l->lineNumber()) + ":" + std::to_string(l->columnNumber());
        }
    } h;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&h);
    ZnXmlInputSource source;
    source.setData(ZnString("<a/>"));
    EXPECT_TRUE(reader.parse(&source));
    EXPECT_EQ(h.where, "1:1");
    // After CR LF the next character is column 1 of the next line; a lone CR
    // also starts a line.
    Outcome o = parseWhole("<a>\r\n<b/>\r<c/>\n</a>", true);
    // Guards the fixed indexes below. They count the line ends between the tags as events of their
    // own: 3 is the text before b, 5 is the end of b, 6 is the text before c.
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.events[0], "setDocumentLocator");
    // A start tag is reported at its '>', here column 3.
    EXPECT_EQ(o.events[2], "startElement(null,\"a\",\"a\",[])@1:3");
    // An empty element is reported at its '/', also column 3, before the '>' in column 4 has been
    // read.
    EXPECT_EQ(o.events[4], "startElement(null,\"b\",\"b\",[])@2:3");
    EXPECT_EQ(o.events[7], "startElement(null,\"c\",\"c\",[])@3:3");
}

TEST(XmlReader, HandlerStopsTheParseWithItsErrorString)
{
    // Refuses the first element and keeps the message that then arrives. errorString() is not
    // overridden here, so the inherited text is what the test expects in the error.
    struct StopAtStart : ZnXmlDefaultHandler {
        int calls = 0;
        std::string error;
        bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &) override
        {
            ++calls;
            return false;
        }
        // Returning true from here does not rescue the parse: parse() is still expected to give
        // false.
        bool fatalError(const ZnXmlParseException &e) override
        {
            error = e.message().toStdString();
            return true;
        }
    } h;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&h);
    reader.setErrorHandler(&h);
    ZnXmlInputSource source;
    source.setData(ZnString("<a><b/></a>"));
    EXPECT_FALSE(reader.parse(&source));
    // A count of 1 shows that b, the second element of the document, was never reported.
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.error, "error triggered by consumer");

    // A handler that stops with a null errorString still stops the parse,
    // also in incremental mode.
    struct NullError : StopAtStart {
        // Differs from its base only in this null string, for which the reader is expected to put
        // a text of its own.
        ZnString errorString() const override { return ZnString(); }
    } n;
    // The same reader is used again after its failed parse, so both handlers have to be replaced;
    // n starts with an empty error, and text found in it can only come from the second run.
    reader.setContentHandler(&n);
    reader.setErrorHandler(&n);
    source.setData(ZnString("<a><b/></a>"));
    EXPECT_FALSE(reader.parse(&source, true));
    EXPECT_EQ(n.error, "no error occurred");
    // A stopped incremental parse cannot be resumed.
    EXPECT_FALSE(reader.parseContinue());
}

TEST(XmlReader, StartDocumentFalseStopsBeforeAnythingElse)
{
    struct Refuse : Recorder {
        bool startDocument() override
        {
            // The base is called first so that the event gets recorded; returning false alone
            // would leave startDocument out of the list compared below.
            Recorder::startDocument();
            return false;
        }
    } r;
    ZnXmlSimpleReader reader;
    installAll(reader, r);
    ZnXmlInputSource source;
    source.setData(ZnString("<a/>"));
    // Passes the source by reference, where the other tests pass a pointer, so this form of
    // parse() is exercised as well.
    EXPECT_FALSE(reader.parse(source));
    EXPECT_EQ(r.events, (std::vector<std::string>{"setDocumentLocator", "startDocument"}));
    // Column 1 because the reader has gone no further than the first character when startDocument
    // is refused.
    EXPECT_EQ(r.errorMessage, "1:1: error triggered by consumer");
}

TEST(XmlReader, DefaultHandlerEverywhereAcceptsWellFormedDocuments)
{
    ZnXmlSimpleReader reader;
    ZnXmlDefaultHandler h;
    // One object fills all six handler roles, so every default implementation that this document
    // reaches has to let the parse go on.
    reader.setContentHandler(&h);
    reader.setErrorHandler(&h);
    reader.setLexicalHandler(&h);
    reader.setDTDHandler(&h);
    reader.setDeclHandler(&h);
    reader.setEntityResolver(&h);
    ZnXmlInputSource source;
    source.setData(ZnString("<?xml version='1.0'?><!--c--><r a='1'><s>t<![CDATA[x]]></s><?p?></r>"));
    EXPECT_TRUE(reader.parse(&source));
    // And no handler at all works too.
    ZnXmlSimpleReader bare;
    // The first parse has read the source to its end, and the second needs the same text from the
    // beginning.
    source.reset();
    EXPECT_TRUE(bare.parse(&source));
}

TEST(XmlReader, FeaturesAndProperties)
{
    std::vector<std::string> warnings;
    // A lambda without captures can still use a static variable, which is how the message handler
    // reaches this test's local vector.
    static std::vector<std::string> *sink;
    sink = &warnings;
    // The previous handler is kept so that it can be put back on the last line. Checks in between
    // are EXPECTs, because an ASSERT would return early and leave a handler installed that writes
    // to a destroyed vector.
    ZnMessageHandler old = znInstallMessageHandler([](ZnMsgType, const ZnMessageLogContext &c, const ZnString &m) {
        sink->push_back(std::string(c.category) + ": " + m.toStdString());
    });
    ZnXmlSimpleReader reader;
    // Starts as false, so finding it true afterwards proves that feature() wrote to it.
    bool ok = false;
    EXPECT_TRUE(reader.feature(ZnString("http://xml.org/sax/features/namespaces"), &ok));
    EXPECT_TRUE(ok);
    // These queries run before anything is set and so pin the defaults: namespaces and whitespace
    // reporting on, namespace prefixes and entity reporting off.
    EXPECT_FALSE(reader.feature(ZnString("http://xml.org/sax/features/namespace-prefixes")));
    EXPECT_TRUE(reader.feature(ZnString("http://zntext.org/xml/features/report-whitespace-only-CharData")));
    EXPECT_TRUE(reader.feature(ZnString("http://zntext.io/xml/features/report-whitespace-only-CharData")));
    EXPECT_FALSE(reader.feature(ZnString("http://zntext.org/xml/features/report-start-end-entity")));
    // Set under one spelling of the name and read back under the other, which shows that both lead
    // to the same flag.
    reader.setFeature(ZnString("http://zntext.org/xml/features/report-start-end-entity"), true);
    EXPECT_TRUE(reader.feature(ZnString("http://zntext.io/xml/features/report-start-end-entity")));
    EXPECT_TRUE(reader.hasFeature(ZnString("http://zntext.io/xml/features/report-start-end-entity")));
    // Feature names are case-sensitive: the capital N makes this one unknown. The next line shows
    // that hasFeature() answers such a name without a warning.
    EXPECT_FALSE(reader.hasFeature(ZnString("http://xml.org/sax/features/Namespaces")));
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(reader.feature(ZnString("x"), &ok));
    EXPECT_FALSE(ok);
    // Merely asking for an unknown feature warns but does not put it on the list; only setting one
    // does.
    EXPECT_TRUE(reader.unknownFeatures().isEmpty());
    reader.setFeature(ZnString("y"), true);
    EXPECT_EQ(warnings, (std::vector<std::string>{"default: Unknown feature x", "default: Unknown feature y"}));
    // A misspelt name reaches the caller too, once however often it is set.
    reader.setFeature(ZnString("http://zntext.io/xml/features/strict"), true);
    // A second setting of y, with another value, must not add it again. The list keeps the order
    // of first setting, so y stays ahead of the other name.
    reader.setFeature(ZnString("y"), false);
    EXPECT_EQ(reader.unknownFeatures(),
              (ZnList<ZnString>{ZnString("y"), ZnString("http://zntext.io/xml/features/strict")}));
    // Set to true beforehand, so that the check below proves property() cleared it.
    ok = true;
    EXPECT_EQ(reader.property(ZnString("anything"), &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(reader.hasProperty(ZnString("anything")));
    znInstallMessageHandler(old);
}

// The conveniences give the events of a source set up by hand: bytes from a
// string_view (a byte-order mark or declaration still chooses the decoder),
// and a file read in blocks, past the first block; a missing file gives null.
TEST(XmlReader, SourcesFromBytesAndFromFiles)
{
    // Byte E9 is a letter in ISO-8859-1 but no valid UTF-8 before a quote, so a source that
    // ignored the declaration would give a different attribute value or an error.
    const std::string doc = "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xe9'>" + std::string(5000, 'x') + "</r>";
    const auto events = [](ZnXmlInputSource *source) {
        ZnXmlSimpleReader reader;
        Recorder r;
        installAll(reader, r);
        // A null source counts as a failed parse with no events, so a file that did not open shows
        // as a mismatch instead of a crash.
        const bool ok = source && reader.parse(source);
        return Outcome{ok, r.events, r.errorMessage};
    };
    ZnXmlInputSource byHand;
    // Given as bytes and not as a string, so that the source has to decode them by the
    // declaration.
    byHand.setData(ZnByteArray(doc.data(), ZnSizeType(doc.size())));
    const Outcome expected = events(&byHand);
    // Without this, two parses that failed in the same way would compare as equal and the test
    // would pass.
    ASSERT_TRUE(expected.ok);
    // The temporary source lives until the end of the full expression, long enough for the parse
    // and the comparison.
    EXPECT_TRUE(events(ZnXmlInputSource::fromBytes(doc).get()) == expected);

    const std::string path = ::testing::TempDir() + "zntext-source-from-file.xml";
    // Binary mode keeps the bytes on disk the same as in memory on every platform.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(doc.data(), 1, doc.size(), f);
    // Closing flushes the buffered bytes, which must be in the file before the source reads it.
    std::fclose(f);
    const std::unique_ptr<ZnXmlInputSource> file = ZnXmlInputSource::fromFile(ZnString::fromUtf8(path.c_str()));
    EXPECT_TRUE(events(file.get()) == expected);
    std::remove(path.c_str());
    // The path that worked a moment ago is tried again after the removal, so the null result comes
    // from the missing file and not from a malformed name.
    EXPECT_EQ(ZnXmlInputSource::fromFile(ZnString::fromUtf8(path.c_str())), nullptr);
}

} // namespace
