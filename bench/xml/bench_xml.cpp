// Parsing throughput of the XML reader against expat and libxml2's SAX2
// parser, each counting elements, attributes and characters of text, on the
// documents of ../shared/corpora/xml/ held in memory. The figure to quote is
// the ratio of bytes per second between the rows of one document.

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZN_HAVE_EXPAT
#include <expat.h>
#endif
#ifdef ZN_HAVE_LIBXML2
#include <libxml/parser.h>
#endif

namespace {

const char *const documents[] = {"osm-leeds.osm",   "nes96.xml",           "nyhs_nyhsrg2.xml", "BlankMap-World6.svg",
                                 "mondial-3.0.xml", "freedesktop.org.xml", "iso_639-3.xml"};

std::string load(const char *name)
{
    std::ifstream in(std::string(ZN_SHARED_DIR) + "/corpora/xml/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Counts {
    long elements = 0, attributes = 0, characters = 0;
};

struct ZnCounter : ZnXmlDefaultHandler {
    Counts c;
    bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &a) override
    {
        ++c.elements;
        c.attributes += a.length();
        return true;
    }
    bool characters(const ZnString &t) override
    {
        c.characters += long(t.size());
        return true;
    }
};

void report(benchmark::State &state, const std::string &doc, const Counts &c)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["elements"] = double(c.elements);
    state.counters["attributes"] = double(c.attributes);
}

void zntextFromMemory(benchmark::State &state, const char *name)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        ZnCounter h;
        ZnXmlSimpleReader reader;
        reader.setContentHandler(&h);
        ZnXmlInputSource source;
        source.setData(bytes);
        if (!reader.parse(&source))
            state.SkipWithError("not well-formed");
        last = h.c;
    }
    report(state, doc, last);
}

void zntextFromDevice(benchmark::State &state, const char *name)
{
    const std::string doc = load(name);
    ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        ZnCounter h;
        ZnXmlSimpleReader reader;
        reader.setContentHandler(&h);
        ZnBuffer device(&bytes);
        ZnXmlInputSource source(&device);
        if (!reader.parse(&source))
            state.SkipWithError("not well-formed");
        last = h.c;
    }
    report(state, doc, last);
}

#ifdef ZN_HAVE_EXPAT
void expat(benchmark::State &state, const char *name)
{
    const std::string doc = load(name);
    Counts last;
    for (auto _ : state) {
        Counts c;
        XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
        XML_SetUserData(p, &c);
        XML_SetElementHandler(
            p,
            [](void *u, const XML_Char *, const XML_Char **atts) {
                Counts *c = static_cast<Counts *>(u);
                ++c->elements;
                for (; *atts; atts += 2)
                    ++c->attributes;
            },
            nullptr);
        XML_SetCharacterDataHandler(
            p, [](void *u, const XML_Char *, int len) { static_cast<Counts *>(u)->characters += len; });
        if (XML_Parse(p, doc.data(), int(doc.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("not well-formed");
        XML_ParserFree(p);
        last = c;
    }
    report(state, doc, last);
}
#endif

#ifdef ZN_HAVE_LIBXML2
void libxml2(benchmark::State &state, const char *name)
{
    const std::string doc = load(name);
    Counts last;
    for (auto _ : state) {
        Counts c;
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = [](void *u, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **,
                                int nb, int, const xmlChar **) {
            Counts *c = static_cast<Counts *>(u);
            ++c->elements;
            c->attributes += nb;
        };
        sax.characters = [](void *u, const xmlChar *, int len) { static_cast<Counts *>(u)->characters += len; };
        if (xmlSAXUserParseMemory(&sax, &c, doc.data(), int(doc.size())) != 0)
            state.SkipWithError("not well-formed");
        last = c;
    }
    report(state, doc, last);
}
#endif

int registerAll()
{
    for (const char *name : documents) {
        benchmark::RegisterBenchmark((std::string(name) + "/zntext").c_str(), zntextFromMemory, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/zntext-device").c_str(), zntextFromDevice, name)
            ->Unit(benchmark::kMillisecond);
#ifdef ZN_HAVE_EXPAT
        benchmark::RegisterBenchmark((std::string(name) + "/expat").c_str(), expat, name)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef ZN_HAVE_LIBXML2
        benchmark::RegisterBenchmark((std::string(name) + "/libxml2").c_str(), libxml2, name)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
