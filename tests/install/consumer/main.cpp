// Uses the installed headers and library the way an application does: finds
// codecs by name and number, decodes marked UTF-16 and encodes UTF-8, works
// on a string through ZnStringRef and sees the exported list sentinel.
// Built and run by tests/install/check-install.sh (through find_package and
// through pkg-config); exits non-zero when the result is wrong.

#include <zntext/codecs.h>
#include <zntext/core.h>
#include <zntext/stringref.h>
#include <zntext/version.h>

#include <cstdio>
#include <cstring>

// The language level the build asked for must be the one in force: the
// package's flags may not override it.
#ifdef ZN_EXPECT_CPLUSPLUS
static_assert(__cplusplus >= ZN_EXPECT_CPLUSPLUS, "the compiler runs at a lower C++ level than asked for");
#endif

int main()
{
    // "Hi €" in little-endian UTF-16 after a byte-order mark.
    static const char marked[] = "\xff\xfe"
                                 "H\0i\0 \0\xac\x20";
    const ZnTextCodec *utf16 = ZnTextCodec::codecForName("utf16");
    const ZnTextCodec *utf8 = ZnTextCodec::codecForMib(106);
    if (!utf16 || !utf8) {
        std::fprintf(stderr, "consumer: the Unicode codecs are not registered\n");
        return 1;
    }
    const ZnString text = utf16->toUnicode(marked, int(sizeof marked - 1));
    const ZnByteArray bytes = utf8->fromUnicode(text);
    if (text.size() != 4 || bytes != ZnByteArray("Hi \xe2\x82\xac")) {
        std::fprintf(stderr, "consumer: wrong conversion: %d units, \"%s\"\n", int(text.size()), bytes.constData());
        return 1;
    }
    const ZnString line = ZnString::fromUtf8("  alpha, beta  ");
    const ZnStringRef ref = ZnStringRef(&line).trimmed();
    const ZnLinkedListData &null = ZnLinkedListData::shared_null;
    if (ref.toString() != ZnString::fromUtf8("alpha, beta") || null.n != &null || null.p != &null || null.ref != -1 ||
        null.size != 0 || null.sharable != 1) {
        std::fprintf(stderr, "consumer: string reference or list sentinel wrong\n");
        return 1;
    }
    // The headers and the library come from the same release.
    if (std::strcmp(zntextVersion(), ZNTEXT_VERSION_STRING) != 0) {
        std::fprintf(stderr, "consumer: headers of %s, library of %s\n", ZNTEXT_VERSION_STRING, zntextVersion());
        return 1;
    }
    std::printf("consumer: %s via %s and %s, zntext %s\n", bytes.constData(), utf16->codecName().constData(),
                utf8->codecName().constData(), zntextVersion());
    return 0;
}
