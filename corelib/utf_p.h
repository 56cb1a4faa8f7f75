// Pieces shared by the UTF-8, UTF-16 and UTF-32 converters.
#pragma once

#include <zntext/core/stringconverter.h>

namespace ZnCorePrivate {

using State = ZnStringConverterBase::State;
using Flag = ZnStringConverterBase::Flag;

// Bits of State::internalState owned by the converters.
enum UtfInternalBits : std::uint32_t {
    HeaderDone = 0x1,      // the start of the stream has been passed (mark read or written)
    DetectedBig = 0x2,     // a detecting decoder settled on big-endian
    DetectedLittle = 0x4,  // ... on little-endian
    HeldSurrogate = 0x8,   // a UTF-16 decoder holds a high surrogate in stateData[3]
};

// The flags of a conversion: OneShot when there is no state.
inline ZnStringConverterBase::Flags flagsOf(const State *state) noexcept
{
    return state ? state->flags : ZnStringConverterBase::Flags(ZnStringConverterBase::OneShot);
}

inline bool mayHoldInput(const State *state) noexcept
{
    return state && !state->flags.testFlag(ZnStringConverterBase::OneShot);
}

inline char16_t replacementUnit(const State *state) noexcept
{
    return state && state->flags.testFlag(ZnStringConverterBase::InvalidAsNull) ? 0 : 0xfffd;
}

inline bool headerDone(const State *state) noexcept
{
    return state && (state->internalState & HeaderDone);
}

inline void markHeaderDone(State *state) noexcept
{
    if (state)
        state->internalState |= HeaderDone;
}

inline void addInvalid(State *state, ZnSizeType n) noexcept
{
    if (state)
        state->invalidCount += n;
}

}  // namespace ZnCorePrivate

namespace ZnCorePrivate {

// Bytes held back between calls by the UTF-16 and UTF-32 decoders: up to
// three, one per word of stateData[0..2]; pendingCount counts them (plus two
// for a held high surrogate, see HeldSurrogate).
struct HeldBytes {
    unsigned char bytes[4];
    int count;
};

// Settles the byte order of a decoder. `unit` is 2 or 4; `head` holds the
// first bytes of the stream (held bytes, then new ones) and `available` how
// many there are. Returns the number of mark bytes to skip, or -1 when a
// detecting decoder needs more bytes to decide.
int resolveDecoderOrder(State *state, ZnStringConverterBase::DataEndianness order, int unit,
                        const unsigned char *head, ZnSizeType available, bool *bigEndian) noexcept;

// Whether an encoder writes a byte-order mark before this output.
bool encoderWritesMark(State *state, ZnStringConverterBase::DataEndianness order, bool hasInput) noexcept;

}  // namespace ZnCorePrivate
