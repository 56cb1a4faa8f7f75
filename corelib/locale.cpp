// The locale seam (see include/zntext/core/localeseam.h).
// Covered by tests/codecs/test_detection.cpp, which replaces the seam to
// present its locales, and by the system-table case there.

#include <zntext/core/localeseam.h>
#include <zntext/core/system.h>

#include <atomic>
#include <clocale>
#include <langinfo.h>

namespace {

void systemInitLocale()
{
    // Nothing to prepare: the C runtime answers the queries below in
    // whatever locale the program has set, and the library leaves that
    // choice to the program.
}

const char *systemCodeset()
{
    return nl_langinfo(CODESET);
}

const char *systemCtypeLocaleName()
{
    return std::setlocale(LC_CTYPE, nullptr);
}

constexpr ZnLocaleSeam systemSeam = {&systemInitLocale, &systemCodeset, &systemCtypeLocaleName, &zngetenv};

std::atomic<const ZnLocaleSeam *> currentSeam{&systemSeam};

inline const ZnLocaleSeam &seam() noexcept
{
    return *currentSeam.load(std::memory_order_acquire);
}

} // namespace

namespace ZnCorePrivate {

const ZnLocaleSeam &systemLocaleSeam() noexcept
{
    return systemSeam;
}

const ZnLocaleSeam *setLocaleSeam(const ZnLocaleSeam *replacement) noexcept
{
    return currentSeam.exchange(replacement ? replacement : &systemSeam, std::memory_order_acq_rel);
}

ZnByteArray localeCodeset()
{
    const ZnLocaleSeam &s = seam();
    const char *value = s.codeset ? s.codeset() : nullptr;
    return value ? ZnByteArray(value) : ZnByteArray();
}

ZnByteArray localeCtypeName()
{
    const ZnLocaleSeam &s = seam();
    const char *value = s.ctypeLocaleName ? s.ctypeLocaleName() : nullptr;
    return value ? ZnByteArray(value) : ZnByteArray();
}

ZnByteArray localeEnvironment(const char *name)
{
    const ZnLocaleSeam &s = seam();
    return s.environment ? s.environment(name) : ZnByteArray();
}

} // namespace ZnCorePrivate

void ZnCoreApplicationPrivate::initLocale()
{
    const ZnLocaleSeam &s = seam();
    if (s.initLocale)
        s.initLocale();
}
