// A handler that records every call it receives as one line of text, for
// comparing event sequences. Null strings print as null, others quoted.
#pragma once

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <string>
#include <vector>

namespace ZnXmlTest {

inline std::string q(const ZnString &s)
{
    return s.isNull() ? std::string("null") : "\"" + s.toStdString() + "\"";
}

class Recorder : public ZnXmlDefaultHandler {
public:
    std::vector<std::string> events;
    ZnXmlLocator *locator = nullptr;
    bool withPositions = false; // append @line:column to every event
    std::string errorMessage;   // the last fatalError's "line:column: message"
    int stopAtEvent = -1;       // return false from the call that records this event index

    void setDocumentLocator(ZnXmlLocator *l) override
    {
        locator = l;
        add("setDocumentLocator");
    }
    bool startDocument() override { return add("startDocument"); }
    bool endDocument() override { return add("endDocument"); }
    bool startPrefixMapping(const ZnString &p, const ZnString &u) override
    {
        return add("startPrefixMapping(" + q(p) + "," + q(u) + ")");
    }
    bool endPrefixMapping(const ZnString &p) override { return add("endPrefixMapping(" + q(p) + ")"); }
    bool startElement(const ZnString &u, const ZnString &l, const ZnString &n, const ZnXmlAttributes &a) override
    {
        std::string s = "startElement(" + q(u) + "," + q(l) + "," + q(n) + ",[";
        for (int i = 0; i < a.length(); ++i) {
            if (i)
                s += " ";
            s += a.qName(i).toStdString() + "{" + q(a.uri(i)) + "," + q(a.localName(i)) + "}=" + q(a.value(i));
            if (!a.isSpecified(i))
                s += "(defaulted)";
        }
        return add(s + "])");
    }
    bool endElement(const ZnString &u, const ZnString &l, const ZnString &n) override
    {
        return add("endElement(" + q(u) + "," + q(l) + "," + q(n) + ")");
    }
    bool characters(const ZnString &t) override { return add("characters(" + q(t) + ")"); }
    bool processingInstruction(const ZnString &t, const ZnString &d) override
    {
        return add("processingInstruction(" + q(t) + "," + q(d) + ")");
    }
    bool skippedEntity(const ZnString &n) override { return add("skippedEntity(" + q(n) + ")"); }
    bool fatalError(const ZnXmlParseException &e) override
    {
        errorMessage =
            std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) + ": " + e.message().toStdString();
        return true;
    }
    bool notationDecl(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return add("notationDecl(" + q(n) + "," + q(p) + "," + q(s) + ")");
    }
    bool unparsedEntityDecl(const ZnString &n, const ZnString &p, const ZnString &s, const ZnString &no) override
    {
        return add("unparsedEntityDecl(" + q(n) + "," + q(p) + "," + q(s) + "," + q(no) + ")");
    }
    bool startDTD(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return add("startDTD(" + q(n) + "," + q(p) + "," + q(s) + ")");
    }
    bool endDTD() override { return add("endDTD"); }
    bool startEntity(const ZnString &n) override { return add("startEntity(" + q(n) + ")"); }
    bool endEntity(const ZnString &n) override { return add("endEntity(" + q(n) + ")"); }
    bool startCDATA() override { return add("startCDATA"); }
    bool endCDATA() override { return add("endCDATA"); }
    bool comment(const ZnString &t) override { return add("comment(" + q(t) + ")"); }
    bool attributeDecl(const ZnString &e, const ZnString &a, const ZnString &t, const ZnString &k,
                       const ZnString &v) override
    {
        return add("attributeDecl(" + q(e) + "," + q(a) + "," + q(t) + "," + q(k) + "," + q(v) + ")");
    }
    bool internalEntityDecl(const ZnString &n, const ZnString &v) override
    {
        return add("internalEntityDecl(" + q(n) + "," + q(v) + ")");
    }
    bool externalEntityDecl(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return add("externalEntityDecl(" + q(n) + "," + q(p) + "," + q(s) + ")");
    }

    // The events joined by newlines, for readable failure messages.
    std::string joined() const
    {
        std::string s;
        for (const std::string &e : events)
            s += e + "\n";
        return s;
    }

private:
    bool add(const std::string &e)
    {
        std::string line = e;
        // The first two calls come before the first character may have
        // arrived (an incremental parse can start with no text).
        if (withPositions && locator && e != "setDocumentLocator" && e != "startDocument")
            line += "@" + std::to_string(locator->lineNumber()) + ":" + std::to_string(locator->columnNumber());
        events.push_back(line);
        return int(events.size()) - 1 != stopAtEvent;
    }
};

// Hands out its text one unit at a time, so that the reader cannot read it
// in place.
class OwnTextSource : public ZnXmlInputSource {
public:
    explicit OwnTextSource(const std::u16string &t) : text(t) {}
    ZnChar next() override { return ZnChar(at < text.size() ? text[at++] : char16_t(EndOfDocument)); }

private:
    std::u16string text;
    std::size_t at = 0;
};

// Installs the recorder as every handler of the reader.
inline void installAll(ZnXmlSimpleReader &reader, Recorder &r)
{
    reader.setContentHandler(&r);
    reader.setErrorHandler(&r);
    reader.setDTDHandler(&r);
    reader.setEntityResolver(&r);
    reader.setLexicalHandler(&r);
    reader.setDeclHandler(&r);
}

struct Outcome {
    bool ok;
    std::vector<std::string> events;
    std::string error;
    bool operator==(const Outcome &o) const { return ok == o.ok && events == o.events && error == o.error; }
};

// The verdict and the events, one per line, for failure messages.
inline std::string show(const Outcome &r)
{
    std::string s = r.ok ? "ok\n" : "failed: " + r.error + "\n";
    for (const std::string &e : r.events)
        s += e + "\n";
    return s;
}

// An incremental parse: the text goes to the reader through the source in
// the pieces that start at the cuts, then parseContinue with no new text says
// that the document ends. An empty piece is skipped, since it would say so
// too early. True when the document was read to its end.
inline bool feedPieces(ZnXmlSimpleReader &reader, ZnXmlInputSource &source, const ZnString &text,
                       const std::vector<ZnSizeType> &cuts)
{
    std::vector<ZnSizeType> bounds = cuts;
    bounds.push_back(text.size());
    ZnSizeType from = 0;
    bool ok = true;
    for (std::size_t i = 0; i < bounds.size() && ok; ++i) {
        if (i > 0 && bounds[i] == from)
            continue;
        source.setData(text.mid(from, bounds[i] - from));
        ok = i == 0 ? reader.parse(&source, true) : reader.parseContinue();
        from = bounds[i];
    }
    if (ok)
        ok = reader.parseContinue();
    return ok;
}

// An incremental parse from a device that receives the bytes `step` at a
// time, each piece once the reader has taken the ones before; true when the
// document was read to its end.
inline bool feedDevice(ZnXmlSimpleReader &reader, const std::string &bytes, std::size_t step)
{
    ZnBuffer device;
    device.appendData(bytes.data(), ZnSizeType(std::min(step, bytes.size())));
    ZnXmlInputSource source(&device);
    bool ok = reader.parse(&source, true);
    for (std::size_t at = step; ok && at < bytes.size(); at += step) {
        device.appendData(bytes.data() + at, ZnSizeType(std::min(step, bytes.size() - at)));
        while (ok && device.bytesAvailable() > 0)
            ok = reader.parseContinue();
    }
    if (ok)
        ok = reader.parseContinue();
    return ok;
}

// Cuts every `step` units (at least one) of a text of `size` units.
inline std::vector<ZnSizeType> cutsEvery(ZnSizeType step, ZnSizeType size)
{
    if (step < 1)
        step = 1;
    std::vector<ZnSizeType> cuts;
    for (ZnSizeType i = step; i < size; i += step)
        cuts.push_back(i);
    return cuts;
}

// One non-incremental parse of a UTF-8 document given as a string.
inline Outcome parseWhole(const std::string &doc, bool positions = false,
                          void (*configure)(ZnXmlSimpleReader &) = nullptr)
{
    ZnXmlSimpleReader reader;
    if (configure)
        configure(reader);
    Recorder r;
    r.withPositions = positions;
    installAll(reader, r);
    ZnXmlInputSource source;
    source.setData(ZnString::fromUtf8(doc.data(), ZnSizeType(doc.size())));
    bool ok = reader.parse(&source);
    return {ok, r.events, r.errorMessage};
}

} // namespace ZnXmlTest
