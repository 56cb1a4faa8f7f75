// fuzz_detect: random bytes through the content detector. Never a crash;
// every confidence in [0, 1] and their sum at most 1; the candidates of the
// bytes fed in one piece equal those of the same bytes fed in pieces cut at
// points drawn from a generator seeded with the input; the one-shot call
// agrees with both. Byte 0 seeds the cuts, the rest is the payload (capped
// at 80 KiB, past the statistical window).

#include <zntext/codecdetector.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_detect: %s\n", what);
        std::abort();
    }
}

void checkSame(const ZnList<ZnCodecCandidate> &a, const ZnList<ZnCodecCandidate> &b, const char *what)
{
    check(a.size() == b.size(), what);
    for (ZnSizeType i = 0; i < a.size(); ++i)
        check(a.at(i).codec == b.at(i).codec && a.at(i).confidence == b.at(i).confidence, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    if (size < 1 || size > 80 * 1024 + 1)
        return 0;
    std::mt19937 random(data[0]);
    const char *payload = reinterpret_cast<const char *>(data + 1);
    const ZnSizeType length = ZnSizeType(size - 1);

    ZnTextCodecDetector whole;
    whole.feed(payload, length);
    const ZnList<ZnCodecCandidate> expected = whole.candidates(20);
    double sum = 0;
    for (const ZnCodecCandidate &c : expected) {
        check(c.codec != nullptr, "a candidate without a codec");
        check(c.confidence >= 0 && c.confidence <= 1, "a confidence outside [0, 1]");
        sum += c.confidence;
    }
    check(sum <= 1 + 1e-9, "confidences add up to more than 1");
    check(length == 0 || !expected.isEmpty(), "no candidate for non-empty input");

    ZnTextCodecDetector pieces;
    for (ZnSizeType at = 0; at < length;) {
        const ZnSizeType piece = std::min<ZnSizeType>(length - at, ZnSizeType(random() % 97));
        pieces.feed(payload + at, piece);
        at += piece;
        (void)pieces.isSure();
    }
    checkSame(pieces.candidates(20), expected, "pieces disagree with one piece");
    checkSame(ZnTextCodec::codecsForContent(payload, length, 20), expected, "the one-shot call disagrees");
    return 0;
}
