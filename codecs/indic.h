// The Indic codecs: nine ISCII codecs (one per script, sharing one layout
// table: ISCII bytes 0xA0-0xFF name positions in the script's Unicode block)
// and the TSCII codec for Tamil, where one byte may stand for up to three
// characters.
//
// ISCII carries one flag between calls in stateData[0]: when decoding, that
// the last byte was 0xE8 (so a following E8 or E9/FF gives a zero-width
// non-joiner or joiner); when encoding, that the last non-ASCII character
// was the virama (so a following ZWNJ/ZWJ is written as E8/E9). ISCII
// decodes the bytes its layout leaves undefined (A0, D9, EB-F0, FB-FF but
// for the joiners) to the replacement character (counted). TSCII keeps no
// state: it decodes bytes FE and FF to the replacement character (counted),
// 82 to the four units of the ligature SRI, and encodes the longest sequence
// of up to four characters that has a byte, found by binary search in a
// sorted table (SRI apart).
//
// Cost: linear. Thread rules: the codecs are immutable; any number of
// threads may convert at once, each with its own state.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

class ZnIsciiCodec : public ZnTextCodec {
public:
    explicit ZnIsciiCodec(int script); // 0 to 8: dev, bng, pnj, gjr, ori, tml, tlg, knd, mlm

    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;

private:
    int script;
};

class ZnTsciiCodec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
