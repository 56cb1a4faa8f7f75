// The four conversions between ZnJsonDocument and blocks.
// Covered by tests/json/test_binaryjson.cpp.

#include "builder_p.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ZnBinaryJsonPrivate;

// Turns documents into binary blocks and back, leaving the encoding to writeBlock and the decoding
// to readDocument. The writing forms differ in ownership: toRawData hands the malloc block to the
// caller, while toBinaryData puts its bytes into a byte array and frees it. The reading forms
// check the size and, unless SkipValidation is given, run validate before readDocument sees the
// data; a failed check gives a null document.
const char *ZnBinaryJson::toRawData(const ZnJsonDocument &document, int *size)
{
    int ignored = 0;
    EncodingResult result;
    return writeBlock(document, size ? size : &ignored, &result);
}

ZnByteArray ZnBinaryJson::toBinaryData(const ZnJsonDocument &document)
{
    EncodingResult result;
    return toBinaryData(document, &result);
}

ZnByteArray ZnBinaryJson::toBinaryData(const ZnJsonDocument &document, EncodingResult *result)
{
    EncodingResult ignored;
    int size = 0;
    const char *raw = writeBlock(document, &size, result ? result : &ignored);
    if (!raw)
        return ZnByteArray();
    ZnByteArray block(raw, size);
    std::free(const_cast<char *>(raw));
    return block;
}

ZnJsonDocument ZnBinaryJson::fromRawData(const char *data, int size, DataValidation validation)
{
    if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) {
        ZnMessageLogger().warning("ZnJsonDocument::fromRawData: data has to have 4 byte alignment");
        return ZnJsonDocument();
    }
    // A null pointer passes the alignment test above, because its address is 0, and is caught
    // here.
    if (!data || size < 20)
        return ZnJsonDocument();
    if (validation != SkipValidation && !validate(data, std::uint64_t(size)))
        return ZnJsonDocument();
    return readDocument(data);
}

ZnJsonDocument ZnBinaryJson::fromBinaryData(const ZnByteArray &data, DataValidation validation)
{
    const char *p = data.constData();
    if (data.size() < 20 || std::memcmp(p, "zbjs", 4) != 0)
        return ZnJsonDocument();
    // Checked size arithmetic: 64-bit sums cannot wrap.
    const std::uint64_t blockSize = HeaderSize + std::uint64_t(load32(p + HeaderSize));
    // The data may be longer than the block, and the bytes after it are ignored; a block that
    // claims to reach past the end is refused.
    if (blockSize > std::uint64_t(data.size()) || load32(p + 4) != 1)
        return ZnJsonDocument();
    if (validation != SkipValidation && !validate(p, blockSize))
        return ZnJsonDocument();
    return readDocument(p);
}
