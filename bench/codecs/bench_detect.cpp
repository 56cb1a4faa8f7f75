// Content detection over 16 MiB of text: the structural pass, with the
// statistical one over the first 64 KiB included. The texts: English
// (printable ASCII, the word-at-a-time path), Russian in windows-1251 and
// Japanese in Shift_JIS, Russian in UTF-8 (the bytes through the byte-class
// machines that are left).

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

void detect(benchmark::State &state, const ZnByteArray &bytes)
{
    for (auto _ : state) {
        ZnTextCodecDetector detector;
        detector.feed(bytes);
        benchmark::DoNotOptimize(detector.codec());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void detectEnglish(benchmark::State &state)
{
    static const ZnByteArray bytes =
        repeated("US-ASCII", "The quick brown fox jumps over the lazy dog, and the dog sleeps on. Then it rains.\n");
    detect(state, bytes);
}

void detectRussian(benchmark::State &state)
{
    static const ZnByteArray bytes =
        repeated("windows-1251", "Съешь же ещё этих мягких французских булок, да выпей чаю. Text mixed in.\n");
    detect(state, bytes);
}

void detectRussianUtf8(benchmark::State &state)
{
    static const ZnByteArray bytes =
        repeated("UTF-8", "Съешь же ещё этих мягких французских булок, да выпей чаю. Text mixed in.\n");
    detect(state, bytes);
}

void detectJapanese(benchmark::State &state)
{
    static const ZnByteArray bytes = repeated("Shift_JIS", "日本語の文章です。テキストの検出を測ります。\n");
    detect(state, bytes);
}

BENCHMARK(detectEnglish)->Name("detect/english-ascii/zntext")->Unit(benchmark::kMillisecond);
BENCHMARK(detectRussian)->Name("detect/russian-1251/zntext")->Unit(benchmark::kMillisecond);
BENCHMARK(detectRussianUtf8)->Name("detect/russian-utf8/zntext")->Unit(benchmark::kMillisecond);
BENCHMARK(detectJapanese)->Name("detect/japanese-sjis/zntext")->Unit(benchmark::kMillisecond);

} // namespace
