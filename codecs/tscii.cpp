// The TSCII codec (see indic.h).
// Covered by tests/codecs/test_indic.cpp.

#include "codecs/indic.h"

#include <algorithm>
#include <cstring>

namespace {

// Up to three units, unused ones 0; ordered by unit as unsigned numbers.
struct Sequence {
    // A slot of 0 ends the sequence, so U+0000 can never be part of a key, and both the decoder
    // and the encoder depend on that.
    char16_t u[3];
    constexpr Sequence() : u{0, 0, 0} {}
    constexpr Sequence(char16_t a, char16_t b = 0, char16_t c = 0) : u{a, b, c} {}
    constexpr bool operator==(const Sequence &o) const { return u[0] == o.u[0] && u[1] == o.u[1] && u[2] == o.u[2]; }
    // Because unused units are 0, a short key sorts before its own extensions: {0x0BE7} comes
    // before {0x0BE7, 0x0BB7}, which comes before {0x0BE7, 0x0BB7, 0x0B82}. find() needs the table
    // in exactly this order.
    constexpr bool operator<(const Sequence &o) const
    {
        return u[0] != o.u[0] ? u[0] < o.u[0] : u[1] != o.u[1] ? u[1] < o.u[1] : u[2] < o.u[2];
    }
};

// Bytes 0x80-0xFD. 0x82, the ligature SRI, is four units long, longer than
// a table row: the loops handle it on their own (sriLigature).
constexpr int tsciiFirst = 0x80;
constexpr int tsciiLast = 0xFD;

// The order is the byte order: entry i yields byte 0xCC + i with the sign U and 0xDC + i with the
// sign UU, so entry 2 (0x0B9F) gives 0xCE and 0xDE. 0x0B99 and 0x0B9E are absent because their U
// and UU forms sit at 0x99-0x9C.
constexpr char16_t consonants16[16] = {0x0B95, 0x0B9A, 0x0B9F, 0x0BA3, 0x0BA4, 0x0BA8, 0x0BAA, 0x0BAE,
                                       0x0BAF, 0x0BB0, 0x0BB2, 0x0BB5, 0x0BB4, 0x0BB3, 0x0BB1, 0x0BA9};
// Entry i followed by the pulli is byte 0xEC + i; entry 1 (0x0B99) gives 0xED, and the 18 entries
// end exactly at 0xFD.
constexpr char16_t consonants18[18] = {0x0B95, 0x0B99, 0x0B9A, 0x0B9E, 0x0B9F, 0x0BA3, 0x0BA4, 0x0BA8, 0x0BAA,
                                       0x0BAE, 0x0BAF, 0x0BB0, 0x0BB2, 0x0BB5, 0x0BB4, 0x0BB3, 0x0BB1, 0x0BA9};
constexpr char16_t vowelSignU = 0x0BC1;
constexpr char16_t vowelSignUu = 0x0BC2;
constexpr char16_t pulli = 0x0BCD; // the Tamil virama
constexpr unsigned char sriByte = 0x82;
constexpr char16_t sriLigature[4] = {0x0BB8, 0x0BCD, 0x0BB0, 0x0BC0};

struct TsciiTables {
    // Indexed by byte - 0x80. The row of 0x82 stays empty, since its four units do not fit.
    Sequence decode[tsciiLast - tsciiFirst + 1] = {};
    struct Entry {
        Sequence key;
        unsigned char byte;
    };
    // Sorted by key; only the first encodeCount entries are filled, and a search must not go past
    // them.
    Entry encode[tsciiLast - tsciiFirst + 1] = {};
    int encodeCount = 0;

    // Runs at compile time for the constant below, so every step has to be valid in a constant
    // expression.
    constexpr TsciiTables()
    {
        // 80-CB as listed by position; CC-FD follow from the consonant lists.
        constexpr Sequence listed[0xCC - 0x80] = {
            {0x0BE6},
            {0x0BE7},
            {},
            {0x0B9C},
            {0x0BB7},
            {0x0BB8},
            {0x0BB9},
            {0x0BE7, 0x0BB7}, // 80
            {0x0B9C, pulli},
            {0x0BB7, pulli},
            {0x0BB8, pulli},
            {0x0BB9, pulli}, // 88
            {0x0BE7, 0x0BB7, 0x0B82},
            {0x0BE8},
            {0x0BE9},
            {0x0BEA}, // 8C
            {0x0BEB},
            {0x2018},
            {0x2019},
            {0x201C},
            {0x201D},
            {0x0BEC},
            {0x0BED},
            {0x0BEE}, // 90
            {0x0BEF},
            {0x0B99, vowelSignU},
            {0x0B9E, vowelSignU},
            {0x0B99, vowelSignUu}, // 98
            {0x0B9E, vowelSignUu},
            {0x0BF0},
            {0x0BF1},
            {0x0BF2}, // 9C
            {0x00A0},
            {0x0BBE},
            {0x0BBF},
            {0x0BC0},
            {0x0BC1},
            {0x0BC2},
            {0x0BC6},
            {0x0BC7}, // A0
            {0x0BC8},
            {0x00A9},
            {0x0BCC},
            {0x0B85},
            {0x0B86},
            {0x0B87},
            {0x0B88},
            {0x0B89}, // A8
            {0x0B8A},
            {0x0B8E},
            {0x0B8F},
            {0x0B90},
            {0x0B92},
            {0x0B93},
            {0x0B94},
            {0x0B83}, // B0
            {0x0B95},
            {0x0B99},
            {0x0B9A},
            {0x0B9E},
            {0x0B9F},
            {0x0BA3},
            {0x0BA4},
            {0x0BA8}, // B8
            {0x0BAA},
            {0x0BAE},
            {0x0BAF},
            {0x0BB0},
            {0x0BB2},
            {0x0BB5},
            {0x0BB4},
            {0x0BB3}, // C0
            {0x0BB1},
            {0x0BA9},
            {0x0B9F, 0x0BBF},
            {0x0B9F, 0x0BC0}, // C8
        };
        for (int i = 0; i < 0xCC - 0x80; ++i)
            decode[i] = listed[i];
        for (int i = 0; i < 16; ++i) {
            decode[0xCC - 0x80 + i] = Sequence(consonants16[i], vowelSignU);
            decode[0xDC - 0x80 + i] = Sequence(consonants16[i], vowelSignUu);
        }
        for (int i = 0; i < 18; ++i)
            decode[0xEC - 0x80 + i] = Sequence(consonants18[i], pulli);

        // The inverse, sorted by (first, second, third) unit; where two bytes
        // decode alike the lower byte is kept.
        for (int b = tsciiFirst; b <= tsciiLast; ++b) {
            const Sequence &s = decode[b - tsciiFirst];
            // Skips the empty row of 0x82; as a key, its zeros would be an entry that stands for
            // no text.
            if (s.u[0] == 0)
                continue;
            int at = encodeCount;
            // Insertion sort: stops just after the last key that is not greater than s, so an
            // equal key can only be at at - 1. Bytes are visited in ascending order, which makes
            // the entry already there the one with the lower byte.
            while (at > 0 && s < encode[at - 1].key)
                --at;
            if (at > 0 && encode[at - 1].key == s)
                continue;
            for (int j = encodeCount; j > at; --j)
                encode[j] = encode[j - 1];
            encode[at] = Entry{s, static_cast<unsigned char>(b)};
            ++encodeCount;
        }
    }

    // Returns the byte for exactly this key, or -1. lower_bound gives the first key not less than
    // the one sought, which may be a different key or the end, hence both tests.
    int find(const Sequence &key) const
    {
        const Entry *end = encode + encodeCount;
        const Entry *hit =
            std::lower_bound(encode, end, key, [](const Entry &e, const Sequence &k) { return e.key < k; });
        return hit != end && hit->key == key ? hit->byte : -1;
    }
};

constexpr TsciiTables tscii;

} // namespace

ZnByteArray ZnTsciiCodec::codecName() const
{
    return ZnByteArray("TSCII");
}

int ZnTsciiCodec::mibNumber() const
{
    return 2107;
}

ZnString ZnTsciiCodec::decodeBytes(const char *chars, int length, State *state) const
{
    if (!chars)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(chars));
    const char16_t replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : 0xFFFD;
    // Sized for the worst case, in which every byte is 0x82 and writes four units. The widening
    // comes before the multiplication, so a large int length does not overflow.
    ZnString out = ZnString::uninitialized(4 * ZnSizeType(length));
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    ZnSizeType n = 0;
    ZnSizeType invalid = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(chars);
    for (int i = 0; i < length; ++i) {
        const unsigned char b = in[i];
        if (b < tsciiFirst) {
            dst[n++] = b;
        } else if (b == sriByte) {
            for (char16_t u : sriLigature)
                dst[n++] = u;
        } else if (b <= tsciiLast) {
            for (char16_t u : tscii.decode[b - tsciiFirst].u) {
                if (!u)
                    break;
                dst[n++] = u;
            }
        } else {
            // Only 0xFE and 0xFF get here. Each byte decodes on its own, so nothing is held in the
            // state between calls and only the count of invalid bytes is added to it.
            dst[n++] = replacement;
            ++invalid;
        }
    }
    out.truncate(n);
    if (state)
        state->invalidCount += invalid;
    return out;
}

ZnByteArray ZnTsciiCodec::encodeChars(const ZnChar *uc, int length, State *state) const
{
    // Unlike in the decoder, a negative length is treated as empty. The state is left untouched.
    if (!uc || length <= 0)
        return ZnByteArray("", 0);
    const char replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : '?';
    // Each step consumes at least one unit and writes exactly one byte, so length bytes are
    // enough.
    ZnByteArray out = ZnByteArray::uninitialized(length);
    char *dst = out.data();
    ZnSizeType n = 0;
    ZnSizeType invalid = 0;
    const auto *in = reinterpret_cast<const char16_t *>(uc);
    for (int i = 0; i < length;) {
        const char16_t u = in[i];
        if (u < 0x80) {
            dst[n++] = char(u);
            ++i;
            continue;
        }
        // Has to come before the table lookup, where 0x0BB8 0x0BCD would match 0x8A and the rest
        // would follow as 0xC3 0xA3, three bytes instead of the single 0x82. The length test keeps
        // the comparison inside the input.
        if (u == sriLigature[0] && length - i >= 4 && std::equal(sriLigature + 1, sriLigature + 4, in + i + 1)) {
            dst[n++] = char(sriByte);
            i += 4;
            continue;
        }
        // Longest match first. A longer key is tried only when its extra
        // units exist and are not U+0000: a zero there would match a shorter
        // entry and swallow the NUL.
        const char16_t next = i + 1 < length ? in[i + 1] : 0;
        const char16_t after = next && i + 2 < length ? in[i + 2] : 0;
        // For 0x0BE7 0x0BB7 0x0B82 this finds 0x8C and uses three units. With 0x0B95 as the third
        // unit it fails, the pair gives 0x87, and 0x0B95 becomes 0xB8 in the next round.
        int byte = after ? tscii.find(Sequence(u, next, after)) : -1;
        int used = 3;
        if (byte < 0 && next) {
            byte = tscii.find(Sequence(u, next));
            used = 2;
        }
        if (byte < 0) {
            byte = tscii.find(Sequence(u));
            used = 1;
        }
        if (byte < 0) {
            dst[n++] = replacement;
            ++invalid;
            // Only one unit is given up, so the next one is tried afresh; a surrogate pair
            // therefore yields two replacements and counts as two invalid units.
            ++i;
        } else {
            dst[n++] = char(byte);
            i += used;
        }
    }
    out.truncate(n);
    if (state)
        state->invalidCount += invalid;
    return out;
}
