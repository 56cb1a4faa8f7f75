// ZnDebug: a stream of human-readable debug text, sent to the message
// handler (whose default writes to stderr) or appended to a string.
//
//   znDebug() << "codec" << name << 42;        // default: debug: codec "UTF-8" 42
//   ZnString s; ZnDebug(&s) << list;          // s == "(1, 2, 3)"
//
// Formatting: items are separated by one space (space(), the default) or not
// at all (nospace()); the space goes between items, never after the last.
// Strings (ZnString, ZnStringView, ZnLatin1String, ZnByteArray) are written
// in double quotes with C-style escapes for quotes, backslashes, controls and
// non-printable characters, ZnChar in single quotes, unless noquote() turns
// quoting off, when their text is written as it stands. A const char * is
// UTF-8 text and is never quoted (it is how callers write labels).
//
// Copies of a ZnDebug share one stream: operators for user types take and
// return a ZnDebug by value. The text goes out when the last copy is
// destroyed: one message to the handler (type and "default" category as
// given), or appended to the string as the items are written. ZnDebugStateSaver
// keeps the formatting of a stream for the duration of a scope, so that an
// operator can switch to nospace() without changing its caller's stream:
//
//   ZnDebug operator<<(ZnDebug dbg, const Point &p)
//   {
//       ZnDebugStateSaver saver(dbg);
//       dbg.nospace() << "Point(" << p.x << ", " << p.y << ')';
//       return dbg;
//   }
//
// Thread rules: a ZnDebug and its copies are used by one thread; the string
// target belongs to that thread until the stream is gone. Messages of
// ZnCriticalMsg type are delivered as warnings (the logger has no separate
// critical channel).
#pragma once

#include <zntext/core/containers.h>
#include <zntext/core/logging.h>

#include <utility>

class ZnDebugStateSaver;

// A stream of debug text, sent to the message handler as one message when
// the last copy goes, or appended to a string.
//
//     znDebug() << "decoded" << text.size() << "units";
class ZN_EXPORT ZnDebug {
public:
    // Output to the message handler when the last copy goes.
    explicit ZnDebug(ZnMsgType type = ZnDebugMsg);
    // Output appended to *string as it is written; the string must outlive
    // the stream and its copies.
    explicit ZnDebug(ZnString *string);
    ZnDebug(const ZnDebug &other) noexcept;
    ZnDebug &operator=(const ZnDebug &other) noexcept;
    ~ZnDebug();

    // Formatting switches; each returns the stream so that they chain.
    ZnDebug &space() noexcept;
    ZnDebug &nospace() noexcept;
    // Asks for a separator before the next item when spacing is on (what
    // every built-in operator does after writing its item).
    ZnDebug &maybeSpace() noexcept;
    ZnDebug &quote() noexcept;
    ZnDebug &noquote() noexcept;
    ZnDebug &maybeQuote(char c = '"'); // writes c when quoting is on
    bool autoInsertSpaces() const noexcept;
    void setAutoInsertSpaces(bool on) noexcept;
    bool quoting() const noexcept;
    // Back to spaces on and quoting on.
    ZnDebug &resetFormat() noexcept;

    ZnDebug &operator<<(bool v);
    ZnDebug &operator<<(char v); // the character itself, unquoted
    ZnDebug &operator<<(signed char v);
    ZnDebug &operator<<(unsigned char v);
    ZnDebug &operator<<(short v);
    ZnDebug &operator<<(unsigned short v);
    ZnDebug &operator<<(int v);
    ZnDebug &operator<<(unsigned int v);
    ZnDebug &operator<<(long v);
    ZnDebug &operator<<(unsigned long v);
    ZnDebug &operator<<(long long v);
    ZnDebug &operator<<(unsigned long long v);
    ZnDebug &operator<<(char16_t v); // as a ZnChar
    ZnDebug &operator<<(char32_t v); // a code point, quoted like a ZnChar
    ZnDebug &operator<<(float v);    // printf %g
    ZnDebug &operator<<(double v);   // printf %g
    ZnDebug &operator<<(const char *utf8);
    ZnDebug &operator<<(const void *pointer); // 0x... or (nullptr)
    ZnDebug &operator<<(std::nullptr_t);
    ZnDebug &operator<<(ZnChar v);
    ZnDebug &operator<<(const ZnString &v);
    ZnDebug &operator<<(ZnStringView v);
    ZnDebug &operator<<(ZnLatin1String v);
    ZnDebug &operator<<(const ZnByteArray &v);

    // Text written as it stands, with no quoting and no separator.
    ZnDebug &writeRaw(ZnStringView text);
    ZnDebug &writeRaw(const char *utf8);

private:
    friend class ZnDebugStateSaver;
    struct Stream;
    void putSeparator();
    Stream *stream;
};

// Saves the formatting of a stream and restores it when it goes out of scope.
class ZN_EXPORT ZnDebugStateSaver {
public:
    explicit ZnDebugStateSaver(ZnDebug &dbg) noexcept;
    ~ZnDebugStateSaver();
    ZnDebugStateSaver(const ZnDebugStateSaver &) = delete;
    ZnDebugStateSaver &operator=(const ZnDebugStateSaver &) = delete;

private:
    ZnDebug dbg; // keeps the stream alive
    bool spaces;
    bool quotes;
};

// A stream to the message handler for debug messages.
inline ZnDebug znDebug()
{
    return ZnDebug(ZnDebugMsg);
}

template <typename A, typename B> inline ZnDebug operator<<(ZnDebug dbg, const std::pair<A, B> &p)
{
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << "std::pair(" << p.first << ", " << p.second << ')';
    return dbg;
}

template <typename T> inline ZnDebug operator<<(ZnDebug dbg, const ZnList<T> &list)
{
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << '(';
    bool first = true;
    for (const T &v : list) {
        if (!first)
            dbg << ", ";
        first = false;
        dbg << v;
    }
    dbg << ')';
    return dbg;
}

template <typename K, typename V> inline ZnDebug operator<<(ZnDebug dbg, const ZnMap<K, V> &map)
{
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << "ZnMap(";
    for (const auto &kv : map)
        dbg << '(' << kv.first << ", " << kv.second << ')';
    dbg << ')';
    return dbg;
}

template <typename K, typename V> inline ZnDebug operator<<(ZnDebug dbg, const ZnHash<K, V> &hash)
{
    ZnDebugStateSaver saver(dbg);
    dbg.nospace() << "ZnHash(";
    for (const auto &kv : hash)
        dbg << '(' << kv.first << ", " << kv.second << ')';
    dbg << ')';
    return dbg;
}
