// Parsing throughput of the XML reader against expat and libxml2's SAX2
// parser, each counting elements, attributes and characters of text, on the
// documents of ../shared/corpora/xml/ held in memory. The figure to quote is
// the ratio of bytes per second between the rows of one document.
//
// The reader runs in its default mode and again with strict
// well-formedness on ("-strict" rows), and a "zntext-paired" row parses each
// document in both modes by turns. After the table the run prints each
// document's strict/default ratio of CPU time per parse: from the separate
// rows, and the paired row's median ratio, the one to quote on a busy
// machine. Repetitions (the ratio then uses each row's median):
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

const char pairedCounter[] = "strict/default";
const ZnString strictFeature("http://zntext.io/xml/features/strict-well-formedness");

// A refused document is parsed once more, untimed, for the reader's message,
// so that a row strict mode fails says why.
void refused(benchmark::State &state, const ZnByteArray &bytes, bool strict)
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
    reader.setFeature(strictFeature, strict);
    reader.setErrorHandler(&catcher);
    ZnXmlInputSource source;
    source.setData(bytes);
    reader.parse(&source);
    state.SkipWithError(("not well-formed: " + catcher.message).c_str());
}

bool parseFromMemory(const ZnByteArray &bytes, bool strict, Counts &counts)
{
    ZnCounter h;
    ZnXmlSimpleReader reader;
    reader.setFeature(strictFeature, strict);
    reader.setContentHandler(&h);
    ZnXmlInputSource source;
    source.setData(bytes);
    const bool ok = reader.parse(&source);
    counts = h.c;
    return ok;
}

void zntextFromMemory(benchmark::State &state, const char *name, bool strict)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        if (!parseFromMemory(bytes, strict, last))
            refused(state, bytes, strict);
    }
    report(state, doc, last);
}

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration parses the document in both modes, in alternating order,
// and the counter "strict/default" is the median of the pairs' CPU time
// ratios: on a busy machine the separate rows drift apart by more than the
// difference they are meant to show, a pair much less.
void zntextPaired(benchmark::State &state, const char *name)
{
    const std::string doc = load(name);
    const ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    std::vector<double> ratios;
    bool strictFirst = false;
    for (auto _ : state) {
        double seconds[2] = {0, 0};
        for (bool strict : {strictFirst, !strictFirst}) {
            const double start = threadSeconds();
            const bool ok = parseFromMemory(bytes, strict, last);
            seconds[strict] = threadSeconds() - start;
            if (!ok)
                refused(state, bytes, strict);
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

void zntextFromDevice(benchmark::State &state, const char *name, bool strict)
{
    const std::string doc = load(name);
    ZnByteArray bytes(doc.data(), ZnSizeType(doc.size()));
    Counts last;
    for (auto _ : state) {
        ZnCounter h;
        ZnXmlSimpleReader reader;
        reader.setFeature(strictFeature, strict);
        reader.setContentHandler(&h);
        ZnBuffer device(&bytes);
        ZnXmlInputSource source(&device);
        if (!reader.parse(&source))
            refused(state, bytes, strict);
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

// The reader's rows: each in the default mode and in strict mode.
struct ZnVariant {
    const char *row;
    void (*run)(benchmark::State &, const char *, bool);
};
const ZnVariant znVariants[] = {{"zntext", zntextFromMemory}, {"zntext-device", zntextFromDevice}};
const char strictSuffix[] = "-strict";
const char pairedRow[] = "zntext-paired";

int registerAll()
{
    for (const char *name : documents) {
        if (!znCorpusExists(std::string("xml/") + name)) {
            std::fprintf(stderr, "skipping %s: %s\n", name, znCorpusMissing(std::string("xml/") + name).c_str());
            continue;
        }
        for (const ZnVariant &v : znVariants) {
            for (bool strict : {false, true}) {
                const std::string row = std::string(name) + "/" + v.row + (strict ? strictSuffix : "");
                benchmark::RegisterBenchmark(row.c_str(), v.run, name, strict)->Unit(benchmark::kMillisecond);
            }
        }
        benchmark::RegisterBenchmark((std::string(name) + "/" + pairedRow).c_str(), zntextPaired, name)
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
                add(ratioOf(plain, plain + strictSuffix));
            }
            add(pairedRatioOf(std::string(name) + "/" + pairedRow));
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
        std::snprintf(cell, sizeof cell, " %14s", pairedRow);
        head += cell;
        out << "\nstrict/default, CPU time per parse" << (medians ? " (medians)" : "") << ":\n"
            << std::string(22, ' ') << head << "\n"
            << table;
    }

private:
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
