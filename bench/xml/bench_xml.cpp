// Parsing throughput of the XML reader against expat and libxml2's SAX2
// parser, each counting elements, attributes and characters of text, on the
// documents of ../shared/corpora/xml/ held in memory. The figure to quote is
// the ratio of bytes per second between the rows of one document.
//
// The reader runs in its default mode and again with strict
// well-formedness on ("-strict" rows) and with the conforming feature
// ("-conforming" rows), from memory, from a device holding the document
// ("zntext-device") and fed in 64 KiB pieces through parseContinue over a
// ZnBuffer ("zntext-pieces"), beside expat's XML_Parse and libxml2's
// xmlParseChunk given the same pieces ("expat-pieces", "libxml2-pieces").
// A "zntext-paired" row parses each document in the default and strict
// modes by turns, "zntext-paired-conforming" in the default and conforming
// modes. After the table the run prints each document's strict/default and
// conforming/default ratios of CPU time per parse: from the separate rows,
// and the paired rows' median ratios, the ones to quote on a busy machine.
// Repetitions (the ratio then uses each row's median):
//   xml_bench --benchmark_filter=/zntext --benchmark_repetitions=5
//             --benchmark_enable_random_interleaving=true

#include "tests/corpora.h"

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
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
    std::ifstream in(znCorpusPath(std::string("xml/") + name), std::ios::binary);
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

const char pairedCounter[] = "mode/default";
const ZnString strictFeature("http://zntext.io/xml/features/strict-well-formedness");
const ZnString conformingFeature("http://zntext.io/xml/features/conforming");
constexpr std::size_t PieceSize = 64 * 1024;

// The reader's modes in the rows.
enum Mode { Default, Strict, Conforming };

void setMode(ZnXmlSimpleReader &reader, int mode)
{
    reader.setFeature(strictFeature, mode == Strict);
    reader.setFeature(conformingFeature, mode == Conforming);
}

// A refused document is parsed once more, untimed, for the reader's message,
// so that a row strict mode fails says why.
void refused(benchmark::State &state, const ZnByteArray &bytes, int mode)
{
    struct Catcher : ZnXmlDefaultHandler {
        std::string message;
        bool fatalError(const ZnXmlParseException &e) override
        {
            message = std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) + ": " +
                      e.message().toStdString();
            return false;
        }
    } catcher;
    ZnXmlSimpleReader reader;
    setMode(reader, mode);
    reader.setErrorHandler(&catcher);
    ZnXmlInputSource source;
    source.setData(bytes);
    reader.parse(&source);
    state.SkipWithError(("not well-formed: " + catcher.message).c_str());
}

// A reader in the mode, counting.
struct CountingReader {
    ZnCounter h;
    ZnXmlSimpleReader reader;
    explicit CountingReader(int mode)
    {
        setMode(reader, mode);
        reader.setContentHandler(&h);
    }
};

bool parseFromMemory(const ZnByteArray &bytes, int mode, Counts &counts)
{
    CountingReader r(mode);
    ZnXmlInputSource source;
    source.setData(bytes);
    const bool ok = r.reader.parse(&source);
    counts = r.h.c;
    return ok;
}

void zntextFromMemory(benchmark::State &state, const char *name, int mode)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        if (!parseFromMemory(bytes, mode, last))
            refused(state, bytes, mode);
    }
    report(state, doc, last);
}

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration parses the document in the default mode and in the other
// one, in alternating order, and the counter is the median of the pairs'
// CPU time ratios: on a busy machine the separate rows drift apart by more
// than the difference they are meant to show, a pair much less.
void zntextPaired(benchmark::State &state, const char *name, int other)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    std::vector<double> ratios;
    bool strictFirst = false;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        for (bool second : {strictFirst, !strictFirst}) {
            const int mode = second ? other : Default;
            const double start = threadSeconds();
            const bool ok = parseFromMemory(bytes, mode, last);
            seconds[second] = threadSeconds() - start;
            if (!ok)
                refused(state, bytes, mode);
        }
        if (seconds[0] > 0)
            ratios.push_back(seconds[1] / seconds[0]);
        strictFirst = !strictFirst;
    }
    report(state, doc, last);
    state.SetBytesProcessed(2 * int64_t(state.iterations()) * int64_t(doc.size()));
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        state.counters[pairedCounter] = ratios[ratios.size() / 2];
    }
}

void zntextFromDevice(benchmark::State &state, const char *name, int mode)
{
    const std::string doc = load(name);
    ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        CountingReader r(mode);
        ZnBuffer device(&bytes);
        ZnXmlInputSource source(&device);
        if (!r.reader.parse(&source))
            refused(state, bytes, mode);
        last = r.h.c;
    }
    report(state, doc, last);
}

// The document arrives in 64 KiB pieces: each is appended to a ZnBuffer and
// parseContinue reads it, as a program fed from a socket or a pipe would.
void zntextInPieces(benchmark::State &state, const char *name, int mode)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        CountingReader r(mode);
        ZnBuffer device;
        ZnXmlInputSource source(&device);
        std::size_t at = std::min(PieceSize, doc.size());
        device.appendData(doc.data(), ZnSizeType(at));
        bool ok = r.reader.parse(&source, true);
        while (ok && at < doc.size()) {
            const std::size_t n = std::min(PieceSize, doc.size() - at);
            device.appendData(doc.data() + at, ZnSizeType(n));
            at += n;
            while (ok && device.bytesAvailable() > 0)
                ok = r.reader.parseContinue();
        }
        if (!ok || !r.reader.parseContinue())
            refused(state, bytes, mode);
        last = r.h.c;
    }
    report(state, doc, last);
}

#ifdef ZN_HAVE_EXPAT
void expat(benchmark::State &state, const char *name, bool inPieces)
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
        bool ok = true;
        if (!inPieces) {
            ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
        } else {
            for (std::size_t at = 0; ok && at < doc.size(); at += PieceSize) {
                const std::size_t n = std::min(PieceSize, doc.size() - at);
                ok = XML_Parse(p, doc.data() + at, int(n), at + n == doc.size()) == XML_STATUS_OK;
            }
        }
        if (!ok)
            state.SkipWithError("not well-formed");
        XML_ParserFree(p);
        last = c;
    }
    report(state, doc, last);
}
#endif

#ifdef ZN_HAVE_LIBXML2
void libxml2(benchmark::State &state, const char *name, bool inPieces)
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
        bool ok;
        if (!inPieces) {
            ok = xmlSAXUserParseMemory(&sax, &c, doc.data(), int(doc.size())) == 0;
        } else {
            // The push parser, given the first piece to create it and then the others.
            const std::size_t first = std::min(PieceSize, doc.size());
            xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &c, doc.data(), int(first), nullptr);
            ok = ctxt != nullptr;
            for (std::size_t at = first; ok && at < doc.size(); at += PieceSize) {
                const std::size_t n = std::min(PieceSize, doc.size() - at);
                ok = xmlParseChunk(ctxt, doc.data() + at, int(n), 0) == 0;
            }
            ok = ok && xmlParseChunk(ctxt, nullptr, 0, 1) == 0 && ctxt->wellFormed;
            if (ctxt)
                xmlFreeParserCtxt(ctxt);
        }
        if (!ok)
            state.SkipWithError("not well-formed");
        last = c;
    }
    report(state, doc, last);
}
#endif

// The reader's rows: each in every mode.
struct ZnVariant {
    const char *row;
    void (*run)(benchmark::State &, const char *, int);
};
const ZnVariant znVariants[] = {
    {"zntext", zntextFromMemory}, {"zntext-device", zntextFromDevice}, {"zntext-pieces", zntextInPieces}};
const char *const modeSuffixes[] = {"", "-strict", "-conforming"};
const char *const pairedRows[] = {nullptr, "zntext-paired", "zntext-paired-conforming"};

int registerAll()
{
    for (const char *name : documents) {
        if (!znCorpusExists(std::string("xml/") + name)) {
            std::fprintf(stderr, "skipping %s: %s\n", name, znCorpusMissing(std::string("xml/") + name).c_str());
            continue;
        }
        for (const ZnVariant &v : znVariants) {
            for (int mode : {Default, Strict, Conforming}) {
                const std::string row = std::string(name) + "/" + v.row + modeSuffixes[mode];
                benchmark::RegisterBenchmark(row.c_str(), v.run, name, mode)->Unit(benchmark::kMillisecond);
            }
        }
        for (int mode : {Strict, Conforming})
            benchmark::RegisterBenchmark((std::string(name) + "/" + pairedRows[mode]).c_str(), zntextPaired, name, mode)
                ->Unit(benchmark::kMillisecond);
#ifdef ZN_HAVE_EXPAT
        benchmark::RegisterBenchmark((std::string(name) + "/expat").c_str(), expat, name, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/expat-pieces").c_str(), expat, name, true)
            ->Unit(benchmark::kMillisecond);
#endif
#ifdef ZN_HAVE_LIBXML2
        benchmark::RegisterBenchmark((std::string(name) + "/libxml2").c_str(), libxml2, name, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/libxml2-pieces").c_str(), libxml2, name, true)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}

const int registered = registerAll();

// Passes every report on to the display reporter the flags chose and keeps
// each row's CPU time per parse (the median when there are repetitions), to
// print the strict/default ratios at the end: after the table on the
// console, on the error stream for the JSON and CSV formats.
class StrictRatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit StrictRatioReporter(benchmark::BenchmarkReporter *display) : display(display) {}

    bool ReportContext(const Context &context) override { return display->ReportContext(context); }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            Row &row = rows[run.run_name.function_name];
            const auto paired = run.counters.find(pairedCounter);
            const double ratio = paired == run.counters.end() ? -1 : double(paired->second);
            if (run.error_occurred) {
                row.error = run.error_message;
            } else if (run.run_type == Run::RT_Iteration) {
                row.times.push_back(run.GetAdjustedCPUTime());
                row.ratios.push_back(ratio);
            } else if (run.aggregate_name == "median") {
                row.median = run.GetAdjustedCPUTime();
                row.medianRatio = ratio;
            }
        }
        display->ReportRuns(runs);
    }

    void Finalize() override
    {
        display->Finalize();
        const bool console = dynamic_cast<benchmark::ConsoleReporter *>(display) != nullptr;
        std::ostream &out = console ? display->GetOutputStream() : display->GetErrorStream();
        for (int mode : {Strict, Conforming})
            printModeRatios(out, mode);
        printPeerRatios(out);
    }

private:
    void printModeRatios(std::ostream &out, int mode)
    {
        std::string table;
        char cell[64];
        for (const char *name : documents) {
            std::string line;
            bool any = false;
            auto add = [&](const std::string &ratio) {
                any = any || !ratio.empty();
                std::snprintf(cell, sizeof cell, " %14s", ratio.empty() ? "-" : ratio.c_str());
                line += cell;
            };
            for (const ZnVariant &v : znVariants) {
                const std::string plain = std::string(name) + "/" + v.row;
                add(ratioOf(plain, plain + modeSuffixes[mode]));
            }
            add(pairedRatioOf(std::string(name) + "/" + pairedRows[mode]));
            if (any) {
                std::snprintf(cell, sizeof cell, "%-22s", name);
                table += cell + line + "\n";
            }
        }
        if (table.empty())
            return;
        std::string head;
        for (const ZnVariant &v : znVariants) {
            std::snprintf(cell, sizeof cell, " %14s", v.row);
            head += cell;
        }
        std::snprintf(cell, sizeof cell, " %24s", pairedRows[mode]);
        head += cell;
        out << "\n"
            << (modeSuffixes[mode] + 1) << "/default, CPU time per parse" << (medians ? " (medians)" : "") << ":\n"
            << std::string(22, ' ') << head << "\n"
            << table;
    }

    // The peers' time per parse over the reader's, in 64 KiB pieces (above
    // 1: the reader is faster), default and conforming.
    void printPeerRatios(std::ostream &out)
    {
        const char *const columns[][2] = {{"expat-pieces", "zntext-pieces"},
                                          {"libxml2-pieces", "zntext-pieces"},
                                          {"expat-pieces", "zntext-pieces-conforming"},
                                          {"libxml2-pieces", "zntext-pieces-conforming"},
                                          {"expat", "zntext"},
                                          {"libxml2", "zntext"}};
        std::string table;
        char cell[64];
        for (const char *name : documents) {
            std::string line;
            bool any = false;
            for (const auto &c : columns) {
                const std::string r = ratioOf(std::string(name) + "/" + c[1], std::string(name) + "/" + c[0]);
                any = any || !r.empty();
                std::snprintf(cell, sizeof cell, " %12s", r.empty() ? "-" : r.c_str());
                line += cell;
            }
            if (any) {
                std::snprintf(cell, sizeof cell, "%-22s", name);
                table += cell + line + "\n";
            }
        }
        if (table.empty())
            return;
        out << "\npeer/zntext, CPU time per parse (above 1: zntext is faster)" << (medians ? " (medians)" : "") << ":\n"
            << std::string(22, ' ') << "   expat/pcs  libxml2/pcs expat/pcs-cf libx2/pcs-cf  expat/whole libx2/whole\n"
            << table;
    }

    struct Row {
        std::vector<double> times, ratios; // ratios: the paired row's counter
        double median = -1, medianRatio = -1;
        std::string error;
    };

    static double meanOf(const std::vector<double> &values)
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return values.empty() ? -1 : sum / double(values.size());
    }

    static std::string format(double ratio)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", ratio);
        return text;
    }

    // The row's time per parse, or a negative number when it has none.
    double timeOf(const Row &row)
    {
        if (row.median >= 0) {
            medians = true;
            return row.median;
        }
        return meanOf(row.times);
    }

    std::string pairedRatioOf(const std::string &paired)
    {
        const auto p = rows.find(paired);
        if (p == rows.end())
            return std::string();
        if (!p->second.error.empty())
            return "refused";
        const double ratio = p->second.medianRatio >= 0 ? p->second.medianRatio : meanOf(p->second.ratios);
        return ratio < 0 ? std::string() : format(ratio);
    }

    // "1.023", "refused" when either row failed, "" when a row did not run.
    std::string ratioOf(const std::string &plain, const std::string &strict)
    {
        const auto p = rows.find(plain), s = rows.find(strict);
        if (p == rows.end() || s == rows.end())
            return std::string();
        if (!p->second.error.empty() || !s->second.error.empty())
            return "refused";
        const double a = timeOf(p->second), b = timeOf(s->second);
        if (a <= 0 || b < 0)
            return std::string();
        return format(b / a);
    }

    benchmark::BenchmarkReporter *display;
    std::map<std::string, Row> rows;
    bool medians = false;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StrictRatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
