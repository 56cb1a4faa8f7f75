// The ISO-2022-JP codec (see jis.h).
// Covered by tests/codecs/test_jpcodecs.cpp.

#include "codecs/cjk/jis.h"

#include "codecs/cjk/jpcodecsupport.h"
#include "codecs/cjk/jpunicodeconv.h"

#include <algorithm>

namespace {

using ZnJpPrivate::decodeReplacement;
using ZnJpPrivate::encodeReplacement;
using ZnJpPrivate::mappedOrFffd;

// Converts between ISO-2022-JP bytes and UTF-16 units. Decoding is a state machine: the current
// character set, the set to return to after SO, up to two held bytes and an escape flag are loaded
// from the caller's state, advanced byte by byte behind fast paths for common input, and stored
// back at the end. Encoding picks a set for each unit, writes a designation when the set changes
// and collects bytes in a growing buffer. The codec methods at the end normalise their arguments
// and run these loops through the converter's dispatch.
constexpr unsigned int Esc = 0x1B;
constexpr unsigned int ShiftOut = 0x0E; // SO: to katakana
constexpr unsigned int ShiftIn = 0x0F;  // SI: back from katakana

// The intermediate bytes that may follow ESC or "ESC $".
inline bool isIntermediate(unsigned int b)
{
    // '$' is left out because decodeJis tests for it separately: it counts only directly after
    // ESC, while these bytes may also follow "ESC $".
    return b == '(' || b == ')' || b == '*' || b == '+' || b == '-' || b == '.' || b == '/';
}

inline bool isControlOfTheShift(unsigned int b)
{
    return b == Esc || b == ShiftOut || b == ShiftIn;
}

// A byte that can be half of a two-byte character: 0x21-0x7E, with or
// without the high bit. Controls, space and DEL stay themselves there.
inline bool isJisByte(unsigned int b)
{
    // The unsigned subtraction makes one comparison check both ends: 0x20 wraps to a huge value
    // and 0x7F gives 94, so both fail, while 0xA1 loses its high bit, gives 0 and passes.
    return (b & 0x7F) - 0x21u <= 93u;
}

// ESC, SO and SI, where a run of ASCII text stops (widenAsciiRunUntil).
struct ShiftStops {
    // Returns one bit per byte of v, as widenAsciiRunUntil requires; it must stop at the same
    // bytes as at(), which handles the last bytes of a run that don't fill a vector.
    static unsigned int mask(__m128i v)
    {
        const __m128i esc = _mm_set1_epi8(char(Esc));
        const __m128i shift = _mm_set1_epi8(char(ShiftOut)); // SO and SI differ in bit 0 only
        // Clearing bit 0 turns 0x0F into 0x0E, so a single comparison finds both SO and SI.
        const __m128i notBit0 = _mm_set1_epi8(char(0xFE));
        return unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, esc), _mm_cmpeq_epi8(_mm_and_si128(v, notBit0), shift))));
    }
    static bool at(unsigned int b) { return isControlOfTheShift(b); }
};

// A JIS X 0208 or 0212 character by the cached table, or by the converter
// for bytes outside 0x21-0x7E once the high bit is dropped.
template <class Conv>
inline char16_t iso2022JisAt(const Conv &conv, const char16_t *tables, bool is0212, unsigned int a, unsigned int b)
{
    a &= 0x7F;
    b &= 0x7F;
    // This check guards the table index. A first byte restored from the caller's state has not
    // passed isJisByte, so the range can't be taken for granted. For 0x24 0x22 the index is 3 * 94
    // + 1 = 283, or 8836 + 283 = 9119 in the JIS X 0212 half.
    if (a - 0x21u <= 93u && b - 0x21u <= 93u)
        return tables[(is0212 ? ZnJpPrivate::jis0212Offset : 0) + (a - 0x21) * 94 + (b - 0x21)];
    return mappedOrFffd(is0212 ? conv.fromJis0212(a, b) : conv.fromJis0208(a, b));
}

// Each pass of the loop either takes a fast path, which needs no held byte and no open escape, or
// feeds one byte to the state machine. Fast paths that can't finish must leave p and the state
// untouched, so that the machine sees the same bytes.
template <class Conv>
ZnString decodeJis(const Conv &conv, const char16_t *tables, const unsigned char *p, int length,
                   ZnTextCodec::State *state)
{
    const char16_t replacement = decodeReplacement(state);
    unsigned int n = 0, buf0 = 0, buf1 = 0;
    unsigned int current = ZnJisCodec::Ascii, previous = ZnJisCodec::Ascii;
    bool inEscape = false;
    if (state) {
        // A count outside 1-2 is ignored and decoding starts with nothing held.
        if (state->pendingCount > 0 && state->pendingCount <= 2) {
            n = unsigned(state->pendingCount);
            // With two bytes held the first sits in bits 8-15: "$(" is stored as 0x2428 and comes
            // back as buf0 = 0x24 and buf1 = 0x28.
            buf0 = n == 1 ? state->stateData[0] & 0xFF : (state->stateData[0] >> 8) & 0xFF;
            buf1 = n == 2 ? state->stateData[0] & 0xFF : 0;
        }
        // Clamping keeps both values within JisState whatever the state holds; a zeroed state
        // means ASCII. For example 0x0104 restores JIS X 0208-1983 as the current set and Roman as
        // the one before SO.
        current = std::min<unsigned int>(state->stateData[1] & 0xFF, ZnJisCodec::Invalid);
        previous = std::min<unsigned int>((state->stateData[1] >> 8) & 0xFF, ZnJisCodec::Invalid);
        inEscape = state->stateData[2] != 0;
    }
    ZnSizeType invalid = 0;
    // One unit at most per byte, and one for an unfinished tail.
    ZnString result = ZnString::uninitialized(ZnSizeType(length) + 1);
    // The spare unit also serves calls with a state: a half character held from the last call and
    // broken by this call's first byte gives a replacement and then that byte, two units for one
    // byte.
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    const unsigned char *const end = p + length;

    while (p < end) {
        // The hot paths: ASCII text, runs of whole two-byte characters, and
        // the usual designations complete in this call. Each does what the
        // byte-by-byte machine below would.
        if (!inEscape && n == 0) {
            const unsigned int first = *p;
            if (first == Esc) {
                // With fewer bytes left, the escape goes to the machine below, which can hold it
                // in the state until the next call.
                if (end - p >= 3) {
                    unsigned int designated = ZnJisCodec::Invalid, size = 3;
                    if (p[1] == '(') {
                        designated = p[2] == 'B'   ? ZnJisCodec::Ascii
                                     : p[2] == 'J' ? ZnJisCodec::JisRoman
                                     : p[2] == 'I' ? ZnJisCodec::JisKatakana
                                                   : ZnJisCodec::Invalid;
                    } else if (p[1] == '$') {
                        if (p[2] == 'B')
                            designated = ZnJisCodec::Jis0208_1983;
                        else if (p[2] == '@')
                            designated = ZnJisCodec::Jis0208_1978;
                        else if (p[2] == '(' && end - p >= 4 && p[3] == 'D')
                            designated = ZnJisCodec::Jis0212, size = 4;
                    }
                    // An unknown or cut-off designation falls through with nothing consumed, and
                    // the machine reads it again from ESC.
                    if (designated != ZnJisCodec::Invalid) {
                        current = designated;
                        p += size;
                        continue;
                    }
                }
            } else if (current == ZnJisCodec::Ascii) {
                // Testing the first byte here guarantees a run of at least one, so the continue
                // makes progress. Bytes from 0x80 up go to the JIS X 0201 conversion below.
                if (first < 0x80 && !isControlOfTheShift(first)) {
                    const std::size_t run = ZnJpPrivate::widenAsciiRunUntil<ShiftStops>(p, end, out);
                    p += run;
                    out += run;
                    continue;
                }
            } else if (current == ZnJisCodec::Jis0208_1983 || current == ZnJisCodec::Jis0208_1978) {
                const unsigned char *const start = p;
                const unsigned char *const last = end - 1;
                while (end - p >= 4) { // two characters at a time while both are plain cells
                    const unsigned int r0 = p[0] - 0x21u, c0 = p[1] - 0x21u, r1 = p[2] - 0x21u, c1 = p[3] - 0x21u;
                    // A byte below 0x21 wraps to a large unsigned value, so one test of the
                    // maximum rejects any byte outside 0x21-0x7E. Bytes with the high bit set fail
                    // too and are left to the machine, which accepts them.
                    if (std::max(std::max(r0, c0), std::max(r1, c1)) > 93u)
                        break;
                    out[0] = ZnJpPrivate::mappedOrReplaced(tables[r0 * 94 + c0], replacement, invalid);
                    out[1] = ZnJpPrivate::mappedOrReplaced(tables[r1 * 94 + c1], replacement, invalid);
                    out += 2;
                    p += 4;
                }
                while (p < last) {
                    const unsigned int r = p[0] - 0x21u, c = p[1] - 0x21u;
                    if (r > 93u || c > 93u)
                        break;
                    *out++ = ZnJpPrivate::mappedOrReplaced(tables[r * 94 + c], replacement, invalid);
                    p += 2;
                }
                // Only progress may restart the loop; if not even one pair was taken, p has not
                // moved and the machine must consume the byte, or the loop would never end.
                if (p != start)
                    continue;
            }
        }

        const unsigned int b = *p++;
        if (inEscape) {
            // Each byte of an escape first selects Invalid, so only a final byte that completes a
            // known designation leaves a usable set. The byte that ends an unknown sequence is
            // consumed with no output of its own.
            current = ZnJisCodec::Invalid;
            if (n == 0) {
                if (b == '$' || isIntermediate(b)) {
                    buf0 = b;
                    n = 1;
                } else {
                    inEscape = false;
                }
            } else if (n == 1 && buf0 == '$') {
                // Any of these intermediates is held after "ESC $", but only "(" followed by D
                // names a set here; other combinations end in Invalid after their final byte.
                if (isIntermediate(b)) {
                    buf1 = b;
                    n = 2;
                } else {
                    if (b == '@')
                        current = ZnJisCodec::Jis0208_1978;
                    else if (b == 'B')
                        current = ZnJisCodec::Jis0208_1983;
                    n = 0;
                    inEscape = false;
                }
            } else if (n == 1) {
                if (buf0 == '(') {
                    if (b == 'B')
                        current = ZnJisCodec::Ascii;
                    else if (b == 'I')
                        current = ZnJisCodec::JisKatakana;
                    else if (b == 'J')
                        current = ZnJisCodec::JisRoman;
                }
                n = 0;
                inEscape = false;
            } else {
                if (buf1 == '(' && b == 'D')
                    current = ZnJisCodec::Jis0212;
                n = 0;
                inEscape = false;
            }
            continue;
        }

        // A byte that cannot end the held half of a two-byte character breaks
        // it: one replacement, then an ASCII byte (ESC, SO and SI among them)
        // is read again as itself.
        if (n == 1 && (isControlOfTheShift(b) || !isJisByte(b))) {
            *out++ = replacement;
            ++invalid;
            n = 0;
            // In a two-byte set, 0x24 0x0A gives a replacement and then a line feed, because p
            // steps back. For 0x24 0x80 both bytes are consumed and one replacement stands for the
            // pair.
            if (b < 0x80)
                --p;
            continue;
        }
        if (b == Esc) {
            n = 0;
            inEscape = true;
            continue;
        }
        if (b == ShiftOut) {
            // Only SO writes previous; designations leave it alone. A second SO in a row therefore
            // records katakana, and the SI after it selects ASCII.
            previous = current;
            current = ZnJisCodec::JisKatakana;
            n = 0;
            continue;
        }
        if (b == ShiftIn) {
            // SI returns only to a single-byte set: Roman, SO, SI gives Roman again, but JIS X
            // 0208, SO, SI gives ASCII.
            current = previous == ZnJisCodec::Ascii || previous == ZnJisCodec::JisRoman ? previous : ZnJisCodec::Ascii;
            n = 0;
            continue;
        }

        // This loop holds a first half only in a two-byte set, and every change of set clears it.
        // The last branch is thus reached only when the caller's state pairs a held byte with
        // another set.
        if (n == 1) {
            if (current == ZnJisCodec::Jis0208_1978 || current == ZnJisCodec::Jis0208_1983) {
                *out++ = ZnJpPrivate::mappedOrReplaced(iso2022JisAt(conv, tables, false, buf0, b), replacement, invalid);
            } else if (current == ZnJisCodec::Jis0212) {
                *out++ = ZnJpPrivate::mappedOrReplaced(iso2022JisAt(conv, tables, true, buf0, b), replacement, invalid);
            } else {
                *out++ = replacement;
                ++invalid;
            }
            n = 0;
            continue;
        }
        switch (current) {
        case ZnJisCodec::Ascii:
            *out++ = b < 0x80 ? char16_t(b)
                              : ZnJpPrivate::mappedOrReplaced(mappedOrFffd(ZnJpPrivate::fromJisx0201(conv, 0, b)),
                                                              replacement, invalid);
            break;
        case ZnJisCodec::JisRoman:
            *out++ = ZnJpPrivate::mappedOrReplaced(mappedOrFffd(ZnJpPrivate::fromJisx0201(conv, 0, b)), replacement,
                                                   invalid);
            break;
        // Setting the high bit moves a seven-bit code to the katakana half of JIS X 0201, so 0x31
        // and 0xB1 both decode as 0xB1, U+FF71.
        case ZnJisCodec::JisKatakana:
            *out++ = ZnJpPrivate::mappedOrReplaced(mappedOrFffd(ZnJpPrivate::fromJisx0201(conv, 0, b | 0x80)),
                                                   replacement, invalid);
            break;
        case ZnJisCodec::Jis0208_1978:
        case ZnJisCodec::Jis0208_1983:
        case ZnJisCodec::Jis0212:
            if (isJisByte(b)) {
                buf0 = b;
                n = 1;
            } else if (b < 0x80) {
                *out++ = char16_t(b); // line ends and the like stay what they are
            } else {
                *out++ = replacement;
                ++invalid;
            }
            break;
        default:
            *out++ = replacement; // Invalid: after an unknown escape sequence nothing is text
            ++invalid;
            break;
        }
    }

    if (state) {
        // Stored in the layout read at the start, so that the next call resumes in the middle of a
        // character or an escape.
        state->pendingCount = n;
        state->stateData[0] = n == 2 ? (buf0 << 8) | buf1 : n == 1 ? buf0 : 0;
        state->stateData[1] = current | (previous << 8);
        state->stateData[2] = inEscape ? 1 : 0;
        state->invalidCount += invalid;
    } else if (n || inEscape) {
        *out++ = replacement; // a self-contained call does not lose a cut-off character silently
    }
    result.truncate(out - begin);
    return result;
}

// Output that grows as the escape sequences need: ISO-2022-JP has no fixed
// bound per unit short of six bytes, which is wasteful to reserve for long text.
class ByteSink {
public:
    explicit ByteSink(ZnSizeType capacity)
        : buffer(ZnByteArray::uninitialized(capacity)), base(reinterpret_cast<unsigned char *>(buffer.data())),
          out(base), limit(base + capacity)
    {
    }
    // Room for `n` more bytes.
    void reserve(ZnSizeType n)
    {
        // May move the buffer, so a pointer from cursor() is valid only until the next reserve().
        if (limit - out < n)
            grow(n);
    }
    ZnSizeType room() const { return limit - out; }
    // Neither put() checks for room; the caller must have reserved it.
    void put(unsigned int b) { *out++ = static_cast<unsigned char>(b); }
    void put(const char *s, int n)
    {
        for (int i = 0; i < n; ++i)
            *out++ = static_cast<unsigned char>(s[i]);
    }
    unsigned char *cursor() { return out; }
    void advance(std::size_t n) { out += n; }
    ZnByteArray take()
    {
        buffer.truncate(out - base);
        return buffer;
    }

private:
    void grow(ZnSizeType n)
    {
        // Taken before the resize, since base and out may point into the old storage afterwards.
        const ZnSizeType used = out - base;
        // At least doubling keeps the total copying linear in the output size; used + n covers a
        // request larger than that.
        const ZnSizeType capacity = std::max<ZnSizeType>(2 * (limit - base), used + n);
        buffer.resize(capacity);
        base = reinterpret_cast<unsigned char *>(buffer.data());
        out = base + used;
        limit = base + capacity;
    }

    ZnByteArray buffer;
    unsigned char *base, *out, *limit;
};

// The designation the encoder writes to enter a state.
inline void designate(ByteSink &sink, unsigned int to)
{
    // There is no case for JIS X 0208-1978 or Invalid, and nothing is written for them: the
    // encoder uses the 1983 designation and returns from Invalid through another set.
    switch (to) {
    case ZnJisCodec::Ascii:
        sink.put("\x1B(B", 3);
        break;
    case ZnJisCodec::JisRoman:
        sink.put("\x1B(J", 3);
        break;
    case ZnJisCodec::JisKatakana:
        sink.put("\x1B(I", 3);
        break;
    case ZnJisCodec::Jis0208_1983:
        sink.put("\x1B$B", 3);
        break;
    case ZnJisCodec::Jis0212:
        sink.put("\x1B$(D", 4);
        break;
    }
}

// Sets are tried in a fixed order: ASCII, JIS X 0201, JIS X 0208, JIS X 0212, then the
// replacement. A single JIS X 0208 character takes eight bytes: three to enter the set, two for
// the code and three to return to ASCII.
template <class Conv> ZnByteArray encodeJis(const Conv &conv, const char16_t *p, int length, ZnTextCodec::State *state)
{
    const unsigned char replacement = encodeReplacement(state);
    ZnSizeType invalid = 0;
    ByteSink sink(2 * ZnSizeType(length) + 16);
    unsigned int current = ZnJisCodec::Ascii;
    const char16_t *const end = p + length;

    while (p < end) {
        const unsigned int u = *p;
        if (u < 0x80 && current == ZnJisCodec::Ascii) {
            // Room is requested for at most 4096 bytes at a time, and the run is cut at what the
            // sink really has. As at least one byte fits and the first unit is ASCII, every pass
            // advances.
            sink.reserve(std::min<ZnSizeType>(end - p, 4096));
            const char16_t *const stop = p + std::min<ZnSizeType>(end - p, sink.room());
            const std::size_t run = ZnJpPrivate::narrowAsciiRun(p, stop, sink.cursor());
            p += run;
            sink.advance(run);
            continue;
        }
        ++p;
        sink.reserve(8); // the longest step: ESC $ ( D and two bytes
        if (u < 0x80) {
            // Roman agrees with ASCII except at 0x5C and 0x7E, which are the yen sign and the
            // overline there. A letter after a yen sign thus needs no escape, while a backslash
            // switches back to ASCII.
            const unsigned int target =
                current == ZnJisCodec::JisRoman && u != 0x5C && u != 0x7E ? ZnJisCodec::JisRoman : ZnJisCodec::Ascii;
            if (target != current) {
                designate(sink, target);
                current = target;
            }
            sink.put(u);
            continue;
        }
        const unsigned int h = u >> 8, l = u & 0xFF;
        // The result selects the set: 0x80 or more is katakana, any other nonzero value is a Roman
        // byte, and 0 means that JIS X 0201 lacks the unit.
        const unsigned int j = ZnJpPrivate::toJisx0201(conv, h, l);
        if (j >= 0x80) {
            if (current != ZnJisCodec::JisKatakana) {
                designate(sink, ZnJisCodec::JisKatakana);
                current = ZnJisCodec::JisKatakana;
            }
            // Katakana is written in seven bits: 0xB1 goes out as 0x31 once its set is designated.
            sink.put(j & 0x7F);
        } else if (j) {
            // A Roman byte for a unit above 0x7F (the yen sign, the overline)
            // means that unit only in the Roman set, never in ASCII.
            if (current != ZnJisCodec::JisRoman) {
                designate(sink, ZnJisCodec::JisRoman);
                current = ZnJisCodec::JisRoman;
            }
            sink.put(j);
        } else if (const unsigned int k = ZnJpPrivate::jis0208CodeToWrite(conv, h, l)) {
            if (current != ZnJisCodec::Jis0208_1983) {
                designate(sink, ZnJisCodec::Jis0208_1983);
                current = ZnJisCodec::Jis0208_1983;
            }
            sink.put(k >> 8);
            sink.put(k & 0xFF);
        } else if (const unsigned int k = conv.toJis0212(h, l)) {
            if (current != ZnJisCodec::Jis0212) {
                designate(sink, ZnJisCodec::Jis0212);
                current = ZnJisCodec::Jis0212;
            }
            sink.put(k >> 8);
            sink.put(k & 0xFF);
        } else {
            // Invalid marks that ASCII was designated for a replacement. Further replacements in a
            // row add one byte each, and whatever follows, ASCII included, writes its own
            // designation first.
            if (current != ZnJisCodec::Invalid) {
                designate(sink, ZnJisCodec::Ascii);
                current = ZnJisCodec::Invalid;
            }
            sink.put(replacement);
            ++invalid;
        }
    }
    // Holds for Invalid too, so text that ends in a replacement also closes with ESC ( B.
    if (current != ZnJisCodec::Ascii) {
        sink.reserve(3);
        designate(sink, ZnJisCodec::Ascii);
    }

    if (state)
        state->invalidCount += invalid;
    return sink.take();
}

} // namespace

ZnByteArray ZnJisCodec::codecName() const
{
    return ZnByteArray("ISO-2022-JP");
}

ZnList<ZnByteArray> ZnJisCodec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("JIS7"));
    return list;
}

int ZnJisCodec::mibNumber() const
{
    return 39;
}

ZnString ZnJisCodec::decodeBytes(const char *in, int length, State *state) const
{
    length = ZnJpPrivate::inputLength(in, length);
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    // The first call builds the table; later ones on the same codec reuse it.
    const char16_t *tables = jisTables();
    // Dispatching once per call, outside the loop, lets decodeJis be compiled for the concrete
    // converter type it receives.
    return ZnJpPrivate::dispatch(*converter,
                                 [&](const auto &conv) { return decodeJis(conv, tables, bytes, length, state); });
}

ZnByteArray ZnJisCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    // Null or negative input encodes to an empty array; unlike in decodeBytes, a negative length
    // does not mean "up to the NUL".
    if (!in || length < 0)
        length = 0;
    const auto *units = reinterpret_cast<const char16_t *>(in);
    return ZnJpPrivate::dispatch(*converter, [&](const auto &conv) { return encodeJis(conv, units, length, state); });
}
