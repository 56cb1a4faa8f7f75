// The reader's fast paths against its plain one. A source that reads the
// text in place takes runs of text, names and attributes in blocks, counts
// line and column lazily and reuses the storage of the strings it handed
// out; a source whose next() is overridden is read one unit at a time by the
// tables alone. Both must give the same events, positions and errors, and
// strings a handler keeps must never change afterwards.

#include "xml/recorder.h"

#include <zntext/core/iodevice.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZnXmlTest;

namespace {

// next() overridden (to the same effect): the reader cannot read in place.
class UnitSource : public ZnXmlInputSource {
public:
    ZnChar next() override { return ZnXmlInputSource::next(); }
};

// Keeps copies of everything it is given, and what they said at the time.
class Keeper : public Recorder {
public:
    std::vector<std::pair<ZnXmlAttributes, std::string>> lists;
    std::vector<std::pair<ZnString, std::string>> strings;

    bool startElement(const ZnString &u, const ZnString &l, const ZnString &n, const ZnXmlAttributes &a) override
    {
        lists.emplace_back(a, describe(a));
        for (int i = 0; i < a.length(); ++i)
            strings.emplace_back(a.value(i), a.value(i).toStdString());
        return Recorder::startElement(u, l, n, a);
    }
    bool characters(const ZnString &t) override
    {
        strings.emplace_back(t, t.toStdString());
        return Recorder::characters(t);
    }
    static std::string describe(const ZnXmlAttributes &a)
    {
        std::string s;
        for (int i = 0; i < a.length(); ++i)
            s += a.qName(i).toStdString() + "=" + a.value(i).toStdString() + ";";
        return s;
    }
    // What changed in the copies since they were made.
    std::string changes() const
    {
        std::string out;
        for (const auto &l : lists)
            if (describe(l.first) != l.second)
                out += "list " + l.second + " became " + describe(l.first) + "\n";
        for (const auto &s : strings) {
            if (s.first.toStdString() != s.second)
                out += "string \"" + s.second + "\" became \"" + s.first.toStdString() + "\"\n";
            if (s.first.utf16()[s.first.size()] != 0)
                out += "string \"" + s.second + "\" lost its terminating zero\n";
        }
        return out;
    }
};

// Locator positions only at some events, so that long stretches of text
// are counted at once.
class Sparse : public ZnXmlDefaultHandler {
public:
    ZnXmlLocator *locator = nullptr;
    std::vector<std::string> marks;
    int count = 0;
    void setDocumentLocator(ZnXmlLocator *l) override { locator = l; }
    void mark()
    {
        if (++count % 7 == 0)
            marks.push_back(std::to_string(count) + "@" + std::to_string(locator->lineNumber()) + ":" +
                            std::to_string(locator->columnNumber()));
    }
    bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &) override
    {
        mark();
        return true;
    }
    bool characters(const ZnString &) override
    {
        mark();
        return true;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        marks.push_back("error@" + std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()));
        return false;
    }
};

struct Parsed {
    bool ok;
    std::vector<std::string> events;
    std::string error;
    std::string changes;
};

Parsed parseWith(ZnXmlInputSource &source, const ZnString &doc)
{
    ZnXmlSimpleReader reader;
    Keeper k;
    k.withPositions = true;
    installAll(reader, k);
    source.setData(doc);
    const bool ok = reader.parse(&source);
    return {ok, k.events, k.errorMessage, k.changes()};
}

std::vector<std::string> sparseMarks(ZnXmlInputSource &source, const ZnString &doc)
{
    ZnXmlSimpleReader reader;
    Sparse s;
    reader.setContentHandler(&s);
    reader.setErrorHandler(&s);
    source.setData(doc);
    reader.parse(&source);
    // Asked after the parse, the locator still counts what was read last.
    s.marks.push_back("after@" + std::to_string(s.locator->lineNumber()) + ":" +
                      std::to_string(s.locator->columnNumber()));
    return s.marks;
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Each document leans on one fast path; the long ones cross the 8-unit
// blocks and the remembered shapes many times.
const std::vector<std::string> &documents()
{
    static const std::vector<std::string> docs = {
        // line ends of every kind in text, attribute values and whitespace
        "<r>\r\n a\rb\n\rc\r\r\n<e\r\n x='1\r2'\ty=\"\n\"\r/>" + repeat("text\r\n", 9) + "</r>\r",
        // the same element with its attributes in other orders, missing,
        // added, renamed to a longer or shorter name, and values that grow
        "<r>" + repeat("<t a='1' b='22'/><t b='3' a='4'/><t a='55555555555'/><t ab='6' b='7' c=''/><t/>", 5) + "</r>",
        // children that differ from the remembered ones by a prefix or a letter
        "<r>" + repeat("<x><y/><yy/><z>t</z></x><x><yy/><y/><zz>u</zz></x><x><y/></x>", 5) + "</r>",
        // names past ASCII, long names, and namespace prefixes
        "<r xmlns:p='u'>" +
            repeat("<élan ñ='é' p:a='1'><p:b p:c='2'>ü</p:b></élan><" + std::string(70, 'L') + " " +
                       std::string(80, 'A') + "='v'/>",
                   4) +
            "</r>",
        // references and other markup between runs of text
        "<!DOCTYPE r [<!ENTITY e 'E&#10;F'>]><r a='x&e;y&amp;z'>" +
            repeat("a&e;b&lt;c<!--d-->e<?p q?>f<![CDATA[g]]]>h", 6) + "</r>",
        // errors found after long runs: a mismatched tag, "]]>" in text, '<' in a value
        "<r>\n" + repeat("  <a x='1'>text text</a>\n", 8) + "</b>",
        "<r>" + repeat("plain text ", 20) + "]]></r>",
        "<r>" + repeat("<a v='ok'/>\n", 6) + "<a v='<'/></r>",
    };
    return docs;
}

TEST(XmlFastPaths, InPlaceReadingMatchesUnitByUnitReading)
{
    for (const std::string &d : documents()) {
        SCOPED_TRACE(d);
        const ZnString doc = ZnString::fromUtf8(d.data(), ZnSizeType(d.size()));
        ZnXmlInputSource inPlace;
        UnitSource unitByUnit;
        const Parsed fast = parseWith(inPlace, doc);
        const Parsed plain = parseWith(unitByUnit, doc);
        EXPECT_EQ(fast.ok, plain.ok);
        EXPECT_EQ(fast.events, plain.events);
        EXPECT_EQ(fast.error, plain.error);
        EXPECT_EQ(fast.changes, "");
        EXPECT_EQ(plain.changes, "");
    }
}

TEST(XmlFastPaths, PositionsAskedRarelyAreThoseAskedAlways)
{
    for (const std::string &d : documents()) {
        SCOPED_TRACE(d);
        const ZnString doc = ZnString::fromUtf8(d.data(), ZnSizeType(d.size()));
        ZnXmlInputSource inPlace;
        UnitSource unitByUnit;
        EXPECT_EQ(sparseMarks(inPlace, doc), sparseMarks(unitByUnit, doc));
    }
}

// A device delivers 64 KiB at a time, so runs, names and attributes are
// cut by the end of the window and must be finished by the tables (the
// document spans a few windows, and the lengths vary so that the windows
// end in every kind of place).
TEST(XmlFastPaths, WindowEndsInsideNamesValuesAndText)
{
    std::string d = "<r>";
    for (int i = 0; i < 9000; ++i)
        d += "<item" + std::to_string(i % 7) + " key" + std::to_string(i % 5) + "='" +
             std::string(std::size_t(i % 13), 'v') + "'>" + std::string(std::size_t(i % 17), 't') + "\r\n</item" +
             std::to_string(i % 7) + ">";
    d += "</r>";
    const ZnString doc = ZnString::fromUtf8(d.data(), ZnSizeType(d.size()));
    UnitSource unitByUnit;
    const Parsed plain = parseWith(unitByUnit, doc);
    ASSERT_TRUE(plain.ok) << plain.error;

    ZnByteArray bytes(d.data(), ZnSizeType(d.size()));
    ZnBuffer device(&bytes);
    ZnXmlInputSource source(&device);
    ZnXmlSimpleReader reader;
    Keeper k;
    k.withPositions = true;
    installAll(reader, k);
    EXPECT_TRUE(reader.parse(&source));
    EXPECT_EQ(k.events, plain.events);
    EXPECT_EQ(k.changes(), "");
}

} // namespace
