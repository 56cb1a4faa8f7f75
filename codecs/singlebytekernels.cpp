// The single-byte conversion loops (see singlebytekernels.h).
// Covered by tests/codecs/test_singlebyte.cpp (every form against the plain
// loop at every length up to and past the vector widths, at every alignment).

#include "codecs/singlebytekernels.h"

#include "corelib/cpu_p.h"

#include <cstring>

#if defined(ZN_CPU_X86)
#include <immintrin.h>
#endif

namespace ZnTextCodecPrivate {

void SingleByteDecodeTable::build(const char16_t *values128) noexcept
{
    for (int i = 0; i < 128; ++i) {
        values[i] = values128[i];
        all[i] = char16_t(i);
        all[0x80 + i] = values128[i];
        lo[i] = static_cast<unsigned char>(values128[i] & 0xFF);
        hi[i] = static_cast<unsigned char>(values128[i] >> 8);
    }
}

namespace SingleByteKernels {

namespace {

// One unit through the reverse map, without a branch: the map's zero bytes
// mean "no byte", except for U+0000 itself.
inline unsigned char encodeOne(char16_t c, const unsigned char *map, ZnSizeType mapSize, unsigned char replacement,
                               ZnSizeType &invalid) noexcept
{
    const unsigned char b = ZnSizeType(c) < mapSize ? map[c] : 0;
    const bool miss = (b == 0) & (c != 0);
    invalid += miss;
    return miss ? replacement : b;
}

inline unsigned char latin1One(char16_t c, unsigned char replacement, ZnSizeType &invalid) noexcept
{
    const bool miss = c > 0xFF;
    invalid += miss;
    return miss ? replacement : static_cast<unsigned char>(c);
}

} // namespace

void decodeScalar(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    for (ZnSizeType i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        out[i] = b < 0x80 ? char16_t(b) : table.values[b - 0x80];
    }
}

ZnSizeType encodeScalar(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                        ZnSizeType mapSize, unsigned char replacement) noexcept
{
    ZnSizeType invalid = 0;
    for (ZnSizeType i = 0; i < n; ++i)
        out[i] = encodeOne(in[i], map, mapSize, replacement, invalid);
    return invalid;
}

ZnSizeType latin1Scalar(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept
{
    ZnSizeType invalid = 0;
    for (ZnSizeType i = 0; i < n; ++i)
        out[i] = latin1One(in[i], replacement, invalid);
    return invalid;
}

#if defined(ZN_CPU_X86)

namespace {

// The baseline instruction set has no population count.
inline unsigned bitCount16(unsigned x) noexcept
{
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return (x + (x >> 8)) & 0x1F;
}

// Eight bytes through the 256-entry table, read as one word and written as
// two, so that no store can be taken to alias the input.
inline void lookUp8(const unsigned char *in, char16_t *out, const char16_t *all) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    const std::uint64_t a = std::uint64_t(all[w & 0xFF]) | std::uint64_t(all[(w >> 8) & 0xFF]) << 16 |
                            std::uint64_t(all[(w >> 16) & 0xFF]) << 32 | std::uint64_t(all[(w >> 24) & 0xFF]) << 48;
    const std::uint64_t b = std::uint64_t(all[(w >> 32) & 0xFF]) | std::uint64_t(all[(w >> 40) & 0xFF]) << 16 |
                            std::uint64_t(all[(w >> 48) & 0xFF]) << 32 | std::uint64_t(all[w >> 56]) << 48;
    std::memcpy(out, &a, 8);
    std::memcpy(out + 4, &b, 8);
}

} // namespace

bool hasAvx512Vbmi() noexcept
{
    return ZnCpu::hasAvx512Vbmi();
}

// 16 bytes at a time. Where few bytes are at or above 0x80 (most Latin
// text), widen all and patch those few from the table; where many are
// (Cyrillic, Greek), look every byte up without a branch.
void decodeSse2(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    ZnSizeType i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        unsigned mask = unsigned(_mm_movemask_epi8(v));
        if (bitCount16(mask) > 4) {
            lookUp8(in + i, out + i, table.all);
            lookUp8(in + i + 8, out + i + 8, table.all);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        while (mask) {
            const int j = __builtin_ctz(mask);
            out[i + j] = table.values[in[i + j] - 0x80];
            mask &= mask - 1;
        }
    }
    decodeScalar(in + i, n - i, out + i, table);
}

ZnSizeType encodeSse2(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                      ZnSizeType mapSize, unsigned char replacement) noexcept
{
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    ZnSizeType invalid = 0;
    ZnSizeType i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero);
        if (_mm_movemask_epi8(ascii) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
            continue;
        }
        for (int j = 0; j < 16; ++j)
            out[i + j] = encodeOne(in[i + j], map, mapSize, replacement, invalid);
    }
    return invalid + encodeScalar(in + i, n - i, out + i, map, mapSize, replacement);
}

ZnSizeType latin1Sse2(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept
{
    const __m128i high = _mm_set1_epi16(short(0xFF00));
    const __m128i zero = _mm_setzero_si128();
    ZnSizeType invalid = 0;
    ZnSizeType i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        const __m128i fits = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero);
        if (_mm_movemask_epi8(fits) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
            continue;
        }
        for (int j = 0; j < 16; ++j)
            out[i + j] = latin1One(in[i + j], replacement, invalid);
    }
    return invalid + latin1Scalar(in + i, n - i, out + i, replacement);
}

bool hasAvx2() noexcept
{
    return ZnCpu::has(ZnCpu::Level::Avx2);
}

#define ZN_AVX2_TARGET __attribute__((target("avx2")))

// 32 bytes per step, for machines without AVX-512: the 128-entry table as
// eight 16-entry groups, one byte shuffle per group and output byte; a
// group's shuffle is kept only for the bytes of that group.
ZN_AVX2_TARGET void decodeAvx2(const unsigned char *in, ZnSizeType n, char16_t *out,
                               const SingleByteDecodeTable &table) noexcept
{
    __m256i lo[8], hi[8];
    for (int g = 0; g < 8; ++g) {
        lo[g] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table.lo + 16 * g)));
        hi[g] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table.hi + 16 * g)));
    }
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    ZnSizeType i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        if (_mm256_movemask_epi8(v) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
            continue;
        }
        const __m256i x = _mm256_and_si256(v, low7); // bit 7 clear: the shuffles read the low nibble
        const __m256i group = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        __m256i l = zero, h = zero;
        for (int g = 0; g < 8; ++g) {
            const __m256i inGroup = _mm256_cmpeq_epi8(group, _mm256_set1_epi8(char(g)));
            l = _mm256_blendv_epi8(l, _mm256_shuffle_epi8(lo[g], x), inGroup);
            h = _mm256_blendv_epi8(h, _mm256_shuffle_epi8(hi[g], x), inGroup);
        }
        l = _mm256_blendv_epi8(v, l, v);    // ASCII bytes stay as they are
        h = _mm256_blendv_epi8(zero, h, v); // and get a zero high byte
        // unpack works within 128-bit lanes: put bytes 0-15 in the low lane first.
        l = _mm256_permute4x64_epi64(l, 0xD8);
        h = _mm256_permute4x64_epi64(h, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_unpacklo_epi8(l, h));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 16), _mm256_unpackhi_epi8(l, h));
    }
    decodeSse2(in + i, n - i, out + i, table);
}

#define ZN_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi")))

namespace {

// Byte indexes that interleave a low-byte vector L and a high-byte vector H
// (vpermt2b selects from L for 0-63 and from H for 64-127) into 32 units:
// the first vector takes units 0-31, the second units 32-63.
struct InterleaveIndexes {
    alignas(64) unsigned char first[64];
    alignas(64) unsigned char second[64];
    constexpr InterleaveIndexes() : first(), second()
    {
        for (int j = 0; j < 64; ++j) {
            first[j] = static_cast<unsigned char>((j & 1) ? 64 + j / 2 : j / 2);
            second[j] = static_cast<unsigned char>((j & 1) ? 96 + j / 2 : 32 + j / 2);
        }
    }
};
constexpr InterleaveIndexes interleave;

// All 32 units of a vector. (The unmasked narrowing intrinsic starts from an
// undefined register, which some compilers then warn about.)
constexpr __mmask32 allUnits = 0xFFFFFFFFu;

ZN_AVX512_TARGET inline void decode64(__m512i v, const __m512i &lo0, const __m512i &lo1, const __m512i &hi0,
                                      const __m512i &hi1, const __m512i &first, const __m512i &second, __m512i *a,
                                      __m512i *b) noexcept
{
    // Bit 7 picks the table; bits 0-6 index its 128 entries (vpermi2b reads
    // bits 0-5 within a register and bit 6 to choose the register).
    const __mmask64 high = _mm512_movepi8_mask(v);
    const __m512i lo = _mm512_mask2_permutex2var_epi8(lo0, v, high, lo1); // ASCII bytes stay as they are
    const __m512i hi = _mm512_maskz_permutex2var_epi8(high, hi0, v, hi1); // and get a zero high byte
    *a = _mm512_permutex2var_epi8(lo, first, hi);
    *b = _mm512_permutex2var_epi8(lo, second, hi);
}

} // namespace

ZN_AVX512_TARGET void decodeAvx512(const unsigned char *in, ZnSizeType n, char16_t *out,
                                   const SingleByteDecodeTable &table) noexcept
{
    const __m512i lo0 = _mm512_load_si512(table.lo);
    const __m512i lo1 = _mm512_load_si512(table.lo + 64);
    const __m512i hi0 = _mm512_load_si512(table.hi);
    const __m512i hi1 = _mm512_load_si512(table.hi + 64);
    const __m512i first = _mm512_load_si512(interleave.first);
    const __m512i second = _mm512_load_si512(interleave.second);
    ZnSizeType i = 0;
    __m512i a, b;
    for (; i + 64 <= n; i += 64) {
        decode64(_mm512_loadu_si512(in + i), lo0, lo1, hi0, hi1, first, second, &a, &b);
        _mm512_storeu_si512(out + i, a);
        _mm512_storeu_si512(out + i + 32, b);
    }
    const ZnSizeType rest = n - i;
    if (rest > 0) {
        // Masked loads and stores touch only the bytes that exist.
        const __mmask64 bytes = _cvtu64_mask64((~0ULL) >> (64 - rest));
        decode64(_mm512_maskz_loadu_epi8(bytes, in + i), lo0, lo1, hi0, hi1, first, second, &a, &b);
        const __mmask32 firstUnits = _cvtu32_mask32(rest >= 32 ? ~0u : (1u << rest) - 1);
        const __mmask32 secondUnits = _cvtu32_mask32(rest > 32 ? (~0u) >> (64 - rest) : 0u);
        _mm512_mask_storeu_epi16(out + i, firstUnits, a);
        _mm512_mask_storeu_epi16(out + i + 32, secondUnits, b);
    }
}

// 64 units per step. The dense map, read in slices of 128 bytes, is a
// 128-entry byte table per block of 128 code points: each block that occurs
// in the step costs one two-register byte permute (vpermi2b reads the low
// seven bits of each unit's low byte). Text rarely mixes more than three
// blocks in 64 units.
ZN_AVX512_TARGET ZnSizeType encodeAvx512(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                                         ZnSizeType mapSize, unsigned char replacement) noexcept
{
    const __m512i limit = _mm512_set1_epi16(0x7F);
    const __m512i repl = _mm512_set1_epi8(char(replacement));
    const ZnSizeType blocks = (mapSize + 127) / 128;
    ZnSizeType invalid = 0;
    ZnSizeType i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i a = _mm512_loadu_si512(in + i);
        const __m512i b = _mm512_loadu_si512(in + i + 32);
        if ((_cvtmask32_u32(_mm512_cmpgt_epu16_mask(a, limit)) | _cvtmask32_u32(_mm512_cmpgt_epu16_mask(b, limit))) ==
            0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm512_maskz_cvtepi16_epi8(allUnits, a));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 32), _mm512_maskz_cvtepi16_epi8(allUnits, b));
            continue;
        }
        const __m512i index =
            _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm512_maskz_cvtepi16_epi8(allUnits, a)),
                                     _mm512_maskz_cvtepi16_epi8(allUnits, b), 1);
        const __m512i blockA = _mm512_srli_epi16(a, 7);
        const __m512i blockB = _mm512_srli_epi16(b, 7);
        __m512i result = _mm512_setzero_si512(); // 0 stays where a unit has no byte
        std::uint64_t remaining = ~0ULL;
        while (remaining) {
            const unsigned block = in[i + __builtin_ctzll(remaining)] >> 7;
            const __m512i wanted = _mm512_set1_epi16(short(block));
            const std::uint64_t inBlock =
                std::uint64_t(_cvtmask32_u32(_mm512_cmpeq_epu16_mask(blockA, wanted))) |
                (std::uint64_t(_cvtmask32_u32(_mm512_cmpeq_epu16_mask(blockB, wanted))) << 32);
            if (block < blocks) {
                const __m512i lo = _mm512_loadu_si512(map + 128 * block);
                const __m512i hi = _mm512_loadu_si512(map + 128 * block + 64);
                result = _mm512_mask_mov_epi8(result, _cvtu64_mask64(inBlock), _mm512_permutex2var_epi8(lo, index, hi));
            }
            remaining &= ~inBlock;
        }
        // A zero byte is a unit without a byte, unless the unit is U+0000.
        const std::uint64_t zero = _cvtmask64_u64(_mm512_testn_epi8_mask(result, result));
        const std::uint64_t nonNull = std::uint64_t(_cvtmask32_u32(_mm512_test_epi16_mask(a, a))) |
                                      (std::uint64_t(_cvtmask32_u32(_mm512_test_epi16_mask(b, b))) << 32);
        const std::uint64_t bad = zero & nonNull;
        invalid += __builtin_popcountll(bad);
        _mm512_storeu_si512(out + i, _mm512_mask_mov_epi8(result, _cvtu64_mask64(bad), repl));
    }
    return invalid + encodeScalar(in + i, n - i, out + i, map, mapSize, replacement);
}

ZN_AVX512_TARGET ZnSizeType latin1Avx512(const char16_t *in, ZnSizeType n, unsigned char *out,
                                         unsigned char replacement) noexcept
{
    const __m512i limit = _mm512_set1_epi16(0xFF);
    const __m512i repl = _mm512_set1_epi16(replacement);
    ZnSizeType invalid = 0;
    ZnSizeType i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m512i v = _mm512_loadu_si512(in + i);
        const __mmask32 bad = _mm512_cmpgt_epu16_mask(v, limit);
        invalid += __builtin_popcount(_cvtmask32_u32(bad));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm512_maskz_cvtepi16_epi8(allUnits, _mm512_mask_mov_epi16(v, bad, repl)));
    }
    const ZnSizeType rest = n - i;
    if (rest > 0) {
        const __mmask32 units = _cvtu32_mask32((~0u) >> (32 - rest));
        const __m512i v = _mm512_maskz_loadu_epi16(units, in + i);
        const __mmask32 bad = _mm512_mask_cmpgt_epu16_mask(units, v, limit);
        invalid += __builtin_popcount(_cvtmask32_u32(bad));
        _mm512_mask_cvtepi16_storeu_epi8(out + i, units, _mm512_mask_mov_epi16(v, bad, repl));
    }
    return invalid;
}

#else // no x86 vector forms: every entry point runs the plain loop

bool hasAvx512Vbmi() noexcept
{
    return false;
}
bool hasAvx2() noexcept
{
    return false;
}
void decodeAvx2(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    decodeScalar(in, n, out, table);
}
void decodeSse2(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    decodeScalar(in, n, out, table);
}
void decodeAvx512(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    decodeScalar(in, n, out, table);
}
ZnSizeType encodeSse2(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                      ZnSizeType mapSize, unsigned char replacement) noexcept
{
    return encodeScalar(in, n, out, map, mapSize, replacement);
}
ZnSizeType encodeAvx512(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                        ZnSizeType mapSize, unsigned char replacement) noexcept
{
    return encodeScalar(in, n, out, map, mapSize, replacement);
}
ZnSizeType latin1Sse2(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept
{
    return latin1Scalar(in, n, out, replacement);
}
ZnSizeType latin1Avx512(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept
{
    return latin1Scalar(in, n, out, replacement);
}

#endif

} // namespace SingleByteKernels

void decodeSingleByte(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept
{
    if (SingleByteKernels::hasAvx512Vbmi())
        SingleByteKernels::decodeAvx512(in, n, out, table);
    else if (SingleByteKernels::hasAvx2())
        SingleByteKernels::decodeAvx2(in, n, out, table);
    else
        SingleByteKernels::decodeSse2(in, n, out, table);
}

ZnSizeType encodeSingleByte(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                            ZnSizeType mapSize, unsigned char replacement) noexcept
{
    if (SingleByteKernels::hasAvx512Vbmi())
        return SingleByteKernels::encodeAvx512(in, n, out, map, mapSize, replacement);
    return SingleByteKernels::encodeSse2(in, n, out, map, mapSize, replacement);
}

ZnSizeType encodeLatin1(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept
{
    if (SingleByteKernels::hasAvx512Vbmi())
        return SingleByteKernels::latin1Avx512(in, n, out, replacement);
    return SingleByteKernels::latin1Sse2(in, n, out, replacement);
}

} // namespace ZnTextCodecPrivate
