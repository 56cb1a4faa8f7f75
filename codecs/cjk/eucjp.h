// The EUC-JP codec: ASCII, JIS X 0201 katakana after 0x8E, JIS X 0208 as two
// bytes 0xA1-0xFE, JIS X 0212 after 0x8F, all through the Japanese
// conversion rules of jpunicodeconv.h.
//
// State (when the caller passes one): decoding holds an incomplete sequence
// in pendingCount (0-2 bytes), stateData[0] (the first held byte) and
// stateData[1] (the byte after 0x8F); encoding keeps none. Without a state a
// call is self-contained: an incomplete sequence at its end gives one
// replacement character instead of vanishing. A code that maps nowhere, and
// a sequence broken by a byte, each give one counted replacement; the byte
// that broke it is read again when it can begin a character (ASCII, 0x8E,
// 0x8F, 0xA1-0xFE).
//
// The converter is made from "UNICODEMAP_JP" when the codec is constructed,
// owned by the codec and immutable, so the codec may convert on any number of
// threads at once, each call with its own state (the tables below are built
// once, under a once-flag).
//
// Cost: linear. The decoder reads JIS X 0208 and 0212 from a 35 KiB table of
// the converter's answers, the encoder from a two-level table of them (about
// 60 KiB); each is built on first use. Runs of ASCII go through vector code.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

#include "codecs/cjk/jpcodecsupport.h"

class ZnEucJpCodec : public ZnJpPrivate::Codec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

private:
    ZnJpPrivate::LazyEncodeTable encodeTable; // the converter's answers for the encoder's hot loop
};
