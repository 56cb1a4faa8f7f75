// The incremental property: a document parsed in pieces with parse(source,
// true) and parseContinue gives the same events (with the locator's
// positions), the same error and the same verdict as one parse of the whole.

#include "corpora.h"
#include "xml/documents.h"
#include "xml/recorder.h"

#include <zntext/core/iodevice.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

using namespace ZnXmlTest;

namespace {

Outcome whole(const ZnString &doc)
{
    ZnXmlSimpleReader reader;
    Recorder r;
    r.withPositions = true;
    installAll(reader, r);
    ZnXmlInputSource source;
    source.setData(doc);
    const bool ok = reader.parse(&source);
    return {ok, r.events, r.errorMessage};
}

// Parses the text in the pieces that start at the given offsets.
Outcome pieces(const ZnString &doc, const std::vector<ZnSizeType> &cuts)
{
    ZnXmlSimpleReader reader;
    Recorder r;
    r.withPositions = true;
    installAll(reader, r);
    ZnXmlInputSource source;
    const bool ok = feedPieces(reader, source, doc, cuts);
    // Past the end nothing is left to continue.
    EXPECT_FALSE(reader.parseContinue());
    return {ok, r.events, r.errorMessage};
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> shortDocuments()
{
    std::vector<std::string> docs = sampleDocuments();
    for (const std::string &d : dtdDocuments())
        docs.push_back(d);
    return docs;
}

TEST(XmlIncremental, EverySplitPointOfTheShortDocuments)
{
    for (const std::string &doc : shortDocuments()) {
        const ZnString text = ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size()));
        SCOPED_TRACE(doc);
        const Outcome expected = whole(text);
        for (ZnSizeType cut = 0; cut <= text.size(); ++cut) {
            const Outcome got = pieces(text, {cut});
            ASSERT_TRUE(got == expected) << "cut at " << cut << "\nexpected:\n"
                                         << show(expected) << "got:\n"
                                         << show(got);
        }
        // One character at a time.
        std::vector<ZnSizeType> each;
        for (ZnSizeType i = 1; i < text.size(); ++i)
            each.push_back(i);
        const Outcome got = pieces(text, each);
        ASSERT_TRUE(got == expected) << "one at a time\nexpected:\n" << show(expected) << "got:\n" << show(got);
    }
}

TEST(XmlIncremental, RandomPiecesOfTheLongDocuments)
{
    std::vector<std::string> docs;
    for (const char *name : {"osm-leeds.osm", "nyhs_nyhsrg2.xml", "BlankMap-World6.svg", "freedesktop.org.xml"}) {
        ZN_REQUIRE_CORPUS(std::string("xml/") + name);
        docs.push_back(readFile(znCorpusPath(std::string("xml/") + name)));
    }
    std::mt19937 random(1234);
    for (const std::string &doc : docs) {
        ASSERT_FALSE(doc.empty());
        const ZnString text = ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size()));
        const Outcome expected = whole(text);
        EXPECT_TRUE(expected.ok) << expected.error;
        std::vector<ZnSizeType> cuts;
        for (ZnSizeType at = 0;;) {
            at += 1 + ZnSizeType(random() % 3000);
            if (at >= text.size())
                break;
            cuts.push_back(at);
        }
        const Outcome got = pieces(text, cuts);
        EXPECT_EQ(got.ok, expected.ok);
        EXPECT_EQ(got.error, expected.error);
        ASSERT_EQ(got.events.size(), expected.events.size());
        for (std::size_t i = 0; i < got.events.size(); ++i)
            ASSERT_EQ(got.events[i], expected.events[i]) << "event " << i;
    }
}

// Bytes arriving in a memory device while the parse is suspended: blocks
// split inside multi-byte characters decode as a whole.
TEST(XmlIncremental, DeviceFedWhileSuspended)
{
    const std::string doc = "<?xml version='1.0' encoding='UTF-8'?>\n<r a='\xc3\xa9t\xc3\xa9'>"
                            "\xe2\x82\xac\xf0\x9f\x98\x80 text</r>\n";
    const Outcome expected = whole(ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size())));
    ASSERT_TRUE(expected.ok) << expected.error;
    for (std::size_t step : {1, 2, 3, 7, 1000}) {
        SCOPED_TRACE(step);
        ZnXmlSimpleReader reader;
        Recorder r;
        r.withPositions = true;
        installAll(reader, r);
        const bool ok = feedDevice(reader, doc, step);
        EXPECT_TRUE((Outcome{ok, r.events, r.errorMessage}) == expected) << "expected:\n"
                                                                         << show(expected) << "got:\n"
                                                                         << show(Outcome{ok, r.events, r.errorMessage});
    }
}

TEST(XmlIncremental, SuspendsAndResumesAsDocumented)
{
    ZnXmlSimpleReader reader;
    Recorder r;
    installAll(reader, r);
    EXPECT_FALSE(reader.parseContinue()); // never parsed
    ZnXmlInputSource source;
    source.setData(ZnString("<a>te"));
    EXPECT_TRUE(reader.parse(&source, true));
    EXPECT_EQ(r.events.back(), "startElement(null,\"a\",\"a\",[])");
    source.setData(ZnString("xt</a>"));
    EXPECT_TRUE(reader.parseContinue());
    EXPECT_EQ(r.events.back(), "endElement(null,\"a\",\"a\")");
    EXPECT_EQ(r.events[r.events.size() - 2], "characters(\"text\")");
    EXPECT_TRUE(reader.parseContinue());
    EXPECT_EQ(r.events.back(), "endDocument");
    EXPECT_FALSE(reader.parseContinue());

    source.setData(ZnString("<a>"));
    EXPECT_TRUE(reader.parse(&source, true));
    EXPECT_FALSE(reader.parseContinue());
    EXPECT_EQ(r.errorMessage, "1:4: unexpected end of file");
    EXPECT_FALSE(reader.parseContinue());

    source.setData(ZnString("<a/>"));
    EXPECT_TRUE(reader.parse(&source)); // not incremental: nothing to continue
    EXPECT_FALSE(reader.parseContinue());
}

} // namespace

namespace {

// Regression (found by fuzz/xml): an item after the root cut by the end of
// the text was taken as complete in an incremental parse.
TEST(XmlIncremental, UnfinishedItemAfterTheRootFailsAsInAWholeParse)
{
    for (const char *doc : {"<doc/><", "<doc/><!--", "<doc/>\n  "}) {
        SCOPED_TRACE(doc);
        const ZnString text(doc);
        const Outcome expected = whole(text);
        EXPECT_TRUE(pieces(text, {}) == expected) << show(pieces(text, {}));
    }
}

} // namespace
