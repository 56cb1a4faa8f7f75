// The seven Unicode codecs: thin adapters that hand the core UTF-8, UTF-16
// and UTF-32 converters a byte order and a state. Stateless and immutable;
// created and deleted by the registry. Internal to the codec framework.
#pragma once

#include <zntext/codecs.h>

class ZnUtf8Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};

class ZnUtf16Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

    std::uint32_t endianness = DetectEndianness;  // set by the registry right after construction
};

class ZnUtf16BECodec : public ZnUtf16Codec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
};

class ZnUtf16LECodec : public ZnUtf16Codec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
};

class ZnUtf32Codec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

    std::uint32_t endianness = DetectEndianness;  // set by the registry right after construction
};

class ZnUtf32BECodec : public ZnUtf32Codec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
};

class ZnUtf32LECodec : public ZnUtf32Codec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
};

// Rows 51 to 56 of the built-in table, each with its byte order set.
void createUtf16And32Codecs();
