// What the codec benchmarks of this folder share: one conversion to time, the
// four implementations that time it (zntext's public one-shot conversions,
// ICU's converters, the C library's iconv, and memcpy of the output as the
// ceiling), their registration under main.cpp's CASE/TEXT/IMPL names, and the
// building of texts from the shared corpora.
//
// Every implementation's output is checked once before it is timed, so that a
// fast wrong answer shows as an error, not as a figure; a peer that lacks the
// conversion skips its benchmark. zntext allocates its result, as its API
// does; the peers write into buffers allocated beforehand. Every
// implementation of a conversion reports the same byte count, so that their
// rates divide into ratios. Benchmarks run on one thread: nothing here locks.
#pragma once

#include <zntext/codecs.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace CodecBench {

// About how many UTF-16 units a text is repeated to.
constexpr std::size_t targetSize = 1 << 20;

// One conversion to time.
struct Conversion {
    std::string error;      // why there is nothing to time (every implementation skips), or empty
    const char *codec = ""; // the name zntext and ICU know the encoding by
    const char *iconvName = "";
    bool decode = true;        // bytes to UTF-16, or UTF-16 to bytes
    std::string input;         // bytes (decode) or UTF-16 units as native bytes (encode)
    std::string output;        // the output expected, the same way round
    std::int64_t reported = 0; // bytes counted per conversion
    // Whether an output other than `output` is right too (a peer's choice of
    // byte order or of escape sequences); empty: none is.
    std::function<bool(const std::string &)> alsoRight;
};

// Registers NAME/zntext, NAME/icu, NAME/iconv and NAME/memcpy, which time the
// conversion that `make` builds when the first of them runs, so that listing
// the benchmarks builds nothing.
void registerConversion(const std::string &name, std::function<Conversion()> make);

// A text and its bytes in one character set.
struct Sample {
    std::string bytes;    // the text in the character set, as zntext writes it
    std::u16string units; // the text in UTF-16
    std::string error;    // why there is no text
};

// Which units of a text (`all`) a sample of the character set keeps; `codec`
// is the name zntext and ICU know the set by, `iconvName` iconv's.
using Keep = std::u16string (*)(const std::u16string &all, const char *codec, const char *iconvName);

// The units of `all` that `keep` keeps, repeated to about targetSize units,
// and their bytes in `codec`; `whyEmpty` is the error when it keeps none.
Sample sampleOf(const char *codec, const char *iconvName, const std::u16string &all, Keep keep, const char *whyEmpty);

// One text in one character set, decoded and encoded.
struct SampleCase {
    std::string name;      // TEXT in the benchmark names: the character set, and the text where there are several
    const char *codec;     // as zntext and ICU know it
    const char *iconvName; // as iconv knows it
    std::function<Sample()> make; // called once, when the first benchmark of the case runs
    // A peer's encoder may write other bytes for the text (another choice of
    // escape sequences): any that zntext decodes to the text are right.
    bool otherBytesMayBeRight = false;
};

// Registers DECODE/TEXT/IMPL for every case (bytes to units), then
// ENCODE/TEXT/IMPL (units to bytes); both report the size of the bytes.
void registerSamples(const char *decode, const char *encode, const std::vector<SampleCase> &cases);

// A character set measured on the prose of the shared MIME-type database
// (mimeProse) in the languages it is used for.
struct ProseCharset {
    const char *name; // as zntext and ICU know it; TEXT in the benchmark names
    const char *iconvName;
    std::set<std::string> languages;
};

// registerSamples for a sample of each character set, made of its prose
// through `keep`.
void registerProse(const char *decode, const char *encode, const std::vector<ProseCharset> &charsets, Keep keep,
                   const char *whyEmpty);

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string &path);

// The bytes of a file of the corpora (tests/corpora.h); empty, and said once
// on the error stream, when the corpus is not there.
std::string readCorpus(const std::string &relative);

std::u16string fromUtf8(const std::string &utf8);

// The translated descriptions of the shared MIME-type database
// (the corpora's xml/freedesktop.org.xml): the character data of every
// element with xml:lang="LANG", in document order, one language after the
// other in the set's order, each piece ending in a line feed. Empty when the
// corpus is not there.
std::u16string mimeProse(const std::set<std::string> &languages);

// The units of `all` that zntext, ICU and iconv encode to the same bytes in
// the character set `codec` (`iconvName` to iconv), one unit at a time, and
// with `andBack` also decode back from those bytes; a peer without the set
// has no say. Surrogates are dropped, and so are the units zntext encodes to
// `standIn` (a code its encoder writes for what the set cannot say) unless it
// is null. `codec` must be registered.
std::u16string agreedText(const std::u16string &all, const char *codec, const char *iconvName, bool andBack,
                          const char *standIn = nullptr);

} // namespace CodecBench
