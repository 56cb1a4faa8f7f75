// zntext text codecs: conversion between byte encodings and UTF-16 text.
//
// Every ZnTextCodec is a process-wide singleton owned by one registry: a
// codec registers itself when constructed and unregisters when destroyed.
// The built-in codecs are created on the first construction or look-up and
// destroyed at process exit; look-ups return borrowed pointers, and return
// null once the registry has been torn down. Look-ups by name are lenient
// (only ASCII letters and digits count, letters without case) and cached.
//
// Thread rules: every static function may be called from any thread (one
// recursive mutex guards the registry). The registry never calls a codec's
// virtuals from a thread other than the one that constructed it, so codecs
// may be constructed and deleted while other threads look codecs up; a new
// codec becomes visible to other threads once its constructing thread makes
// its next registry call (any look-up, listing or construction). Codecs are immutable, so one codec
// may convert on many threads at once, each call with its own state. An
// encoder or decoder is used by one thread at a time.
//
// Failures are never thrown: unknown names give null codecs, bad input gives
// replacement characters (U+FFFD, or "?" when encoding), each one counted in
// the state's invalidCount, whether the input was ill-formed or the codec's
// tables have no character (or no code) for it. A byte that ends a sequence
// as invalid but can start a character itself (any ASCII byte; ESC in
// ISO-2022-JP) is decoded again as the start of the next one. Sizes are handed to codecs as 32-bit int: inputs of
// 2^31 units or more are outside the supported range and are rejected with
// an empty result.
#pragma once

#include <zntext/core.h>

#include <type_traits>

class ZnTextEncoder;
class ZnTextDecoder;
class ZnTextCodec;

// One answer of the content detection: a codec and how likely it is, in [0, 1].
struct ZnCodecCandidate {
    ZnTextCodec *codec = nullptr;
    double confidence = 0;
};

// A character encoding in the registry: found by name or MIB number, it
// converts bytes to UTF-16 text and back in one call; ZnTextDecoder and
// ZnTextEncoder do it in pieces. Codecs are registered once and never freed.
//
//     ZnTextCodec *latin1 = ZnTextCodec::codecForName("ISO-8859-1");
//     ZnString text = latin1->toUnicode("caf\xe9");
//     ZnByteArray utf8 = ZnTextCodec::codecForMib(106)->fromUnicode(text);
class ZN_EXPORT ZnTextCodec : public ZnStringConverterBase {
public:
    using ConversionFlags = ZnStringConverterBase::Flags;

    static ZnTextCodec *codecForName(const ZnByteArray &name);
    static ZnTextCodec *codecForName(const char *name) { return codecForName(ZnByteArray(name)); }
    static ZnTextCodec *codecForMib(int mib);
    static ZnList<ZnByteArray> availableCodecs();
    static ZnList<int> availableMibs();

    // Detection.
    static ZnTextCodec *codecForLocale();
    static void setCodecForLocale(ZnTextCodec *c);
    static ZnTextCodec *codecForUtfText(const ZnByteArray &ba, ZnTextCodec *defaultCodec);
    static ZnTextCodec *codecForUtfText(const ZnByteArray &ba);
    static ZnTextCodec *codecForHtml(const ZnByteArray &ba, ZnTextCodec *defaultCodec);
    static ZnTextCodec *codecForHtml(const ZnByteArray &ba);
    // From the bytes themselves (a byte-order mark first, then structure and
    // language statistics; see <zntext/codecdetector.h>): the likeliest
    // codecs, best first, at most `maximum`; pure ASCII gives US-ASCII.
    // Empty input gives no candidate, and codecForContent its default.
    static ZnList<ZnCodecCandidate> codecsForContent(const char *data, ZnSizeType size, int maximum = 5);
    static ZnList<ZnCodecCandidate> codecsForContent(const ZnByteArray &ba, int maximum = 5);
    // Sizes of any integer type (an int, as the conversions take, or a
    // size_t) would otherwise find the two above equally good.
    template <typename Size, typename = std::enable_if_t<std::is_integral_v<Size> && !std::is_same_v<Size, ZnSizeType>>>
    static ZnList<ZnCodecCandidate> codecsForContent(const char *data, Size size, int maximum = 5)
    {
        return codecsForContent(data, ZnSizeType(size), maximum);
    }
    static ZnTextCodec *codecForContent(const char *data, ZnSizeType size, ZnTextCodec *defaultCodec);

    // One-shot conversions (no state carried between calls).
    ZnByteArray fromUnicode(const ZnString &str) const;
    ZnByteArray fromUnicode(ZnStringView str) const;
    ZnString toUnicode(const ZnByteArray &a) const;
    ZnString toUnicode(const char *chars) const;
    ZnString toUnicode(const char *in, int length, State *state = nullptr) const { return decodeBytes(in, length, state); }
    ZnByteArray fromUnicode(const ZnChar *in, int length, State *state = nullptr) const { return encodeChars(in, length, state); }
    bool canEncode(ZnChar ch) const;
    bool canEncode(const ZnString &s) const;
    bool canEncode(ZnStringView s) const;

    // Splitting a stream for parallel decoding. `data` holds the stream from
    // its start (a mapped file, say); the result is the first offset at or
    // after `offset` where a fresh decoder reads the characters a decoder
    // run from the start would read there, so that pieces cut at such
    // offsets decode on their own to the text of the whole. `size` when no
    // such offset follows; -1 when the codec cannot be split (ISO-2022-JP,
    // whose shift state runs from the start; codecs made outside the
    // library) or offset is outside [0, size].
    //   single-byte codecs: offset itself;
    //   UTF-8: after at most three continuation bytes;
    //   UTF-16, UTF-32: the next unit boundary, past a low surrogate; the
    //     detecting "UTF-16"/"UTF-32" take the byte order of data's mark, and
    //     pieces after the first are decoded with the order-specific codec;
    //   East Asian and Indic codecs: the first byte that none of their
    //     multi-byte sequences holds (below 0x40, 0x30 for GB18030, 0x80 for
    //     EUC-JP, EUC-KR, ISCII and TSCII): a forward scan, no look-back.
    ZnSizeType splitPoint(const char *data, ZnSizeType size, ZnSizeType offset) const;

    ZnTextEncoder *makeEncoder(ConversionFlags flags = Default) const;
    ZnTextDecoder *makeDecoder(ConversionFlags flags = Default) const;

    // The interface every codec implements, in this slot order.
    virtual ZnByteArray codecName() const = 0;
    virtual ZnList<ZnByteArray> aliases() const;
    virtual int mibNumber() const = 0;
    // `state` may be null: a self-contained conversion with default replacements.
    virtual ZnString decodeBytes(const char *in, int length, State *state) const = 0;
    virtual ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const = 0;

    // Unregisters the codec. Codecs are made with new: the registry deletes
    // those still registered at process exit.
    virtual ~ZnTextCodec();

protected:
    ZnTextCodec();  // registers the codec, creating the built-in codecs first if need be

private:
    ZnTextCodec(const ZnTextCodec &) = delete;
    ZnTextCodec &operator=(const ZnTextCodec &) = delete;
};

// Converts UTF-16 text to bytes in pieces, carrying the conversion state.
class ZN_EXPORT ZnTextEncoder {
public:
    explicit ZnTextEncoder(const ZnTextCodec *codec, ZnTextCodec::ConversionFlags flags = ZnTextCodec::Default);
    ~ZnTextEncoder();
    ZnTextEncoder(const ZnTextEncoder &) = delete;
    ZnTextEncoder &operator=(const ZnTextEncoder &) = delete;

    ZnByteArray fromUnicode(const ZnString &str);
    ZnByteArray fromUnicode(ZnStringView str);
    ZnByteArray fromUnicode(const ZnChar *uc, int len);
    bool hasFailure() const { return state.invalidCount != 0; }
    // Unencodable characters met so far.
    ZnSizeType invalidCount() const { return state.invalidCount; }
    // The unit offset, in all the text given so far, of the first
    // unencodable character; -1 when there was none.
    ZnSizeType firstInvalidOffset() const { return firstInvalid; }
    // Leaves unencodable characters out of the output instead of writing a
    // substitute for each; they still count.
    void setSkipInvalid(bool skip) { skipInvalid = skip; }
    const ZnTextCodec *codec() const { return textCodec; }

private:
    ZnByteArray encode(const ZnChar *uc, int len);

    const ZnTextCodec *textCodec;
    ZnTextCodec::State state;
    ZnSizeType consumed = 0;
    ZnSizeType firstInvalid = -1;
    bool skipInvalid = false;
};

// Converts bytes to UTF-16 text in pieces whose boundaries may fall inside a
// multi-byte sequence; the incomplete tail waits in the state.
class ZN_EXPORT ZnTextDecoder {
public:
    explicit ZnTextDecoder(const ZnTextCodec *codec, ZnTextCodec::ConversionFlags flags = ZnTextCodec::Default);
    ~ZnTextDecoder();
    ZnTextDecoder(const ZnTextDecoder &) = delete;
    ZnTextDecoder &operator=(const ZnTextDecoder &) = delete;

    ZnString toUnicode(const char *chars, int len);
    ZnString toUnicode(const ZnByteArray &ba);
    // ISO-8859-1 replaces *target by the widened bytes; UTF-8 appends the
    // decoded text to *target; every other codec replaces *target.
    void toUnicode(ZnString *target, const char *chars, int len);
    bool hasFailure() const { return state.invalidCount != 0; }
    bool needsMoreData() const { return state.pendingCount != 0; }
    // Replacements written so far: invalid sequences and bytes the
    // codec's tables give no character.
    ZnSizeType invalidCount() const { return state.invalidCount; }
    // The byte offset, in all the input given so far, where the first
    // invalid sequence began; -1 when there was none.
    ZnSizeType firstInvalidOffset() const { return firstInvalid; }
    // Leaves invalid input out of the output instead of writing a
    // replacement for it; it still counts.
    void setSkipInvalid(bool skip) { skipInvalid = skip; }
    const ZnTextCodec *codec() const { return textCodec; }

private:
    ZnString decode(const char *chars, int len);

    const ZnTextCodec *textCodec;
    ZnTextCodec::State state;
    ZnSizeType consumed = 0;
    ZnSizeType firstInvalid = -1;
    bool skipInvalid = false;
};

namespace Zn {
ZN_EXPORT ZnTextCodec *codecForHtml(const ZnByteArray &ba);
}  // namespace Zn
