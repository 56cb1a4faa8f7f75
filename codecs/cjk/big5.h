// The Traditional Chinese codecs Big5 and Big5-HKSCS. Both decode through one
// Big5-HKSCS table (codecs/cjk/tables/big5_tables.inc, Private Use Area
// compatibility points for the HKSCS characters outside the BMP); plain Big5
// first maps its user-defined areas (81 40-A0 FE, C6 A1-C8 FE, F9 FE, FA 40-
// FE FE) to the Private Use Area as code page 950 does, and encodes those
// images back to their codes. A failed code gives one counted replacement; a
// second byte that is ASCII (or a lead that is no trail) is read again.
//
// State (when the caller passes one): the decoders keep pendingCount 0 or 1,
// the held lead byte in stateData[0] and the last trail byte seen in
// stateData[1]; the encoders keep none. Without a state a call is
// self-contained: a lead byte at its end is replaced, not silently dropped.
// Surrogates are never combined: each half is unencodable.
//
// Cost: one table read per character; runs of ASCII are copied with vector
// instructions. The codecs hold no data and may be used from any number of
// threads at once, each call with its own state. Internal; not installed.
#pragma once

#include <zntext/codecs.h>

class ZnBig5Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnBig5hkscsCodec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
