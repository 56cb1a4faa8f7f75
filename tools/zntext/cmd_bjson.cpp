// `zntext bjson encode|decode|validate`: JSON text to binary JSON blocks and
// back, and validation of blocks.
//
// What must stay true: decode and validate never trust a block (they read
// it through the validating functions) and read files mapped, not copied;
// nothing is written for input that fails, and an output file appears
// whole or not at all (written beside it, then renamed), so a half-made
// output never looks like a result. encode refuses what a block cannot
// hold: a document over the format's size or depth limits, and (unless
// --lossy) an integer that a double cannot keep exactly.
// Exit status: 0 success; 1 when the input is not JSON, has no block form
// (an empty top-level container) or is not a valid block; 2 for usage errors
// and unreadable or unwritable files (validate still checks the others).

#include "command.h"
#include "inexact_number.h"
#include "mapped_input.h"

#include <zntext/binaryjson.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char usage[] = "Usage: zntext bjson encode [--lossy] [IN.json [OUT]]\n"
                     "       zntext bjson decode [--indent] [IN [OUT]]\n"
                     "       zntext bjson validate [FILE...]\n"
                     "\n"
                     "encode    reads JSON text (UTF-8) and writes its binary JSON block\n"
                     "decode    reads a binary JSON block and writes it as compact JSON text,\n"
                     "          or indented with --indent\n"
                     "validate  checks each block and prints \"FILE: valid\" or \"FILE: invalid\"\n"
                     "\n"
                     "Options:\n"
                     "  --lossy    encode integers that a block cannot keep exactly (beyond 2^53,\n"
                     "             where doubles skip integers) as the nearest double; without it\n"
                     "             encode fails naming the first one\n"
                     "  --indent   decode to indented text\n"
                     "  --help     show this help\n"
                     "  --version  show the version\n"
                     "\n"
                     "IN and FILE default to standard input and OUT to standard output; \"-\"\n"
                     "names them too. The top level of a document must be an object or an array,\n"
                     "and an empty one has no block form. A document too large or too deep for\n"
                     "the block format is refused whole. Exit status 1 for input that is not\n"
                     "JSON, has no exact block form or is not a valid block; nothing is written then.\n";

// Names an input in error messages. An empty path, which encode() and decode() use when no file is
// given, reads the same as "-".
std::string shown(const std::string &path)
{
    return path.empty() || path == "-" ? "standard input" : path;
}

// Writes the whole result: to standard output, or to a file beside `path`
// renamed over it once complete.
bool writeResult(const std::string &path, const char *data, std::size_t size, std::string *error)
{
    if (path.empty() || path == "-")
        return ZnTool::writeOut(data, size) || (*error = "standard output: write error", false);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::FILE *f = ::fdopen(fd, "wb");
    bool ok = f && std::fwrite(data, 1, size, f) == size;
    ok = f && std::fclose(f) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        *error = path + ": " + std::strerror(errno ? errno : EIO);
        std::remove(temporary.c_str());
    }
    return ok;
}

// The library's warnings while a block is written: the first one, and how many.
struct WarningCatcher {
    static std::string &first()
    {
        static std::string message;
        return message;
    }
    static long long &count()
    {
        static long long n = 0;
        return n;
    }
    static void handler(ZnMsgType type, const ZnMessageLogContext &, const ZnString &message)
    {
        if (type == ZnDebugMsg)
            return;
        if (count()++ == 0)
            first() = message.toStdString();
    }
    ZnMessageHandler previous;
    WarningCatcher() : previous(znInstallMessageHandler(&handler)) { count() = 0; }
    ~WarningCatcher() { znInstallMessageHandler(previous); }
};

// Splits the arguments into file names and known flags.
bool collect(const std::vector<std::string> &args, std::size_t first, const char *flag, bool *set,
             std::vector<std::string> *files, std::string *bad)
{
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (flag && a == flag)
            *set = true;
        else if (a.size() > 1 && a[0] == '-')
            return *bad = a, false;
        else
            files->push_back(a);
    }
    return true;
}

int encode(const std::vector<std::string> &files, bool lossy)
{
    if (files.size() > 2)
        return ZnTool::usageError("encode: too many arguments");
    const std::string in = files.empty() ? "" : files[0];
    ZnTool::MappedInput text;
    std::string error;
    if (!text.open(in, &error))
        return ZnTool::usageError("encode: " + error);
    ZnJsonParseError parseError;
    ZnJsonDocument doc = ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())), &parseError);
    if (doc.isNull()) {
        ZnTool::report("encode: " + shown(in) + ": offset " + std::to_string(parseError.offset) + ": " +
                       parseError.errorString().toStdString());
        return ZnTool::InputProblem;
    }
    if (doc.isEmpty()) {
        ZnTool::report("encode: " + shown(in) + ": an empty top-level container has no block form");
        return ZnTool::InputProblem;
    }
    ZnTool::TextPosition at;
    std::string literal;
    if (!lossy && ZnTool::findInexactInteger(text.data(), text.size(), &at, &literal)) {
        ZnTool::report("encode: " + shown(in) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                       ": the integer " + literal +
                       " cannot be kept exactly (a block holds doubles; --lossy rounds it)");
        return ZnTool::InputProblem;
    }
    ZnByteArray block;
    std::string warning;
    {
        WarningCatcher catcher;
        block = ZnBinaryJson::toBinaryData(doc);
        if (WarningCatcher::count() > 0)
            warning = WarningCatcher::first();
    }
    if (block.isEmpty() || !warning.empty()) {
        ZnTool::report("encode: " + shown(in) + ": the document does not fit in a block" +
                       (warning.empty() ? std::string() : " (" + warning + ")"));
        return ZnTool::InputProblem;
    }
    if (!writeResult(files.size() > 1 ? files[1] : "", block.constData(), std::size_t(block.size()), &error))
        return ZnTool::usageError("encode: " + error);
    return ZnTool::Success;
}

int decode(const std::vector<std::string> &files, bool indent)
{
    if (files.size() > 2)
        return ZnTool::usageError("decode: too many arguments");
    const std::string in = files.empty() ? "" : files[0];
    ZnTool::MappedInput data;
    std::string error;
    if (!data.open(in, &error))
        return ZnTool::usageError("decode: " + error);
    ZnJsonDocument doc;
    if (data.size() <= std::size_t(INT32_MAX))
        doc = ZnBinaryJson::fromRawData(data.data(), int(data.size()));
    if (doc.isNull()) {
        ZnTool::report("decode: " + shown(in) + ": not a valid binary JSON block");
        return ZnTool::InputProblem;
    }
    ZnByteArray text = doc.toJson(indent ? ZnJsonDocument::Indented : ZnJsonDocument::Compact);
    if (!indent)
        text.append('\n');
    if (!writeResult(files.size() > 1 ? files[1] : "", text.constData(), std::size_t(text.size()), &error))
        return ZnTool::usageError("decode: " + error);
    return ZnTool::Success;
}

int validate(std::vector<std::string> files)
{
    if (files.empty())
        files.push_back("-");
    int status = ZnTool::Success;
    for (const std::string &f : files) {
        ZnTool::MappedInput data;
        std::string error;
        if (!data.open(f, &error)) {
            ZnTool::report("validate: " + error);
            status = ZnTool::UsageError;
            continue;
        }
        // Checked in place: nothing of the document is built.
        const bool valid = ZnBinaryJsonPrivate::validate(data.data(), data.size());
        ZnTool::writeOut((f == "-" ? std::string("-") : f) + (valid ? ": valid\n" : ": invalid\n"));
        if (!valid && status == ZnTool::Success)
            status = ZnTool::InputProblem;
    }
    return status;
}

int run(const std::vector<std::string> &args)
{
    if (args.empty())
        return ZnTool::usageError("expected encode, decode or validate (see 'zntext bjson --help')");
    const std::string &mode = args[0];
    bool flag = false;
    std::vector<std::string> files;
    std::string bad;
    if (mode == "encode" || mode == "decode" || mode == "validate") {
        const char *known = mode == "encode" ? "--lossy" : mode == "decode" ? "--indent" : nullptr;
        if (!collect(args, 1, known, &flag, &files, &bad))
            return ZnTool::usageError(mode + ": unknown option '" + bad + "'");
        if (mode == "encode")
            return encode(files, flag);
        if (mode == "decode")
            return decode(files, flag);
        return validate(files);
    }
    return ZnTool::usageError("unknown mode '" + mode + "'");
}

// Constructing this object is what makes the command known to the tool: run() has internal linkage
// and is reached only through the pointer given here.
ZnTool::Registration registration({"bjson", "Convert JSON text to binary JSON blocks and back, and validate blocks",
                                   usage, &run});

} // namespace
