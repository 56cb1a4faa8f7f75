// Random blocks through the validating readers: no crash, no sanitizer
// report, and a block that validates converts back to an equal document
// (compared through its canonical block, so that NaN payloads compare by
// their bits). Inputs that start like JSON text also go through fromJson and
// a block round trip, and through both text parsers, which must agree (the
// fast one takes only text the checked one takes, and builds the same tree,
// bit for bit). Seeds: fuzz/binaryjson/seeds/fuzz_binaryjson/.

#include <zntext/binaryjson.h>

#include "corelib/json_p.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTrip(const ZnJsonDocument &doc)
{
    const ZnByteArray first = ZnBinaryJson::toBinaryData(doc);
    check(first.isEmpty() == doc.isEmpty());
    if (first.isEmpty())
        return;
    const ZnJsonDocument back = ZnBinaryJson::fromBinaryData(first);
    check(!back.isNull());
    check(ZnBinaryJson::toBinaryData(back) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > (std::size_t(1) << 20))
        return 0; // bounds the cost of one input
    const char *bytes = reinterpret_cast<const char *>(data);

    // An allocation of exactly the input's size, so any over-read is reported.
    char *exact = static_cast<char *>(std::malloc(size ? size : 1));
    std::memcpy(exact, bytes, size);
    const ZnJsonDocument raw = ZnBinaryJson::fromRawData(exact, int(size));
    std::free(exact);

    const ZnByteArray array(bytes, ZnSizeType(size));
    const ZnJsonDocument doc = ZnBinaryJson::fromBinaryData(array);
    if (!doc.isNull())
        roundTrip(doc);
    // The two readers agree on blocks that are exactly their size field long.
    if (size >= 20 && std::uint64_t(8) + ZnBinaryJsonPrivate::load32(bytes + 8) == size)
        check(raw.isNull() == doc.isNull());

    const ZnByteArrayView view(bytes, ZnSizeType(size));
    const ZnJsonDocument checked = ZnJsonPrivate::parseChecked(view, nullptr);
    ZnJsonDocument fast;
    if (ZnJsonPrivate::parseFast(view, &fast)) {
        check(!checked.isNull());
        check(fast == checked);
        check(ZnBinaryJson::toBinaryData(fast) == ZnBinaryJson::toBinaryData(checked));
    }

    if (size > 0 && (bytes[0] == '[' || bytes[0] == '{')) {
        const ZnJsonDocument text = ZnJsonDocument::fromJson(view);
        if (!text.isNull()) {
            roundTrip(text);
            if (!text.isEmpty())
                check(ZnBinaryJson::fromBinaryData(ZnBinaryJson::toBinaryData(text)) == text);
            check(ZnJsonDocument::fromJson(text.toJson(ZnJsonDocument::Compact)) == text);
        }
    }
    return 0;
}
