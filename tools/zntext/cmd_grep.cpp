// `zntext grep [-i] [-c] [-o] [-n] [-v] [-F|-G|-W|-X] [--encoding NAME]
// PATTERN [FILE...]`: prints the lines in which ZnRegExp::indexIn finds a
// match, as grep prints them.
//
// What must stay true: a line is the text between line feeds (the feed is
// not part of it, so "$" matches at its end); lines are printed with the
// bytes they had in the input (UTF-8 input is split into lines before
// decoding, so invalid bytes are printed unchanged); "FILE:" comes before
// each printed line when several files are named, then "N:" with -n.
// -o prints each non-empty match on its own line, each search starting after
// the previous match (one past an empty one). Exit status: 0 when a line was
// selected, 1 when none was, 2 on an invalid pattern (with its error string),
// an unknown option or codec, or an unreadable file.

#include "command.h"

#include <zntext/codecs.h>
#include <zntext/regexp.h>

#include <string>

namespace {

// Reads each input whole, cuts it into lines at line feeds and tests every line with one shared
// ZnRegExp, collecting the output in a buffer that is written out in pieces. run() turns the
// arguments into Options, picks the codec, compiles the pattern and then hands the inputs one by
// one to a single Grep object. Grep::file() splits the data, line() decides and prints, and emit()
// adds the prefix and the number. The file name prefix has to be set before file() is called, and
// the buffer needs a last flush once all inputs are done.
const char usage[] = "Usage: zntext grep [OPTION...] PATTERN [FILE...]\n"
                     "\n"
                     "Prints the lines of each FILE (standard input when none is named, or for\n"
                     "\"-\") that contain a match of PATTERN.\n"
                     "\n"
                     "  -i               ignore case\n"
                     "  -c               print only the number of selected lines\n"
                     "  -o               print each match on its own line\n"
                     "  -n               put the line number before each line\n"
                     "  -v               select the lines without a match\n"
                     "  -F               PATTERN is a fixed string\n"
                     "  -G               PATTERN is a wildcard (* ? [...]), a backslash is itself\n"
                     "  -W               PATTERN is a wildcard, a backslash escapes the next character\n"
                     "  -X               PATTERN uses the XML Schema escapes (\\i \\c \\p{..})\n"
                     "  --encoding NAME  the input's codec (default UTF-8)\n"
                     "\n"
                     "Exit status 0 when a line was selected, 1 when none was, 2 on errors.\n";

// There is one syntax field for all the syntax letters, so the last one given wins: -FG searches
// with GlobSyntax.
struct Options {
    bool ignoreCase = false, count = false, only = false, numbers = false, invert = false;
    ZnRegExp::PatternSyntax syntax = ZnRegExp::StandardSyntax;
    std::string encoding;
};

// Filled by aggregate initialization in run(), so the order of the fields matters there. It keeps
// a reference to the Options, which must outlive it.
struct Grep {
    const Options &opt;
    ZnRegExp rx;
    ZnTextCodec *codec; // null: UTF-8
    std::string prefix; // "FILE:" or empty
    std::string out;
    bool selectedAny = false;

    // Clearing the buffer keeps text already handed over from being written a second time.
    void flush()
    {
        ZnTool::writeOut(out);
        out.clear();
    }
    void emit(const std::string &text, long long line)
    {
        out += prefix;
        if (opt.numbers)
            out += std::to_string(line) + ":";
        out += text;
        out += '\n';
        // Output is passed on once it exceeds 65536 bytes, so the buffer stays small however many
        // lines match.
        if (out.size() > (1u << 16))
            flush();
    }
    std::string encode(const ZnString &s) const
    {
        const ZnByteArray bytes = codec ? codec->fromUnicode(s) : s.toUtf8();
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }

    // Handles one line; returns whether it was selected.
    bool line(const ZnString &text, const char *raw, std::size_t rawSize, long long number)
    {
        // This search also leaves its position and length in rx, where the -o loop below picks
        // them up.
        const bool found = rx.indexIn(text, 0) >= 0;
        // Equal values mean rejection: a match under -v, or no match without it.
        if (found == opt.invert)
            return false;
        if (opt.count)
            return true;
        // Without a codec, raw points at the line's input bytes, which are printed as they are;
        // with one it is null and the decoded text is encoded back.
        if (!opt.only) {
            emit(raw ? std::string(raw, rawSize) : encode(text), number);
        } else if (!opt.invert) {
            // Continues from the match found above instead of searching again. For a* on "baac",
            // the empty match at 0 moves on to 1, "aa" is printed from there, the empty matches at
            // 3 and 4 print nothing, and next = 5 passes the size of 4 and ends the loop.
            int at = rx.pos(0);
            while (at >= 0) {
                const int length = rx.matchedLength();
                if (length > 0)
                    emit(encode(text.mid(at, length)), number);
                // Stepping one character past an empty match is what keeps the loop from finding
                // it forever.
                const int next = at + (length > 0 ? length : 1);
                if (next > text.size())
                    break;
                at = rx.indexIn(text, next);
            }
        }
        return true;
    }

    // Returns how many lines were selected. Numbering starts at 1 again for each input, and empty
    // data has no lines.
    long long file(const std::string &data)
    {
        long long selected = 0, number = 0;
        // Splitting bytes before decoding works for UTF-8 because the byte 0x0A never occurs
        // inside a multi-byte sequence.
        if (!codec) {
            std::size_t begin = 0;
            while (begin < data.size()) {
                std::size_t end = data.find('\n', begin);
                if (end == std::string::npos)
                    end = data.size();
                ++number;
                const ZnString text = ZnString::fromUtf8(data.data() + begin, ZnSizeType(end - begin));
                if (line(text, data.data() + begin, end - begin, number))
                    ++selected;
                // Skips the feed. "a\n" is thus one line, since begin = 2 ends the loop, while
                // "a\n\nb" is three with an empty one in the middle.
                begin = end + 1;
            }
        } else {
            // Decoded as a whole first, because in other encodings a 0x0A byte can be part of
            // another character, as in U+010A in UTF-16.
            const ZnString all = codec->toUnicode(ZnByteArray(data.data(), ZnSizeType(data.size())));
            ZnSizeType begin = 0;
            while (begin < all.size()) {
                ZnSizeType end = all.indexOf(ZnChar(u'\n'), begin);
                if (end < 0)
                    end = all.size();
                ++number;
                if (line(all.mid(begin, end - begin), nullptr, 0, number))
                    ++selected;
                begin = end + 1;
            }
        }
        return selected;
    }
};

int run(const std::vector<std::string> &args)
{
    if (ZnTool::wantsHelp(args, usage))
        return ZnTool::Success;
    Options opt;
    std::vector<std::string> operands;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" and an empty argument count as operands; options may also follow the pattern.
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
        } else if (a == "--encoding") {
            // The increment consumes the value, so a codec name is not taken for an operand.
            if (++i == args.size())
                return ZnTool::usageError("grep: --encoding needs a codec name");
            opt.encoding = args[i];
        } else if (a.compare(0, 11, "--encoding=") == 0) {
            opt.encoding = a.substr(11);
        } else if (a[1] == '-') {
            // Stops unknown long options from being read as a cluster of single letters.
            return ZnTool::usageError("grep: unknown option " + a);
        } else {
            // Letters can be joined: -in sets both ignoreCase and numbers.
            for (std::size_t k = 1; k < a.size(); ++k) {
                switch (a[k]) {
                case 'i':
                    opt.ignoreCase = true;
                    break;
                case 'c':
                    opt.count = true;
                    break;
                case 'o':
                    opt.only = true;
                    break;
                case 'n':
                    opt.numbers = true;
                    break;
                case 'v':
                    opt.invert = true;
                    break;
                case 'F':
                    opt.syntax = ZnRegExp::LiteralSyntax;
                    break;
                case 'G':
                    opt.syntax = ZnRegExp::GlobSyntax;
                    break;
                case 'W':
                    opt.syntax = ZnRegExp::UnixGlobSyntax;
                    break;
                case 'X':
                    opt.syntax = ZnRegExp::XmlSchemaSyntax;
                    break;
                default:
                    return ZnTool::usageError(std::string("grep: unknown option -") + a[k]);
                }
            }
        }
    }
    if (operands.empty())
        return ZnTool::usageError("grep: no pattern given (see 'zntext grep --help')");

    // Stays null when no encoding is named, which selects the byte-preserving UTF-8 path in
    // Grep::file().
    ZnTextCodec *codec = nullptr;
    if (!opt.encoding.empty()) {
        codec = ZnTextCodec::codecForName(opt.encoding.c_str());
        if (!codec)
            return ZnTool::usageError("grep: unknown codec " + opt.encoding);
    }
    // The pattern's bytes are decoded the same way as the input, so both are compared as Unicode
    // text.
    const ZnString pattern = codec ? codec->toUnicode(operands[0].c_str()) : ZnString::fromUtf8(operands[0].c_str());
    Grep grep{opt, ZnRegExp(pattern, opt.ignoreCase ? Zn::CaseInsensitive : Zn::CaseSensitive, opt.syntax), codec,
              std::string(), std::string()};
    if (!grep.rx.isValid())
        return ZnTool::usageError("grep: " + operands[0] + ": " + grep.rx.errorString().toStdString());

    std::vector<std::string> files(operands.begin() + 1, operands.end());
    const bool several = files.size() > 1;
    if (files.empty())
        files.push_back("-");
    bool failed = false;
    for (const std::string &path : files) {
        std::string data, error;
        if (!ZnTool::readFile(path, &data, &error)) {
            // Hands over the pending lines of earlier files before the error message is written.
            grep.flush();
            std::fprintf(stderr, "zntext: grep: %s\n", error.c_str());
            failed = true;
            continue;
        }
        const std::string name = path.empty() || path == "-" ? "(standard input)" : path;
        grep.prefix = several ? name + ":" : std::string();
        const long long selected = grep.file(data);
        // The count is printed for an input with no selected lines too, as "FILE:0" when several
        // are named.
        if (opt.count) {
            grep.out += grep.prefix + std::to_string(selected) + "\n";
        }
        if (selected > 0)
            grep.selectedAny = true;
    }
    grep.flush();
    // An unreadable file decides the exit status even if other files had selected lines.
    if (failed)
        return ZnTool::UsageError;
    return grep.selectedAny ? ZnTool::Success : ZnTool::InputProblem;
}

ZnTool::Registration registration({"grep", "Print the lines that match a regular expression", usage, &run});

} // namespace
