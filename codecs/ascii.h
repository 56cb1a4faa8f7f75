// The US-ASCII codec (MIB 3): bytes 0x00-0x7F and nothing else. A byte
// above 0x7F decodes to a replacement and a unit above U+007F encodes to "?"
// (0 with InvalidAsNull), each counted in the state's invalidCount. Nothing
// is carried from one call to the next.
//
// Built after the other built-in codecs, so it stands at the front of the
// registry's order, as any codec constructed later does.
//
// Cost: linear, through the single-byte loops. Thread rules: immutable.
// Internal to the codec family; not installed.
#pragma once

#include "codecs/singlebytekernels.h"

#include <zntext/codecs.h>

class ZnAsciiCodec : public ZnTextCodec {
public:
    ZnAsciiCodec();

    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

private:
    ZnTextCodecPrivate::SingleByteDecodeTable decodeTable; // 0x80-0xFF all undefined
    unsigned char encodeMap[128];                          // the identity: the loops want a map
};
