// Covered by tests/tool/run_tool_tests.py (pipes held open, the memory bound).

#include "line_source.h"

#include "command.h"

#include <cstring>
#include <memory>

namespace ZnTool {

namespace {

// Cuts an input that arrives in blocks into runs of complete lines for a callback. Reader::onBlock
// appends each block to a carry-over buffer, raw bytes when there is no decoder and decoded text
// otherwise; the matching deliver method then hands on everything up to the last line feed and
// keeps the rest. A deliver method returns false both when the callback declines and when a line
// is too long, so the stopped and tooLong flags tell readWith which it was. At the end of the
// input readWith delivers the unterminated remainder.
constexpr std::size_t blockSize = std::size_t(1) << 20;

struct Reader {
    const ZnTextCodec *codec;
    bool (*onChunk)(const LineChunk &, void *);
    void *context;
    std::string pending;  // UTF-8: bytes after the last complete line
    ZnString pendingText; // other codecs: decoded text after the last complete line
    ZnTextDecoder *decoder = nullptr;
    bool stopped = false;
    bool tooLong = false;

    // Only the bytes added since the last look can hold a feed.
    bool deliverUtf8(bool atEnd, std::size_t added = 0)
    {
        std::size_t end = pending.size();
        if (!atEnd) {
            const std::size_t from = pending.size() - added;
            // With "ab" pending and "c\nd" added, the search starts at 2, finds the feed at 3 and
            // sets end to 4: "abc\n" goes out and "d" waits.
            const void *feed = ::memrchr(pending.data() + from, '\n', added);
            if (!feed) {
                tooLong = pending.size() > LineSource::maxLineBytes;
                return !tooLong;
            }
            end = std::size_t(static_cast<const char *>(feed) - pending.data()) + 1;
        }
        // Input that is empty or ends in a feed leaves nothing here, and the callback gets no
        // empty chunk.
        if (end == 0)
            return true;
        LineChunk chunk;
        chunk.raw = pending.data();
        chunk.rawSize = end;
        chunk.text = ZnString::fromUtf8(pending.data(), ZnSizeType(end));
        stopped = !onChunk(chunk, context);
        // chunk.raw points into pending, so the erase has to follow the callback, which must not
        // keep that pointer.
        pending.erase(0, end);
        return !stopped;
    }

    bool deliverDecoded(bool atEnd, ZnSizeType added = 0)
    {
        ZnSizeType end = pendingText.size();
        if (!atEnd) {
            const char16_t *units = pendingText.utf16();
            // The index drops to -1 when the whole buffer is new and has no feed, so ZnSizeType
            // must be signed. With added 0 the loop does not run and the result is "no feed".
            ZnSizeType feed = pendingText.size() - 1;
            while (feed >= pendingText.size() - added && units[feed] != u'\n')
                --feed;
            if (feed < pendingText.size() - added) {
                // A UTF-16 unit takes two bytes, hence half the byte limit: 134217728 units.
                tooLong = std::size_t(pendingText.size()) > LineSource::maxLineBytes / 2;
                return !tooLong;
            }
            end = feed + 1;
        }
        if (end == 0)
            return true;
        LineChunk chunk;
        chunk.text = end == pendingText.size() ? pendingText : pendingText.left(end);
        stopped = !onChunk(chunk, context);
        pendingText = pendingText.mid(end);
        return !stopped;
    }

    static bool onBlock(const char *data, std::size_t size, void *self)
    {
        Reader &r = *static_cast<Reader *>(self);
        if (!r.decoder) {
            r.pending.append(data, size);
            return r.deliverUtf8(false, size);
        }
        const ZnString text = r.decoder->toUnicode(data, int(size));
        r.pendingText.append(text);
        return r.deliverDecoded(false, text.size());
    }
};

} // namespace

bool LineSource::readWith(const std::string &path, bool (*onChunk)(const LineChunk &, void *), void *context,
                          std::string *error)
{
    Reader reader{codec, onChunk, context, {}, {}, nullptr};
    std::unique_ptr<ZnTextDecoder> decoder;
    if (codec) {
        decoder.reset(new ZnTextDecoder(codec));
        reader.decoder = decoder.get();
    }
    const bool ok = readBlocks(path, blockSize, &Reader::onBlock, &reader, error);
    // Tested before the stop below, which is not an error and returns ok.
    if (reader.tooLong) {
        *error = (path.empty() || path == "-" ? std::string("standard input") : path) + ": a line longer than " +
                 std::to_string(maxLineBytes >> 20) + " MiB";
        return false;
    }
    if (!ok || reader.stopped)
        return ok;
    if (decoder) {
        // A character cut off by the end of the input becomes one replacement character, added
        // before the final delivery so that it belongs to the last line.
        if (decoder->needsMoreData())
            reader.pendingText.append(ZnChar(ZnChar::ReplacementCharacter));
        reader.deliverDecoded(true);
    } else {
        reader.deliverUtf8(true);
    }
    return true;
}

} // namespace ZnTool
