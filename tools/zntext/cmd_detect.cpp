// `zntext detect [--html] [--content] [--all] [FILE...]`: names, for each
// file (or standard input), its codec: a byte-order mark decides, and with
// --html also a "charset=" declaration in the first 1024 bytes; otherwise
// the content (ZnTextCodecDetector), printed with its confidence; the codec
// of the locale only for empty input.
// The detection it runs is covered by tests/codecs/test_detection.cpp and
// tests/codecs/test_contentdetection.cpp; the command's own cases belong
// with the other commands' in tests/tool/run_tool_tests.py.
//
// An input is read only until the detector is sure, and never past its
// statistical window: a large file or an endless pipe is not read to the end.
// Exit status: 0 when every input was read, 2 for usage errors and
// unreadable files (the other files are still examined).

#include "command.h"

#include <zntext/codecdetector.h>
#include <zntext/codecs.h>

#include <cstdio>

namespace {

const char usage[] = "Usage: zntext detect [--html] [--content] [--all] [FILE...]\n"
                     "\n"
                     "Prints, for each FILE (standard input when none is named, or for \"-\"),\n"
                     "a line \"FILE: CODEC\" naming its codec. A byte-order mark (UTF-8, UTF-16\n"
                     "or UTF-32) decides, and with --html also a \"charset=\" declaration in a\n"
                     "<meta> element within the first 1024 bytes. When there is neither, the\n"
                     "content decides: \"FILE: CODEC (confidence C)\", C between 0 and 1. Only\n"
                     "empty input gets the codec of the locale (LC_ALL, LC_CTYPE, LANG).\n"
                     "\n"
                     "Options:\n"
                     "      --html      also look for an HTML character-set declaration\n"
                     "      --content   judge by the content alone, even with a mark or charset=\n"
                     "      --all       also list the other candidates, one per line, indented\n"
                     "  -h, --help      show this help\n"
                     "      --version   show the version\n";

constexpr std::size_t headerSize = 1024; // as far as the mark and charset= look
constexpr std::size_t blockSize = 4096;

struct Reading {
    std::string header;
    ZnTextCodecDetector detector;
};

bool collect(const char *data, std::size_t size, void *context)
{
    auto *reading = static_cast<Reading *>(context);
    if (reading->header.size() < headerSize)
        reading->header.append(data, std::min(size, headerSize - reading->header.size()));
    reading->detector.feed(data, ZnSizeType(size));
    return !reading->detector.isSure();
}

std::string confidenceText(double confidence)
{
    char text[32];
    std::snprintf(text, sizeof text, " (confidence %.2f)", confidence);
    return text;
}

int run(const std::vector<std::string> &args)
{
    if (ZnTool::wantsHelp(args, usage))
        return ZnTool::Success;
    bool html = false;
    bool content = false;
    bool all = false;
    bool operandsOnly = false;
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
        } else if (!operandsOnly && arg == "--html") {
            html = true;
        } else if (!operandsOnly && arg == "--content") {
            content = true;
        } else if (!operandsOnly && arg == "--all") {
            all = true;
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
        Reading reading;
        std::string error;
        if (!ZnTool::readBlocks(file, blockSize, &collect, &reading, &error)) {
            ZnTool::report(error);
            status = ZnTool::UsageError;
            continue;
        }
        const std::string shownName = file.empty() ? std::string("-") : file;
        const ZnByteArray bytes = ZnByteArray::fromStdString(reading.header);
        ZnTextCodec *declared = nullptr;
        if (!content)
            declared = html ? ZnTextCodec::codecForHtml(bytes, nullptr) : ZnTextCodec::codecForUtfText(bytes, nullptr);
        const ZnList<ZnCodecCandidate> candidates = reading.detector.candidates(all ? 10 : 1);
        std::string line;
        if (declared) {
            line = shownName + ": " + declared->codecName().toStdString() + "\n";
        } else if (!candidates.isEmpty()) {
            line = shownName + ": " + candidates.first().codec->codecName().toStdString() +
                   confidenceText(candidates.first().confidence) + "\n";
            for (ZnSizeType i = 1; i < candidates.size(); ++i)
                line += "  " + candidates.at(i).codec->codecName().toStdString() +
                        confidenceText(candidates.at(i).confidence) + "\n";
        } else {
            ZnTextCodec *fallback = ZnTextCodec::codecForLocale();
            line = shownName + ": " + (fallback ? fallback->codecName().toStdString() : std::string("(none)")) + "\n";
        }
        if (!ZnTool::writeOut(line))
            return ZnTool::UsageError;
    }
    std::fflush(stdout);
    return status;
}

const ZnTool::Registration registration({"detect", "Name the codec of a file: its byte-order mark, charset= or content",
                                         usage, &run});

} // namespace
