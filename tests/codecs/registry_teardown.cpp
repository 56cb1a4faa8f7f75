// The registry after its exit-time teardown: look-ups return null, listings
// are empty, and codecs constructed or deleted then do not touch it. The
// check runs from an exit handler installed before the registry exists, so
// it runs after the registry's own teardown. Exit status 0 when all holds.

#include <zntext/codecs.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class LateCodec : public ZnTextCodec {
public:
    ZnByteArray codecName() const override { return "x-late"; }
    int mibNumber() const override { return -90002; }
    ZnString decodeBytes(const char *in, int length, State *) const override { return ZnString::fromLatin1(in, length); }
    ZnByteArray encodeChars(const ZnChar *in, int length, State *) const override
    {
        return ZnStringView(in, length).toLatin1();
    }
};

void fail(const char *what)
{
    std::fprintf(stderr, "registry after teardown: %s\n", what);
    _exit(1);
}

void checkAfterTeardown()
{
    if (ZnTextCodec::codecForName("UTF-8"))
        fail("codecForName found a codec");
    if (ZnTextCodec::codecForMib(106))
        fail("codecForMib found a codec");
    if (!ZnTextCodec::availableCodecs().isEmpty() || !ZnTextCodec::availableMibs().isEmpty())
        fail("listings are not empty");
    ZnTextCodec::setCodecForLocale(nullptr);
    if (ZnTextCodec::codecForLocale())
        fail("codecForLocale found a codec");
    auto *late = new LateCodec;
    if (ZnTextCodec::codecForName("x-late"))
        fail("a codec constructed after teardown was registered");
    delete late;
    std::fputs("registry after teardown: all look-ups null\n", stderr);
}

}  // namespace

int main()
{
    std::atexit(checkAfterTeardown);
    // Bring the registry to life and leave a codec of our own for the teardown to delete.
    new LateCodec;
    ZnTextCodec *utf8 = ZnTextCodec::codecForName("utf8");
    if (!utf8 || utf8->toUnicode("ok") != "ok")
        return 1;
    ZnTextCodec::setCodecForLocale(utf8);
    return 0;
}
