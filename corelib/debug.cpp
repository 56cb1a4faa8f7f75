// ZnDebug and ZnDebugStateSaver. Covered by tests/core/test_debug.cpp.

#include <zntext/core/debug.h>

#include <cstdio>

// Holds the text and formatting state behind ZnDebug, which builds readable output from items
// written with its stream operators. An operator first emits a separator left pending by the item
// before, then appends its text, quoted and escaped if asked, and then requests a separator for
// the next item. Copies of a ZnDebug share one of these records through a count. Output goes
// straight into a caller's string, or into a buffer that the last copy to be destroyed sends as
// one message. ZnDebugStateSaver restores the spacing and quoting flags after nested output.
struct ZnDebug::Stream {
    int ref = 1;
    ZnString *target = nullptr; // string output; null: a message at the end
    ZnString buffer;            // the message being built
    ZnMsgType type = ZnDebugMsg;
    bool space = true;         // separate items by one space
    bool quote = true;         // quote and escape strings
    bool pendingSpace = false; // an item was written that wants a separator after it

    // With a target the text appears there at once, not on destruction, so the target string must
    // stay alive while items are written.
    ZnString &out() { return target ? *target : buffer; }
};

namespace {

const char hexDigits[] = "0123456789abcdef";

bool isHexDigit(char16_t c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendAscii(ZnString &out, const char *s)
{
    out.append(ZnLatin1String(s));
}

void appendEscapedUnit(ZnString &out, char32_t c)
{
    // The longest result is \U with 8 digits, 10 characters and the terminator, which fits the
    // buffer.
    char buf[16];
    if (c > 0xffff)
        std::snprintf(buf, sizeof buf, "\\U%08x", unsigned(c));
    else
        std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
    appendAscii(out, buf);
}

// Writes UTF-16 text quoted with `quote`, escaping what a reader could not
// see or would misread: the quote and the backslash, controls, and code
// points that are not printable (lone surrogates included).
void putQuoted(ZnString &out, ZnStringView text, char16_t quote)
{
    out.append(ZnChar(quote));
    const ZnChar *p = text.data();
    const ZnChar *end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        ++p;
        // The p < end test keeps a high surrogate at the very end from reading beyond the text.
        // For the pair d83d de00 the result is 0x1f600, and both units are consumed; a surrogate
        // without a partner falls through and is escaped as a single unit.
        if (ZnChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) {
            c = ZnChar::surrogateToUcs4(char16_t(c), p->unicode());
            ++p;
            if (ZnChar::isPrint(c)) {
                out.append(ZnChar(ZnChar::highSurrogate(c)));
                out.append(ZnChar(ZnChar::lowSurrogate(c)));
            } else {
                appendEscapedUnit(out, c);
            }
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            // Only the quote character in use is escaped: an apostrophe inside a double-quoted
            // string stays as it is.
            if (c == quote)
                out.append(ZnChar(u'\\'));
            out.append(ZnChar(char16_t(c)));
            continue;
        case '\\':
            appendAscii(out, "\\\\");
            continue;
        case '\b':
            appendAscii(out, "\\b");
            continue;
        case '\f':
            appendAscii(out, "\\f");
            continue;
        case '\n':
            appendAscii(out, "\\n");
            continue;
        case '\r':
            appendAscii(out, "\\r");
            continue;
        case '\t':
            appendAscii(out, "\\t");
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7f)
            out.append(ZnChar(char16_t(c)));
        else if (c >= 0x80 && !ZnChar::isSurrogate(c) && ZnChar::isPrint(c))
            out.append(ZnChar(char16_t(c)));
        else
            appendEscapedUnit(out, c);
    }
    out.append(ZnChar(quote));
}

// Bytes are not known to be text: printable ASCII stays, everything else
// becomes \xHH (or a C escape). After a \x escape a following hex digit
// would be read as part of it, so the string is closed and reopened ("").
void putQuotedBytes(ZnString &out, const ZnByteArray &bytes)
{
    out.append(ZnChar(u'"'));
    bool afterHex = false;
    for (ZnSizeType i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        // The bytes 01 61 come out as "\x01""a". Without the break a C reader would take the a as
        // a third hex digit. The flag covers one byte only and is reset right after this test.
        if (afterHex && isHexDigit(c))
            appendAscii(out, "\"\"");
        afterHex = false;
        switch (c) {
        case '"':
            appendAscii(out, "\\\"");
            continue;
        case '\\':
            appendAscii(out, "\\\\");
            continue;
        case '\b':
            appendAscii(out, "\\b");
            continue;
        case '\f':
            appendAscii(out, "\\f");
            continue;
        case '\n':
            appendAscii(out, "\\n");
            continue;
        case '\r':
            appendAscii(out, "\\r");
            continue;
        case '\t':
            appendAscii(out, "\\t");
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out.append(ZnChar(char16_t(c)));
        } else {
            // The high four bits give the first digit and the low four the second, so 0xfe becomes
            // \xfe. Two digits are always written.
            const char esc[5] = {'\\', 'x', hexDigits[c >> 4], hexDigits[c & 0xf], 0};
            appendAscii(out, esc);
            afterHex = true;
        }
    }
    out.append(ZnChar(u'"'));
}

} // namespace

ZnDebug::ZnDebug(ZnMsgType type) : stream(new Stream)
{
    stream->type = type;
}

ZnDebug::ZnDebug(ZnString *string) : stream(new Stream)
{
    stream->target = string;
}

// Copies share the text, the flags and the pending separator, so a format change through one copy
// shows in the others. The count is a plain int, so copies must not be made or destroyed in
// several threads at once.
ZnDebug::ZnDebug(const ZnDebug &other) noexcept : stream(other.stream)
{
    ++stream->ref;
}

ZnDebug &ZnDebug::operator=(const ZnDebug &other) noexcept
{
    if (stream != other.stream) {
        // The swap hands the old record to the temporary, whose destructor releases it. If that
        // was the last reference, the old message is sent at this point.
        ZnDebug keep(other);
        std::swap(stream, keep.stream);
    }
    return *this;
}

ZnDebug::~ZnDebug()
{
    // Only the last copy goes on, so a chain of operators or a helper that takes a copy still
    // yields a single message.
    if (--stream->ref > 0)
        return;
    if (!stream->target) {
        ZnMessageLogger logger;
        // The text is passed as an argument to "%s", so percent signs in it are not taken as
        // format directives. Types other than ZnDebugMsg go out as warnings.
        if (stream->type == ZnDebugMsg)
            logger.debug("%s", stream->buffer.toUtf8().constData());
        else
            logger.warning(stream->buffer);
    }
    delete stream;
}

ZnDebug &ZnDebug::space() noexcept
{
    stream->space = true;
    return *this;
}

ZnDebug &ZnDebug::nospace() noexcept
{
    // Does not withdraw a separator that is already pending: after an item written with spacing
    // on, the next one is still preceded by a space.
    stream->space = false;
    return *this;
}

ZnDebug &ZnDebug::maybeSpace() noexcept
{
    // Only notes the request; putSeparator writes the space later. Writing 1 and then 2 thus gives
    // "1 2" with nothing after the 2.
    if (stream->space)
        stream->pendingSpace = true;
    return *this;
}

ZnDebug &ZnDebug::quote() noexcept
{
    stream->quote = true;
    return *this;
}

ZnDebug &ZnDebug::noquote() noexcept
{
    stream->quote = false;
    return *this;
}

ZnDebug &ZnDebug::maybeQuote(char c)
{
    // Emits the bare character, with a pending space before it but no request for one after it, so
    // text written next follows the quote directly. With quoting off nothing is written, and a
    // pending space stays pending.
    if (stream->quote) {
        putSeparator();
        stream->out().append(ZnChar(c));
    }
    return *this;
}

bool ZnDebug::autoInsertSpaces() const noexcept
{
    return stream->space;
}

void ZnDebug::setAutoInsertSpaces(bool on) noexcept
{
    stream->space = on;
}

bool ZnDebug::quoting() const noexcept
{
    return stream->quote;
}

ZnDebug &ZnDebug::resetFormat() noexcept
{
    // Restores the two flags that a new stream starts with; a pending separator is left alone.
    stream->space = true;
    stream->quote = true;
    return *this;
}

void ZnDebug::putSeparator()
{
    // The separator an earlier item asked for goes out before the next item,
    // so that the text never ends in one.
    if (stream->pendingSpace) {
        stream->out().append(ZnChar(u' '));
        stream->pendingSpace = false;
    }
}

// Ignores the quoting flag and asks for no separator afterwards, so that an item can be put
// together from several raw pieces.
ZnDebug &ZnDebug::writeRaw(ZnStringView text)
{
    putSeparator();
    stream->out().append(text);
    return *this;
}

ZnDebug &ZnDebug::writeRaw(const char *utf8)
{
    putSeparator();
    stream->out().append(ZnString::fromUtf8(utf8));
    return *this;
}

namespace {

template <typename... Args> ZnString formatted(const char *fmt, Args... args)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    // snprintf returns the length it wanted, which may exceed the buffer. The count is therefore
    // limited to the 63 characters that can be present, and an error gives an empty string.
    return ZnString::fromLatin1(buf, n < 0 ? 0 : (n < int(sizeof buf) ? n : int(sizeof buf) - 1));
}

} // namespace

// CAST brings the argument to the exact type that FMT expects, which matters because formatted
// passes it through C varargs without a check.
#define ZN_DEBUG_NUMBER(TYPE, FMT, CAST)                                                                               \
    ZnDebug &ZnDebug::operator<<(TYPE v)                                                                               \
    {                                                                                                                  \
        putSeparator();                                                                                                \
        stream->out().append(formatted(FMT, CAST(v)));                                                                 \
        return maybeSpace();                                                                                           \
    }

// signed char and unsigned char print as numbers, unlike plain char, which has its own operator
// and prints as a character. The %g format keeps six significant digits, so 1234567.0 shows as
// 1.23457e+06.
ZN_DEBUG_NUMBER(signed char, "%d", int)
ZN_DEBUG_NUMBER(unsigned char, "%u", unsigned)
ZN_DEBUG_NUMBER(short, "%d", int)
ZN_DEBUG_NUMBER(unsigned short, "%u", unsigned)
ZN_DEBUG_NUMBER(int, "%d", int)
ZN_DEBUG_NUMBER(unsigned int, "%u", unsigned)
ZN_DEBUG_NUMBER(long, "%ld", long)
ZN_DEBUG_NUMBER(unsigned long, "%lu", static_cast<unsigned long>)
ZN_DEBUG_NUMBER(long long, "%lld", static_cast<long long>)
ZN_DEBUG_NUMBER(unsigned long long, "%llu", static_cast<unsigned long long>)
ZN_DEBUG_NUMBER(float, "%g", double)
ZN_DEBUG_NUMBER(double, "%g", double)

#undef ZN_DEBUG_NUMBER

ZnDebug &ZnDebug::operator<<(bool v)
{
    putSeparator();
    appendAscii(stream->out(), v ? "true" : "false");
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(char v)
{
    putSeparator();
    stream->out().append(ZnChar(v));
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(char16_t v)
{
    return *this << ZnChar(v);
}

ZnDebug &ZnDebug::operator<<(char32_t v)
{
    putSeparator();
    // Beyond 0x10ffff there is no UTF-16 form, so the value is always escaped: 0x110000 becomes
    // \U00110000, even with quoting off.
    if (v > 0x10ffff) {
        appendEscapedUnit(stream->out(), v);
    } else if (v > 0xffff) {
        // putQuoted expects UTF-16, so a code point above 0xffff is first split into its surrogate
        // pair and joined again there.
        const char16_t pair[2] = {ZnChar::highSurrogate(v), ZnChar::lowSurrogate(v)};
        if (stream->quote)
            putQuoted(stream->out(), ZnStringView(pair, 2), u'\'');
        else
            stream->out().append(ZnStringView(pair, 2));
    } else {
        const char16_t unit = char16_t(v);
        if (stream->quote)
            putQuoted(stream->out(), ZnStringView(&unit, 1), u'\'');
        else
            stream->out().append(ZnChar(unit));
    }
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(const char *utf8)
{
    putSeparator();
    // C strings are never quoted, whatever the flag says, so literals can serve as labels between
    // quoted values. A null pointer prints as a word and is not passed to fromUtf8.
    if (utf8)
        stream->out().append(ZnString::fromUtf8(utf8));
    else
        appendAscii(stream->out(), "(null)");
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(const void *pointer)
{
    putSeparator();
    if (pointer)
        stream->out().append(formatted("%p", pointer));
    else
        appendAscii(stream->out(), "(nullptr)");
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(std::nullptr_t)
{
    putSeparator();
    appendAscii(stream->out(), "(nullptr)");
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(ZnChar v)
{
    putSeparator();
    const char16_t unit = v.unicode();
    if (stream->quote)
        putQuoted(stream->out(), ZnStringView(&unit, 1), u'\'');
    else
        stream->out().append(v);
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(ZnStringView v)
{
    putSeparator();
    if (stream->quote)
        putQuoted(stream->out(), v, u'"');
    else
        stream->out().append(v);
    return maybeSpace();
}

ZnDebug &ZnDebug::operator<<(const ZnString &v)
{
    // ZnString and ZnLatin1String both end up in the view operator, so quoting and spacing for
    // text are decided there.
    return *this << ZnStringView(v.unicode(), v.size());
}

ZnDebug &ZnDebug::operator<<(ZnLatin1String v)
{
    return *this << ZnString(v);
}

ZnDebug &ZnDebug::operator<<(const ZnByteArray &v)
{
    putSeparator();
    // With quoting off the bytes are decoded as UTF-8, so the output shows the exact bytes only in
    // the quoted form.
    if (stream->quote)
        putQuotedBytes(stream->out(), v);
    else
        stream->out().append(ZnString::fromUtf8(v));
    return maybeSpace();
}

// ---- ZnDebugStateSaver ----------------------------------------------------------

ZnDebugStateSaver::ZnDebugStateSaver(ZnDebug &dbg) noexcept
    : dbg(dbg), spaces(dbg.stream->space), quotes(dbg.stream->quote)
{
}

// The pending separator is not saved but derived from the restored spacing flag. If spacing was
// off outside, a separator left over from the nested output is dropped.
ZnDebugStateSaver::~ZnDebugStateSaver()
{
    // What was written inside counts as one item of the outer stream: with
    // spacing restored, the next item is separated from it.
    dbg.stream->space = spaces;
    dbg.stream->quote = quotes;
    dbg.stream->pendingSpace = spaces;
}
