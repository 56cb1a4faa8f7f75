// The ISO-2022-JP codec ("JIS7"): seven-bit text that switches between
// ASCII, JIS X 0201 Roman, JIS X 0201 katakana, JIS X 0208 (1978 and 1983)
// and JIS X 0212 by escape sequences, and into katakana by SO/SI, with the
// character sets converted by the rules of jpunicodeconv.h.
//
// Decoding state (when the caller passes one): pendingCount = bytes held
// (0-2: the first byte of a two-byte character, or the bytes of an escape
// sequence after ESC); stateData[0] = those bytes, the first in the more
// significant byte; stateData[1] = the current JisState in bits 0-7 and the
// state before the last SO in bits 8-15; stateData[2] = 1 while inside an
// escape sequence. An unknown designation selects Invalid, where every byte
// gives a counted replacement until the next valid one. In the two-byte sets
// controls, space and DEL stay themselves; one of them (ESC, SO, SI
// included) after the first half of a character gives one counted
// replacement and is then read as itself. Without a state a call is
// self-contained: an unfinished character or escape at its end gives one
// replacement character.
//
// Encoding carries nothing between calls: each call starts in ASCII and, if
// it ends elsewhere, writes ESC ( B.
//
// The converter is made from "UNICODEMAP_JP" when the codec is constructed
// and is immutable; any number of threads may convert at once, each call with
// its own state (the table below is built once, under a once-flag).
//
// Cost: linear. The decoder reads JIS X 0208 and 0212 from a 35 KiB table of
// the converter's answers, built on first use; runs of ASCII, runs of
// two-byte characters and the usual designations take fast paths that give
// what the byte-by-byte state machine gives.
// Internal to the codec family; not installed.
#pragma once

#include <zntext/codecs.h>

#include "codecs/cjk/jpcodecsupport.h"

class ZnJisCodec : public ZnJpPrivate::Codec {
public:
    // The shift states, as stored in the decoder's state.
    enum JisState : unsigned int {
        Ascii = 0,        // ESC ( B
        JisRoman = 1,     // ESC ( J
        JisKatakana = 2,  // ESC ( I, or SO
        Jis0208_1978 = 3, // ESC $ @
        Jis0208_1983 = 4, // ESC $ B
        Jis0212 = 5,      // ESC $ ( D
        Invalid = 6,      // after an unknown escape sequence
    };

    ZnByteArray codecName() const override;
    ZnList<ZnByteArray> aliases() const override;
    int mibNumber() const override;
    ZnString decodeBytes(const char *in, int length, State *state) const override;
    ZnByteArray encodeChars(const ZnChar *in, int length, State *state) const override;
};
