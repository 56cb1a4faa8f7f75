// The conversion loops shared by the single-byte codecs (Latin-1, Latin-15
// and the table-driven code pages): bytes to UTF-16 through a 128-entry table
// for 0x80-0xFF, UTF-16 to bytes through a dense reverse map.
//
// Each loop has a portable SSE2 form and, chosen once at run time, an
// AVX-512 VBMI form that handles 64 bytes per step (the 128-entry table fits
// two byte-permute registers per output byte); decoding also has an AVX2
// form (eight 16-entry byte shuffles per output byte) for the machines
// between. Both forms give exactly the
// result of the obvious scalar loop, which the tests use as the reference.
//
// Thread rules: the functions hold no state; tables are read-only once built.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/global.h>

namespace ZnTextCodecPrivate {

// The decoding table of one single-byte character set, in the forms the
// loops want: values[i] is the unit of byte 0x80 + i, lo[i] and hi[i] its
// bytes (for the byte permutes), all[b] the unit of any byte b (for the
// branch-free scalar loop). 768 bytes.
struct SingleByteDecodeTable {
    alignas(64) unsigned char lo[128];
    alignas(64) unsigned char hi[128];
    char16_t values[128];
    char16_t all[256];

    void build(const char16_t *values128) noexcept;
};

// Writes n units to out: bytes below 0x80 as themselves, others through the table.
void decodeSingleByte(const unsigned char *in, ZnSizeType n, char16_t *out,
                      const SingleByteDecodeTable &table) noexcept;

// Writes n bytes to out. A unit c becomes map[c] when c is below mapSize and
// map[c] is not 0 (or c is 0), else `replacement`. Returns how many units took
// the replacement. map[0..127] must hold their own index, and mapSize must be
// a multiple of 128 (the vector form reads the map in slices of 128 bytes).
ZnSizeType encodeSingleByte(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                            ZnSizeType mapSize, unsigned char replacement) noexcept;

// Writes n bytes to out: units up to U+00FF as their value, others as
// `replacement`. Returns how many units took the replacement.
ZnSizeType encodeLatin1(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept;

// The forms behind the dispatching functions above, for the tests, which
// compile this family's kernels into their own binary to check each form
// against the plain loop on every length and alignment.
namespace SingleByteKernels {
bool hasAvx512Vbmi() noexcept;
bool hasAvx2() noexcept;
void decodeScalar(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept;
void decodeSse2(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept;
void decodeAvx512(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept;
void decodeAvx2(const unsigned char *in, ZnSizeType n, char16_t *out, const SingleByteDecodeTable &table) noexcept;
ZnSizeType encodeScalar(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                        ZnSizeType mapSize, unsigned char replacement) noexcept;
ZnSizeType encodeSse2(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                      ZnSizeType mapSize, unsigned char replacement) noexcept;
ZnSizeType encodeAvx512(const char16_t *in, ZnSizeType n, unsigned char *out, const unsigned char *map,
                        ZnSizeType mapSize, unsigned char replacement) noexcept;
ZnSizeType latin1Scalar(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept;
ZnSizeType latin1Sse2(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept;
ZnSizeType latin1Avx512(const char16_t *in, ZnSizeType n, unsigned char *out, unsigned char replacement) noexcept;
} // namespace SingleByteKernels

} // namespace ZnTextCodecPrivate
