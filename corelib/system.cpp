// Environment access and C-string comparison. Covered by tests/core/test_string.cpp.

#include <zntext/core/system.h>

#include <cstdlib>

namespace {
inline unsigned char lower(unsigned char c) noexcept
{
    // Only ASCII letters fold, whatever the locale: 'A' (65) becomes 'a' (97), while bytes from
    // 0x80 stay unchanged.
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
}  // namespace

ZnByteArray zngetenv(const char *name)
{
    if (!name)
        return ZnByteArray();
    const char *value = std::getenv(name);
    return value ? ZnByteArray(value) : ZnByteArray();
}

int znstrnicmp(const char *a, const char *b, std::size_t n) noexcept
{
    // A null pointer sorts before any string, even when n is 0; two nulls are equal.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = lower(static_cast<unsigned char>(a[i]));
        unsigned char y = lower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        // x equals y here, so zero ends both strings; reading further would overrun them.
        if (!x)
            break;
    }
    return 0;
}

int znstricmp(const char *a, const char *b) noexcept
{
    // The largest size_t leaves only a difference or the terminator to stop the loop.
    return znstrnicmp(a, b, std::size_t(-1));
}
