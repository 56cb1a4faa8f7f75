// The ISO 8859-1 and ISO 8859-15 codecs (see latin.h).
// Covered by tests/codecs/test_latin.cpp.

#include "codecs/latin.h"

#include "codecs/singlebytekernels.h"

#include <cstring>

namespace {

// The eight bytes where ISO 8859-15 differs from ISO 8859-1, and what they hold there.
constexpr unsigned char latin15Bytes[8] = {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE};
// Paired by index with latin15Bytes, so the two arrays must keep the same order: byte 0xA4 holds
// U+20AC, 0xA6 holds U+0160.
constexpr char16_t latin15Units[8] = {0x20AC, 0x0160, 0x0161, 0x017D, 0x017E, 0x0152, 0x0153, 0x0178};

// Both directions are filled by the constructor from the same eight pairs, so decoding and
// encoding stay each other's inverse.
struct Latin15Tables {
    ZnTextCodecPrivate::SingleByteDecodeTable decode;
    // Unit -> byte for U+0000 to U+20AC (the largest character), 0 for none,
    // in whole blocks of 128 units: 8.25 KiB.
    unsigned char encode[0x2100];

    Latin15Tables()
    {
        char16_t values[128];
        // Starts as plain ISO 8859-1 for bytes 0x80 to 0xFF, where values[i] belongs to byte 0x80
        // + i.
        for (int i = 0; i < 128; ++i)
            values[i] = char16_t(0x80 + i);
        std::memset(encode, 0, sizeof encode);
        for (int c = 0; c <= 0xFF; ++c)
            encode[c] = static_cast<unsigned char>(c);
        // Must follow the two identity fills, which would overwrite these changes. For i = 0,
        // values[0x24] becomes 0x20AC, encode[0xA4] becomes 0 and encode[0x20AC] becomes 0xA4. The
        // new units all lie above 0xFF, so clearing a Latin-1 slot cannot wipe an entry just
        // written.
        for (int i = 0; i < 8; ++i) {
            values[latin15Bytes[i] - 0x80] = latin15Units[i];
            encode[latin15Bytes[i]] = 0; // the Latin-1 character has lost its byte
            encode[latin15Units[i]] = latin15Bytes[i];
        }
        decode.build(values);
    }
};

const Latin15Tables &latin15Tables()
{
    // Built on the first call; the language makes concurrent first calls wait until the
    // constructor has finished.
    static const Latin15Tables tables; // trivially destructible: usable until the process ends
    return tables;
}

inline unsigned char replacementByte(const ZnTextCodec::State *state)
{
    // Without a state there are no flags to ask for null, so the replacement is '?'.
    return state && state->flags.testFlag(ZnTextCodec::InvalidAsNull) ? 0 : '?';
}

// Null input decodes nothing; a negative length means "up to the NUL".
inline int effectiveLength(const char *in, int length)
{
    if (!in)
        return 0;
    // A negative length needs NUL-terminated input; the result is never negative, which lets the
    // decoders size their output with it.
    return length < 0 ? int(std::strlen(in)) : length;
}

} // namespace

ZnByteArray ZnLatin1Codec::codecName() const
{
    // Locale detection asks for "ISO 8859-1" with a space and still arrives here, because name
    // matching skips punctuation and blanks.
    return ZnByteArray("ISO-8859-1");
}

ZnList<ZnByteArray> ZnLatin1Codec::aliases() const
{
    ZnList<ZnByteArray> list;
    for (const char *alias : {"latin1", "CP819", "IBM819", "iso-ir-100", "csISOLatin1"})
        list.append(ZnByteArray(alias));
    return list;
}

int ZnLatin1Codec::mibNumber() const
{
    return 4;
}

ZnString ZnLatin1Codec::decodeBytes(const char *in, int length, State *) const
{
    length = effectiveLength(in, length);
    // Null and empty input take the second branch, so a null pointer is never passed on.
    return length > 0 ? ZnString::fromLatin1(in, length) : ZnString::fromLatin1("", 0);
}

ZnByteArray ZnLatin1Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    // Unlike decoding, a negative length means no input here, not "up to the NUL".
    if (!in || length <= 0)
        return ZnByteArray("", 0);
    ZnByteArray out = ZnByteArray::uninitialized(length);
    const ZnSizeType invalid =
        ZnTextCodecPrivate::encodeLatin1(reinterpret_cast<const char16_t *>(in), length,
                                         reinterpret_cast<unsigned char *>(out.data()), replacementByte(state));
    if (state)
        state->invalidCount += invalid;
    return out;
}

ZnByteArray ZnLatin15Codec::codecName() const
{
    return ZnByteArray("ISO-8859-15");
}

ZnList<ZnByteArray> ZnLatin15Codec::aliases() const
{
    ZnList<ZnByteArray> list;
    list.append(ZnByteArray("latin9"));
    return list;
}

int ZnLatin15Codec::mibNumber() const
{
    return 111;
}

ZnString ZnLatin15Codec::decodeBytes(const char *in, int length, State *) const
{
    length = effectiveLength(in, length);
    // The units start out unset, so the kernel has to write one for each of the length bytes.
    ZnString out = ZnString::uninitialized(length);
    if (length > 0)
        ZnTextCodecPrivate::decodeSingleByte(reinterpret_cast<const unsigned char *>(in), length,
                                             reinterpret_cast<char16_t *>(out.data()), latin15Tables().decode);
    return out;
}

ZnByteArray ZnLatin15Codec::encodeChars(const ZnChar *in, int length, State *state) const
{
    ZnByteArray out;
    ZnSizeType invalid = 0;
    if (!in || length <= 0) {
        out = ZnByteArray("", 0);
    } else {
        const Latin15Tables &tables = latin15Tables();
        out = ZnByteArray::uninitialized(length);
        // The sizeof serves as the entry count only because each entry is one byte.
        invalid = ZnTextCodecPrivate::encodeSingleByte(reinterpret_cast<const char16_t *>(in), length,
                                                       reinterpret_cast<unsigned char *>(out.data()), tables.encode,
                                                       ZnSizeType(sizeof tables.encode), replacementByte(state));
    }
    // Reached for empty input too: invalidCount then grows by 0 and pendingCount is still reset.
    if (state) {
        state->invalidCount += invalid;
        state->pendingCount = 0;
    }
    return out;
}
