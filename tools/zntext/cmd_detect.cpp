// `zntext detect [--html] [FILE...]`: names, for each file (or standard
// input), the codec its first bytes announce: a byte-order mark, and with
// --html also a "charset=" declaration in the first 1024 bytes; otherwise
// the codec of the locale.
// The detection it runs is covered by tests/codecs/test_detection.cpp; the
// command's own cases belong with the other commands' in
// tests/tool/run_tool_tests.py.
//
// Only the first 1024 bytes of an input are read: detection never looks
// further, and a large file or an endless pipe must not be read to the end.
// Exit status: 0 when every input was read, 2 for usage errors and
// unreadable files (the other files are still examined).

#include "command.h"

#include <zntext/codecs.h>

namespace {

const char usage[] = "Usage: zntext detect [--html] [FILE...]\n"
                     "\n"
                     "Prints, for each FILE (standard input when none is named, or for \"-\"),\n"
                     "a line \"FILE: CODEC\" naming the codec its first bytes announce: a\n"
                     "byte-order mark (UTF-8, UTF-16 or UTF-32), and with --html also a\n"
                     "\"charset=\" declaration in a <meta> element within the first 1024 bytes.\n"
                     "When there is neither, the codec of the locale (LC_ALL, LC_CTYPE, LANG).\n"
                     "\n"
                     "Options:\n"
                     "      --html   also look for an HTML character-set declaration\n"
                     "  -h, --help   show this help\n"
                     "      --version  show the version\n";

constexpr std::size_t headerSize = 1024; // as far as detection looks

bool collect(const char *data, std::size_t size, void *context)
{
    auto *header = static_cast<std::string *>(context);
    header->append(data, std::min(size, headerSize - header->size()));
    return header->size() < headerSize;
}

int run(const std::vector<std::string> &args)
{
    if (ZnTool::wantsHelp(args, usage))
        return ZnTool::Success;
    bool html = false;
    bool operandsOnly = false;
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && arg == "--html") {
            html = true;
        } else if (!operandsOnly && arg.size() > 1 && arg[0] == '-') {
            return ZnTool::usageError("detect: unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        files.push_back("-");

    int status = ZnTool::Success;
    for (const std::string &file : files) {
        std::string header;
        std::string error;
        if (!ZnTool::readBlocks(file, headerSize, &collect, &header, &error)) {
            ZnTool::report(error);
            status = ZnTool::UsageError;
            continue;
        }
        const ZnByteArray bytes = ZnByteArray::fromStdString(header);
        ZnTextCodec *fallback = ZnTextCodec::codecForLocale();
        ZnTextCodec *codec =
            html ? ZnTextCodec::codecForHtml(bytes, fallback) : ZnTextCodec::codecForUtfText(bytes, fallback);
        const std::string name = codec ? codec->codecName().toStdString() : std::string("(none)");
        if (!ZnTool::writeOut((file.empty() ? std::string("-") : file) + ": " + name + "\n"))
            return ZnTool::UsageError;
    }
    std::fflush(stdout);
    return status;
}

const ZnTool::Registration registration({"detect", "Name the codec a file's byte-order mark or charset announces",
                                         usage, &run});

} // namespace
