// bench_codecs' main(): runs every registered benchmark, then prints how fast
// zntext is next to its peers on the same input.
//
// Convention for the files of this folder: a benchmark is named
// "CASE/TEXT/IMPL" (e.g. "utf8-decode/mixed/icu"), where IMPL is "zntext" or
// a peer ("icu", "iconv", "memcpy"), and reports the bytes of its *input*
// through SetBytesProcessed, the same count for every IMPL of a CASE/TEXT.
// Then the ratio of two rates is the inverse ratio of their times: the
// closing table divides zntext's rate by each peer's. A peer that is not
// available skips its benchmark (SkipWithError) and gets no column entry.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end())
                continue;
            std::string name = run.benchmark_name();
            // Repetitions and arguments add "/..." or ":..." parts after IMPL; cut at the third part.
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            rates[name.substr(0, slash)][name.substr(slash + 1)] = rate->second.value;
            if (order.empty() || order.back() != name.substr(0, slash))
                order.push_back(name.substr(0, slash));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        static const char *const peers[] = {"icu", "iconv", "memcpy"};
        std::printf("\nzntext throughput divided by each peer's (higher is better for zntext):\n");
        std::printf("%-36s %10s %8s %8s %9s\n", "case/text", "zntext MB/s", "vs icu", "vs iconv", "vs memcpy");
        std::map<std::string, bool> shown;
        for (const std::string &key : order) {
            if (shown[key])
                continue;
            shown[key] = true;
            const auto &impls = rates.at(key);
            const auto zn = impls.find("zntext");
            if (zn == impls.end() || zn->second <= 0)
                continue;
            std::printf("%-36s %10.0f", key.c_str(), zn->second / 1e6);
            for (const char *peer : peers) {
                const auto p = impls.find(peer);
                if (p == impls.end() || p->second <= 0)
                    std::printf(" %8s", "-");
                else
                    std::printf(" %8.2f", zn->second / p->second);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> rates;
    std::vector<std::string> order;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
