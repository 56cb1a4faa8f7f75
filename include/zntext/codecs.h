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
// replacement characters (U+FFFD, or "?" when encoding) counted in the
// state's invalidCount. Sizes are handed to codecs as 32-bit int: inputs of
// 2^31 units or more are outside the supported range and are rejected with
// an empty result.
#pragma once

#include <zntext/core.h>

class ZnTextEncoder;
class ZnTextDecoder;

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
    const ZnTextCodec *codec() const { return textCodec; }

private:
    const ZnTextCodec *textCodec;
    ZnTextCodec::State state;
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
    // Invalid input units met so far.
    ZnSizeType invalidCount() const { return state.invalidCount; }
    const ZnTextCodec *codec() const { return textCodec; }

private:
    const ZnTextCodec *textCodec;
    ZnTextCodec::State state;
};

namespace Zn {
ZN_EXPORT ZnTextCodec *codecForHtml(const ZnByteArray &ba);
}  // namespace Zn
