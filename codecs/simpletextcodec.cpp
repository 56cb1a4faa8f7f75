// The table-driven single-byte codecs (see simpletextcodec.h).
// Covered by tests/codecs/test_singlebyte.cpp.

#include "codecs/simpletextcodec.h"

#include <algorithm>
#include <cstring>

namespace ZnTextCodecPrivate {

// Each codec object is tied at construction to one row of this shared constant table, which
// supplies its name, aliases, MIB number and the UTF-16 units for bytes 0x80-0xFF. The decode
// table is built in the constructor, while the reverse map for encoding waits for the first
// non-empty encode and is then published through an atomic pointer, so concurrent const calls
// share one map. The conversion loops live in the single-byte kernels; the code here sizes the
// buffers and records bad input in the caller's state.
const SimpleTextCodecRow simpleTextCodecRows[SimpleTextCodecRowCount] = {
#include "codecs/tables/singlebyte.inc"
};

// Works on already decoded output: ASCII bytes decode to themselves, so a U+FFFD can only come
// from a table entry. Counting precedes the rewrite to U+0000, which would erase the evidence.
void countUndefinedBytes(char16_t *out, ZnSizeType n, ZnStringConverterBase::State *state) noexcept
{
    ZnSizeType undefined = 0;
    for (ZnSizeType i = 0; i < n; ++i)
        undefined += out[i] == 0xFFFD;
    if (!undefined || !state)
        return;
    state->invalidCount += undefined;
    if (state->flags.testFlag(ZnStringConverterBase::InvalidAsNull))
        for (ZnSizeType i = 0; i < n; ++i)
            if (out[i] == 0xFFFD)
                out[i] = 0;
}

} // namespace ZnTextCodecPrivate

using ZnTextCodecPrivate::simpleTextCodecRows;

// An out-of-range row falls back to row 0, so the other methods index the table unchecked.
ZnSimpleTextCodec::ZnSimpleTextCodec(int r) : row(r < 0 || r >= ZnTextCodecPrivate::SimpleTextCodecRowCount ? 0 : r)
{
    decodeTable.build(simpleTextCodecRows[row].values);
    const char16_t *values = simpleTextCodecRows[row].values;
    hasUndefinedBytes = std::find(values, values + 128, u'\xFFFD') != values + 128;
}

ZnSimpleTextCodec::~ZnSimpleTextCodec()
{
    delete reverseMap.load(std::memory_order_acquire);
}

ZnByteArray ZnSimpleTextCodec::codecName() const
{
    return ZnByteArray(simpleTextCodecRows[row].name);
}

ZnList<ZnByteArray> ZnSimpleTextCodec::aliases() const
{
    ZnList<ZnByteArray> list;
    for (const char *alias : simpleTextCodecRows[row].aliases) {
        // The first null or empty entry ends the list; any alias placed after a gap would be
        // ignored.
        if (!alias || !*alias)
            break;
        list.append(ZnByteArray(alias));
    }
    return list;
}

int ZnSimpleTextCodec::mibNumber() const
{
    return simpleTextCodecRows[row].mib;
}

ZnString ZnSimpleTextCodec::decodeBytes(const char *in, int length, State *state) const
{
    // Nothing is held back: the state only counts the undefined bytes.
    if (!in)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(in));
    // One byte gives exactly one unit, so the length is final before decoding.
    ZnString out = ZnString::uninitialized(length);
    if (length > 0)
        ZnTextCodecPrivate::decodeSingleByte(reinterpret_cast<const unsigned char *>(in), length,
                                             reinterpret_cast<char16_t *>(out.data()), decodeTable);
    if (hasUndefinedBytes)
        ZnTextCodecPrivate::countUndefinedBytes(reinterpret_cast<char16_t *>(out.data()), length, state);
    return out;
}

const ZnByteArray &ZnSimpleTextCodec::buildReverseMap() const
{
    if (ZnByteArray *map = reverseMap.load(std::memory_order_acquire))
        return *map;
    const char16_t *values = simpleTextCodecRows[row].values;
    // Highest unit that gets an entry; U+FFFD and above are left out. With a top of 0x20AC the map
    // has (0x20AC + 128) & ~127 = 0x2100 entries.
    char16_t top = 0x7F;
    for (int i = 0; i < 128; ++i)
        if (values[i] <= 0xFFFC && values[i] > top)
            top = values[i];
    // Rounded up to whole blocks of 128 units for the vector loop; the extra
    // entries are 0, "no byte", like every unmapped unit.
    auto *map = new ZnByteArray((ZnSizeType(top) + 128) & ~ZnSizeType(127), '\0');
    char *bytes = map->data();
    for (int b = 0; b < 0x80; ++b)
        bytes[b] = char(b);
    // If two bytes share a unit, the higher byte wins.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (values[b - 0x80] <= top)
            bytes[values[b - 0x80]] = char(b);
    ZnByteArray *expected = nullptr;
    // The map must be completely filled before this exchange makes it visible to other threads. On
    // failure, `expected` receives the winner's pointer.
    if (!reverseMap.compare_exchange_strong(expected, map, std::memory_order_acq_rel, std::memory_order_acquire)) {
        delete map; // another thread published first
        return *expected;
    }
    return *map;
}

ZnByteArray ZnSimpleTextCodec::encodeChars(const ZnChar *in, int length, State *state) const
{
    const unsigned char replacement = state && state->flags.testFlag(InvalidAsNull) ? 0 : '?';
    // Returning here also avoids building the map for empty input.
    if (!in || length <= 0)
        return ZnByteArray("", 0);
    const ZnByteArray &map = buildReverseMap();
    ZnByteArray out = ZnByteArray::uninitialized(length);
    const ZnSizeType invalid = ZnTextCodecPrivate::encodeSingleByte(
        reinterpret_cast<const char16_t *>(in), length, reinterpret_cast<unsigned char *>(out.data()),
        reinterpret_cast<const unsigned char *>(map.constData()), map.size(), replacement);
    if (state)
        state->invalidCount += invalid;
    return out;
}
