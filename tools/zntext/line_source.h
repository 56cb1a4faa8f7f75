// LineSource: a file (or standard input) read block by block and handed on
// as runs of complete lines, decoded, as soon as read() returns them, so
// that memory stays flat and a pipe's lines come out while it stays open.
#pragma once

#include <zntext/codecs.h>
#include <zntext/core.h>

#include <string>

namespace ZnTool {

// One run of complete lines. Every line ends with a line feed except, at the
// end of the input, a last one without.
struct LineChunk {
    // UTF-8 input: the bytes of the lines (as many feeds as `text`). Null for
    // other codecs, whose lines are only known decoded.
    const char *raw = nullptr;
    std::size_t rawSize = 0;
    ZnString text;
};

class LineSource {
public:
    // Longest line the tool handles, in bytes (positions reach the regex
    // engine as int, and a line is held whole).
    static constexpr std::size_t maxLineBytes = std::size_t(1) << 28;

    // codec null: UTF-8, with the raw bytes kept for output.
    explicit LineSource(const ZnTextCodec *codec) : codec(codec) {}

    // Calls onChunk for each run of lines; its false stops reading (not an
    // error). Returns false with a message when the file cannot be read or a
    // line is longer than maxLineBytes.
    template <typename F> bool read(const std::string &path, F &&onChunk, std::string *error)
    {
        return readWith(path, &call<F>, &onChunk, error);
    }

private:
    template <typename F> static bool call(const LineChunk &chunk, void *f) { return (*static_cast<F *>(f))(chunk); }
    bool readWith(const std::string &path, bool (*onChunk)(const LineChunk &, void *), void *context,
                  std::string *error);

    const ZnTextCodec *codec;
};

} // namespace ZnTool
