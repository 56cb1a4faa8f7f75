// Properties every codec keeps, checked by the codec tests on random and
// structured input and by the fuzz target on every input:
//
// - counted replacements: decoding once with U+FFFD and once with U+0000 as
//   the replacement gives texts that differ exactly at the replacements
//   (a U+FFFD that stands for input U+FFFD stays U+FFFD in both), and the
//   decoder counts exactly those; the same holds cut into pieces, which give
//   the text, the count and the first failure's offset of one piece. The
//   encoders likewise, where both substitutes are one byte;
// - ASCII transparency: in an ASCII-compatible codec, every ASCII byte that
//   is not the end of a well-formed sequence comes out as itself, right
//   after the bytes before it.
//
// Each check returns an empty string, or what went wrong. Header-only, shared
// by tests/codecs and fuzz/codecs.
#pragma once

#include <zntext/codecs.h>

#include <cstdio>
#include <string>
#include <vector>

namespace CodecProperties {

inline std::string hexOf(const std::string &bytes, std::size_t at, std::size_t n)
{
    std::string out;
    char buf[4];
    for (std::size_t i = at; i < bytes.size() && i < at + n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", unsigned(static_cast<unsigned char>(bytes[i])));
        out += buf;
    }
    return out;
}

inline std::string describe(const ZnTextCodec *codec, const std::string &what)
{
    return codec->codecName().toStdString() + ": " + what;
}

struct Decoded {
    ZnString text;
    ZnSizeType invalid = 0;
    ZnSizeType firstInvalid = -1;
    bool pending = false;
};

// Decodes `in` through one decoder, cut at the ascending offsets `cuts`.
inline Decoded decodeInPieces(const ZnTextCodec *codec, const std::string &in, const std::vector<std::size_t> &cuts,
                              ZnTextCodec::ConversionFlags flags = ZnTextCodec::Default)
{
    ZnTextDecoder decoder(codec, flags);
    Decoded d;
    std::size_t from = 0;
    auto feed = [&](std::size_t to) {
        if (to > from)
            d.text.append(decoder.toUnicode(in.data() + from, int(to - from)));
        from = to;
    };
    for (std::size_t cut : cuts)
        if (cut >= from && cut <= in.size())
            feed(cut);
    feed(in.size());
    d.invalid = decoder.invalidCount();
    d.firstInvalid = decoder.firstInvalidOffset();
    d.pending = decoder.needsMoreData();
    return d;
}

inline std::string checkCountedDecoding(const ZnTextCodec *codec, const std::string &in,
                                        const std::vector<std::size_t> &cuts)
{
    const Decoded plain = decodeInPieces(codec, in, {});
    const Decoded nulled = decodeInPieces(codec, in, {}, ZnTextCodec::InvalidAsNull);
    if (plain.text.size() != nulled.text.size())
        return describe(codec, "the replacement changes the length of the text");
    ZnSizeType replaced = 0;
    for (ZnSizeType i = 0; i < plain.text.size(); ++i) {
        const char16_t a = plain.text.at(i).unicode(), b = nulled.text.at(i).unicode();
        if (a == 0xFFFD && b == 0)
            ++replaced;
        else if (a != b)
            return describe(codec, "the replacement changes more than the replacements");
    }
    if (plain.invalid != replaced || nulled.invalid != replaced)
        return describe(codec, std::to_string(replaced) + " replacements, " + std::to_string(plain.invalid) +
                                   " counted");
    if ((replaced > 0) != (plain.firstInvalid >= 0) || plain.firstInvalid >= ZnSizeType(in.size()))
        return describe(codec, "first failure at " + std::to_string(plain.firstInvalid) + " with " +
                                   std::to_string(replaced) + " replacements");
    const Decoded pieces = decodeInPieces(codec, in, cuts);
    if (pieces.text != plain.text)
        return describe(codec, "pieces give other text than one piece");
    if (pieces.invalid != plain.invalid || pieces.pending != plain.pending)
        return describe(codec, "pieces count otherwise than one piece");
    if (pieces.firstInvalid != plain.firstInvalid)
        return describe(codec, "pieces place the first failure at " + std::to_string(pieces.firstInvalid) +
                                   ", one piece at " + std::to_string(plain.firstInvalid));
    return std::string();
}

// The encoders' count, where both substitutes are single bytes ("?" and 0);
// the Unicode codecs write U+FFFD's encoding, and the core's tests check them.
inline std::string checkCountedEncoding(const ZnTextCodec *codec, const std::u16string &text)
{
    const ZnChar *units = reinterpret_cast<const ZnChar *>(text.data());
    ZnTextEncoder plain(codec), nulled(codec, ZnTextCodec::InvalidAsNull);
    const ZnByteArray a = plain.fromUnicode(units, int(text.size()));
    const ZnByteArray b = nulled.fromUnicode(units, int(text.size()));
    if (a.size() != b.size())
        return std::string();
    ZnSizeType substituted = 0;
    for (ZnSizeType i = 0; i < a.size(); ++i) {
        if (a.at(i) == '?' && b.at(i) == 0)
            ++substituted;
        else if (a.at(i) != b.at(i))
            return describe(codec, "the substitute changes more than the substitutes");
    }
    // Stand-ins such as Shift_JIS 81 A0 count without being a "?".
    if (plain.invalidCount() < substituted || nulled.invalidCount() != plain.invalidCount())
        return describe(codec, std::to_string(substituted) + " substitutes, " +
                                   std::to_string(plain.invalidCount()) + " counted");
    if ((plain.invalidCount() > 0) != (plain.firstInvalidOffset() >= 0))
        return describe(codec, "a count without a first position, or the reverse");
    return std::string();
}

// Whether every ASCII byte alone decodes to itself and every ASCII
// character encodes to its byte.
inline bool isAsciiCompatible(const ZnTextCodec *codec)
{
    for (int b = 0; b < 0x80; ++b) {
        const char byte = char(b);
        ZnTextCodec::State state;
        const ZnString text = codec->toUnicode(&byte, 1, &state);
        if (text.size() != 1 || text.at(0).unicode() != b || state.invalidCount != 0 || state.pendingCount != 0)
            return false;
        const ZnChar unit{char16_t(b)};
        const ZnByteArray back = codec->fromUnicode(&unit, 1);
        if (back.size() != 1 || back.at(0) != byte)
            return false;
    }
    return true;
}

// Byte by byte through one decoder. An ASCII byte read while nothing is
// held must come out as itself, right then. ASCII bytes read while a
// sequence is held are either part of a well-formed code (at most two to a
// character: GB18030's four-byte codes hold two digits) or, when the
// sequence fails, come out after its replacement: so a failed span must
// write at least as many ASCII units as it read ASCII bytes, less two for
// each character it wrote (and for a whole four-byte code that names nothing).
inline std::string checkAsciiTransparency(const ZnTextCodec *codec, const std::string &in)
{
    ZnTextDecoder decoder(codec);
    long asciiRead = 0, asciiWritten = 0, characters = 0;
    ZnSizeType countBefore = 0;
    std::size_t spanStart = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const bool held = decoder.needsMoreData();
        if (!held) {
            asciiRead = asciiWritten = characters = 0;
            countBefore = decoder.invalidCount();
            spanStart = i;
        }
        const ZnString step = decoder.toUnicode(in.data() + i, 1);
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80 && !held && !decoder.needsMoreData()) {
            if (step.isEmpty() || step.back().unicode() != b)
                return describe(codec, "the ASCII byte at " + std::to_string(i) + " does not come out as itself: " +
                                           hexOf(in, i >= 4 ? i - 4 : 0, 9));
            continue;
        }
        asciiRead += b < 0x80;
        for (ZnSizeType k = 0; k < step.size(); ++k) {
            const char16_t u = step.at(k).unicode();
            asciiWritten += u < 0x80;
            characters += u >= 0x80 && u != 0xFFFD && !(u >= 0xDC00 && u <= 0xDFFF);
        }
        // A four-byte code whose number names no character (GB18030 past
        // U+10FFFF) is whole: its two digits go with it.
        const bool wholeFourByteCode = i + 1 - spanStart == 4 && asciiRead == 2 && asciiWritten == 0;
        if (!decoder.needsMoreData() && decoder.invalidCount() > countBefore && !wholeFourByteCode &&
            asciiWritten < asciiRead - 2 * characters)
            return describe(codec, "ASCII bytes lost in the failed sequence at " + std::to_string(spanStart) + ": " +
                                       hexOf(in, spanStart, i + 1 - spanStart));
    }
    return std::string();
}

} // namespace CodecProperties
