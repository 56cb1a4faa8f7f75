// The library's own version, fixed when it was built.
#include <zntext/version.h>

const char *zntextVersion() noexcept
{
    return ZNTEXT_VERSION_STRING;
}
