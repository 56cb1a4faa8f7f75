// What the EUC-JP, ISO-2022-JP and Shift_JIS codecs share: their base class
// (the converter and the decoder's table), the input-length convention, the
// replacements, vector loops over runs of ASCII, tables of the converter's
// answers, and the encoding loop of the two codecs that encode through one.
//
// The run functions copy a maximal run of ASCII from the start of their input
// and return its length; they read nothing past `end`. The widening ones may
// write up to 16 units past the run, never more than end - p in all: the
// decoders' output has room for that, as no decoder writes more units than
// it has consumed bytes. The narrowing one writes exactly the run. They are
// exact: the tests compare the codecs that use them with byte-by-byte
// references.
//
// Thread rules: stateless. Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

#include "codecs/cjk/jpunicodeconv.h"
#include "codecs/cjk/multibyte_p.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <mutex>

namespace ZnJpPrivate {

// Null input decodes nothing; a negative length means "up to the NUL".
inline int inputLength(const char *in, int length)
{
    if (!in)
        return 0;
    return length < 0 ? int(std::strlen(in)) : length;
}

using ZnTextCodecPrivate::decodeReplacement;
using ZnTextCodecPrivate::encodeReplacement;

// A conversion that finds no mapping for a well-formed code gives U+FFFD
// here (the tables hold it for an empty cell); no Japanese code stands for
// U+FFFD itself.
inline char16_t mappedOrFffd(unsigned int u)
{
    return u ? char16_t(u) : char16_t(0xFFFD);
}

// What the decoder writes for a table's answer: the character, or for an
// empty cell the state's replacement, counted like any other.
inline char16_t mappedOrReplaced(char16_t u, char16_t replacement, ZnSizeType &invalid)
{
    if (u != 0xFFFD)
        return u;
    ++invalid;
    return replacement;
}

// The JIS X 0208 code to write for the unit (h, l): none (0) when the code
// reads back as another character while JIS X 0212 has one that reads back
// as this one (U+FF5E in variant 2: 0x2141 by the reverse addition, but
// 0x2141 reads as U+301C), so that the caller writes the JIS X 0212 code.
template <class Conv> unsigned int jis0208CodeToWrite(const Conv &conv, unsigned int h, unsigned int l)
{
    const unsigned int u = h << 8 | l;
    const unsigned int k = conv.toJis0208(h, l);
    if (!k || conv.fromJis0208(k >> 8, k & 0xFF) == u)
        return k;
    const unsigned int other = conv.toJis0212(h, l);
    return other && conv.fromJis0212(other >> 8, other & 0xFF) == u ? 0 : k;
}

// What a codec's `put` says of a unit's code: none (a replacement follows),
// written, or written but only a stand-in for the character (counted).
enum class Put { None, Written, Substituted };

// Widens the bytes below 0x80 at the start of [p, end), up to the first one
// that `Stops` also stops at, to units at out; returns how many it took.
// `Stops` gives `static unsigned int mask(__m128i v)`, the movemask bits of
// the bytes of `v` it stops at, and `static bool at(unsigned int b)`, the
// same for one byte.
template <class Stops>
inline std::size_t widenAsciiRunUntil(const unsigned char *p, const unsigned char *end, char16_t *out)
{
    const unsigned char *const start = p;
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned int stop = unsigned(_mm_movemask_epi8(v)) | Stops::mask(v);
        // All sixteen go out; the units past a stop are written over later.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        if (stop)
            return std::size_t(p - start) + unsigned(__builtin_ctz(stop));
        p += 16;
        out += 16;
    }
    while (p < end && *p < 0x80 && !Stops::at(*p))
        *out++ = *p++;
    return std::size_t(p - start);
}

// Stops for widenAsciiRunUntil: none but the bytes above 0x7F, or NUL too.
template <bool stopAtNul> struct NulStops {
    static unsigned int mask(__m128i v)
    {
        return stopAtNul ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) : 0;
    }
    static bool at(unsigned int b) { return stopAtNul && b == 0; }
};

// Widens the bytes below 0x80 at the start of [p, end) (and, with
// `stopAtNul`, above 0x00) to units at out; returns how many it took.
template <bool stopAtNul>
inline std::size_t widenAsciiRun(const unsigned char *p, const unsigned char *end, char16_t *out)
{
    return widenAsciiRunUntil<NulStops<stopAtNul>>(p, end, out);
}

// Narrows the units below 0x80 at the start of [p, end) to bytes at out;
// returns how many it took.
inline std::size_t narrowAsciiRun(const char16_t *p, const char16_t *end, unsigned char *out)
{
    const char16_t *const start = p;
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned int ascii = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)));
        if (ascii != 0xFFFF) {
            const unsigned int n = unsigned(__builtin_ctz(~ascii)) / 2;
            for (unsigned int i = 0; i < n; ++i)
                out[i] = static_cast<unsigned char>(p[i]);
            return std::size_t(p - start) + n;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
        p += 8;
        out += 8;
    }
    while (p < end && *p < 0x80)
        *out++ = static_cast<unsigned char>(*p++);
    return std::size_t(p - start);
}

// A table of UTF-16 units that a codec derives from its converter and reads
// in its hot loop instead of calling the converter: it holds exactly the
// converter's answers, so nothing else changes. Built on first use, by one
// thread, and immutable afterwards.
class LazyTable {
public:
    template <class Fill> const char16_t *get(std::size_t size, Fill &&fill) const
    {
        std::call_once(once, [&] {
            table.reset(new char16_t[size]);
            fill(table.get());
        });
        return table.get();
    }

private:
    mutable std::once_flag once;
    mutable std::unique_ptr<char16_t[]> table;
};

// What the converter decodes each JIS X 0208 cell (the first 94 x 94 units)
// and each JIS X 0212 cell (the next 94 x 94) to, U+FFFD for nothing,
// indexed by (row - 0x21) * 94 + (cell - 0x21): 35 KiB.
constexpr std::size_t jisTablesSize = 2 * 94 * 94;
constexpr std::size_t jis0212Offset = 94 * 94;

inline void fillJisTables(const ZnJpUnicodeConv &conv, char16_t *table)
{
    dispatch(conv, [&](const auto &c) {
        for (unsigned int r = 0; r < 94; ++r) {
            for (unsigned int k = 0; k < 94; ++k) {
                table[r * 94 + k] = mappedOrFffd(c.fromJis0208(r + 0x21, k + 0x21));
                table[jis0212Offset + r * 94 + k] = mappedOrFffd(c.fromJis0212(r + 0x21, k + 0x21));
            }
        }
        return 0;
    });
}

// The same for an encoder: a 16-bit code for every UTF-16 unit, 0 for none,
// in blocks of 256 reached through an index by the high byte (block 0 is all
// zero and stands for every block without a code). Built on first use from
// `code`, called once for each unit; about 60 KiB for a Japanese character set.
class LazyEncodeTable {
public:
    struct View {
        const std::uint16_t *index;
        const std::uint16_t *blocks;
        unsigned int at(unsigned int u) const { return blocks[index[u >> 8] * 256u + (u & 0xFF)]; }
    };

    template <class Code> View get(Code &&code) const
    {
        std::call_once(once, [&] {
            std::unique_ptr<std::uint16_t[]> all(new std::uint16_t[0x10000]);
            std::size_t used = 1;
            for (unsigned int hi = 0; hi < 256; ++hi) {
                bool any = false;
                for (unsigned int lo = 0; lo < 256; ++lo) {
                    const unsigned int u = (hi << 8) | lo;
                    all[u] = static_cast<std::uint16_t>(code(u));
                    any = any || all[u];
                }
                index[hi] = any ? std::uint16_t(used++) : 0;
            }
            blocks.reset(new std::uint16_t[used * 256]());
            for (unsigned int hi = 0; hi < 256; ++hi)
                if (index[hi])
                    std::memcpy(&blocks[index[hi] * 256u], &all[hi << 8], 256 * sizeof(std::uint16_t));
        });
        return View{index, blocks.get()};
    }

private:
    mutable std::once_flag once;
    mutable std::uint16_t index[256] = {};
    mutable std::unique_ptr<std::uint16_t[]> blocks;
};

// The encoding loop of EUC-JP and Shift_JIS, which keep no state: runs of
// ASCII through vector code, every other unit through the codec's table of
// codes. `put(code, out)` writes a code (at most `MaxBytes` bytes) and says
// what it wrote; a unit without a code is a replacement, and both it and a
// stand-in count. Both are template arguments, so that the loop is compiled
// for each codec.
template <int MaxBytes, Put (*put)(unsigned int code, unsigned char *&out)>
ZnByteArray encodeThroughTable(LazyEncodeTable::View codes, const ZnChar *in, int length, ZnTextCodec::State *state)
{
    if (!in || length < 0)
        length = 0;
    const unsigned char replacement = encodeReplacement(state);
    ZnSizeType invalid = 0;
    ZnByteArray result = ZnByteArray::uninitialized(MaxBytes * ZnSizeType(length) + 1);
    unsigned char *const begin = reinterpret_cast<unsigned char *>(result.data());
    unsigned char *out = begin;
    const char16_t *p = reinterpret_cast<const char16_t *>(in);
    const char16_t *const end = p + length;

    while (p < end) {
        const unsigned int u = *p;
        if (u < 0x80) {
            const std::size_t run = narrowAsciiRun(p, end, out);
            p += run;
            out += run;
            continue;
        }
        ++p;
        const Put written = put(codes.at(u), out);
        if (written == Put::None)
            *out++ = replacement;
        invalid += written != Put::Written;
    }

    if (state)
        state->invalidCount += invalid;
    result.truncate(out - begin);
    return result;
}

// The base of the three codecs: the converter, made from "UNICODEMAP_JP" when
// the codec is constructed, owned by the codec and immutable, and the table
// of its answers that the decoder reads.
class Codec : public ZnTextCodec {
protected:
    Codec() : converter(ZnJpUnicodeConv::createConverter(ZnJpUnicodeConv::DefaultRule)) {}

    // The JIS X 0208 and 0212 tables of jisTablesSize units (EUC-JP and
    // ISO-2022-JP), built on first use.
    const char16_t *jisTables() const
    {
        return decodeTable.get(jisTablesSize, [&](char16_t *t) { fillJisTables(*converter, t); });
    }

    const std::unique_ptr<const ZnJpUnicodeConv> converter;
    LazyTable decodeTable; // the converter's answers for the decoder's hot loop
};

} // namespace ZnJpPrivate
