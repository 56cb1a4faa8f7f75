// The message logger and its replaceable handler. Covered by tests/core/test_string.cpp.

#include <zntext/core/logging.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Turns printf-style calls into ZnString messages and passes them to one process-wide handler,
// which prints to stderr until another is installed. A logger object carries the call site in its
// context; the varargs calls format first, then load the handler pointer atomically and call it on
// the calling thread. Installing a handler swaps that same pointer, so a call already under way
// can still end in the previous handler.
void defaultHandler(ZnMsgType type, const ZnMessageLogContext &context, const ZnString &message)
{
    const char *kind = type == ZnWarningMsg ? "warning" : (type == ZnDebugMsg ? "debug" : "critical");
    ZnByteArray text = message.toUtf8();
    std::fprintf(stderr, "%s: %s: %s\n", context.category ? context.category : "default", kind, text.constData());
}

std::atomic<ZnMessageHandler> currentHandler{&defaultHandler};

ZnString format(const char *fmt, va_list args)
{
    va_list copy;
    // The sizing pass reads a copy, because args is needed again for the large buffer and a
    // va_list can't be read twice.
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return ZnString();
    // n leaves out the terminator: 511 bytes still fit, while 512 take the second pass with a
    // 513-byte buffer.
    if (std::size_t(n) < sizeof small)
        return ZnString::fromUtf8(small, n);
    ZnByteArray big = ZnByteArray::uninitialized(n + 1);
    std::vsnprintf(big.data(), std::size_t(n) + 1, fmt, args);
    return ZnString::fromUtf8(big.constData(), n);
}

}  // namespace

ZnMessageHandler znInstallMessageHandler(ZnMessageHandler handler) noexcept
{
    // Null reinstates the default, and the default is reported as null, so passing the result back
    // in undoes an install.
    ZnMessageHandler previous = currentHandler.exchange(handler ? handler : &defaultHandler);
    return previous == &defaultHandler ? nullptr : previous;
}

ZnMessageLogger::ZnMessageLogger(const char *file, int line, const char *function, const char *category) noexcept
{
    context.file = file;
    context.line = line;
    context.function = function;
    context.category = category ? category : "default";
}

void ZnMessageLogger::warning(const char *fmt, ...) const
{
    va_list args;
    va_start(args, fmt);
    ZnString message = format(fmt, args);
    va_end(args);
    currentHandler.load()(ZnWarningMsg, context, message);
}

void ZnMessageLogger::debug(const char *fmt, ...) const
{
    va_list args;
    va_start(args, fmt);
    ZnString message = format(fmt, args);
    va_end(args);
    currentHandler.load()(ZnDebugMsg, context, message);
}

void ZnMessageLogger::warning(const ZnString &message) const
{
    currentHandler.load()(ZnWarningMsg, context, message);
}
