// The Shift_JIS codec: ASCII, JIS X 0201 katakana as single bytes 0xA1-0xDF,
// JIS X 0208 by the Shift_JIS arithmetic, and the vendor rows of code page
// 932 (NEC row 13, the NEC-selected IBM extensions, the IBM extensions) as
// the conversion rules of jpunicodeconv.h allow them.
//
// Decoding: bytes 0x00-0x7F are ASCII; a two-byte code that nothing maps
// (including every unmapped lead 0xF0-0xFC) gives a counted replacement, and
// its trail, if ASCII, is read again, as is an ASCII byte that breaks a code.
// Encoding: a character only JIS X 0212 has becomes 0x81 0xA0 (the geta-like
// white square), counted as a substitute.
//
// State (when the caller passes one): decoding holds a lead byte in
// pendingCount (0 or 1) and stateData[0]; encoding keeps none. Without a
// state a call is self-contained: a lead byte at its end gives one
// replacement character.
//
// The converter is made from "UNICODEMAP_JP" when the codec is constructed
// and is immutable; any number of threads may convert at once, each call with
// its own state (the tables below are built once, under a once-flag).
//
// Cost: linear. The decoder reads two-byte codes from a 22 KiB table of the
// converter's answers, the encoder from a two-level table of them (about 60
// KiB); each is built on first use. Runs of ASCII go through vector code.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

#include "codecs/cjk/jpcodecsupport.h"

class ZnSjisCodec : public ZnJpPrivate::Codec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

private:
    ZnJpPrivate::LazyEncodeTable encodeTable; // the converter's answers for the encoder's hot loop
};
