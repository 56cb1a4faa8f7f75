// libFuzzer target for the XML reader: the input's bytes are parsed as a
// document (the input source detects the encoding) in one piece, and again
// from a memory device fed in pieces whose sizes come from the input's first
// bytes, with parse(source, true) and parseContinue. Both runs must give the
// same events and the same verdict; the sanitizers catch memory faults and
// the walker's explicit stack keeps deep nesting off the native stack.
// Inputs are capped at 64 KiB so that one run stays cheap.
// Seeds: tests/xml documents and ../shared/corpora/xmlconf.

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Log : ZnXmlDefaultHandler {
    std::vector<std::string> events;
    void add(const char *what, const ZnString &a = ZnString(), const ZnString &b = ZnString())
    {
        events.push_back(std::string(what) + "|" + a.toStdString() + "|" + b.toStdString());
    }
    bool startPrefixMapping(const ZnString &p, const ZnString &u) override { return add("spm", p, u), true; }
    bool endPrefixMapping(const ZnString &p) override { return add("epm", p), true; }
    bool startElement(const ZnString &u, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        add("se", u, q);
        for (int i = 0; i < a.length(); ++i)
            add("at", a.qName(i), a.value(i));
        return true;
    }
    bool endElement(const ZnString &u, const ZnString &, const ZnString &q) override { return add("ee", u, q), true; }
    bool characters(const ZnString &t) override { return add("ch", t), true; }
    bool processingInstruction(const ZnString &t, const ZnString &d) override { return add("pi", t, d), true; }
    bool skippedEntity(const ZnString &n) override { return add("sk", n), true; }
    bool comment(const ZnString &t) override { return add("co", t), true; }
    bool startCDATA() override { return add("sc"), true; }
    bool endCDATA() override { return add("ec"), true; }
    bool startDTD(const ZnString &n, const ZnString &, const ZnString &s) override { return add("sd", n, s), true; }
    bool endDTD() override { return add("ed"), true; }
    bool internalEntityDecl(const ZnString &n, const ZnString &v) override { return add("ie", n, v), true; }
    bool fatalError(const ZnXmlParseException &e) override { return add("fe", e.message()), true; }
    bool endDocument() override { return add("end"), true; }
};

void install(ZnXmlSimpleReader &reader, Log &log)
{
    reader.setContentHandler(&log);
    reader.setErrorHandler(&log);
    reader.setLexicalHandler(&log);
    reader.setDeclHandler(&log);
    reader.setDTDHandler(&log);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const unsigned seed = data[0] | (unsigned(data[1]) << 8);
    const ZnByteArray doc(reinterpret_cast<const char *>(data) + 2, ZnSizeType(size - 2));

    Log whole;
    bool wholeOk;
    {
        ZnXmlSimpleReader reader;
        install(reader, whole);
        ZnByteArray copy = doc;
        ZnBuffer device(&copy);
        ZnXmlInputSource source(&device);
        wholeOk = reader.parse(&source);
    }

    Log pieces;
    bool piecesOk;
    {
        ZnXmlSimpleReader reader;
        install(reader, pieces);
        ZnBuffer device;
        unsigned state = seed | 1;
        ZnSizeType at = 0;
        auto feed = [&]() {
            state = state * 1103515245u + 12345u;
            const ZnSizeType n = 1 + ZnSizeType((state >> 16) % 97);
            const ZnSizeType take = std::min(n, doc.size() - at);
            device.appendData(doc.constData() + at, take);
            at += take;
        };
        // The first block decides the first decoder and holds the encoding
        // declaration, so both runs read the same first 1024 bytes.
        const ZnSizeType first = std::min<ZnSizeType>(1024, doc.size());
        device.appendData(doc.constData(), first);
        at = first;
        ZnXmlInputSource source(&device);
        piecesOk = reader.parse(&source, true);
        while (piecesOk && at < doc.size()) {
            feed();
            while (piecesOk && device.bytesAvailable() > 0)
                piecesOk = reader.parseContinue();
        }
        if (piecesOk)
            piecesOk = reader.parseContinue();
    }
    if (wholeOk != piecesOk || whole.events != pieces.events)
        std::abort();
    return 0;
}
