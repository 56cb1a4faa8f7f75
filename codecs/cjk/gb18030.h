// The Simplified Chinese codecs: GB18030 (one, two and four bytes, all of
// Unicode), GBK (its one- and two-byte subset) and GB2312 (the two-byte codes
// whose bytes are both 0xA1 or above). All three share the GB 18030-2000
// mapping in codecs/cjk/tables/gb18030_tables.inc; the three user-defined
// areas (to U+E000-U+E765) and the supplementary planes are computed.
//
// State (when the caller passes one):
// - GB18030 decoding: pendingCount = bytes held back (0-3), stateData[0] =
//   those bytes, the first in bits 24-31, the next in 16-23 and 8-15.
// - GBK and GB2312 decoding: pendingCount 0 or 1, stateData[0] = held lead
//   byte (stateData[1] is a second byte slot, kept 0).
// - GB18030 encoding: pendingCount 1 while a high surrogate waits for its low
//   half, stateData[0] = that surrogate or 0xFFFFFFFF.
// - GBK and GB2312 encoding keep no state.
// Without a state a call is self-contained: an incomplete sequence (or a high
// surrogate) at its end is replaced, not silently dropped. A sequence broken
// by an ASCII byte gives one counted replacement, and the bytes after its
// first are read again, as the WHATWG Encoding Standard's GB18030 decoder does.
//
// Cost: one or two table reads per character; runs of ASCII are copied with
// vector instructions. The codecs hold no data and may be used from any number
// of threads at once, each call with its own state. Internal; not installed.
#pragma once

#include <zntext/codecs.h>

class ZnGb18030Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnGbkCodec : public ZnGb18030Codec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnGb2312Codec : public ZnGb18030Codec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
