// `zntext replace [-i] [-F|-G|-W] PATTERN REPLACEMENT [FILE...]`: writes each
// file's text with every match of PATTERN in each line replaced, as
// sed 's/PATTERN/REPLACEMENT/g' does one line at a time.
// Covered by tests/tool/run_tool_tests.py.
//
// What must stay true: a line is the text between line feeds and keeps its
// feed; the input is UTF-8, and a line without a match is written with the
// bytes it had (so invalid bytes pass unchanged); REPLACEMENT refers to
// captures as \1 to \99, as ZnRegExp::replaceIn reads it. Exit status: 0 when
// something was replaced, 1 when nothing matched, 2 on an invalid pattern
// (with its error string), an unknown option or an unreadable file.

#include "command.h"

#include <zntext/regexp.h>

#include <string>

namespace {

const char usage[] = "Usage: zntext replace [OPTION...] PATTERN REPLACEMENT [FILE...]\n"
                     "\n"
                     "Writes each FILE (standard input when none is named, or for \"-\") with\n"
                     "every match of PATTERN in each line replaced by REPLACEMENT, in which\n"
                     "\\1 to \\99 stand for the captured texts.\n"
                     "\n"
                     "  -i  ignore case\n"
                     "  -F  PATTERN is a fixed string\n"
                     "  -G  PATTERN is a wildcard (* ? [...]), a backslash is itself\n"
                     "  -W  PATTERN is a wildcard, a backslash escapes the next character\n"
                     "\n"
                     "Exit status 0 when something was replaced, 1 when nothing matched, 2 on errors.\n";

int run(const std::vector<std::string> &args)
{
    if (ZnTool::wantsHelp(args, usage))
        return ZnTool::Success;
    bool ignoreCase = false;
    ZnRegExp::PatternSyntax syntax = ZnRegExp::StandardSyntax;
    std::vector<std::string> operands;
    bool optionsDone = false;
    for (const std::string &a : args) {
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        for (std::size_t k = 1; k < a.size(); ++k) {
            switch (a[k]) {
            case 'i':
                ignoreCase = true;
                break;
            case 'F':
                syntax = ZnRegExp::LiteralSyntax;
                break;
            case 'G':
                syntax = ZnRegExp::GlobSyntax;
                break;
            case 'W':
                syntax = ZnRegExp::UnixGlobSyntax;
                break;
            default:
                return ZnTool::usageError("replace: unknown option " + a);
            }
        }
    }
    if (operands.size() < 2)
        return ZnTool::usageError("replace: give PATTERN and REPLACEMENT (see 'zntext replace --help')");

    const ZnRegExp rx(ZnString::fromUtf8(operands[0].c_str()), ignoreCase ? Zn::CaseInsensitive : Zn::CaseSensitive,
                      syntax);
    if (!rx.isValid())
        return ZnTool::usageError("replace: " + operands[0] + ": " + rx.errorString().toStdString());
    const ZnString replacement = ZnString::fromUtf8(operands[1].c_str());

    std::vector<std::string> files(operands.begin() + 2, operands.end());
    if (files.empty())
        files.push_back("-");
    bool failed = false, replacedAny = false;
    std::string out;
    for (const std::string &path : files) {
        std::string data, error;
        if (!ZnTool::readFile(path, &data, &error)) {
            std::fprintf(stderr, "zntext: replace: %s\n", error.c_str());
            failed = true;
            continue;
        }
        std::size_t begin = 0;
        while (begin < data.size()) {
            std::size_t end = data.find('\n', begin);
            const bool hasFeed = end != std::string::npos;
            if (!hasFeed)
                end = data.size();
            const ZnString line = ZnString::fromUtf8(data.data() + begin, ZnSizeType(end - begin));
            if (rx.indexIn(line, 0) >= 0) {
                const ZnByteArray bytes = rx.replaceIn(line, replacement).toUtf8();
                out.append(bytes.constData(), std::size_t(bytes.size()));
                replacedAny = true;
            } else {
                out.append(data, begin, end - begin);
            }
            if (hasFeed)
                out += '\n';
            if (out.size() > (1u << 16)) {
                ZnTool::writeOut(out);
                out.clear();
            }
            begin = end + 1;
        }
    }
    ZnTool::writeOut(out);
    if (failed)
        return ZnTool::UsageError;
    return replacedAny ? ZnTool::Success : ZnTool::InputProblem;
}

ZnTool::Registration registration({"replace", "Replace every match of a regular expression in each line", usage, &run});

} // namespace
