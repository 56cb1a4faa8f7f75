// libFuzzer target: random bytes read from a data stream into a ZnRegExp.
// The read either fails (the stream's status says so, the value is
// unchanged) or yields a value that writes back to the same bytes it used.
#include <zntext/regexp.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const ZnByteArray bytes(reinterpret_cast<const char *>(data), ZnSizeType(size));
    ZnDataStream in(bytes);
    ZnRegExp read(ZnString(u"unchanged"));
    in >> read;
    if (in.status() != ZnDataStream::Ok) {
        if (read.pattern() != ZnString(u"unchanged"))
            __builtin_trap();
        return 0;
    }
    (void)read.isValid();
    (void)read.indexIn(ZnString(u"some subject text"));
    ZnByteArray again;
    {
        ZnDataStream out(&again, ZnDataStream::WriteOnly);
        out << read;
    }
    ZnDataStream back(again);
    ZnRegExp twice;
    back >> twice;
    if (back.status() != ZnDataStream::Ok || !(twice == read))
        __builtin_trap();
    return 0;
}
