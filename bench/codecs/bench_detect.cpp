// Content detection over 16 MiB of text, in two forms: "detect", a whole
// detection (the statistical pass over the first 64 KiB included), and
// "detect-structure", the structural pass alone (the window is fed
// untimed). The texts: English (printable ASCII, the word-at-a-time path),
// Russian in windows-1251, Russian in UTF-8 and Japanese in Shift_JIS (the
// bytes through the byte-class machines that are left).

#include <zntext/codecdetector.h>
#include <zntext/codecs.h>

#include <benchmark/benchmark.h>

namespace {

ZnByteArray repeated(const char *codecName, const char *utf8)
{
    const ZnByteArray line = ZnTextCodec::codecForName(codecName)->fromUnicode(ZnString::fromUtf8(utf8));
    ZnByteArray out;
    while (out.size() < 16 * 1024 * 1024)
        out += line;
    return out;
}

const char russian[] = "Съешь же ещё этих мягких французских булок, да выпей чаю. Text mixed in.\n";

const ZnByteArray &text(int which)
{
    static const ZnByteArray texts[] = {
        repeated("US-ASCII", "The quick brown fox jumps over the lazy dog, and the dog sleeps on. Then it rains.\n"),
        repeated("windows-1251", russian),
        repeated("UTF-8", russian),
        repeated("Shift_JIS", "日本語の文章です。テキストの検出を測ります。\n"),
    };
    return texts[which];
}

void detect(benchmark::State &state)
{
    const ZnByteArray &bytes = text(int(state.range(0)));
    for (auto _ : state) {
        ZnTextCodecDetector detector;
        detector.feed(bytes);
        benchmark::DoNotOptimize(detector.codec());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void structure(benchmark::State &state)
{
    const ZnByteArray &bytes = text(int(state.range(0)));
    const ZnSizeType window = ZnTextCodecDetector::statisticsLimit;
    for (auto _ : state) {
        state.PauseTiming();
        ZnTextCodecDetector detector;
        detector.feed(bytes.constData(), window);
        state.ResumeTiming();
        detector.feed(bytes.constData() + window, bytes.size() - window);
        benchmark::DoNotOptimize(detector.bytesFed());
    }
    state.SetBytesProcessed(state.iterations() * (bytes.size() - window));
}

const char *const names[] = {"english-ascii", "russian-1251", "russian-utf8", "japanese-sjis"};

const bool registered = [] {
    for (int i = 0; i < 4; ++i) {
        benchmark::RegisterBenchmark((std::string("detect/") + names[i] + "/zntext").c_str(), detect)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("detect-structure/") + names[i] + "/zntext").c_str(), structure)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
