// The Korean codecs EUC-KR (KS X 1001 as of 1992, two bytes A1-FE) and
// windows-949 (CP949, Unified Hangul Code: KS X 1001 plus the 8822 modern
// Hangul syllables it lacks, at lead bytes 81-C6 with trail bytes that may
// be ASCII letters). Tables in codecs/cjk/tables/ksx1001_tables.inc.
//
// An unassigned cell of a well-formed code and a code broken by its second
// byte each give one counted replacement; a second byte that is ASCII (or a
// lead that is no trail) is then read again as the start of the next code.
//
// State (when the caller passes one): the decoders keep pendingCount 0 or 1,
// the held lead byte in stateData[0] and the last second byte seen in
// stateData[1]; the encoders keep none. Without a state a call is
// self-contained: a lead byte at its end is replaced, not silently dropped.
// Surrogates are never combined: each half is unencodable.
//
// Cost: one or two table reads per character (a bit count for Hangul when
// encoding); runs of ASCII are copied with vector instructions. The codecs
// hold no data and may be used from any number of threads at once, each call
// with its own state. Internal; not installed.
#pragma once

#include <zntext/codecs.h>

class ZnEucKrCodec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnCP949Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
