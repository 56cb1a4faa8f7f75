// fuzz_codecs: random input through every registered codec, comparing a
// conversion in one piece with the same conversion in random pieces.
//
// Input layout: byte 0 picks the codec (an index into the registry's codecs,
// so codecs added later are covered without a change here), byte 1 the
// conversion flags, the rest is the payload. The payload is decoded as bytes,
// and encoded as UTF-16 units (little-endian pairs, so lone and reversed
// surrogates occur). For each direction:
// - one converter takes the payload in one call, a fresh one takes it in
//   pieces cut at points drawn from a generator seeded with the input; text
//   (or bytes), invalidCount and needsMoreData must agree; encoders that
//   keep nothing between calls (encoderPieceRule) must instead give the
//   bytes of each piece encoded alone;
// - the decoder's three-way toUnicode(ZnString *, ...) must agree as well;
// - for the Unicode codecs, text that encoded without failure must decode
//   back to itself;
// - the properties of tests/codecs/codec_properties.h: every replacement
//   counted (decoding with U+FFFD and with U+0000 differs exactly at the
//   counted replacements, in one piece and in pieces, with the same first
//   failure offset; the encoders likewise), and no ASCII byte lost in the
//   ASCII-compatible codecs.
// Any disagreement aborts with a description. The payload is capped at
// 16 KiB, so that one input costs at most a few milliseconds.

#include <zntext/codecs.h>

#include "tests/codecs/codec_properties.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t maxPayload = 16 * 1024;

using Flags = ZnTextCodec::ConversionFlags;

// Every registered codec once, in registry order. Codecs are found by each
// listed name and by each listed number, so one hidden behind another of the
// same name is still reached through its number.
const std::vector<const ZnTextCodec *> &codecs()
{
    static const std::vector<const ZnTextCodec *> all = [] {
        std::vector<const ZnTextCodec *> out;
        auto add = [&out](const ZnTextCodec *c) {
            if (c && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
        };
        for (const ZnByteArray &name : ZnTextCodec::availableCodecs())
            add(ZnTextCodec::codecForName(name));
        for (int mib : ZnTextCodec::availableMibs())
            add(ZnTextCodec::codecForMib(mib));
        return out;
    }();
    return all;
}

// What an encoder fed in pieces must agree on with one fed the whole text.
enum class PieceRule {
    SameBytes, // the state carries everything across calls: the bytes are those of the whole
    PerCall,   // the encoder keeps nothing between calls: the bytes are those of each piece alone
};

PieceRule encoderPieceRule(int mib)
{
    switch (mib) {
    case 39:
        // ISO-2022-JP starts every call in ASCII and returns to ASCII at its
        // end, so the designations depend on the cuts.
    case 2107:
        // TSCII writes one byte for a sequence of up to three units only when
        // the whole sequence is in one call, and keeps no state: cut between
        // two calls, a virama or vowel sign is left on its own and becomes
        // unencodable, so text is lost at the cut.
        return PieceRule::PerCall;
    default:
        return PieceRule::SameBytes;
    }
}

bool isUnicodeCodec(int mib)
{
    return mib == 106 || (mib >= 1013 && mib <= 1019 && mib != 1016);
}

// splitmix64: a small generator for the piece lengths.
class Pieces {
public:
    explicit Pieces(std::uint64_t seed) : s(seed) {}
    int next(int remaining)
    {
        const std::uint64_t r = step();
        int n;
        switch (r & 7) {
        case 0:
            n = 0; // empty calls must change nothing
            break;
        case 1:
            n = int((r >> 8) % 257);
            break;
        default:
            n = 1 + int((r >> 8) % 8); // short pieces cut every multi-byte sequence
            break;
        }
        return std::min(n, remaining);
    }

private:
    std::uint64_t step()
    {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::uint64_t s;
};

std::uint64_t seedOf(const std::uint8_t *data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

[[noreturn]] void fail(const ZnTextCodec *codec, Flags flags, const char *what)
{
    std::fprintf(stderr, "fuzz_codecs: %s: codec %s (MIB %d), flags 0x%x\n", what, codec->codecName().constData(),
                 codec->mibNumber(), unsigned(flags.toInt()));
    std::abort();
}

void checkDecoding(const ZnTextCodec *codec, Flags flags, const char *in, int size, std::uint64_t seed)
{
    ZnTextDecoder whole(codec, flags);
    const ZnString one = whole.toUnicode(in, size);

    ZnTextDecoder pieces(codec, flags);
    ZnTextDecoder targeted(codec, flags);
    ZnString many;
    ZnString viaTarget;
    ZnString target;
    const bool appends = codec->mibNumber() == 106; // the UTF-8 branch appends, the others replace
    Pieces cut(seed);
    for (int at = 0; at < size;) {
        const int n = cut.next(size - at);
        many += pieces.toUnicode(in + at, n);
        targeted.toUnicode(&target, in + at, n);
        if (!appends)
            viaTarget += target;
        at += n;
    }
    if (appends)
        viaTarget = target;

    if (many != one)
        fail(codec, flags, "decoding in pieces gave other text than in one piece");
    if (pieces.invalidCount() != whole.invalidCount())
        fail(codec, flags, "decoding in pieces counted other invalid input than in one piece");
    if (pieces.needsMoreData() != whole.needsMoreData())
        fail(codec, flags, "decoding in pieces ended in another state than in one piece");
    if (codec->mibNumber() != 4) { // the Latin-1 branch keeps no state
        if (viaTarget != one)
            fail(codec, flags, "toUnicode(ZnString *, ...) in pieces gave other text");
        if (targeted.invalidCount() != whole.invalidCount())
            fail(codec, flags, "toUnicode(ZnString *, ...) counted other invalid input");
    } else if (viaTarget != ZnString::fromLatin1(in, size)) {
        fail(codec, flags, "toUnicode(ZnString *, ...) did not widen the Latin-1 bytes");
    }
}

void checkEncoding(const ZnTextCodec *codec, Flags flags, const ZnChar *in, int size, std::uint64_t seed)
{
    ZnTextEncoder whole(codec, flags);
    const ZnByteArray one = whole.fromUnicode(in, size);

    const PieceRule rule = encoderPieceRule(codec->mibNumber());
    ZnTextEncoder pieces(codec, flags);
    ZnByteArray many;
    ZnByteArray expected = one;
    ZnSizeType expectedInvalid = whole.invalidCount();
    if (rule == PieceRule::PerCall) {
        expected = ZnByteArray();
        expectedInvalid = 0;
    }
    Pieces cut(seed);
    for (int at = 0; at < size;) {
        const int n = cut.next(size - at);
        many.append(pieces.fromUnicode(in + at, n));
        if (rule == PieceRule::PerCall) {
            ZnTextEncoder alone(codec, flags);
            expected.append(alone.fromUnicode(in + at, n));
            expectedInvalid += alone.invalidCount();
        }
        at += n;
    }
    if (ZnByteArrayView(many) != ZnByteArrayView(expected))
        fail(codec, flags,
             rule == PieceRule::PerCall ? "encoding in pieces gave other bytes than the pieces alone"
                                        : "encoding in pieces gave other bytes than in one piece");
    if (pieces.invalidCount() != expectedInvalid)
        fail(codec, flags, "encoding in pieces counted other unencodable characters");

    if (!isUnicodeCodec(codec->mibNumber()) || whole.hasFailure())
        return;
    // A high surrogate at the very end waits in the encoder for its partner.
    int kept = size;
    if (kept > 0 && in[kept - 1].unicode() >= 0xD800 && in[kept - 1].unicode() <= 0xDBFF)
        --kept;
    Flags back = flags & Flags(ZnTextCodec::InvalidAsNull);
    if (flags.testFlag(ZnTextCodec::WriteByteOrderMark))
        back |= ZnTextCodec::ConsumeByteOrderMark;
    ZnTextDecoder decoder(codec, back);
    const ZnString text = decoder.toUnicode(one);
    if (text != ZnString(in, kept) || decoder.hasFailure() || decoder.needsMoreData())
        fail(codec, flags, "text that encoded without failure did not decode back to itself");
}

bool asciiCompatible(const ZnTextCodec *codec)
{
    static std::map<const ZnTextCodec *, bool> known;
    const auto it = known.find(codec);
    return it != known.end() ? it->second : (known[codec] = CodecProperties::isAsciiCompatible(codec));
}

void checkProperties(const ZnTextCodec *codec, const char *in, int size, const ZnChar *units, int unitCount,
                     std::uint64_t seed)
{
    std::vector<std::size_t> cuts;
    Pieces cut(seed ^ 0x5bd1e995);
    for (int at = 0; at < size;) {
        at += cut.next(size - at);
        cuts.push_back(std::size_t(at));
    }
    const std::string bytes(in, std::size_t(size));
    std::string problem = CodecProperties::checkCountedDecoding(codec, bytes, cuts);
    if (problem.empty() && asciiCompatible(codec))
        problem = CodecProperties::checkAsciiTransparency(codec, bytes);
    if (problem.empty() && !isUnicodeCodec(codec->mibNumber()))
        problem = CodecProperties::checkCountedEncoding(
            codec, std::u16string(reinterpret_cast<const char16_t *>(units), std::size_t(unitCount)));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_codecs: %s\n", problem.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 2 + maxPayload)
        return 0;
    const std::vector<const ZnTextCodec *> &all = codecs();
    if (all.empty())
        return 0;
    const ZnTextCodec *codec = all[data[0] % all.size()];
    // Any flags but OneShot, which by design makes pieces differ from the whole.
    const Flags flags = Flags::fromInt(data[1] & ~std::uint32_t(ZnTextCodec::OneShot) & 0xF);
    const std::uint64_t seed = seedOf(data, size);

    const char *payload = reinterpret_cast<const char *>(data + 2);
    const int payloadSize = int(size - 2);
    checkDecoding(codec, flags, payload, payloadSize, seed);

    std::vector<ZnChar> units(std::size_t(payloadSize / 2));
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = ZnChar(char16_t(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
    checkEncoding(codec, flags, units.data(), int(units.size()), seed);
    checkProperties(codec, payload, payloadSize, units.data(), int(units.size()), seed);
    return 0;
}
