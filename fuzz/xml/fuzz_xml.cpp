// libFuzzer target for the XML reader: the input's bytes are parsed as a
// document (the input source detects the encoding) in one piece, and again
// from a memory device fed in pieces whose sizes come from a hash of the
// input, with parse(source, true) and parseContinue. Both runs must give the
// same events and the same verdict; the sanitizers catch memory faults and
// the walker's explicit stack keeps deep nesting off the native stack.
// Inputs are capped at 64 KiB so that one run stays cheap.
//
// Each input is read a second time, both ways, with strict well-formedness
// on, under the same property. Strict mode only refuses more: when it
// accepts a document, the default mode accepts it too with the same events,
// except where XML 1.0's grammar is wider than the default's: the default
// mode may refuse a document that holds a character the two modes' name
// classes disagree on (general categories against the fifth edition's
// ranges), written or as a number a character reference may give, and
// otherwise only with its message for an apostrophe in a
// double-quoted public identifier or for more than two internal parameter
// entities in the internal subset.
// And strict mode keeps general and parameter entities apart, where the
// default mode lets the first declaration of a name win over both kinds: the
// events may differ only when strict mode declared a general and a parameter
// entity of the same name.
// An input may also carry external text: the bytes after a first "\0DTD\0"
// are what a resolver answers for every system identifier (the external
// subset, external parameter and general entities). Then only the whole
// against pieces property is checked, since strict mode alone reads the
// external subset; without the separator no resolver is set.
// A third time, both ways, with the conforming feature (and strict mode on
// for half the inputs, by a bit of the hash): whole and pieces must agree
// there too, the pieces cutting CR LF pairs among others.
// Seeds: tests/xml documents and the corpora's xmlconf/ (.ci/run).

#include "xml/nameclass_p.h"

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

struct Log : ZnXmlDefaultHandler {
    std::vector<std::string> events;
    std::string error;                 // the first fatal error's message
    std::set<std::string> entityNames; // declared entities, parameter entities with their '%'
    bool declare(const ZnString &name)
    {
        entityNames.insert(name.toStdString());
        return true;
    }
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
            add(a.isSpecified(i) ? "at" : "ad", a.qName(i), a.value(i));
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
    bool internalEntityDecl(const ZnString &n, const ZnString &v) override { return add("ie", n, v), declare(n); }
    bool externalEntityDecl(const ZnString &n, const ZnString &, const ZnString &s) override
    {
        return add("xe", n, s), declare(n);
    }
    bool unparsedEntityDecl(const ZnString &n, const ZnString &, const ZnString &s, const ZnString &) override
    {
        return add("ue", n, s), declare(n);
    }
    // A general and a parameter entity of the same name were declared.
    bool kindsShareAName() const
    {
        for (const std::string &n : entityNames)
            if (n[0] == '%' && entityNames.count(n.substr(1)))
                return true;
        return false;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        if (error.empty())
            error = e.message().toStdString();
        return add("fe", e.message()), true;
    }
    bool endDocument() override { return ended = true, add("end"), true; }
    bool ended = false; // the document ended (a U+FFFF in the text ends it early)
};

const ZnString strictFeature("http://zntext.io/xml/features/strict-well-formedness");
const ZnString conformingFeature("http://zntext.io/xml/features/conforming");

// Answers every system identifier with the same bytes.
struct OneFileResolver : ZnXmlEntityResolver {
    ZnByteArray bytes;
    bool resolveEntity(const ZnString &, const ZnString &, ZnXmlInputSource *&source) override
    {
        source = new ZnXmlInputSource;
        source->setData(bytes);
        return true;
    }
    ZnString errorString() const override { return ZnString(); }
};

// The external text of the input being run, if it has one.
OneFileResolver *externalText = nullptr;

// The modes the target runs: the default rules, strict, and conforming
// (with strict mode or without it).
enum Mode { Default, Strict, Conforming, StrictConforming };

void install(ZnXmlSimpleReader &reader, Log &log, int mode)
{
    reader.setFeature(strictFeature, mode == Strict || mode == StrictConforming);
    reader.setFeature(conformingFeature, mode == Conforming || mode == StrictConforming);
    if (externalText)
        reader.setEntityResolver(externalText);
    reader.setContentHandler(&log);
    reader.setErrorHandler(&log);
    reader.setLexicalHandler(&log);
    reader.setDeclHandler(&log);
    reader.setDTDHandler(&log);
}

bool parseWhole(const ZnByteArray &doc, int mode, Log &log)
{
    ZnXmlSimpleReader reader;
    install(reader, log, mode);
    ZnByteArray copy = doc;
    ZnBuffer device(&copy);
    ZnXmlInputSource source(&device);
    return reader.parse(&source);
}

bool parsePieces(const ZnByteArray &doc, unsigned seed, int mode, Log &log)
{
    ZnXmlSimpleReader reader;
    install(reader, log, mode);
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
    // Once the document has ended, there is nothing to continue.
    bool ok = reader.parse(&source, true);
    while (ok && at < doc.size() && !log.ended) {
        feed();
        while (ok && device.bytesAvailable() > 0 && !log.ended)
            ok = reader.parseContinue();
    }
    if (ok && !log.ended)
        ok = reader.parseContinue();
    return ok;
}

bool classesDisagree(char32_t c)
{
    if (c > 0x10ffff)
        return false;
    const char16_t unit = c > 0xffff ? char16_t(0xd7c0 + (c >> 10)) : char16_t(c);
    return ZnXmlPrivate::nameClass(unit, false) != ZnXmlPrivate::nameClass(unit, true);
}

// Whether the decoded document holds a character that one mode's name
// classes take and the other's do not, as itself or as the number of what
// may become a character reference ("#" digits or "#x" hex digits, which an
// entity's text can put together).
bool nameClassesDisagree(const ZnByteArray &doc)
{
    ZnXmlInputSource source;
    source.setData(doc);
    std::u16string text;
    for (;;) {
        const char16_t c = source.next().unicode();
        if (c == ZnXmlInputSource::EndOfDocument)
            break;
        if (c != ZnXmlInputSource::EndOfData)
            text += c;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (classesDisagree(text[i]))
            return true;
        if (text[i] != u'#')
            continue;
        const bool hex = i + 1 < text.size() && text[i + 1] == u'x';
        char32_t n = 0;
        for (std::size_t j = i + (hex ? 2 : 1); j < text.size() && n <= 0x10ffff; ++j) {
            const char16_t d = text[j];
            const int v = d >= u'0' && d <= u'9'          ? d - u'0'
                          : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                          : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                          : -1;
            if (v < 0)
                break;
            n = n * (hex ? 16 : 10) + char32_t(v);
            if (classesDisagree(n))
                return true;
        }
    }
    return false;
}

// Where the default mode's grammar is narrower than the one strict mode
// follows, so that it may refuse what strict mode accepts.
bool narrowerDefault(const std::string &message, const ZnByteArray &doc)
{
    return message == "unexpected character" || message == "DTD parsing exceeded recursion limit of 2." ||
           nameClassesDisagree(doc);
}

[[noreturn]] void broken(const char *property, const Log &a, const Log &b)
{
    std::fprintf(stderr, "fuzz_xml: %s (%zu events, error \"%s\"; %zu events, error \"%s\")\n", property,
                 a.events.size(), a.error.c_str(), b.events.size(), b.error.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    // The piece sizes come from a hash of the input, so that every byte is the
    // document's and the W3C suite's files seed the target as they are.
    std::uint32_t seed = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;
    const char *const bytes = reinterpret_cast<const char *>(data);
    static const char separator[] = {'\0', 'D', 'T', 'D', '\0'};
    const char *const split = std::search(bytes, bytes + size, separator, separator + sizeof separator);
    const ZnByteArray doc(bytes, ZnSizeType(split - bytes));
    OneFileResolver resolver;
    externalText = nullptr;
    if (split != bytes + size) {
        resolver.bytes = ZnByteArray(split + sizeof separator, ZnSizeType(bytes + size - split - sizeof separator));
        externalText = &resolver;
    }

    Log whole, pieces;
    const bool wholeOk = parseWhole(doc, Default, whole);
    const bool piecesOk = parsePieces(doc, seed, Default, pieces);
    if (wholeOk != piecesOk || whole.events != pieces.events)
        broken("default mode: whole and pieces differ", whole, pieces);

    Log strictWhole, strictPieces;
    const bool strictWholeOk = parseWhole(doc, Strict, strictWhole);
    const bool strictPiecesOk = parsePieces(doc, seed, Strict, strictPieces);
    if (strictWholeOk != strictPiecesOk || strictWhole.events != strictPieces.events)
        broken("strict mode: whole and pieces differ", strictWhole, strictPieces);

    // Conforming mode, with strict mode on for half the inputs: CR LF split
    // between pieces among them.
    const int conforming = (seed >> 7) & 1 ? StrictConforming : Conforming;
    Log conformingWhole, conformingPieces;
    const bool conformingWholeOk = parseWhole(doc, conforming, conformingWhole);
    const bool conformingPiecesOk = parsePieces(doc, seed, conforming, conformingPieces);
    if (conformingWholeOk != conformingPiecesOk || conformingWhole.events != conformingPieces.events)
        broken("conforming mode: whole and pieces differ", conformingWhole, conformingPieces);

    if (strictWholeOk && !externalText) {
        if (wholeOk ? strictWhole.events != whole.events && !strictWhole.kindsShareAName()
                    : !narrowerDefault(whole.error, doc))
            broken(wholeOk ? "strict and default events differ" : "strict accepts what default refuses", strictWhole,
                   whole);
    }
    return 0;
}
