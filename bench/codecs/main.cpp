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
// On a busy machine, --benchmark_repetitions=5 makes the table use medians.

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
            // With --benchmark_repetitions the median stands for the case;
            // otherwise the one run does.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end())
                continue;
            const std::string name = run.run_name.str();
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const std::string key = name.substr(0, slash), impl = name.substr(slash + 1);
            if (!median && medians.count(name))
                continue;
            if (median)
                medians[name] = true;
            if (!rates.count(key))
                order.push_back(key);
            rates[key][impl] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        static const char *const peers[] = {"icu", "iconv", "memcpy"};
        std::printf("\nzntext throughput divided by each peer's (higher is better for zntext):\n");
        std::printf("%-36s %10s %8s %8s %9s\n", "case/text", "zntext MB/s", "vs icu", "vs iconv", "vs memcpy");
        for (const std::string &key : order) {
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
    std::map<std::string, bool> medians;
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
