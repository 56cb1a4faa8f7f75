// `zntext replace [OPTION...] PATTERN REPLACEMENT [FILE...]`: writes each
// file's text with every match of PATTERN in each line replaced, as
// sed 's/PATTERN/REPLACEMENT/g' does one line at a time.
// Covered by tests/tool/run_tool_tests.py.
//
// What must stay true: a line is the text between line feeds and keeps its
// feed; input is read in blocks and each line written when complete
// (LineSource), runs of lines without a match searched at once where the
// pattern allows; a UTF-8 line without a match is written with the bytes it
// had (so invalid bytes pass unchanged). In REPLACEMENT, \0 and & stand for
// the whole match, \1 to \99 for captures (a reference to a group the
// pattern does not have is an error), \n and \t for a feed and a tab, and a
// backslash before any other character for that character. As in sed, an
// empty match right after the previous match is not replaced. Exit status:
// 0 when something was replaced, 1 when nothing matched, 2 on errors.

#include "command.h"
#include "line_cursor.h"
#include "line_pattern.h"
#include "line_source.h"

#include <zntext/codecs.h>

#include <string>

namespace {

// Rewrites the matching lines of its input through a template that is parsed once and then applied
// to each match. run() turns the arguments into one compiled pattern, two codec choices and a list
// of pieces, then sends the files through a single Replacer, chunk by chunk. The Replacer moves
// from one matching line to the next, copies what lies between and rebuilds the matching lines
// from the pieces. Order matters in two places: the pattern is compiled before the replacement is
// parsed, because group references are checked against its capture count, and captures are read
// from the pattern right after the find that set them.
const char usage[] = "Usage: zntext replace [OPTION...] PATTERN REPLACEMENT [FILE...]\n"
                     "\n"
                     "Writes each FILE (standard input when none is named, or for \"-\") with\n"
                     "every match of PATTERN in each line replaced by REPLACEMENT, in which \\0\n"
                     "and & stand for the whole match, \\1 to \\99 for the captured texts, \\n\n"
                     "and \\t for a line feed and a tab, \\& and \\\\ for & and \\.\n"
                     "PATTERN is read as zntext grep reads it (see 'zntext grep --help').\n"
                     "\n"
                     "  -e PATTERN              the pattern (for one that starts with \"-\")\n"
                     "  -E                      PATTERN is an extended regular expression (default)\n"
                     "  -G                      PATTERN is a basic regular expression\n"
                     "  -F                      PATTERN is a plain string\n"
                     "      --glob              PATTERN is a wildcard (* ? [...]), a backslash is itself\n"
                     "  -W                      PATTERN is a wildcard, a backslash escapes\n"
                     "  -i                      ignore case\n"
                     "  -w                      match only whole words\n"
                     "      --encoding NAME     the files' codec (default UTF-8); PATTERN and\n"
                     "                          REPLACEMENT are UTF-8\n"
                     "      --output-encoding NAME  the codec of the output (default UTF-8)\n"
                     "      --help              show this help\n"
                     "      --version           show the version\n"
                     "\n"
                     "Exit status 0 when something was replaced, 1 when nothing matched, 2 on errors.\n";

// One piece of a parsed replacement: literal text, or a capture (0: the whole match).
struct Piece {
    // Used only while capture is negative; a piece with a capture number leaves it empty.
    ZnString text;
    int capture = -1;
};

// Parses REPLACEMENT; false with a message for a reference to a missing group.
bool parseReplacement(const ZnString &r, int captures, std::vector<Piece> *pieces, std::string *error)
{
    // Collects neighbouring literal characters, so that a\tb becomes one piece; it has to be
    // flushed before a capture piece is added, or the text would end up behind the capture.
    ZnString literal;
    auto flushLiteral = [&]() {
        if (!literal.isEmpty())
            pieces->push_back({literal, -1});
        literal = ZnString();
    };
    for (ZnSizeType i = 0; i < r.size(); ++i) {
        const char16_t c = r.at(i).unicode();
        if (c == u'&') {
            flushLiteral();
            pieces->push_back({ZnString(), 0});
            continue;
        }
        // A backslash as the very last character has nothing to escape and stays in the text as
        // itself.
        if (c != u'\\' || i + 1 == r.size()) {
            literal += r.at(i);
            continue;
        }
        const char16_t d = r.at(++i).unicode();
        if (d >= u'0' && d <= u'9') {
            // With 12 groups, \12 gives 1 * 10 + 2 = 12 and means group 12; with 3 groups, 12 is
            // too large, so it means group 1 followed by a literal 2. A leading 0 never takes a
            // second digit, so \05 is the whole match followed by a 5.
            int n = d - u'0';
            // Two digits when the pattern has that many groups.
            if (i + 1 < r.size() && r.at(i + 1).isDigit() && n > 0 &&
                n * 10 + (r.at(i + 1).unicode() - u'0') <= captures)
                n = n * 10 + (r.at(++i).unicode() - u'0');
            // Reached with a single digit when the two-digit reading was refused, so \25 in a
            // pattern with one group is reported as \2. The pieces gathered so far stay in the
            // vector, and run() gives up without using them.
            if (n > captures) {
                *error = "\\" + std::to_string(n) + " refers to a group the pattern does not have (it has " +
                         std::to_string(captures) + ")";
                return false;
            }
            flushLiteral();
            pieces->push_back({ZnString(), n});
        } else if (d == u'n') {
            literal += ZnChar(u'\n');
        } else if (d == u't') {
            literal += ZnChar(u'\t');
        } else {
            literal += ZnChar(d);
        }
    }
    flushLiteral();
    return true;
}

// One object serves all files of a run, so replacedAny tells whether any of them had a matching
// line. The pattern is held by reference and must outlive the Replacer.
struct Replacer {
    const ZnTool::LinePattern &pattern;
    std::vector<Piece> pieces;
    // Null means UTF-8, which is also the condition for copying unmatched lines as raw bytes.
    const ZnTextCodec *outCodec;
    std::string out;
    bool replacedAny = false;

    std::string encode(const ZnString &s) const
    {
        const ZnByteArray b = outCodec ? outCodec->fromUnicode(s) : s.toUtf8();
        return std::string(b.constData(), std::size_t(b.size()));
    }

    // Builds the new text of one line, without its feed. Replacing b* by X in "abc" gives "XaXcX":
    // the empty match at 0 adds X and copies a, the match of b at 1 adds X and sets lastEnd to 2,
    // the empty match at 2 touches it and only copies c, and the empty match at 3 adds the last X.
    ZnString replaced(const ZnString &line) const
    {
        ZnString result;
        // lastEnd starts at -1, a position no match can have, so an empty match at the start of
        // the line is replaced.
        int from = 0, length = 0, lastEnd = -1;
        // The search may also start at line.size(), which lets an empty match at the end of the
        // line, or in an empty line, be found.
        for (int at; from <= line.size() && (at = pattern.find(line, from, &length)) >= 0;) {
            if (length == 0 && at == lastEnd) {
                // sed does not replace an empty match that touches the previous one.
                if (at >= line.size())
                    break;
                // Copies the character at the refused position and steps over it; searching again
                // from the same place would find the same empty match forever.
                result += line.mid(from, at + 1 - from);
                from = at + 1;
                continue;
            }
            result += line.mid(from, at - from);
            for (const Piece &p : pieces)
                result += p.capture < 0 ? p.text : pattern.cap(p.capture);
            // Must be set before from moves on, since after an empty match from lies one past the
            // end of the match.
            lastEnd = at + length;
            if (length == 0) {
                if (at >= line.size()) {
                    from = at;
                    break;
                }
                // An empty match consumes nothing, so the character after it is copied by hand to
                // make the search advance.
                result += line.at(at);
                from = at + 1;
            } else {
                from = at + length;
            }
        }
        // Adds what follows the last match; when the loop ended at the end of the line there is
        // nothing left to add.
        if (from < line.size())
            result += line.mid(from);
        return result;
    }

    // Handles one chunk of lines. Each round first passes on the lines before the next match, then
    // rewrites the matching line, and a chunk without further matches ends after the first step.
    bool chunk(const ZnTool::LineChunk &chunk)
    {
        ZnTool::LineCursor cursor(chunk);
        while (!cursor.atEnd()) {
            const int next = cursor.nextMatchingLine(pattern);
            // Raw bytes can be copied only when the output is UTF-8 too; otherwise the lines
            // before the match are decoded and encoded one by one.
            if (chunk.raw && !outCodec) {
                const std::size_t n = cursor.rawUpTo(next);
                out.append(cursor.rawBegin(), n);
                cursor.skipTo(next);
            } else {
                while (cursor.position() < next) {
                    out += encode(cursor.lineText()) + (cursor.hasFeed() ? encode(ZnString("\n")) : std::string());
                    cursor.next();
                }
            }
            if (cursor.atEnd())
                break;
            // A last line without a feed is written without one, so the output does not gain a
            // line end the input lacked.
            const bool feed = cursor.hasFeed();
            out += encode(replaced(cursor.lineText()));
            if (feed)
                out += encode(ZnString("\n"));
            replacedAny = true;
            cursor.next();
        }
        // The output is gathered per chunk and cleared afterwards, so the buffer holds no more
        // than one chunk's result.
        ZnTool::writeOut(out);
        out.clear();
        std::fflush(stdout);
        return true;
    }
};

int run(const std::vector<std::string> &args)
{
    ZnTool::PatternOptions patternOptions;
    bool patternGiven = false;
    std::string encoding, outputEncoding;
    std::vector<std::string> operands;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Operands do not end the options, so options may also follow them. A lone "-" is an
        // operand and names standard input, and a REPLACEMENT that starts with "-" has to come
        // after "--".
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        if (a == "--glob") {
            patternOptions.dialect = ZnTool::PatternOptions::Glob;
            continue;
        }
        // Both spellings are accepted, "--encoding=NAME" and "--encoding NAME"; the second takes
        // the next argument whatever it looks like.
        if (a == "--encoding" || a == "--output-encoding" || a.compare(0, 11, "--encoding=") == 0 ||
            a.compare(0, 18, "--output-encoding=") == 0) {
            const bool output = a.compare(0, 9, "--output-") == 0;
            const std::size_t eq = a.find('=');
            std::string value;
            if (eq != std::string::npos)
                value = a.substr(eq + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return ZnTool::usageError(a + " needs a codec name");
            (output ? outputEncoding : encoding) = value;
            continue;
        }
        if (a[1] == '-')
            return ZnTool::usageError("unknown option " + a + " (see 'zntext replace --help')");
        // Short options can be grouped, as in -iw. When several dialect letters or --glob are
        // given, the last one wins.
        for (std::size_t k = 1; k < a.size(); ++k) {
            switch (a[k]) {
            case 'i':
                patternOptions.ignoreCase = true;
                break;
            case 'w':
                patternOptions.wholeWords = true;
                break;
            case 'E':
                patternOptions.dialect = ZnTool::PatternOptions::Extended;
                break;
            case 'G':
                patternOptions.dialect = ZnTool::PatternOptions::Basic;
                break;
            case 'F':
                patternOptions.dialect = ZnTool::PatternOptions::Fixed;
                break;
            case 'W':
                patternOptions.dialect = ZnTool::PatternOptions::UnixGlob;
                break;
            case 'e':
                // The pattern is the rest of this argument if there is any, else the next
                // argument: -iefoo and -ie foo both ignore case and search for foo.
                if (k + 1 < a.size())
                    patternOptions.patterns.push_back(a.substr(k + 1));
                else if (i + 1 < args.size())
                    patternOptions.patterns.push_back(args[++i]);
                else
                    return ZnTool::usageError("-e needs a pattern");
                if (patternOptions.patterns.size() > 1)
                    return ZnTool::usageError("give one pattern");
                patternGiven = true;
                // Ends the loop over the letters, because the rest of the argument was the pattern
                // and not more options.
                k = a.size();
                break;
            default:
                return ZnTool::usageError(std::string("unknown option -") + a[k] + " (see 'zntext replace --help')");
            }
        }
    }
    // Without -e the first operand is the pattern; either way the front operand is then
    // REPLACEMENT and the ones after it are files.
    if (!patternGiven && !operands.empty()) {
        patternOptions.patterns.push_back(operands.front());
        operands.erase(operands.begin());
    }
    if (patternOptions.patterns.empty() || operands.empty())
        return ZnTool::usageError("give PATTERN and REPLACEMENT (see 'zntext replace --help')");

    const ZnTextCodec *inCodec = nullptr, *outCodec = nullptr;
    // An empty name, also from "--encoding=", keeps the default. MIB number 106 is UTF-8, which is
    // stored as null so that naming it explicitly takes the same path as leaving it out.
    for (auto *slot : {&encoding, &outputEncoding}) {
        if (slot->empty())
            continue;
        const ZnTextCodec *codec = ZnTextCodec::codecForName(slot->c_str());
        if (!codec)
            return ZnTool::usageError("unknown codec '" + *slot + "' (see 'zntext codecs')");
        (slot == &encoding ? inCodec : outCodec) = codec->mibNumber() == 106 ? nullptr : codec;
    }

    ZnTool::LinePattern pattern;
    std::string error;
    if (!pattern.compile(patternOptions, &error))
        return ZnTool::usageError(error);
    // The values follow the order of the fields in Replacer, so a change there has to be made here
    // too.
    Replacer replacer{pattern, {}, outCodec, {}, false};
    const std::string &r = operands.front();
    if (!parseReplacement(ZnString::fromUtf8(r.data(), ZnSizeType(r.size())), pattern.captureCount(), &replacer.pieces,
                          &error))
        return ZnTool::usageError(error);

    std::vector<std::string> files(operands.begin() + 1, operands.end());
    if (files.empty())
        files.push_back("-");
    bool failed = false;
    // A file that fails is reported and the loop goes on, so the remaining files are still
    // converted.
    for (const std::string &path : files) {
        ZnTool::LineSource source(inCodec);
        if (!source.read(
                path, [&replacer](const ZnTool::LineChunk &chunk) { return replacer.chunk(chunk); }, &error)) {
            ZnTool::report(error);
            failed = true;
        }
        // Asked after each file, so that the message can carry the path of the file being
        // searched.
        const std::string cutShort = pattern.takeFailure();
        if (!cutShort.empty()) {
            ZnTool::report((path == "-" ? std::string("(standard input)") : path) + ": " + cutShort);
            failed = true;
        }
    }
    // An error outranks the match result: the status is 2 even if other files had replacements.
    if (failed)
        return ZnTool::UsageError;
    // InputProblem stands here for "nothing matched", exit status 1.
    return replacer.replacedAny ? ZnTool::Success : ZnTool::InputProblem;
}

// A static object, constructed at program start, which ties the command name to its help text and
// to run().
ZnTool::Registration registration({"replace", "Replace every match of a regular expression in each line", usage, &run});

} // namespace
