// ZnMessageLogger: the library's warnings, routed through one replaceable
// handler. The default handler writes "CATEGORY: warning: MESSAGE" to stderr;
// an application (or a test) installs its own with znInstallMessageHandler.
// The handler may be called from any thread; installing is thread-safe.
#pragma once

#include <zntext/core/string.h>

enum ZnMsgType { ZnDebugMsg, ZnWarningMsg, ZnCriticalMsg };

// Where a message comes from, as the message handler receives it.
//
//     void toSyslog(ZnMsgType type, const ZnMessageLogContext &where, const ZnString &message)
//     {
//         syslog(type == ZnDebugMsg ? LOG_DEBUG : LOG_WARNING, "%s: %s", where.category,
//                message.toStdString().c_str());
//     }
//     znInstallMessageHandler(toSyslog);
struct ZnMessageLogContext {
    const char *file = nullptr;
    int line = 0;
    const char *function = nullptr;
    const char *category = "default";
};

using ZnMessageHandler = void (*)(ZnMsgType, const ZnMessageLogContext &, const ZnString &);

// Installs `handler` (null restores the default) and returns the previous one.
ZN_EXPORT ZnMessageHandler znInstallMessageHandler(ZnMessageHandler handler) noexcept;

// Where a warning comes from (file, line, function, category), and the
// functions that send it to the installed message handler; used through the
// znWarning macro.
//
//     znWarning("cannot open %s", path);
class ZN_EXPORT ZnMessageLogger {
public:
    ZnMessageLogger(const char *file = nullptr, int line = 0, const char *function = nullptr,
                    const char *category = "default") noexcept;
    // printf-style format.
    void warning(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void debug(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void warning(const ZnString &message) const;

private:
    ZnMessageLogContext context;
};

#define znWarning ZnMessageLogger(__FILE__, __LINE__, __func__).warning
