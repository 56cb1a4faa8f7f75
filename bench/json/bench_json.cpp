// JSON text and binary JSON against their peers, on every document of
// ../shared/corpora/json/benchmark/, in one run:
//   text/zntext        ZnJsonDocument::fromJson (the tree, freed)
//   text/rapidjson     RapidJSON's DOM parse (default flags, pool allocator)
//   text/simdjson      simdjson's DOM parse alone (reused parser, padded text)
//   write/zntext       toRawData of the tree
//   write/msgpack      MessagePack's pack of the same data (from a plain
//                      C++ tree of UTF-8 strings, numbers, vectors)
//   load/zntext        fromBinaryData of the block, then a walk of every value and key
//   load/msgpack       MessagePack's unpack, then the same walk
//   validate/zntext    block validation alone
// Every figure counts the bytes of the JSON text, so MB/s compare directly.
// The closing table gives zntext's speed over each peer's (>1: zntext ahead).

#include <zntext/binaryjson.h>

#include <benchmark/benchmark.h>

#include "corelib/jsonkeycache_p.h"
#include "tests/corpora.h"

#include <rapidjson/document.h>
#include <simdjson.h>

#ifdef ZN_HAVE_MSGPACK
#include <msgpack.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty string rather than an error, since nothing is
// inserted into the string stream. Binary mode keeps the bytes as they are on disk.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The walk that reads every value and key: a sum of numbers and lengths,
// so that no read can be left out.
struct Sum {
    double numbers = 0;
    std::size_t lengths = 0;
    std::size_t values = 0;
};

// Recurses depth first, so the stack grows with the nesting of the document. The value is counted
// before the switch, so a null, which lands in default, still counts. For {"a":[1,true]} the
// result is values 4, numbers 1 and lengths 2: one for the key, one for true.
void walk(const ZnJsonValue &v, Sum &s)
{
    ++s.values;
    switch (v.type()) {
    case ZnJsonValue::Bool:
        s.lengths += v.toBool();
        break;
    case ZnJsonValue::Double:
        s.numbers += v.toDouble();
        break;
    case ZnJsonValue::String:
        s.lengths += std::size_t(v.toString().size());
        break;
    case ZnJsonValue::Array:
        for (const ZnJsonValue &e : v.toArray())
            walk(e, s);
        break;
    case ZnJsonValue::Object:
        for (const ZnJsonObject::Member &m : v.toObject()) {
            s.lengths += std::size_t(m.key.size());
            walk(m.value, s);
        }
        break;
    default:
        break;
    }
}

#ifdef ZN_HAVE_MSGPACK
// The data as a MessagePack user holds it.
struct Node {
    // Tells which of the fields below holds the value; the others keep their defaults. Children
    // are held by value, so destroying the root frees the whole tree.
    enum Kind { Null, Bool, Integer, Double, String, Array, Object } kind = Null;
    bool b = false;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
    std::vector<Node> elements;
    std::vector<std::pair<std::string, Node>> members;
};

// Makes a deep copy with strings already converted to UTF-8, which keeps that conversion out of
// the time of write/msgpack. A null matches no case and leaves kind at Null.
Node nodeOf(const ZnJsonValue &v)
{
    Node n;
    switch (v.type()) {
    case ZnJsonValue::Bool:
        n.kind = Node::Bool;
        n.b = v.toBool();
        break;
    case ZnJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 9e18 in size fit an int64, whose limit is about 9.22e18, so the cast
        // can't overflow. 3.0 becomes Integer 3 and 2.5 stays a Double; 1e19 is whole but too
        // large, so it stays a Double as well.
        if (d == std::floor(d) && std::fabs(d) < 9e18) {
            n.kind = Node::Integer;
            n.i = std::int64_t(d);
        } else {
            n.kind = Node::Double;
            n.d = d;
        }
        break;
    }
    case ZnJsonValue::String:
        n.kind = Node::String;
        n.s = v.toString().toStdString();
        break;
    case ZnJsonValue::Array:
        n.kind = Node::Array;
        for (const ZnJsonValue &e : v.toArray())
            n.elements.push_back(nodeOf(e));
        break;
    case ZnJsonValue::Object:
        n.kind = Node::Object;
        for (const ZnJsonObject::Member &m : v.toObject())
            n.members.emplace_back(m.key.toStdString(), nodeOf(m.value));
        break;
    default:
        break;
    }
    return n;
}

// Writes depth first: a header with the count or length, then the contents. The count must equal
// the number of items that follow, or a reader would take later bytes for the wrong value. An
// array [1,"ab"] becomes an array header of 2, the integer, a string header of 2 and two bytes.
void pack(msgpack_packer &p, const Node &n)
{
    switch (n.kind) {
    case Node::Null:
        msgpack_pack_nil(&p);
        break;
    case Node::Bool:
        n.b ? msgpack_pack_true(&p) : msgpack_pack_false(&p);
        break;
    case Node::Integer:
        // MessagePack picks the shortest encoding, so 5 takes a single byte. Numbers from zero up
        // come back as POSITIVE_INTEGER and those below as NEGATIVE_INTEGER, hence the two integer
        // cases in the walk below.
        msgpack_pack_int64(&p, n.i);
        break;
    case Node::Double:
        msgpack_pack_double(&p, n.d);
        break;
    case Node::String:
        msgpack_pack_str(&p, n.s.size());
        msgpack_pack_str_body(&p, n.s.data(), n.s.size());
        break;
    case Node::Array:
        msgpack_pack_array(&p, n.elements.size());
        for (const Node &e : n.elements)
            pack(p, e);
        break;
    case Node::Object:
        msgpack_pack_map(&p, n.members.size());
        for (const auto &m : n.members) {
            msgpack_pack_str(&p, m.first.size());
            msgpack_pack_str_body(&p, m.first.data(), m.first.size());
            pack(p, m.second);
        }
        break;
    }
}

// Mirrors the walk over ZnJsonValue, so that both load benchmarks do the same visits and
// additions. String sizes here are UTF-8 bytes; the sums of the two walks are not compared with
// each other.
void walk(const msgpack_object &o, Sum &s)
{
    ++s.values;
    switch (o.type) {
    case MSGPACK_OBJECT_BOOLEAN:
        s.lengths += o.via.boolean;
        break;
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        s.numbers += double(o.via.u64);
        break;
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        s.numbers += double(o.via.i64);
        break;
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
        // The unpacker widens a 32-bit float to double and stores it in f64 too, so one read
        // serves both types.
        s.numbers += o.via.f64;
        break;
    case MSGPACK_OBJECT_STR:
        s.lengths += o.via.str.size;
        break;
    case MSGPACK_OBJECT_ARRAY:
        for (std::uint32_t i = 0; i < o.via.array.size; ++i)
            walk(o.via.array.ptr[i], s);
        break;
    case MSGPACK_OBJECT_MAP:
        for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
            // The key is read as a string without a look at its type. This relies on pack(), which
            // writes map keys with msgpack_pack_str.
            s.lengths += o.via.map.ptr[i].key.via.str.size;
            walk(o.via.map.ptr[i].val, s);
        }
        break;
    default:
        break;
    }
}
#endif

// One document in the forms the benchmarks start from, prepared before any timing. The benchmarks
// share it through a const pointer, so it has to outlive the run.
struct Input {
    std::string name;
    std::string text;
    // simdjson loads wide blocks that may reach past the end of the text, so it needs a copy with
    // spare bytes behind it. This type can't be copied, which makes Input movable but not
    // copyable.
    simdjson::padded_string padded;
    ZnJsonDocument doc;
    ZnByteArray block;
#ifdef ZN_HAVE_MSGPACK
    Node node;
    std::string packed;
#endif
};

// Must come after the timing loop, when iterations() is the number actually run. With 1,000
// iterations over a 2,000,000-byte text it reports 2,000,000,000 bytes, however small the binary
// form is.
void setBytes(benchmark::State &state, const Input &in)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.text.size()));
}

void textZnText(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnJsonDocument d = ZnJsonDocument::fromJson(ZnByteArrayView(in->text.data(), ZnSizeType(in->text.size())));
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

void textRapidJson(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        // Declared inside the loop, so setting up and releasing the memory pool is timed in each
        // pass, as freeing the tree is for zntext.
        rapidjson::Document d;
        d.Parse(in->text.data(), in->text.size());
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

void textSimdjson(benchmark::State &state, const Input *in)
{
    // Lives outside the loop so that its buffers are reused from pass to pass. The root element
    // points into the parser's memory and is valid until the next parse.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(in->padded);
        benchmark::DoNotOptimize(root);
    }
    setBytes(state, *in);
}

void writeZnText(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        int size = 0;
        const char *b = ZnBinaryJson::toRawData(in->doc, &size);
        benchmark::DoNotOptimize(b);
        // The buffer belongs to this loop and would leak in each pass without the free. The
        // release is part of the time, as msgpack_sbuffer_destroy is in writeMsgpack.
        std::free(const_cast<char *>(b));
    }
    setBytes(state, *in);
}

void loadZnText(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnJsonDocument d = ZnBinaryJson::fromBinaryData(in->block);
        Sum s;
        // walk() takes a value, not a document, so the root is first wrapped as an object or array
        // value.
        walk(d.isObject() ? ZnJsonValue(d.object()) : ZnJsonValue(d.array()), s);
        benchmark::DoNotOptimize(s);
    }
    setBytes(state, *in);
}

void validateZnText(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        bool ok = ZnBinaryJsonPrivate::validate(in->block.constData(), std::uint64_t(in->block.size()));
        benchmark::DoNotOptimize(ok);
    }
    setBytes(state, *in);
}

#ifdef ZN_HAVE_MSGPACK
void writeMsgpack(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        msgpack_sbuffer buffer;
        // The buffer starts empty in each pass, so its growth is timed along with the packing.
        msgpack_sbuffer_init(&buffer);
        msgpack_packer packer;
        msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
        pack(packer, in->node);
        benchmark::DoNotOptimize(buffer.data);
        msgpack_sbuffer_destroy(&buffer);
    }
    setBytes(state, *in);
}

void loadMsgpack(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        msgpack_unpacked result;
        msgpack_unpacked_init(&result);
        // Unpacking starts at this offset and moves it past the object it read, so it has to be
        // zero again for each pass.
        std::size_t offset = 0;
        if (msgpack_unpack_next(&result, in->packed.data(), in->packed.size(), &offset) != MSGPACK_UNPACK_SUCCESS)
            state.SkipWithError("unpack failed");
        Sum s;
        walk(result.data, s);
        benchmark::DoNotOptimize(s);
        // The unpacked objects live in memory owned by result, so this has to wait until the walk
        // is done.
        msgpack_unpacked_destroy(&result);
    }
    setBytes(state, *in);
}
#endif

// Keeps the time per iteration of every run for the closing table: the
// least of the repetitions (--benchmark_repetitions), the one least disturbed.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // Means, medians and other aggregates are passed over, as are failed runs; a failed
            // benchmark thus has no entry and shows as "-" in the table.
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second. 250 microseconds gives 250 / 1e6 = 0.00025 s, so runs with
            // different units compare directly.
            const double t = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto it = seconds.find(r.benchmark_name());
            if (it == seconds.end() || t < it->second)
                seconds[r.benchmark_name()] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration by full benchmark name, such as "text/zntext/DOCUMENT". main() reads
    // it after the run.
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv)
{
    static std::vector<Input> inputs;
    std::vector<fs::path> files;
    if (znCorpusExists("json/benchmark")) {
        for (const fs::directory_entry &e : fs::directory_iterator(znCorpusPath("json/benchmark")))
            if (e.path().extension() == ".json")
                files.push_back(e.path());
    } else {
        std::fprintf(stderr, "no benchmarks: %s\n", znCorpusMissing("json/benchmark").c_str());
    }
    // Directory iteration has no defined order; sorting keeps the benchmarks and table rows in the
    // same order from run to run.
    std::sort(files.begin(), files.end());
    inputs.reserve(files.size());
    for (const fs::path &p : files) {
        Input in;
        in.name = p.stem().string();
        in.text = readFile(p);
        in.padded = simdjson::padded_string(in.text);
        in.doc = ZnJsonDocument::fromJson(ZnByteArrayView(in.text.data(), ZnSizeType(in.text.size())));
        // A text that doesn't parse is dropped before registration, so it gets neither benchmarks
        // nor a table row.
        if (in.doc.isNull())
            continue;
        in.block = ZnBinaryJson::toBinaryData(in.doc);
#ifdef ZN_HAVE_MSGPACK
        in.node = nodeOf(in.doc.isObject() ? ZnJsonValue(in.doc.object()) : ZnJsonValue(in.doc.array()));
        msgpack_sbuffer buffer;
        msgpack_sbuffer_init(&buffer);
        msgpack_packer packer;
        msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
        pack(packer, in.node);
        // Copies the packed bytes out before the buffer is destroyed; loadMsgpack decodes this
        // copy.
        in.packed.assign(buffer.data, buffer.size);
        msgpack_sbuffer_destroy(&buffer);
#endif
        inputs.push_back(std::move(in));
    }
    struct Pair {
        const char *work, *peer;
    };
    // Each entry is one ratio column. The strings are name prefixes: "/" and the document's name
    // are added for the lookup, so they must match the names registered below.
    const Pair pairs[] = {
        {"text/zntext", "text/rapidjson"},
        {"text/zntext", "text/simdjson"},
#ifdef ZN_HAVE_MSGPACK
        {"write/zntext", "write/msgpack"},
        {"load/zntext", "load/msgpack"},
#endif
    };
    for (const Input &in : inputs) {
        // Points into inputs, which must not grow or shrink from here on, because the registered
        // benchmarks keep the pointer.
        const Input *p = &in;
        benchmark::RegisterBenchmark(("text/zntext/" + in.name).c_str(), textZnText, p);
        benchmark::RegisterBenchmark(("text/rapidjson/" + in.name).c_str(), textRapidJson, p);
        benchmark::RegisterBenchmark(("text/simdjson/" + in.name).c_str(), textSimdjson, p);
        benchmark::RegisterBenchmark(("write/zntext/" + in.name).c_str(), writeZnText, p);
        benchmark::RegisterBenchmark(("load/zntext/" + in.name).c_str(), loadZnText, p);
        benchmark::RegisterBenchmark(("validate/zntext/" + in.name).c_str(), validateZnText, p);
#ifdef ZN_HAVE_MSGPACK
        benchmark::RegisterBenchmark(("write/msgpack/" + in.name).c_str(), writeMsgpack, p);
        benchmark::RegisterBenchmark(("load/msgpack/" + in.name).c_str(), loadMsgpack, p);
#endif
    }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // zntext's speed over each peer's, per document and as a geometric mean.
    std::printf("\n%-16s", "document");
    // Builds the heading from the two prefixes: "text/zntext" and "text/rapidjson" give "text vs
    // rapidjson".
    for (const Pair &p : pairs)
        std::printf(" %14s", (std::string(p.work).substr(0, std::string(p.work).find('/')) + " vs " +
                              std::string(p.peer).substr(std::string(p.peer).find('/') + 1))
                                 .c_str());
    std::printf(" %14s\n", "validate MB/s");
    std::vector<double> logSum(std::size(pairs), 0);
    std::vector<int> counted(std::size(pairs), 0);
    for (const Input &in : inputs) {
        std::printf("%-16s", in.name.c_str());
        for (std::size_t k = 0; k < std::size(pairs); ++k) {
            auto w = collector.seconds.find(std::string(pairs[k].work) + "/" + in.name);
            auto q = collector.seconds.find(std::string(pairs[k].peer) + "/" + in.name);
            // Happens when either side was filtered out on the command line or failed. The pair is
            // then left out of the mean as well.
            if (w == collector.seconds.end() || q == collector.seconds.end()) {
                std::printf(" %14s", "-");
                continue;
            }
            // Both sides process the same text, so the ratio of speeds is the inverse ratio of
            // times: 3 ms for the peer and 2 ms for zntext give 1.50x.
            const double ratio = q->second / w->second;
            // Summing logarithms gives the geometric mean at the end, in which opposite ratios
            // cancel: 2.0 and 0.5 average to 1.00x, where an arithmetic mean would give 1.25x.
            logSum[k] += std::log(ratio);
            ++counted[k];
            std::printf(" %13.2fx", ratio);
        }
        auto v = collector.seconds.find("validate/zntext/" + in.name);
        if (v != collector.seconds.end())
            std::printf(" %14.0f", double(in.text.size()) / v->second / 1e6);
        std::printf("\n");
    }
    std::printf("%-16s", "geometric mean");
    // A column without a single ratio prints "-", which also avoids dividing by zero.
    for (std::size_t k = 0; k < std::size(pairs); ++k)
        if (counted[k])
            std::printf(" %13.2fx", std::exp(logSum[k] / counted[k]));
        else
            std::printf(" %14s", "-");
    std::printf("\n");
    return 0;
}
