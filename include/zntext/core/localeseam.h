// The process's locale as the library reads it: the code set the C runtime
// reports (nl_langinfo(CODESET)), the name of its LC_CTYPE locale
// (setlocale(LC_CTYPE, NULL)) and the environment (zngetenv). Every such
// query goes through one replaceable table, the locale seam, so that a test
// can present any locale without touching the process's real one.
//
// Invariants: the library only reads the locale; it never calls setlocale
// to change it (that is process-wide and races with every other thread's
// locale-dependent calls). The query functions return copies, so a later
// setlocale cannot change a value already read.
//
// Thread rules: the seam in force is held in an atomic pointer; an installed
// table must stay valid until it is replaced. Replacing it is meant for
// tests and start-up code, before other threads query the locale.
#pragma once

#include <zntext/core/bytearray.h>

// The table of functions through which the library reads the locale; a test
// installs one of its own (ZnCorePrivate::setLocaleSeam) to present any
// locale, and restores the system's afterwards.
struct ZnLocaleSeam {
    void (*initLocale)();                         // prepares the runtime's locale support; may be null
    const char *(*codeset)();                     // the code set; null when unknown
    const char *(*ctypeLocaleName)();             // the LC_CTYPE locale name; null when unknown
    ZnByteArray (*environment)(const char *name); // a variable's value, null when unset; may be null
};

namespace ZnCorePrivate {

// The table that reads the real C runtime and environment.
ZN_EXPORT const ZnLocaleSeam &systemLocaleSeam() noexcept;
// Installs `seam` (null restores the system's) and returns the one it replaces.
ZN_EXPORT const ZnLocaleSeam *setLocaleSeam(const ZnLocaleSeam *seam) noexcept;

// The queries, through the seam in force. Null results mean "unknown" or "unset".
ZN_EXPORT ZnByteArray localeCodeset();
ZN_EXPORT ZnByteArray localeCtypeName();
ZN_EXPORT ZnByteArray localeEnvironment(const char *name);

} // namespace ZnCorePrivate

// The core's process-wide set-up; internal, exported for the families.
class ZnCoreApplicationPrivate {
public:
    // Prepares the core's locale support before the locale is read (through
    // the seam's initLocale). Cheap to call repeatedly.
    ZN_EXPORT static void initLocale();
};
