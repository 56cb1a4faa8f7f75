// `zntext bjson encode|decode|validate`: JSON text to binary JSON blocks and
// back, and validation of blocks.
//
// What must stay true: decode and validate never trust a block (they read
// it through the validating functions); nothing is written for input that
// fails, so a half-made output never looks like a result.
// Exit status: 0 success; 1 when the input is not JSON, has no block form
// (an empty top-level container) or is not a valid block; 2 for usage errors
// and unreadable or unwritable files (validate still checks the others).

#include "command.h"

#include <zntext/binaryjson.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Each mode and option named here is matched by hand in run() and collect(), so a change there
// needs one here.
const char usage[] = "Usage: zntext bjson encode [IN.json [OUT]]\n"
                     "       zntext bjson decode [--indent] [IN [OUT]]\n"
                     "       zntext bjson validate [FILE...]\n"
                     "\n"
                     "encode    reads JSON text (UTF-8) and writes its binary JSON block\n"
                     "decode    reads a binary JSON block and writes it as compact JSON text,\n"
                     "          or indented with --indent\n"
                     "validate  checks each block and prints \"FILE: valid\" or \"FILE: invalid\"\n"
                     "\n"
                     "IN and FILE default to standard input and OUT to standard output; \"-\"\n"
                     "names them too. The top level of a document must be an object or an array,\n"
                     "and an empty one has no block form. Exit status 1 for input that is not JSON\n"
                     "or not a valid block.\n";

// Names an input in error messages. An empty path, which encode() and decode() use when no file is
// given, reads the same as "-".
std::string shown(const std::string &path)
{
    return path.empty() || path == "-" ? "standard input" : path;
}

// Writes a finished result in one go and sets *error on failure. The size is passed separately
// because a binary block may contain zero bytes.
bool writeResult(const std::string &path, const char *data, std::size_t size, std::string *error)
{
    // The comma expression sets the message and then yields false, so the failure is reported and
    // returned in one step.
    if (path.empty() || path == "-")
        return ZnTool::writeOut(data, size) || (*error = "standard output: write error", false);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose() stands before the && so that the file is closed even after a short write. Its
    // result counts too, since buffered bytes may fail to reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        *error = path + ": write error";
    return ok;
}

// Splits the arguments into file names and known flags.
bool collect(const std::vector<std::string> &args, std::size_t first, bool allowIndent, bool *indent,
             std::vector<std::string> *files, std::string *bad)
{
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Where --indent is not allowed it falls through to the next test and is refused as an
        // unknown option.
        if (a == "--indent" && allowIndent)
            *indent = true;
        else if (a.size() > 1 && a[0] == '-')
            return *bad = a, false;
        else
            files->push_back(a);
    }
    return true;
}

// Each step that can fail comes before writeResult(), so an output file is not opened, and so not
// truncated, for input that cannot be encoded.
int encode(const std::vector<std::string> &files)
{
    if (files.size() > 2)
        return ZnTool::usageError("bjson encode: too many arguments");
    const std::string in = files.empty() ? "" : files[0];
    std::string text, error;
    // An unreadable file goes through usageError() and so ends with status 2, apart from the
    // InputProblem returned for bad content.
    if (!ZnTool::readFile(in, &text, &error))
        return ZnTool::usageError("bjson encode: " + error);
    ZnJsonParseError parseError;
    ZnJsonDocument doc = ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())), &parseError);
    // Tested before isEmpty() so that text that fails to parse is reported with its offset and
    // reason, not as an empty container.
    if (doc.isNull()) {
        std::fprintf(stderr, "zntext: bjson encode: %s: offset %lld: %s\n", shown(in).c_str(),
                     static_cast<long long>(parseError.offset), parseError.errorString().toStdString().c_str());
        return ZnTool::InputProblem;
    }
    if (doc.isEmpty()) {
        std::fprintf(stderr, "zntext: bjson encode: %s: an empty top-level container has no block form\n",
                     shown(in).c_str());
        return ZnTool::InputProblem;
    }
    const ZnByteArray block = ZnBinaryJson::toBinaryData(doc);
    if (block.isEmpty()) { // the writer has logged why (size or depth limit)
        std::fprintf(stderr, "zntext: bjson encode: %s: the document cannot be stored as a block\n", shown(in).c_str());
        return ZnTool::InputProblem;
    }
    if (!writeResult(files.size() > 1 ? files[1] : "", block.constData(), std::size_t(block.size()), &error))
        return ZnTool::usageError("bjson encode: " + error);
    return ZnTool::Success;
}

// Mirrors encode(): read, convert, check, and only then write. A null document is the sign that
// the block was refused.
int decode(const std::vector<std::string> &files, bool indent)
{
    if (files.size() > 2)
        return ZnTool::usageError("bjson decode: too many arguments");
    const std::string in = files.empty() ? "" : files[0];
    std::string data, error;
    if (!ZnTool::readFile(in, &data, &error))
        return ZnTool::usageError("bjson decode: " + error);
    ZnJsonDocument doc = ZnBinaryJson::fromBinaryData(ZnByteArray(data.data(), ZnSizeType(data.size())));
    if (doc.isNull()) {
        std::fprintf(stderr, "zntext: bjson decode: %s: not a valid binary JSON block\n", shown(in).c_str());
        return ZnTool::InputProblem;
    }
    const ZnByteArray text = doc.toJson(indent ? ZnJsonDocument::Indented : ZnJsonDocument::Compact);
    std::string out(text.constData(), std::size_t(text.size()));
    // Compact text is a single line without an end, so a newline is added; indented text is
    // written as toJson() made it.
    if (!indent)
        out += '\n';
    if (!writeResult(files.size() > 1 ? files[1] : "", out.data(), out.size(), &error))
        return ZnTool::usageError("bjson decode: " + error);
    return ZnTool::Success;
}

// Takes the list by value because it may add "-" to it. An unreadable file does not stop the loop,
// so the remaining ones are still checked.
int validate(std::vector<std::string> files)
{
    if (files.empty())
        files.push_back("-");
    int status = ZnTool::Success;
    std::string report;
    for (const std::string &f : files) {
        std::string data, error;
        if (!ZnTool::readFile(f, &data, &error)) {
            // The verdicts gathered so far are written before the error message, so that the
            // output follows the order of the files. The report is cleared so that they are not
            // printed again at the end.
            ZnTool::writeOut(report);
            report.clear();
            ZnTool::usageError("bjson validate: " + error);
            status = ZnTool::UsageError;
            continue;
        }
        const bool valid = !ZnBinaryJson::fromBinaryData(ZnByteArray(data.data(), ZnSizeType(data.size()))).isNull();
        report += (f == "-" ? std::string("-") : f) + (valid ? ": valid\n" : ": invalid\n");
        // Only a success is lowered to InputProblem, so an earlier UsageError stays. An invalid
        // file, a missing one and another invalid one give 1, then 2, then still 2.
        if (!valid && status == ZnTool::Success)
            status = ZnTool::InputProblem;
    }
    // Verdicts that could not be written outweigh whatever status the files earned.
    if (!ZnTool::writeOut(report))
        return ZnTool::UsageError;
    return status;
}

// Picks the mode from the first argument and leaves the rest to collect(), which starts at index 1
// to pass over the mode word.
int run(const std::vector<std::string> &args)
{
    if (args.empty())
        return ZnTool::usageError("bjson: expected encode, decode or validate (see 'zntext bjson --help')");
    const std::string &mode = args[0];
    bool indent = false;
    std::vector<std::string> files;
    std::string bad;
    // The mode is checked before the options, so a misspelt mode is reported as such and not as an
    // unknown option.
    if (mode == "encode" || mode == "decode" || mode == "validate") {
        if (!collect(args, 1, mode == "decode", &indent, &files, &bad))
            return ZnTool::usageError("bjson " + mode + ": unknown option '" + bad + "'");
        if (mode == "encode")
            return encode(files);
        if (mode == "decode")
            return decode(files, indent);
        return validate(files);
    }
    return ZnTool::usageError("bjson: unknown mode '" + mode + "'");
}

// Constructing this object is what makes the command known to the tool: run() has internal linkage
// and is reached only through the pointer given here.
ZnTool::Registration registration({"bjson", "Convert JSON text to binary JSON blocks and back, and validate blocks",
                                   usage, &run});

} // namespace
