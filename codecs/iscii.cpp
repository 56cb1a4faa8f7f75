// The ISCII codecs (see indic.h).
// Covered by tests/codecs/test_indic.cpp.

#include "codecs/indic.h"

#include <cstring>

namespace {

struct IsciiScript {
    char name[10];
    char16_t base; // first code point of the script's Unicode block
};

constexpr IsciiScript isciiScripts[9] = {
    {"iscii-dev", 0x0900}, {"iscii-bng", 0x0980}, {"iscii-pnj", 0x0A00}, {"iscii-gjr", 0x0A80}, {"iscii-ori", 0x0B00},
    {"iscii-tml", 0x0B80}, {"iscii-tlg", 0x0C00}, {"iscii-knd", 0x0C80}, {"iscii-mlm", 0x0D00},
};

// ISCII byte 0xA0 + i -> offset in the script's block (the character is
// base + offset). 0xD9 has offset FF; offset 00 gives the base itself.
constexpr unsigned char isciiToOffset[96] = {
    0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0E, 0x0F, 0x10, 0x0D, 0x12, // A0
    0x13, 0x14, 0x11, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, // B0
    0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x5F, 0x30, // C0
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xFF, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, // D0
    0x46, 0x47, 0x48, 0x45, 0x4A, 0x4B, 0x4C, 0x49, 0x4D, 0x3C, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, // E0
    0x00, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, // F0
};

// Offset in the block -> ISCII byte (0x81-0xFF), or 1-8 for a pair of bytes
// (isciiPairs), or 0 when the character has no ISCII form.
constexpr unsigned char offsetToIscii[128] = {
    0x00, 0xA1, 0xA2, 0xA3, 0x00, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0x00, 0xAE, 0xAB, 0xAC, // 00
    0xAD, 0xB2, 0xAF, 0xB0, 0xB1, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, // 10
    0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, // 20
    0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0x00, 0x00, 0xE9, 0x00, 0xDA, 0xDB, // 30
    0xDC, 0xDD, 0xDE, 0xDF, 0x00, 0xE3, 0xE0, 0xE1, 0xE2, 0xE7, 0xE4, 0xE5, 0xE6, 0xE8, 0x00, 0x00, // 40
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xCE, // 50
    0x00, 0x00, 0x00, 0x00, 0xEA, 0x08, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, // 60
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 70
};

// The two offsets written for pair 1 to 8: a consonant with the nukta (3C),
// and the double danda as two dandas (64).
constexpr unsigned char isciiPairs[8][2] = {
    {0x15, 0x3C}, {0x16, 0x3C}, {0x17, 0x3C}, {0x1C, 0x3C}, {0x21, 0x3C}, {0x22, 0x3C}, {0x2B, 0x3C}, {0x64, 0x64},
};

constexpr int viramaOffset = 0x4D;
constexpr unsigned char isciiVirama = 0xE8; // also the first byte of the joiner sequences
constexpr char16_t zeroWidthNonJoiner = 0x200C;
constexpr char16_t zeroWidthJoiner = 0x200D;

} // namespace

ZnIsciiCodec::ZnIsciiCodec(int s) : script(s < 0 || s > 8 ? 0 : s) {}

ZnByteArray ZnIsciiCodec::codecName() const
{
    return ZnByteArray(isciiScripts[script].name);
}

int ZnIsciiCodec::mibNumber() const
{
    return -3000 - script;
}

ZnString ZnIsciiCodec::decodeBytes(const char *chars, int length, State *state) const
{
    if (!chars)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(chars));
    const char16_t base = isciiScripts[script].base;
    const char16_t replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : 0xFFFD;
    ZnSizeType invalid = 0;
    bool afterVirama = state && state->stateData[0] != 0;
    ZnString out = ZnString::uninitialized(length);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(chars);
    for (int i = 0; i < length; ++i) {
        const unsigned char b = in[i];
        if (b < 0xA0)
            dst[i] = b;
        else if (afterVirama && b == isciiVirama)
            dst[i] = zeroWidthNonJoiner;
        else if (afterVirama && (b == 0xE9 || b == 0xFF))
            dst[i] = zeroWidthJoiner;
        else if (isciiToOffset[b - 0xA0] == 0x00 || isciiToOffset[b - 0xA0] == 0xFF) {
            dst[i] = replacement; // a byte the script does not define
            ++invalid;
        } else
            dst[i] = char16_t(base + isciiToOffset[b - 0xA0]);
        afterVirama = b == isciiVirama;
    }
    if (state) {
        state->stateData[0] = afterVirama;
        state->invalidCount += invalid;
    }
    return out;
}

ZnByteArray ZnIsciiCodec::encodeChars(const ZnChar *uc, int length, State *state) const
{
    if (!uc || length <= 0)
        return ZnByteArray("", 0);
    const char replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : '?';
    const int base = isciiScripts[script].base;
    bool afterVirama = state && state->stateData[0] != 0;
    ZnSizeType invalid = 0;
    ZnByteArray out = ZnByteArray::uninitialized(2 * ZnSizeType(length)); // a pair is the longest output
    char *dst = out.data();
    ZnSizeType n = 0;
    const auto *in = reinterpret_cast<const char16_t *>(uc);
    for (int i = 0; i < length; ++i) {
        const char16_t u = in[i];
        if (u < 0xA0) {
            dst[n++] = char(u); // the virama flag carries over ASCII and C1
            continue;
        }
        const int h = int(u) - base;
        if (h >= 1 && h <= 0x7F) {
            const unsigned char code = offsetToIscii[h];
            if (code > 0x80) {
                dst[n++] = char(code);
            } else if (code >= 1 && code <= 8) {
                dst[n++] = char(offsetToIscii[isciiPairs[code - 1][0]]);
                dst[n++] = char(offsetToIscii[isciiPairs[code - 1][1]]);
            } else {
                dst[n++] = replacement;
                ++invalid;
            }
        } else if (u == zeroWidthNonJoiner || u == zeroWidthJoiner) {
            // Only meaningful after a virama; anywhere else they are dropped.
            if (afterVirama)
                dst[n++] = char(u == zeroWidthNonJoiner ? isciiVirama : 0xE9);
        } else {
            dst[n++] = replacement;
            ++invalid;
        }
        afterVirama = h == viramaOffset;
    }
    out.truncate(n);
    if (state) {
        state->invalidCount += invalid;
        state->stateData[0] = afterVirama;
    }
    return out;
}
