// The implementations, registration and text building of codec_bench.h.

#include "codec_bench.h"

#include "tests/corpora.h"

#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace CodecBench {
namespace {

using IcuConverter = std::unique_ptr<UConverter, void (*)(UConverter *)>;

// ucnv_open returns null when it fails, and a unique_ptr skips its deleter for null, so callers
// test the status and not the pointer.
IcuConverter openIcu(const char *name, UErrorCode *status)
{
    return IcuConverter(ucnv_open(name, status), ucnv_close);
}

// Compares byte for byte first, so alsoRight runs only on a mismatch; without one, a mismatch is
// final. The copy is made because alsoRight takes a string.
bool matches(const Conversion &c, const char *data, std::size_t size)
{
    const std::string got(data, size);
    return got == c.output || (c.alsoRight && c.alsoRight(got));
}

// Views the bytes as native-order UTF-16 units without copying. The pointer is good only while the
// string lives unchanged, and the caller halves the byte count itself.
const ZnChar *unitsOf(const std::string &bytes)
{
    return reinterpret_cast<const ZnChar *>(bytes.data());
}

void runZntext(benchmark::State &state, const Conversion &c)
{
    const ZnTextCodec *codec = ZnTextCodec::codecForName(c.codec);
    if (!codec) {
        state.SkipWithError("codec not registered");
        return;
    }
    // The codec counts its input in bytes when decoding but in units when encoding: 200 input
    // bytes to encode are 100 units.
    const int inSize = int(c.decode ? c.input.size() : c.input.size() / 2);
    if (c.decode) {
        const ZnString check = codec->toUnicode(c.input.data(), inSize);
        if (!matches(c, reinterpret_cast<const char *>(check.utf16()), std::size_t(check.size()) * 2)) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            // The result is built and destroyed inside the loop, so its allocation and release are
            // part of the time.
            ZnString s = codec->toUnicode(c.input.data(), inSize);
            benchmark::DoNotOptimize(s.constData());
        }
    } else {
        const ZnByteArray check = codec->fromUnicode(unitsOf(c.input), inSize);
        if (!matches(c, check.constData(), std::size_t(check.size()))) {
            state.SkipWithError("wrong output");
            return;
        }
        for (auto _ : state) {
            ZnByteArray b = codec->fromUnicode(unitsOf(c.input), inSize);
            benchmark::DoNotOptimize(b.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.reported);
}

// Room for twice the expected output: a peer's stateful encoder may write
// more escape sequences than zntext's.
std::size_t peerRoom(const Conversion &c)
{
    // The constant keeps room for a mark or an escape sequence when the output is tiny or empty:
    // 100 expected bytes give 216, and none give 16.
    return 2 * c.output.size() + 16;
}

// One converter serves the check and the timed passes, so opening it is not timed. The one-shot
// ICU calls reset the direction they use, so no pass inherits state from the one before.
void runIcu(benchmark::State &state, const Conversion &c)
{
    UErrorCode status = U_ZERO_ERROR;
    IcuConverter cnv = openIcu(c.codec, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no such converter");
        return;
    }
    std::vector<char> out(peerRoom(c));
    auto convert = [&]() -> int32_t {
        // ICU functions return at once when handed a failed status, so it starts afresh in each
        // call.
        UErrorCode err = U_ZERO_ERROR;
        int32_t n;
        // ICU counts UTF-16 in units and everything here is in bytes, so the capacity is halved
        // and the result doubled: 216 bytes of room are offered as 108 units, and 50 units written
        // come back as 100.
        if (c.decode)
            n = 2 * ucnv_toUChars(cnv.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size() / 2),
                                  c.input.data(), int32_t(c.input.size()), &err);
        else
            n = ucnv_fromUChars(cnv.get(), out.data(), int32_t(out.size()),
                                reinterpret_cast<const UChar *>(c.input.data()), int32_t(c.input.size() / 2), &err);
        // A full buffer is a failure too, and ICU then returns the length it would have needed.
        // Turning that into -1 keeps matches() from reading past the end of the buffer.
        return U_SUCCESS(err) ? n : -1;
    };
    const int32_t n = convert();
    if (n < 0 || !matches(c, out.data(), std::size_t(n))) {
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        // Makes the compiler treat the buffer's contents as observed, so the writes of the
        // conversion cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.reported);
}

void runIconv(benchmark::State &state, const Conversion &c)
{
    // UTF-16 in memory is little-endian here, as on every x86-64 machine.
    iconv_t cd = c.decode ? iconv_open("UTF-16LE", c.iconvName) : iconv_open(c.iconvName, "UTF-16LE");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv has no such conversion");
        return;
    }
    std::vector<char> out(peerRoom(c));
    auto convert = [&]() -> std::ptrdiff_t {
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh stream: a mark comes again
        // iconv advances the pointers and counts it is given, so each call works on fresh copies.
        // The cast only suits iconv's signature; the input is not written to.
        char *in = const_cast<char *>(c.input.data());
        std::size_t inLeft = c.input.size();
        char *o = out.data();
        std::size_t outLeft = out.size();
        // The second call ends the stream (a stateful encoder returns to its initial shift state).
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1) ||
            iconv(cd, nullptr, nullptr, &o, &outLeft) == std::size_t(-1))
            return -1;
        // The length comes from the moved pointer, because iconv's own return value counts
        // irreversible conversions, not bytes.
        return o - out.data();
    };
    const std::ptrdiff_t n = convert();
    if (n < 0 || !matches(c, out.data(), std::size_t(n))) {
        // The descriptor is a plain handle that nothing closes by itself, so a return after a
        // successful iconv_open has to close it first.
        iconv_close(cd);
        state.SkipWithError("wrong output");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * c.reported);
}

void runMemcpy(benchmark::State &state, const Conversion &c)
{
    // Copies as many bytes as the conversion writes; reports what the others
    // report, so that its rate is the ceiling for this conversion.
    std::vector<char> out(c.output.size());
    for (auto _ : state) {
        std::memcpy(out.data(), c.output.data(), c.output.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.reported);
}

} // namespace

void registerConversion(const std::string &name, std::function<Conversion()> make)
{
    struct Impl {
        const char *name;
        void (*run)(benchmark::State &, const Conversion &);
    };
    static const Impl impls[] = {{"zntext", runZntext}, {"icu", runIcu}, {"iconv", runIconv}, {"memcpy", runMemcpy}};
    struct Shared {
        std::function<Conversion()> make;
        std::unique_ptr<Conversion> made;
    };
    // The four benchmarks run long after this function returns, so they own the recipe and its
    // result jointly.
    const auto shared = std::make_shared<Shared>(Shared{std::move(make), nullptr});
    for (const Impl &impl : impls) {
        benchmark::RegisterBenchmark((name + "/" + impl.name).c_str(), [shared, impl](benchmark::State &state) {
            // The library may call this function several times while it settles the iteration
            // count; only the first call builds. That happens before the timed loop begins and is
            // not measured.
            if (!shared->made)
                shared->made.reset(new Conversion(shared->make()));
            const Conversion &c = *shared->made;
            if (!c.error.empty()) {
                state.SkipWithError(c.error.c_str());
                return;
            }
            impl.run(state, c);
        })->Unit(benchmark::kMicrosecond);
    }
}

Sample sampleOf(const char *codecName, const char *iconvName, const std::u16string &all, Keep keep,
                const char *whyEmpty)
{
    Sample s;
    if (all.empty()) {
        s.error = "no such text in the corpora, or no corpora (see ZNTEXT_CORPORA_DIR)";
        return s;
    }
    // Looked up before keep runs, since the filters use the codec without testing it for null.
    const ZnTextCodec *codec = ZnTextCodec::codecForName(codecName);
    if (!codec) {
        s.error = "codec not registered";
        return s;
    }
    const std::u16string kept = keep(all, codecName, iconvName);
    if (kept.empty()) {
        s.error = whyEmpty;
        return s;
    }
    // Appends whole copies, so the text may overshoot: 700,000 kept units become 1,400,000, not
    // 1,048,576. The return above for an empty text is what guarantees that this loop ends.
    while (s.units.size() < targetSize)
        s.units += kept;
    s.bytes = codec->fromUnicode(ZnStringView(s.units)).toStdString();
    return s;
}

void registerSamples(const char *decode, const char *encode, const std::vector<SampleCase> &cases)
{
    // Both directions of a case share its sample, made on first use.
    struct Shared {
        SampleCase recipe;
        std::unique_ptr<Sample> made;
        const Sample &sample()
        {
            if (!made)
                made.reset(new Sample(recipe.make()));
            return *made;
        }
    };
    std::vector<std::shared_ptr<Shared>> shared;
    for (const SampleCase &c : cases)
        shared.push_back(std::make_shared<Shared>(Shared{c, nullptr}));
    for (bool decoding : {true, false}) {
        for (const std::shared_ptr<Shared> &one : shared) {
            registerConversion(std::string(decoding ? decode : encode) + "/" + one->recipe.name, [one, decoding] {
                const Sample &s = one->sample();
                Conversion c;
                c.error = s.error;
                c.codec = one->recipe.codec;
                c.iconvName = one->recipe.iconvName;
                c.decode = decoding;
                const std::string units(reinterpret_cast<const char *>(s.units.data()), s.units.size() * 2);
                c.input = decoding ? s.bytes : units;
                c.output = decoding ? units : s.bytes;
                // The encoded size is counted in both directions, so their rates compare: 1,000
                // units of a one-byte set are 2,000 input bytes to encode, but count as 1,000.
                c.reported = int64_t(s.bytes.size());
                // Only encoding has this freedom; decoded text must match unit for unit.
                if (!decoding && one->recipe.otherBytesMayBeRight) {
                    // Holds its own copy of the units, because it is called after the local ones
                    // here are gone.
                    c.alsoRight = [codec = c.codec, units](const std::string &got) {
                        const ZnString text = ZnTextCodec::codecForName(codec)->toUnicode(got.data(), int(got.size()));
                        return std::string(reinterpret_cast<const char *>(text.utf16()),
                                           std::size_t(text.size()) * 2) == units;
                    };
                }
                return c;
            });
        }
    }
}

void registerProse(const char *decode, const char *encode, const std::vector<ProseCharset> &charsets, Keep keep,
                   const char *whyEmpty)
{
    std::vector<SampleCase> cases;
    // Copies the charset into the recipe, which runs after the caller's list has been destroyed.
    for (const ProseCharset &charset : charsets)
        cases.push_back({charset.name, charset.name, charset.iconvName, [charset, keep, whyEmpty] {
                             return sampleOf(charset.name, charset.iconvName, mimeProse(charset.languages), keep,
                                             whyEmpty);
                         }});
    registerSamples(decode, encode, cases);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readCorpus(const std::string &relative)
{
    if (!znCorpusExists(relative)) {
        // Several character sets read the same file, so the paths already reported are remembered
        // across calls.
        static std::set<std::string> told;
        if (told.insert(relative).second)
            std::fprintf(stderr, "%s\n", znCorpusMissing(relative).c_str());
        return std::string();
    }
    return readFile(znCorpusPath(relative));
}

std::u16string fromUtf8(const std::string &utf8)
{
    return ZnString::fromUtf8(utf8.data(), ZnSizeType(utf8.size())).toStdU16String();
}

std::u16string mimeProse(const std::set<std::string> &languages)
{
    const std::string xml = readCorpus("xml/freedesktop.org.xml");
    std::string utf8;
    for (const std::string &lang : languages) {
        // This is a plain text search, not XML parsing: the attribute must end the tag, and entity
        // references stay as written. The closing quote keeps "pt" from matching "pt_BR".
        const std::string open = "xml:lang=\"" + lang + "\">";
        for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
            at += open.size();
            const std::size_t end = xml.find('<', at);
            if (end == std::string::npos)
                break;
            utf8.append(xml, at, end - at);
            utf8 += '\n';
        }
    }
    return fromUtf8(utf8);
}

std::u16string agreedText(const std::u16string &all, const char *codecName, const char *iconvName, bool andBack,
                          const char *standIn)
{
    const ZnTextCodec *codec = ZnTextCodec::codecForName(codecName);
    UErrorCode status = U_ZERO_ERROR;
    IcuConverter cnv = openIcu(codecName, &status);
    iconv_t fromCd = iconv_open(iconvName, "UTF-16LE");
    iconv_t toCd = andBack ? iconv_open("UTF-16LE", iconvName) : iconv_t(-1);
    // A round trip needs both descriptors; if either fails to open, iconv is left out of the
    // decision altogether.
    const bool haveIconv = fromCd != iconv_t(-1) && (!andBack || toCd != iconv_t(-1));
    // Remembers the verdict on each distinct unit, refusals included, so a repeated character
    // costs one lookup instead of several conversions.
    std::map<char16_t, bool> agrees;
    auto agree = [&](char16_t u) {
        const auto known = agrees.find(u);
        if (known != agrees.end())
            return known->second;
        // Units are judged singly and half a surrogate pair means nothing alone, so both halves go
        // and the result stays within the Basic Multilingual Plane.
        bool ok = u < 0xD800 || u > 0xDFFF;
        ZnTextCodec::State zs(ZnTextCodec::InvalidAsNull);
        const std::string zn = codec->fromUnicode(reinterpret_cast<const ZnChar *>(&u), 1, &zs).toStdString();
        ok = ok && zs.invalidCount == 0 && !(standIn && zn == standIn);
        if (andBack)
            ok = ok && codec->toUnicode(zn.data(), int(zn.size())).toStdU16String() == std::u16string(1, u);
        if (ok && U_SUCCESS(status)) {
            // Ample for one unit: in ISO-2022-JP a kanji takes a three-byte escape, two bytes and
            // a three-byte escape back, eight in all.
            char buf[16];
            UErrorCode err = U_ZERO_ERROR;
            ucnv_reset(cnv.get());
            const int32_t n = ucnv_fromUChars(cnv.get(), buf, sizeof buf, reinterpret_cast<const UChar *>(&u), 1, &err);
            ok = U_SUCCESS(err) && std::string(buf, std::size_t(n)) == zn;
            if (andBack) {
                UChar back[4];
                err = U_ZERO_ERROR;
                ucnv_reset(cnv.get());
                // Exactly one unit must come back, the same one. The short circuit means the array
                // is read only after a successful conversion.
                ok = ok && ucnv_toUChars(cnv.get(), back, 4, zn.data(), int32_t(zn.size()), &err) == 1 &&
                     U_SUCCESS(err) && back[0] == u;
            }
        }
        if (ok && haveIconv) {
            char buf[16];
            char *in = reinterpret_cast<char *>(&u), *o = buf;
            std::size_t inLeft = 2, outLeft = sizeof buf;
            iconv(fromCd, nullptr, nullptr, nullptr, nullptr);
            // The bytes that end the stream are part of the comparison, so a closing escape
            // sequence must match as well.
            ok = iconv(fromCd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) &&
                 iconv(fromCd, nullptr, nullptr, &o, &outLeft) != std::size_t(-1) &&
                 std::string(buf, std::size_t(o - buf)) == zn;
            if (andBack) {
                char16_t back[4];
                in = const_cast<char *>(zn.data());
                inLeft = zn.size();
                o = reinterpret_cast<char *>(back);
                outLeft = sizeof back;
                iconv(toCd, nullptr, nullptr, nullptr, nullptr);
                ok = ok && iconv(toCd, &in, &inLeft, &o, &outLeft) != std::size_t(-1) &&
                     o == reinterpret_cast<char *>(back + 1) && back[0] == u;
            }
        }
        agrees[u] = ok;
        return ok;
    };
    // Filters in place of order, so the kept units keep their sequence and repetitions.
    std::u16string kept;
    for (char16_t u : all)
        if (agree(u))
            kept += u;
    // Either descriptor may have opened without the other, so each is tested separately; the ICU
    // converter closes itself.
    for (iconv_t cd : {fromCd, toCd})
        if (cd != iconv_t(-1))
            iconv_close(cd);
    return kept;
}

} // namespace CodecBench
