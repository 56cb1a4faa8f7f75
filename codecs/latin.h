// The ISO 8859-1 and ISO 8859-15 codecs.
//
// ISO-8859-1 (MIB 4) is the fallback of locale detection and the default of
// the byte-order-mark and HTML detection; ZnTextDecoder widens its bytes
// directly, without calling the codec. ISO-8859-15 differs from it at eight
// positions (A4 A6 A8 B4 B8 BC BD BE): there the Latin-1 characters have no
// byte and encode to the replacement.
//
// Invariants: decoding never fails and gives one unit per byte; encoding
// gives exactly one byte per UTF-16 unit (surrogate halves each count as one
// unencodable unit) and adds the unencodable units to invalidCount. Neither
// codec carries anything from one call to the next.
//
// Cost: linear, vectorised. Thread rules: stateless, any number of threads.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

class ZnLatin1Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnLatin15Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
