// Stateful converters between UTF-16 text and the Unicode encoding forms.
//
// ZnStringConverterBase carries no data; it names the conversion flags and
// the State record that carries a conversion across calls. ZnUtf8, ZnUtf16
// and ZnUtf32 convert both ways:
//
// - Ill-formed input becomes U+FFFD (U+0000 with InvalidAsNull), one per
//   maximal ill-formed subpart as the Unicode standard recommends, and each
//   replacement adds one to invalidCount. On output a lone surrogate becomes
//   the encoding of U+FFFD (or zero bytes with InvalidAsNull) and is counted.
// - With a state that lacks OneShot, an incomplete sequence at the end of the
//   input waits in the state (pendingCount > 0) and is finished by the next
//   call; with OneShot or without a state it counts as ill-formed. A high
//   surrogate at the end of encoder input waits in the same way.
// - Byte order (UTF-16 and UTF-32): DetectEndianness takes the order from a
//   byte-order mark at the start of the stream and consumes the mark; with
//   no mark the order is big-endian, as the Unicode standard prescribes for
//   unmarked text. Big- and little-endian input is decoded without looking
//   for a mark. An encoder with DetectEndianness writes big-endian with a
//   mark at the start of the stream, so that its output round-trips through
//   a detecting decoder.
// - ConsumeByteOrderMark drops a U+FEFF at the very start of the stream for
//   UTF-8 and the fixed byte orders (where it otherwise counts as text);
//   WriteByteOrderMark makes those encoders start the stream with a mark.
//
// Thread rules: the converters hold no data; a State is used by one thread at
// a time. Costs are linear; ASCII runs go through vector code (corelib/utf8.cpp).
#pragma once

#include <zntext/core/flags.h>
#include <zntext/core/string.h>

// The conversion flags and the State record shared by the UTF converters and
// the text codecs; a State carries a conversion from one call to the next.
class ZN_EXPORT ZnStringConverterBase {
public:
    enum Flag : std::uint32_t {
        Default = 0,
        OneShot = 0x1,               // a self-contained conversion: nothing waits for more input
        InvalidAsNull = 0x2,         // U+0000 / byte 0 replace bad input instead of U+FFFD / "?"
        ConsumeByteOrderMark = 0x4,  // drop a mark at the start of UTF-8 or fixed-order input
        WriteByteOrderMark = 0x8,    // start UTF-8 or fixed-order output with a mark
    };
    using Flags = ZnFlags<Flag>;

    enum DataEndianness : std::uint32_t {
        DetectEndianness = 0,  // from a byte-order mark; big-endian without one
        BigEndianness = 1,
        LittleEndianness = 2,
    };

    struct ZN_EXPORT State {
        constexpr State(Flags f = Default) noexcept : flags(f) {}
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        ~State() { clear(); }

        Flags flags;
        std::uint32_t internalState = 0;  // the core's own: stream started, detected byte order
        ZnSizeType pendingCount = 0;      // input units held back from the previous call
        ZnSizeType invalidCount = 0;      // replacements made so far
        std::uint32_t stateData[4] = {0, 0, 0, 0};  // held bytes or codec-specific words
        void (*clearFn)(State *) = nullptr;         // run by clear(), for converters that own memory

        // Back to the start of a stream, keeping the flags.
        void clear() noexcept;
    };

protected:
    ZnStringConverterBase() = default;
    ~ZnStringConverterBase() = default;
};

ZN_DECLARE_FLAG_OPERATORS(ZnStringConverterBase::Flag)

// UTF-8 to and from UTF-16, in one call or in pieces through a State.
//
//     ZnStringConverterBase::State state;
//     ZnString text = ZnUtf8::convertToUnicode(firstPiece, &state);
//     text += ZnUtf8::convertToUnicode(secondPiece, &state); // a sequence cut between them is kept
struct ZN_EXPORT ZnUtf8 {
    using State = ZnStringConverterBase::State;

    static ZnString convertToUnicode(ZnByteArrayView in);
    static ZnString convertToUnicode(ZnByteArrayView in, State *state);
    // Writes to `out`, which must have room for in.size() + 1 units; returns
    // the end of what was written.
    static ZnChar *convertToUnicode(ZnChar *out, ZnByteArrayView in, State *state);
    static ZnByteArray convertFromUnicode(ZnStringView in);
    static ZnByteArray convertFromUnicode(ZnStringView in, State *state);
    // Writes to `out`, which must have room for 3 * in.size() + 4 bytes.
    static char *convertFromUnicode(char *out, ZnStringView in, State *state);

    // Whether `in` is well-formed UTF-8 as a whole.
    static bool isValidUtf8(ZnByteArrayView in) noexcept;
};

// UTF-16 bytes (either byte order, with or without a byte-order mark) to and
// from UTF-16 text.
struct ZN_EXPORT ZnUtf16 {
    using State = ZnStringConverterBase::State;
    using DataEndianness = ZnStringConverterBase::DataEndianness;

    static ZnString convertToUnicode(ZnByteArrayView in, State *state,
                                     DataEndianness order = ZnStringConverterBase::DetectEndianness);
    static ZnByteArray convertFromUnicode(ZnStringView in, State *state,
                                          DataEndianness order = ZnStringConverterBase::DetectEndianness);
};

// UTF-32 bytes (either byte order, with or without a byte-order mark) to and
// from UTF-16 text.
struct ZN_EXPORT ZnUtf32 {
    using State = ZnStringConverterBase::State;
    using DataEndianness = ZnStringConverterBase::DataEndianness;

    static ZnString convertToUnicode(ZnByteArrayView in, State *state,
                                     DataEndianness order = ZnStringConverterBase::DetectEndianness);
    static ZnByteArray convertFromUnicode(ZnStringView in, State *state,
                                          DataEndianness order = ZnStringConverterBase::DetectEndianness);
};
