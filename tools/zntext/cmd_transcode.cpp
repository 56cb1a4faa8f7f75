// `zntext transcode -f FROM -t TO [-c] [--null] [FILE...]`: converts files (or
// standard input) from one codec to another, block by block.
// Covered by tests/tool/run_tool_tests.py.
//
// What must stay true:
// - Block boundaries never show in the output. Each file gets a fresh
//   ZnTextDecoder, whose state carries a multi-byte sequence cut by a block
//   boundary into the next block; a high surrogate at the end of a decoded
//   block is held here and put in front of the next one, so the encoder only
//   ever sees whole surrogate pairs.
// - Nothing is dropped silently at the end of a file: a sequence the decoder
//   still waits for, and a high surrogate with no low one after it, each
//   become one replacement character (U+FFFD, or U+0000 with --null) and
//   count as invalid input.
// - All files go through one ZnTextEncoder, so the output is one stream (one
//   byte-order mark at most for the encodings that write one).
// - Each file's first invalid sequence is reported on standard error with
//   its byte offset, line and bytes; with -c invalid input and unencodable
//   characters are left out of the output instead of replaced, and still
//   counted.
// Exit status: 1 when any input was invalid or any character unencodable,
// 2 for usage errors and unreadable files (the other files are still
// converted), 0 otherwise.

#include "command.h"

#include <zntext/codecdetector.h>
#include <zntext/codecs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char usage[] = "Usage: zntext transcode -f FROM -t TO [-c] [--null] [--block-size BYTES] [FILE...]\n"
                     "       zntext transcode -l\n"
                     "\n"
                     "Converts each FILE (standard input when none is named, or for \"-\") from\n"
                     "the codec FROM to the codec TO and writes the result to standard output.\n"
                     "Codec names are matched as the registry matches them (\"utf8\", \"UTF-8\" and\n"
                     "\"utf_8\" are the same); 'zntext codecs' lists them.\n"
                     "\n"
                     "Options:\n"
                     "  -f, --from FROM        the encoding of the input; \"auto\" judges each\n"
                     "                         input by its content and names the codec on\n"
                     "                         standard error\n"
                     "  -t, --to TO            the encoding of the output\n"
                     "  -c                     leave invalid input and unencodable characters out\n"
                     "                         of the output (they still count)\n"
                     "      --null             replace bad input and unencodable characters by\n"
                     "                         U+0000 / byte 0 instead of U+FFFD / \"?\"\n"
                     "      --block-size BYTES read the input in blocks of this size (default 1 MiB)\n"
                     "  -l, --list             list every codec name and alias, one per line\n"
                     "  -h, --help             show this help\n"
                     "      --version          show the version\n"
                     "\n"
                     "Invalid input and unencodable characters are replaced and counted; the\n"
                     "first invalid sequence of each file (its byte offset, line and bytes) and\n"
                     "the counts go to standard error and the exit status is then 1.\n";

constexpr std::size_t defaultBlockSize = std::size_t(1) << 20;
constexpr std::size_t maxBlockSize = std::size_t(1) << 30; // sizes reach the codecs as int
constexpr long long progressThreshold = 64ll << 20;

struct Options {
    std::string from;
    std::string to;
    bool invalidAsNull = false;
    bool skipInvalid = false;
    std::size_t blockSize = defaultBlockSize;
    std::vector<std::string> files;
};

// Takes the value of an option given as "-f X", "--from X" or "--from=X".
// Returns 0 when `arg` is not this option, 1 when it was taken, -1 when the
// value is missing.
int takeValue(const std::vector<std::string> &args, std::size_t *i, const char *shortName, const char *longName,
              std::string *value)
{
    const std::string &arg = args[*i];
    const std::string longEq = std::string(longName) + "=";
    if (arg.compare(0, longEq.size(), longEq) == 0) {
        *value = arg.substr(longEq.size());
        return 1;
    }
    if ((shortName && arg == shortName) || arg == longName) {
        if (*i + 1 >= args.size())
            return -1;
        *value = args[++*i];
        return 1;
    }
    // "-fUTF-8", the attached short form.
    if (shortName && arg.size() > 2 && arg.compare(0, 2, shortName) == 0) {
        *value = arg.substr(2);
        return 1;
    }
    return 0;
}

// Returns an empty string on success, else the message for usageError().
std::string parseOptions(const std::vector<std::string> &args, Options *options)
{
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            options->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (arg == "--null") {
            options->invalidAsNull = true;
            continue;
        }
        if (arg == "-c") {
            options->skipInvalid = true;
            continue;
        }
        std::string value;
        int taken = takeValue(args, &i, "-f", "--from", &options->from);
        if (taken == 0)
            taken = takeValue(args, &i, "-t", "--to", &options->to);
        if (taken == 0 && (taken = takeValue(args, &i, nullptr, "--block-size", &value)) == 1) {
            char *end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || value[0] == '-' || *end || errno || n == 0 || n > maxBlockSize)
                return "transcode: invalid block size '" + value + "' (1 to " + std::to_string(maxBlockSize) +
                       " bytes)";
            options->blockSize = std::size_t(n);
        }
        if (taken < 0)
            return "transcode: option '" + arg + "' needs a value";
        if (taken == 0)
            return "transcode: unknown option '" + arg + "'";
    }
    if (options->from.empty())
        return "transcode: no input codec given (-f FROM)";
    if (options->to.empty())
        return "transcode: no output codec given (-t TO)";
    return std::string();
}

// Shows how far a large input has come, on one line of a terminal.
class Progress {
public:
    Progress(const std::string &path, long long totalBytes)
        : name(path.empty() || path == "-" ? std::string("standard input") : path), total(totalBytes),
          enabled(::isatty(STDERR_FILENO) == 1)
    {
    }
    ~Progress() { finish(); }

    void advance(std::size_t bytes)
    {
        done += (long long)bytes;
        if (!enabled)
            return;
        // An input of unknown size (a pipe) qualifies once it has passed the threshold.
        if ((total >= 0 ? total : done) <= progressThreshold)
            return;
        const long long step = total > 0 ? std::max(total / 100, 1ll) : (16ll << 20);
        if (done - lastShown < step && lastShown >= 0)
            return;
        lastShown = done;
        if (total > 0)
            std::fprintf(stderr, "\rzntext: %s: %lld of %lld MiB (%d%%)", name.c_str(), done >> 20, total >> 20,
                         int(done * 100 / total));
        else
            std::fprintf(stderr, "\rzntext: %s: %lld MiB", name.c_str(), done >> 20);
        shown = true;
    }

    void finish()
    {
        if (shown)
            std::fputs("\r\033[K", stderr); // leave the terminal line as it was
        shown = false;
    }

private:
    std::string name;
    long long total; // -1 when unknown
    long long done = 0;
    long long lastShown = -1;
    bool enabled;
    bool shown = false;
};

// Where a file's first invalid sequence began, found from the decoder's
// offset while the blocks go by: the line (line feeds counted before it,
// as units for the UTF-16 and UTF-32 codecs) and its first bytes.
class FirstFailure {
public:
    FirstFailure(const ZnTextCodec *codec, const std::string &path)
        : from(codec), name(path.empty() || path == "-" ? std::string("standard input") : path)
    {
        const int mib = codec->mibNumber();
        unitWidth = mib >= 1013 && mib <= 1015 ? 2 : mib >= 1017 && mib <= 1019 ? 4 : 1;
    }

    // After the decoder has taken `size` bytes at `data`.
    void onBlock(const ZnTextDecoder &decoder, const char *data, std::size_t size)
    {
        if (found)
            return;
        const long long offset = decoder.firstInvalidOffset();
        if (offset < 0 || offset >= blockStart + (long long)size) {
            lineFeeds += countLineFeeds(data, size, blockStart);
            keep(data, size);
        } else {
            // The bytes from the offset on, the end of the block before included.
            const std::size_t before = std::size_t(std::min<long long>(blockStart - offset, (long long)kept.size()));
            std::string around = offset < blockStart ? kept.substr(kept.size() - before) : std::string();
            if (offset < blockStart)
                lineFeeds -= countLineFeeds(around.data(), around.size(), blockStart - (long long)before);
            else
                lineFeeds += countLineFeeds(data, std::size_t(offset - blockStart), blockStart);
            const std::size_t at = offset > blockStart ? std::size_t(offset - blockStart) : 0;
            around.append(data + at, std::min<std::size_t>(size - at, 8));
            report = name + ": invalid input at byte " + std::to_string(offset) + " (line " +
                     std::to_string(lineFeeds + 1) + "): " + sequenceBytes(around);
            found = true;
        }
        blockStart += (long long)size;
    }

    // An incomplete sequence at the end of the file, when nothing failed
    // before: the longest end of the file (four bytes at most) that a fresh
    // decoder holds whole, without text, is taken for it.
    void onEndOfFile(const ZnTextDecoder &decoder)
    {
        if (found || !decoder.needsMoreData())
            return;
        std::size_t held = 1;
        for (std::size_t n = std::min<std::size_t>(kept.size(), 4); n > 1; --n) {
            ZnTextDecoder probe(from);
            if (probe.toUnicode(kept.data() + kept.size() - n, int(n)).isEmpty() && probe.needsMoreData() &&
                !probe.hasFailure()) {
                held = n;
                break;
            }
        }
        held = std::min(held, kept.size());
        const std::string bytes = kept.substr(kept.size() - held);
        if (held > 0)
            lineFeeds -= countLineFeeds(bytes.data(), bytes.size(), blockStart - (long long)held);
        report = name + ": invalid input at byte " + std::to_string(blockStart - (long long)held) +
                 " (line " + std::to_string(lineFeeds + 1) + "): " + hexOf(bytes, held) + " (cut off at the end)";
        found = true;
    }

    const std::string &message() const { return report; }

private:
    long long countLineFeeds(const char *data, std::size_t size, long long start) const
    {
        long long n = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\n')
                continue;
            if (unitWidth == 1) {
                ++n;
                continue;
            }
            // A line feed unit: 0A first (little-endian) or last (big-endian) at a unit boundary,
            // the other bytes of the unit zero.
            const long long pos = start + (long long)i;
            const long long unit = pos - pos % unitWidth;
            if (unit < start || unit + unitWidth > start + (long long)size)
                continue;
            const char *u = data + (unit - start);
            bool zeros = true;
            for (int k = 0; k < unitWidth; ++k)
                zeros = zeros && (u + k == data + i || u[k] == 0);
            n += zeros && (pos == unit || pos == unit + unitWidth - 1);
        }
        return n;
    }

    void keep(const char *data, std::size_t size)
    {
        kept.append(data, size);
        if (kept.size() > 8)
            kept.erase(0, kept.size() - 8);
    }

    // The bytes of the broken sequence: from its start up to the byte at
    // which a fresh decoder starting there first fails (four at most).
    std::string sequenceBytes(const std::string &bytes) const
    {
        if (unitWidth > 1) // a fresh decoder would not know the byte order: one unit
            return hexOf(bytes, std::size_t(unitWidth));
        ZnTextDecoder probe(from);
        std::size_t n = 0;
        while (n < bytes.size() && n < 4) {
            probe.toUnicode(bytes.data() + n, 1);
            ++n;
            if (probe.hasFailure())
                break;
        }
        return hexOf(bytes, std::max<std::size_t>(n, 1));
    }

    static std::string hexOf(const std::string &bytes, std::size_t n)
    {
        std::string out;
        char hex[4];
        for (std::size_t i = 0; i < n && i < bytes.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%02X", unsigned((unsigned char)bytes[i]));
            out += (out.empty() ? "" : " ") + std::string(hex);
        }
        return out;
    }

    const ZnTextCodec *from;
    std::string name;
    int unitWidth;
    long long blockStart = 0;
    long long lineFeeds = 0;
    std::string kept; // the last bytes of the blocks before
    bool found = false;
    std::string report;
};

struct Conversion {
    ZnTextDecoder *decoder = nullptr;
    ZnTextEncoder *encoder = nullptr;
    Progress *progress = nullptr;
    FirstFailure *firstFailure = nullptr;
    ZnChar replacement;
    bool skipInvalid = false;
    bool holdingHigh = false; // `held` waits for its low surrogate
    ZnChar held;
    long long extraInvalid = 0; // replacements made here, beyond the decoders' counts
    bool writeFailed = false;

    bool emit(ZnString text, bool endOfFile)
    {
        if (holdingHigh) {
            text.insert(0, held);
            holdingHigh = false;
        }
        if (!text.isEmpty() && text.back().unicode() >= 0xD800 && text.back().unicode() <= 0xDBFF) {
            if (endOfFile) {
                if (skipInvalid)
                    text.chop(1);
                else
                    text[text.size() - 1] = replacement;
                ++extraInvalid;
            } else {
                held = text.back();
                holdingHigh = true;
                text.chop(1);
            }
        }
        if (text.isEmpty())
            return true;
        const ZnByteArray bytes = encoder->fromUnicode(ZnStringView(text));
        if (!ZnTool::writeOut(bytes.constData(), std::size_t(bytes.size()))) {
            writeFailed = true;
            return false;
        }
        return true;
    }

    static bool onBlock(const char *data, std::size_t size, void *context)
    {
        Conversion *self = static_cast<Conversion *>(context);
        self->progress->advance(size);
        ZnString text = self->decoder->toUnicode(data, int(size));
        self->firstFailure->onBlock(*self->decoder, data, size);
        return self->emit(text, false);
    }
};

long long inputSize(const std::string &path)
{
    struct stat st;
    const int rc = path.empty() || path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    return rc == 0 && S_ISREG(st.st_mode) ? (long long)st.st_size : -1;
}

// "-f auto": the first bytes of an input, read until the detector is sure,
// and what it makes of them. `head` keeps the bytes read, for inputs that
// cannot be read again from their start.
struct Detection {
    std::string head;
    ZnTextCodecDetector detector;

    static bool onBlock(const char *data, std::size_t size, void *context)
    {
        Detection *self = static_cast<Detection *>(context);
        self->head.append(data, size);
        self->detector.feed(data, ZnSizeType(size));
        return !self->detector.isSure();
    }
};

std::string plural(long long n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// -l: every name a codec answers to, sorted, one per line.
int listNames()
{
    std::vector<std::string> names;
    for (const ZnByteArray &name : ZnTextCodec::availableCodecs())
        names.push_back(name.toStdString());
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &name : names)
        ZnTool::writeOut(name + "\n");
    return ZnTool::Success;
}

int run(const std::vector<std::string> &args)
{
    if (args.size() == 1 && (args[0] == "-l" || args[0] == "--list"))
        return listNames();
    Options options;
    const std::string problem = parseOptions(args, &options);
    if (!problem.empty())
        return ZnTool::usageError(problem);

    const bool detectFrom = options.from == "auto";
    const ZnTextCodec *from = detectFrom ? nullptr : ZnTextCodec::codecForName(options.from.c_str());
    if (!from && !detectFrom)
        return ZnTool::usageError("transcode: unknown codec '" + options.from + "' (see 'zntext codecs')");
    const ZnTextCodec *to = ZnTextCodec::codecForName(options.to.c_str());
    if (!to)
        return ZnTool::usageError("transcode: unknown codec '" + options.to + "' (see 'zntext codecs')");
    if (options.files.empty())
        options.files.push_back("-");

    const ZnTextCodec::ConversionFlags flags = options.invalidAsNull
                                                   ? ZnTextCodec::ConversionFlags(ZnTextCodec::InvalidAsNull)
                                                   : ZnTextCodec::ConversionFlags();
    ZnTextEncoder encoder(to, flags);
    encoder.setSkipInvalid(options.skipInvalid);
    Conversion conversion;
    conversion.encoder = &encoder;
    conversion.skipInvalid = options.skipInvalid;
    conversion.replacement = options.invalidAsNull ? ZnChar(u'\0') : ZnChar(ZnChar::ReplacementCharacter);

    int status = ZnTool::Success;
    long long invalidInput = 0;
    for (const std::string &file : options.files) {
        Detection detection;
        const bool named = !file.empty() && file != "-" && inputSize(file) >= 0;
        if (detectFrom) {
            ZnTool::readBlocks(file, 4096, &Detection::onBlock, &detection, nullptr);
            from = detection.detector.codec(ZnTextCodec::codecForMib(106));
            ZnTool::report((named ? file : std::string("standard input")) + ": decoding as " +
                           from->codecName().toStdString());
        }
        ZnTextDecoder decoder(from, flags);
        decoder.setSkipInvalid(options.skipInvalid);
        Progress progress(file, inputSize(file));
        FirstFailure firstFailure(from, file);
        conversion.decoder = &decoder;
        conversion.progress = &progress;
        conversion.firstFailure = &firstFailure;
        std::string error;
        // A named file is read again from its start; a pipe goes on after
        // the bytes the detection took, which are converted first.
        if (detectFrom && !named && !detection.head.empty())
            Conversion::onBlock(detection.head.data(), detection.head.size(), &conversion);
        const bool readOk = ZnTool::readBlocks(file, options.blockSize, &Conversion::onBlock, &conversion, &error);
        progress.finish();
        if (conversion.writeFailed)
            return ZnTool::UsageError; // main() reports the write error
        // The end of this file ends its text: finish what is still open.
        ZnString tail;
        firstFailure.onEndOfFile(decoder);
        if (decoder.needsMoreData()) {
            if (!options.skipInvalid)
                tail.append(conversion.replacement);
            ++conversion.extraInvalid;
        }
        if (!conversion.emit(tail, true))
            return ZnTool::UsageError;
        if (!firstFailure.message().empty())
            ZnTool::report(firstFailure.message());
        invalidInput += decoder.invalidCount();
        if (!readOk) {
            ZnTool::report(error);
            status = ZnTool::UsageError;
        }
    }
    invalidInput += conversion.extraInvalid;

    const long long unencodable = encoder.invalidCount();
    if (invalidInput > 0 || unencodable > 0) {
        ZnTool::report(plural(invalidInput, "invalid input sequence", "invalid input sequences") + ", " +
                       plural(unencodable, "unencodable character", "unencodable characters"));
        if (status == ZnTool::Success)
            status = ZnTool::InputProblem;
    }
    return status;
}

ZnTool::Registration registration({"transcode", "Convert text from one codec to another", usage, &run});

} // namespace
