// Deep nesting: elements are walked without native recursion, so depth is
// bounded by memory only, for legitimate and hostile documents alike.

#include "xml/recorder.h"

#include <gtest/gtest.h>

namespace {

// Generates documents nested up to a million levels deep and checks that the reader gets through
// them, fails properly at the end, or resumes in the middle. The handler only counts, because
// storing an event for each level would cost far more than the parse being tested. Its totals
// start at zero and are never reset, so each test uses a fresh one.
struct Counter : ZnXmlDefaultHandler {
    long starts = 0, ends = 0, maxDepth = 0, depth = 0;
    std::string error;
    bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &) override
    {
        ++starts;
        // The depth is raised before the comparison, so the root element counts as depth 1.
        maxDepth = std::max(maxDepth, ++depth);
        return true;
    }
    bool endElement(const ZnString &, const ZnString &, const ZnString &) override
    {
        ++ends;
        --depth;
        return true;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        error = e.message().toStdString();
        // Returning true does not rescue the parse: the test with unclosed levels still expects
        // parse to return false.
        return true;
    }
};

ZnString nested(long depth, bool closed)
{
    std::u16string s;
    s.reserve(std::size_t(depth) * 7);
    for (long i = 0; i < depth; ++i)
        s += u"<a x='1'>";
    // A closed level takes 9 + 4 = 13 characters, an unclosed one 9.
    if (closed)
        for (long i = 0; i < depth; ++i)
            s += u"</a>";
    return ZnString::fromStdU16String(s);
}

TEST(XmlNesting, TenThousandLevelsParse)
{
    Counter c;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&c);
    reader.setErrorHandler(&c);
    ZnXmlInputSource source;
    source.setData(nested(10000, true));
    EXPECT_TRUE(reader.parse(&source)) << c.error;
    EXPECT_EQ(c.maxDepth, 10000);
    EXPECT_EQ(c.ends, 10000);
}

TEST(XmlNesting, AMillionUnclosedLevelsFailCleanly)
{
    Counter c;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&c);
    reader.setErrorHandler(&c);
    ZnXmlInputSource source;
    source.setData(nested(1000000, false));
    EXPECT_FALSE(reader.parse(&source));
    // All start tags must have been reported before the missing end is noticed.
    EXPECT_EQ(c.starts, 1000000);
    EXPECT_EQ(c.error, "unexpected end of file");
}

TEST(XmlNesting, DeepDocumentsResumeIncrementally)
{
    // A suspension deep inside rebuilds nothing natively either.
    const ZnString doc = nested(200000, true);
    Counter c;
    ZnXmlSimpleReader reader;
    reader.setContentHandler(&c);
    reader.setErrorHandler(&c);
    ZnXmlInputSource source;
    // The document has 2,600,000 characters, so the cut comes after 1,300,003. That is 144,444
    // whole start tags and 7 characters of the next, inside its attribute value.
    const ZnSizeType half = doc.size() / 2 + 3;
    source.setData(doc.left(half));
    ASSERT_TRUE(reader.parse(&source, true));
    source.setData(doc.mid(half));
    ASSERT_TRUE(reader.parseContinue());
    // The first call reads the second half; this one gets no new data and completes the document.
    ASSERT_TRUE(reader.parseContinue()) << c.error;
    EXPECT_EQ(c.ends, 200000);
}

TEST(XmlNesting, DeeplyNestedContentParticles)
{
    std::string groups(100000, '(');
    Counter c;
    ZnXmlSimpleReader reader;
    // No content handler is set, so only the verdict and the error text can be checked.
    reader.setErrorHandler(&c);
    ZnXmlInputSource source;
    source.setData(ZnString::fromUtf8(
        ("<!DOCTYPE r [<!ELEMENT r " + groups + "a" + std::string(100000, ')') + ">]><r/>").c_str()));
    EXPECT_TRUE(reader.parse(&source)) << c.error;
}

} // namespace
