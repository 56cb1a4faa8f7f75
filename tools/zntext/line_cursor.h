// LineCursor: walks the lines of a LineChunk, in its decoded text and (for
// UTF-8) its raw bytes together, and skips to the next line with a match,
// searching the whole run at once where the pattern allows.
#pragma once

#include "line_pattern.h"
#include "line_source.h"

#include <algorithm>
#include <cstring>

namespace ZnTool {

class LineCursor {
public:
    explicit LineCursor(const LineChunk &chunk) : chunk(chunk), units(chunk.text.utf16()), size(int(chunk.text.size()))
    {
    }

    bool atEnd() const { return unit >= size; }
    int position() const { return unit; }

    // The line at the cursor: its units [position(), lineEnd()) and its raw
    // bytes [rawBegin(), rawEnd()) (none for decoded-only input).
    int lineEnd() const { return endOfLineFrom(unit); }
    ZnString lineText() const { return chunk.text.mid(unit, lineEnd() - unit); }
    const char *rawBegin() const { return chunk.raw ? chunk.raw + rawOffset() : nullptr; }
    std::size_t rawSize() const { return chunk.raw ? byteEnd(rawOffset()) - rawOffset() : 0; }
    bool hasFeed() const { return lineEnd() < size; }

    // Moves past the line at the cursor.
    void next()
    {
        const int end = lineEnd();
        unit = end < size ? end + 1 : size;
    }
    // Moves to the line starting at unit `start` (at or after the cursor).
    void skipTo(int start) { unit = start; }
    // The number of lines from the cursor to the line starting at `start`.
    long long linesUpTo(int start) const { return std::count(units + unit, units + start, u'\n'); }
    // The raw bytes from the cursor to the line starting at `start`.
    std::size_t rawUpTo(int start) const
    {
        const std::size_t from = rawOffset();
        std::size_t b = from;
        for (long long k = linesUpTo(start); k > 0; --k)
            b = byteEnd(b) + 1;
        return b - from;
    }
    // The start of the next line holding a match, at or after the cursor;
    // the text's size when there is none.
    int nextMatchingLine(const LinePattern &pattern) const
    {
        int length = 0;
        if (const ZnStringMatcher *required = pattern.requiredString()) {
            // Only lines holding the required string are searched.
            for (ZnSizeType from = unit; from < size;) {
                const ZnSizeType at = required->indexIn(chunk.text, from);
                if (at < 0)
                    return size;
                const int start = startOfLineAt(int(at));
                const int end = endOfLineFrom(int(at));
                if (pattern.find(chunk.text.mid(start, end - start), 0, &length) >= 0)
                    return start;
                from = end + 1;
            }
            return size;
        }
        if (pattern.blockSafe()) {
            const int at = pattern.find(chunk.text, unit, &length);
            return at < 0 || at >= size ? size : startOfLineAt(at);
        }
        for (int start = unit; start < size;) {
            const int end = endOfLineFrom(start);
            if (pattern.find(chunk.text.mid(start, end - start), 0, &length) >= 0)
                return start;
            start = end + 1;
        }
        return size;
    }

private:
    // The start of the line holding unit `at` (not before the cursor), and
    // the position of the feed that ends it (or the size).
    int startOfLineAt(int at) const
    {
        while (at > unit && units[at - 1] != u'\n')
            --at;
        return at;
    }
    int endOfLineFrom(int at) const
    {
        const char16_t *feed = std::char_traits<char16_t>::find(units + at, std::size_t(size - at), u'\n');
        return feed ? int(feed - units) : size;
    }

    // The raw offset of the cursor's line, found from the last one asked for
    // (raw positions are only wanted for lines that are written).
    std::size_t rawOffset() const
    {
        if (syncUnit != unit) {
            for (long long k = std::count(units + syncUnit, units + unit, u'\n'); k > 0; --k)
                syncByte = byteEnd(syncByte) + 1;
            syncUnit = unit;
        }
        return syncByte;
    }
    std::size_t byteEnd(std::size_t from) const
    {
        const void *feed = std::memchr(chunk.raw + from, '\n', chunk.rawSize - from);
        return feed ? std::size_t(static_cast<const char *>(feed) - chunk.raw) : chunk.rawSize;
    }

    const LineChunk &chunk;
    const char16_t *units;
    int size;
    int unit = 0;
    mutable int syncUnit = 0;
    mutable std::size_t syncByte = 0;
};

} // namespace ZnTool
