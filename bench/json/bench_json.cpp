// Loading a document from its binary block against parsing its JSON text
// into the same tree, on the documents of ../shared/corpora/json/benchmark/.
//
// Every figure counts the bytes of the JSON text, so MB/s compare directly:
//   text/rapidjson   ZnJsonDocument::fromJson (RapidJSON SAX into the tree)
//   text/simdjson    simdjson's DOM parse, then the DOM into the same tree
//   parse/simdjson   simdjson's DOM parse alone (no tree of ours)
//   block/validate   fromBinaryData with validation
//   block/skip       fromBinaryData with SkipValidation
//   block/check      validation alone
//   block/write      toBinaryData of the tree
// The ratio to quote is text/<fastest> time over block/validate time.

#include <zntext/binaryjson.h>

#include <benchmark/benchmark.h>

#include "corelib/jsonkeycache_p.h"
#include "tests/corpora.h"

#ifdef ZN_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Input {
    std::string name;
    std::string text;
    ZnJsonDocument doc;
    ZnByteArray block;
};

#ifdef ZN_HAVE_SIMDJSON
// The library's own key sharing, so that the peer path builds its tree at the
// same cost as the loaders.
using ZnJsonPrivate::KeyCache;

ZnJsonValue convert(simdjson::dom::element e, KeyCache &keys)
{
    switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
        simdjson::dom::array a = e.get_array();
        ZnJsonArray out;
        out.reserve(ZnSizeType(a.size()));
        for (simdjson::dom::element c : a)
            out.append(convert(c, keys));
        return out;
    }
    case simdjson::dom::element_type::OBJECT: {
        ZnJsonObject out;
        for (simdjson::dom::key_value_pair kv : e.get_object())
            out.insert(keys.get(kv.key.data(), kv.key.size(),
                                [&] { return ZnString::fromUtf8(kv.key.data(), ZnSizeType(kv.key.size())); }),
                       convert(kv.value, keys));
        return out;
    }
    case simdjson::dom::element_type::INT64:
        return double(int64_t(e));
    case simdjson::dom::element_type::UINT64:
        return double(uint64_t(e));
    case simdjson::dom::element_type::DOUBLE:
        return double(e);
    case simdjson::dom::element_type::STRING: {
        std::string_view s = e;
        return ZnString::fromUtf8(s.data(), ZnSizeType(s.size()));
    }
    case simdjson::dom::element_type::BOOL:
        return bool(e);
    default:
        return ZnJsonValue();
    }
}
#endif

void setBytes(benchmark::State &state, const Input &in)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.text.size()));
}

void textRapidJson(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnJsonDocument d = ZnJsonDocument::fromJson(ZnByteArrayView(in->text.data(), ZnSizeType(in->text.size())));
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

#ifdef ZN_HAVE_SIMDJSON
void textSimdjson(benchmark::State &state, const Input *in)
{
    simdjson::dom::parser parser;
    simdjson::padded_string padded(in->text);
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(padded);
        std::unique_ptr<KeyCache> keys(new KeyCache);
        ZnJsonValue v = convert(root, *keys);
        ZnJsonDocument d = v.isObject() ? ZnJsonDocument(v.toObject()) : ZnJsonDocument(v.toArray());
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

void parseSimdjson(benchmark::State &state, const Input *in)
{
    simdjson::dom::parser parser;
    simdjson::padded_string padded(in->text);
    for (auto _ : state) {
        simdjson::dom::element root = parser.parse(padded);
        benchmark::DoNotOptimize(root);
    }
    setBytes(state, *in);
}
#endif

void blockValidate(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnJsonDocument d = ZnBinaryJson::fromBinaryData(in->block);
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

void blockSkip(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnJsonDocument d = ZnBinaryJson::fromBinaryData(in->block, ZnBinaryJson::SkipValidation);
        benchmark::DoNotOptimize(d);
    }
    setBytes(state, *in);
}

void blockCheck(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        bool ok = ZnBinaryJsonPrivate::validate(in->block.constData(), std::uint64_t(in->block.size()));
        benchmark::DoNotOptimize(ok);
    }
    setBytes(state, *in);
}

void blockWrite(benchmark::State &state, const Input *in)
{
    for (auto _ : state) {
        ZnByteArray b = ZnBinaryJson::toBinaryData(in->doc);
        benchmark::DoNotOptimize(b);
    }
    setBytes(state, *in);
}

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
    std::sort(files.begin(), files.end());
    inputs.reserve(files.size());
    for (const fs::path &p : files) {
        Input in;
        in.name = p.stem().string();
        in.text = readFile(p);
        in.doc = ZnJsonDocument::fromJson(ZnByteArrayView(in.text.data(), ZnSizeType(in.text.size())));
        if (in.doc.isNull())
            continue;
        in.block = ZnBinaryJson::toBinaryData(in.doc);
        inputs.push_back(std::move(in));
    }
    for (const Input &in : inputs) {
        benchmark::RegisterBenchmark(("text/rapidjson/" + in.name).c_str(), textRapidJson, &in);
#ifdef ZN_HAVE_SIMDJSON
        benchmark::RegisterBenchmark(("text/simdjson/" + in.name).c_str(), textSimdjson, &in);
        benchmark::RegisterBenchmark(("parse/simdjson/" + in.name).c_str(), parseSimdjson, &in);
#endif
        benchmark::RegisterBenchmark(("block/validate/" + in.name).c_str(), blockValidate, &in);
        benchmark::RegisterBenchmark(("block/skip/" + in.name).c_str(), blockSkip, &in);
        benchmark::RegisterBenchmark(("block/check/" + in.name).c_str(), blockCheck, &in);
        benchmark::RegisterBenchmark(("block/write/" + in.name).c_str(), blockWrite, &in);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
