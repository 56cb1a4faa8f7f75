// `zntext grep [OPTION...] PATTERN [FILE...]`: prints the lines that hold a
// match, with GNU grep's options, output and exit status.
//
// What must stay true: a line is the text between line feeds (the feed is
// not part of it, so "$" matches at its end); input is read in blocks and a
// line is written as soon as it is complete (LineSource), so memory stays
// flat and a pipe held open sees its lines at once. Where LinePattern says
// it is safe, a whole run of decoded lines is searched at once and line
// boundaries are found only around matches; otherwise each line is searched
// alone. UTF-8 lines are printed with the bytes they had (invalid bytes
// unchanged) unless parts of them are cut out (-o) or coloured; other
// encodings are printed as UTF-8 or in --output-encoding. Exit status: 0
// when a line was selected, 1 when none was, 2 on errors (unless -q found a
// line).
// Covered by tests/tool/run_tool_tests.py (a table compared with GNU grep).

#include "command.h"
#include "line_cursor.h"
#include "line_pattern.h"
#include "line_source.h"

#include <zntext/codecs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the command line into an Options record, compiles the patterns, expands folders into a
// flat file list, and passes the files in turn to a single Grep object. For each file a LineSource
// calls Grep::chunk() with decoded text; chunk() moves a cursor from match to match and hands
// lines to line(), which decides on selection, counting and context. Output gathers in one buffer,
// flushed after each chunk and at the end of each file. Some of the Grep object's state is reset
// per file and some lasts for the whole run, and run() derives the exit status from the lasting
// part.
const char usage[] = "Usage: zntext grep [OPTION...] PATTERNS [FILE...]\n"
                     "\n"
                     "Prints the lines of each FILE (standard input when none is named, or for\n"
                     "\"-\") that contain a match of PATTERNS (one pattern per line).\n"
                     "\n"
                     "Patterns:\n"
                     "  -E, --extended-regexp     PATTERNS are extended regular expressions (default)\n"
                     "  -G, --basic-regexp        PATTERNS are basic regular expressions\n"
                     "  -F, --fixed-strings       PATTERNS are plain strings\n"
                     "      --glob                PATTERNS are wildcards (* ? [...]), a backslash is itself\n"
                     "  -W, --unix-glob           PATTERNS are wildcards, a backslash escapes\n"
                     "  -X, --xml-schema          PATTERNS use the XML Schema escapes (\\i \\c \\p{..})\n"
                     "  -e, --regexp=PATTERNS     use PATTERNS (may be given several times)\n"
                     "  -f, --file=FILE           take the patterns from FILE, one per line\n"
                     "  -i, --ignore-case         ignore case\n"
                     "  -w, --word-regexp         match only whole words\n"
                     "  -x, --line-regexp         match only whole lines\n"
                     "\n"
                     "Output:\n"
                     "  -v, --invert-match        select the lines without a match\n"
                     "  -c, --count               print only the number of selected lines per file\n"
                     "  -l, --files-with-matches  print only the names of files with selected lines\n"
                     "  -L, --files-without-match print only the names of files without\n"
                     "  -q, --quiet, --silent     print nothing; exit 0 at the first selected line\n"
                     "  -s, --no-messages         no messages about missing or unreadable files\n"
                     "  -m, --max-count=NUM       stop after NUM selected lines\n"
                     "  -n, --line-number         put the line number before each line\n"
                     "  -H, --with-filename       put the file name before each line\n"
                     "  -h, --no-filename         never put file names before lines\n"
                     "  -o, --only-matching       print each match on its own line\n"
                     "  -A, --after-context=NUM   print NUM lines after each selected line\n"
                     "  -B, --before-context=NUM  print NUM lines before each selected line\n"
                     "  -C, --context=NUM         print NUM lines before and after\n"
                     "      --color[=WHEN], --colour[=WHEN]\n"
                     "                            mark matches, file names and numbers in colour;\n"
                     "                            WHEN is never, always or auto (a terminal)\n"
                     "  -r, --recursive           search the files in folders and their subfolders\n"
                     "      --encoding=NAME       the files' codec (default UTF-8); patterns are UTF-8\n"
                     "      --output-encoding=NAME the codec of the output (default UTF-8)\n"
                     "      --help                show this help\n"
                     "      --version             show the version\n"
                     "\n"
                     "The patterns are those of the zntext regular expressions, which read POSIX\n"
                     "extended regular expressions with these differences: \\d \\D \\w \\W \\s \\S\n"
                     "\\b \\B are Perl's escapes, and a backslash escapes inside [...] too; (?:...)\n"
                     "groups, (?=...) and (?!...) lookaheads and back references \\1 to \\9 work;\n"
                     "bracket classes ([:alpha:] and the others) are Unicode categories;\n"
                     "with -i, [:upper:] and [:lower:] match the letters that have a case;\n"
                     "\\< and \\> are read as \\b; no lookbehinds; bounds go up to {1024};\n"
                     "\".\" and [...] match one UTF-16 unit, so a character\n"
                     "outside the Basic Multilingual Plane counts as two. The match is the\n"
                     "longest at the leftmost position, as in POSIX; case folding is Unicode's.\n"
                     "\n"
                     "Exit status 0 when a line was selected, 1 when none was, 2 on errors\n"
                     "(unless -q selected a line).\n";

// GNU grep's default colours.
const char colorMatch[] = "\033[01;31m\033[K";
const char colorName[] = "\033[35m\033[K";
const char colorNumber[] = "\033[32m\033[K";
const char colorSeparator[] = "\033[36m\033[K";
// A sequence without a number resets all attributes. The \033[K that ends each of these strings
// clears the rest of the line in the background colour then in force.
const char colorEnd[] = "\033[m\033[K";

// Filled by parse() and left alone afterwards: Grep keeps a reference to it and derives some of
// its own flags from it once, in its constructor.
struct Options {
    ZnTool::PatternOptions pattern;
    bool patternGiven = false; // by -e or -f
    bool invert = false, count = false, listMatching = false, listMissing = false, quiet = false;
    bool noMessages = false, numbers = false, only = false, recursive = false, color = false;
    // 1 forces names on and 0 forces them off (-H, -h); whichever option comes last wins.
    int withName = -1; // -1: when several files
    // -1 means no limit, which differs from 0: "-m 0" selects no line at all.
    long long maxCount = -1;
    long long after = 0, before = 0;
    std::string encoding, outputEncoding;
};

// A line held for before-context.
struct HeldLine {
    // Compared with lastPrinted and printed in front of the line, so it has to be the true line
    // number; context mode turns line counting on for that.
    long long number;
    ZnString text;
    // A copy of the bytes, because a held line may be printed while a later chunk is being
    // handled.
    std::string raw;
    // Tells an empty line that has raw bytes from a line that has none; in the second case
    // printHeld() passes a null pointer and the text is encoded instead.
    bool hasRaw;
};

// Searches files one after another and keeps what has to last between them. Call file() once per
// file; line(), printHeld() and the other private steps rely on the per-file state that file()
// resets and on the cursor that chunk() sets.
class Grep {
public:
    // Options and pattern are kept by reference and the codecs by pointer, so they must outlive
    // this object. A null codec stands for UTF-8.
    Grep(const Options &opt, const ZnTool::LinePattern &pattern, const ZnTextCodec *in, const ZnTextCodec *out)
        : opt(opt), pattern(pattern), inCodec(in), outCodec(out)
    {
        // With -o no context lines are printed, so -A, -B and -C are ignored there, and the "--"
        // between groups goes away with them.
        context = (opt.after > 0 || opt.before > 0) && !opt.only;
        listing = opt.listMatching || opt.listMissing;
        // Counting lines costs a pass over the text, so it is done only when needed. Context needs
        // it even without -n, since gaps between printed groups are found by comparing line
        // numbers.
        countLines = opt.numbers || context;
    }

    // Covers all files searched so far and is not reset by file(); it decides between exit status
    // 0 and 1.
    bool selectedAny = false;
    bool quit = false; // -q found a line: stop everything

    // Searches one file; false with a message when it cannot be read.
    bool file(const std::string &path, const std::string &name, bool showName, std::string *error)
    {
        // Everything that belongs to one file starts afresh here. printedAny is left as it is, so
        // that with context a "--" also separates the groups of two files.
        this->name = name;
        this->showName = showName;
        lineNo = 0;
        selected = 0;
        lastPrinted = 0;
        afterLeft = 0;
        held.clear();
        // With "-m 0" the file counts as finished before its first line, so chunk() selects
        // nothing and asks for no more text.
        stopped = opt.maxCount == 0;
        ZnTool::LineSource source(inCodec);
        // The callback's result is that of chunk(): true while more text is wanted.
        const bool ok = source.read(
            path, [this](const ZnTool::LineChunk &chunk) { return this->chunk(chunk); }, error);
        // The total of this file, as "name:3" or, without names, just "3".
        if (opt.count && !opt.quiet)
            out += prefix(showName ? &this->name : nullptr, ':') + std::to_string(selected) + "\n";
        // For -l the name is printed when something was selected, for -L alone when nothing was.
        // If both are given listMatching is true, and the rule is that of -l.
        if (listing && !opt.quiet && (selected > 0) == opt.listMatching)
            out += colored(this->name, colorName) + "\n";
        flush();
        return ok;
    }

    // Hands the gathered output over and empties the buffer. The fflush() is needed so that a
    // reader at the other end of a pipe sees the lines now and not when stdio's buffer fills.
    void flush()
    {
        if (!out.empty()) {
            ZnTool::writeOut(out);
            out.clear();
        }
        std::fflush(stdout);
    }

private:
    const Options &opt;
    const ZnTool::LinePattern &pattern;
    const ZnTextCodec *inCodec;
    const ZnTextCodec *outCodec;
    // Both are worked out once from the options; listing is set by -l or -L.
    bool context = false, listing = false;
    // While this is false, number and lineNo do not follow the real line numbers, so code that
    // comes to depend on them must also set this flag in the constructor.
    bool countLines = false; // line numbers are wanted (-n, context)
    std::string name;
    bool showName = false;
    // Already in the output encoding when a line is added, which is why the line-printing methods
    // pass even a line feed through encodeOwn().
    std::string out;
    bool printedAny = false; // anything printed in this run (for "--")

    // Per file.
    long long lineNo = 0; // lines before the current chunk
    // Counts lines, not matches: with -o a line holding three matches adds one.
    long long selected = 0;
    long long lastPrinted = 0; // number of the last line printed, 0: none
    // Trailing context lines still to be printed; set to the -A number again at each selected line
    // that is printed.
    long long afterLeft = 0;
    // The most recent unprinted lines, oldest first, at most as many as -B asks for.
    std::deque<HeldLine> held;
    // No further line of this file may be selected. Reading can still go on, for as long as
    // afterLeft is above 0.
    bool stopped = false;

    // Per chunk: the cursor stands at the start of a line.
    ZnTool::LineCursor *cur = nullptr;
    // Starts at lineNo + 1 in each chunk and moves on with the cursor, one by one in line() or by
    // a whole stretch when chunk() skips lines.
    long long number = 0; // of the line at the cursor

    // Works on UTF-8 text that is not yet encoded; the result still has to go through encodeOwn()
    // where an output codec may be set.
    std::string colored(const std::string &s, const char *color) const { return opt.color ? color + s + colorEnd : s; }
    // The one place where decoded text becomes output bytes: through the output codec if there is
    // one, else as UTF-8.
    std::string encodeText(const ZnString &s) const
    {
        const ZnByteArray b = outCodec ? outCodec->fromUnicode(s) : s.toUtf8();
        return std::string(b.constData(), std::size_t(b.size()));
    }
    // Writes bytes of tool text (names, numbers, separators), which are UTF-8.
    std::string encodeOwn(const std::string &s) const
    {
        // Without an output codec the text is in the right encoding already and is returned
        // unchanged. With one, say UTF-16, colours and separators must be converted too, or single
        // bytes would end up among two-byte units.
        return outCodec ? encodeText(ZnString::fromUtf8(s.data(), ZnSizeType(s.size()))) : s;
    }
    // Builds "name" plus separator, or nothing when fileName is null. The result is plain UTF-8:
    // linePrefix() adds the number before it encodes the whole.
    std::string prefix(const std::string *fileName, char separator) const
    {
        std::string p;
        const std::string sep = colored(std::string(1, separator), colorSeparator);
        if (fileName)
            p += colored(*fileName, colorName) + sep;
        return p;
    }
    std::string linePrefix(long long n, char separator) const
    {
        std::string p = prefix(showName ? &name : nullptr, separator);
        if (opt.numbers)
            p += colored(std::to_string(n), colorNumber) + colored(std::string(1, separator), colorSeparator);
        return encodeOwn(p);
    }

    // The line at the cursor, as printed: raw bytes when they can be, else
    // encoded, with matches coloured when asked.
    std::string content(const ZnString &text, const char *raw, std::size_t rawSize, bool mark) const
    {
        // Rebuilds the line piece by piece, so its raw bytes are not used here, even when the
        // pattern turns out not to match. The condition from <= size allows one last search at the
        // very end of the line, where an empty match is possible.
        if (mark && opt.color) {
            std::string s;
            int from = 0, length = 0;
            for (int at; from <= text.size() && (at = pattern.find(text, from, &length)) >= 0;) {
                if (length == 0) {
                    // Empty matches are not marked; look again one unit on.
                    if (at >= text.size())
                        break;
                    // Copies the text up to and including the unit at the empty match, so the loop
                    // moves forward. For b* on "abc": empty match at 0 copies "a", the match at 1
                    // is coloured, the empty match at 2 copies "c", and the one at 3 ends the
                    // loop.
                    s += encodeText(text.mid(from, at + 1 - from));
                    from = at + 1;
                    continue;
                }
                s += encodeText(text.mid(from, at - from)) + encodeOwn(colorMatch) + encodeText(text.mid(at, length)) +
                     encodeOwn(colorEnd);
                // The next search begins right behind the match, so marked parts cannot overlap.
                from = at + length;
            }
            // What follows the last match, or the whole line if nothing was marked.
            return s + encodeText(text.mid(from));
        }
        // Original bytes can be copied only when the output is UTF-8; with an output codec the
        // decoded text has to be encoded again.
        if (raw && !outCodec)
            return std::string(raw, rawSize);
        return encodeText(text);
    }

    void separatorIfGap(long long first)
    {
        if (context && printedAny && (lastPrinted == 0 || first > lastPrinted + 1))
            out += encodeOwn(colored("--", colorSeparator)) + encodeOwn("\n");
    }

    // Prints one whole line, selected or context. The matches argument only allows colouring;
    // content() searches the line itself. Under -v it is the context lines that may hold matches,
    // so callers pass opt.invert for context and its opposite for selected lines.
    void print(long long n, char separator, const ZnString &text, const char *raw, std::size_t rawSize, bool matches)
    {
        separatorIfGap(n);
        out += linePrefix(n, separator) + content(text, raw, rawSize, matches) + encodeOwn("\n");
        // Must come after separatorIfGap(), which compares with the line printed before this one.
        lastPrinted = n;
        printedAny = true;
    }

    // Called just before a selected line is printed, so leading context comes out in line order.
    // The list is emptied so that the next selected line does not print the same lines again.
    void printHeld()
    {
        for (const HeldLine &h : held)
            if (h.number > lastPrinted)
                print(h.number, '-', h.text, h.hasRaw ? h.raw.data() : nullptr, h.raw.size(), opt.invert);
        held.clear();
    }

    // -o: each non-empty match of a selected line on a line of its own.
    void printMatches(long long n, const ZnString &text)
    {
        // Searches on from the end of each match: for "bc" in "abcabc" the matches are at 1 and 4,
        // with the second search starting at 3.
        int from = 0, length = 0;
        for (int at; from <= text.size() && (at = pattern.find(text, from, &length)) >= 0;) {
            if (length > 0) {
                separatorIfGap(n);
                out += linePrefix(n, ':') + encodeOwn(opt.color ? colorMatch : "") + encodeText(text.mid(at, length)) +
                       encodeOwn(opt.color ? colorEnd : "") + encodeOwn("\n");
                lastPrinted = n;
                printedAny = true;
            }
            // An empty match prints nothing but must still move the search one unit on, or the
            // loop would find it again for ever.
            from = at + (length > 0 ? length : 1);
        }
    }

    // Handles the line at the cursor and steps over it.
    void line(bool matches)
    {
        // With -v a line is selected when it does not match. Once the file is stopped no line is,
        // which is how matching lines after the -m limit pass as mere context.
        const bool isSelected = matches != opt.invert && !stopped;
        // Fetching the text is skipped when nothing can be printed from it: for a selected line
        // under -c, -l, -L or -q, and for an unselected line without context.
        const bool wantText = isSelected ? !(opt.count || listing || opt.quiet) : context;
        if (isSelected) {
            selected++;
            selectedAny = true;
            if (opt.quiet)
                quit = true;
            // The limit is reached by the line being handled, which is itself still printed below,
            // because isSelected was worked out before.
            if (opt.maxCount >= 0 && selected >= opt.maxCount)
                stopped = true;
        }
        if (wantText) {
            // Text and raw bytes are those of the line at the cursor, so they must be read before
            // cur->next() at the end.
            const ZnString text = cur->lineText();
            const char *raw = cur->rawBegin();
            const std::size_t rawSize = cur->rawSize();
            if (isSelected) {
                printHeld();
                if (opt.only) {
                    // With -v a selected line has no match to show, so -o prints nothing, yet the
                    // line was counted and affects the exit status.
                    if (!opt.invert)
                        printMatches(number, text);
                } else {
                    print(number, ':', text, raw, rawSize, !opt.invert);
                }
                afterLeft = opt.after;
            } else if (afterLeft > 0) {
                // A line printed as trailing context is not held as well, so it cannot appear
                // again as the leading context of the next selected line.
                print(number, '-', text, raw, rawSize, opt.invert);
                --afterLeft;
            } else if (opt.before > 0) {
                // The raw bytes are copied when there are any; otherwise an empty string is stored
                // with hasRaw false.
                held.push_back({number, text, raw ? std::string(raw, rawSize) : std::string(), raw != nullptr});
                if (static_cast<long long>(held.size()) > opt.before)
                    held.pop_front();
            }
        }
        // Cursor and number move together, also for lines that print nothing.
        cur->next();
        ++number;
    }

    // Whether lines without a match must be looked at one by one.
    bool walkEachLine() const { return opt.invert || (context && (afterLeft > 0 || opt.before > 0)); }

    // Handles one run of decoded lines. Lines without a match are either walked one by one or
    // jumped over in one step, depending on whether they could be selected or printed. Returns
    // false when the rest of the input cannot change the result.
    bool chunk(const ZnTool::LineChunk &chunk)
    {
        ZnTool::LineCursor cursor(chunk);
        cur = &cursor;
        number = lineNo + 1;
        while (!cursor.atEnd() && !quit) {
            if (stopped) {
                // Only trailing context is left after -m.
                if (afterLeft <= 0 || opt.only)
                    break;
                // Passes false without searching the line: after the stop it is printed as context
                // whether it matches or not.
                line(false);
                continue;
            }
            // The position of the next line with a match; the lines between the cursor and that
            // position are known not to match, so they need no search of their own.
            const int next = cursor.nextMatchingLine(pattern);
            if (walkEachLine()) {
                // The conditions are tested before each line because line() can end the work on
                // the way: under -v these are the selected lines, so -q or the -m limit may take
                // effect among them.
                while (cursor.position() < next && !quit && !(stopped && afterLeft <= 0))
                    line(false);
            } else {
                // The skipped lines must be added before skipTo() moves the cursor, since they are
                // counted from its present position.
                if (countLines)
                    number += cursor.linesUpTo(next);
                cursor.skipTo(next);
            }
            // The cursor may be at the end of the chunk because no match was left, or short of the
            // matching line because the walk ended early; in neither case is there a matching line
            // to select here.
            if (!cursor.atEnd() && cursor.position() == next && !quit && !stopped)
                line(true);
            // One selected line settles the answer for -l and -L, so the rest of the file is not
            // needed. With -c the full total is wanted, and the search goes on.
            if (listing && selected > 0 && !opt.count)
                stopped = true, afterLeft = 0;
        }
        // Counts the line feeds of the whole chunk, wherever the cursor stopped, and adds one for
        // a last line without a feed: "a\nb\nc" gives 2 + 1 = 3.
        if (countLines) {
            const char16_t *units = chunk.text.utf16();
            const ZnSizeType size = chunk.text.size();
            lineNo += std::count(units, units + size, u'\n');
            if (size > 0 && units[size - 1] != u'\n')
                ++lineNo;
        }
        flush();
        // A stopped file still asks for more while trailing context is due, as with "-m 1 -A 2"
        // when the selected line is the last one of its chunk.
        return !quit && !(stopped && afterLeft <= 0);
    }
};

// Accepts a decimal number of 0 or more and leaves *value untouched on failure. "12k" fails
// because conversion ends at the k, and "-3" because it is negative. A number too large for long
// long becomes the largest one, in effect no limit.
bool parseCount(const std::string &text, long long *value)
{
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The empty string needs its own test: strtoll() returns 0 for it and *end is the terminator,
    // just as after a valid number.
    if (text.empty() || *end || v < 0)
        return false;
    *value = v;
    return true;
}

// Reads -f FILE: one pattern per line (a final feed ends the last one).
bool readPatternFile(const std::string &path, std::vector<std::string> *patterns, std::string *error)
{
    std::string data;
    if (!ZnTool::readFile(path, &data, error))
        return false;
    std::size_t begin = 0;
    // Stopping at the end of the data keeps a final feed from adding an empty pattern: "a\nb\n"
    // gives "a" and "b", while "a\n\n" gives "a" and an empty one. An empty file adds none.
    while (begin < data.size()) {
        std::size_t end = data.find('\n', begin);
        if (end == std::string::npos)
            end = data.size();
        patterns->push_back(data.substr(begin, end - begin));
        begin = end + 1;
    }
    return true;
}

// Splits "a\nb" given to -e or as PATTERNS into one pattern per line.
void addPatterns(const std::string &text, std::vector<std::string> *patterns)
{
    std::size_t begin = 0;
    // Runs once more after the last feed, unlike readPatternFile(): "a\n" gives "a" and an empty
    // pattern, and an empty text gives one empty pattern.
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        patterns->push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
}

// The short option a long one with a value stands for; 0 for none.
char valueOptionLetter(const std::string &name)
{
    // Mapping long names to letters lets both spellings share applyValue(). Names must match in
    // full; abbreviations are not recognised.
    const std::pair<const char *, char> names[] = {{"regexp", 'e'},        {"file", 'f'},           {"max-count", 'm'},
                                                   {"after-context", 'A'}, {"before-context", 'B'}, {"context", 'C'}};
    for (const auto &n : names)
        if (name == n.first)
            return n.second;
    return 0;
}

// Applies -e, -f, -m, -A, -B or -C with its value; a message when it is wrong.
std::string applyValue(char letter, const std::string &value, Options *opt)
{
    if (letter == 'e') {
        addPatterns(value, &opt->pattern.patterns);
        opt->patternGiven = true;
        return std::string();
    }
    if (letter == 'f') {
        std::string error;
        // Set even when the file holds no pattern, so the first operand is then still taken as a
        // file and not as the pattern.
        opt->patternGiven = true;
        return readPatternFile(value, &opt->pattern.patterns, &error) ? std::string() : error;
    }
    long long n = 0;
    if (!parseCount(value, &n))
        return "invalid number '" + value + "' for -" + std::string(1, letter);
    if (letter == 'm')
        opt->maxCount = n;
    // -C sets both sides, and a later -A or -B changes its own side: "-C 2 -A 5" gives 2 lines
    // before and 5 after.
    if (letter == 'A' || letter == 'C')
        opt->after = n;
    if (letter == 'B' || letter == 'C')
        opt->before = n;
    return std::string();
}

// Parses the arguments as GNU grep does (options anywhere before "--").
// Returns an empty string, or the message of a usage error.
std::string parse(const std::vector<std::string> &args, Options *opt, std::vector<std::string> *operands)
{
    std::string colorWhen;
    bool colorSet = false;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" is shorter than two characters and so counts as an operand, standard input
        // when used as a file.
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            operands->push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        // Takes the value of an option: "--name=value", "--name value", "-Xvalue", "-X value".
        std::string value;
        // The argument is the place in this word where a value could start: for "-nA3" it is 3,
        // giving "3". If the word ends there, the next argument is taken and i moves past it, so
        // that it is not read as an operand.
        auto takeValue = [&](std::size_t inlineAt) -> bool {
            if (inlineAt < a.size()) {
                value = a.substr(inlineAt);
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        if (a[1] == '-') {
            const std::size_t eq = a.find('=');
            const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const bool hasValue = eq != std::string::npos;
            // The same for long options. An "=" counts as a value even with nothing after it, so
            // "--regexp=" gives an empty pattern and "--max-count=" is refused by parseCount().
            auto needValue = [&]() -> bool {
                if (hasValue) {
                    value = a.substr(eq + 1);
                    return true;
                }
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            };
            struct Flag {
                const char *name;
                bool *target;
            };
            const Flag flags[] = {{"invert-match", &opt->invert},
                                  {"count", &opt->count},
                                  {"files-with-matches", &opt->listMatching},
                                  {"files-without-match", &opt->listMissing},
                                  {"quiet", &opt->quiet},
                                  {"silent", &opt->quiet},
                                  {"no-messages", &opt->noMessages},
                                  {"line-number", &opt->numbers},
                                  {"only-matching", &opt->only},
                                  {"recursive", &opt->recursive},
                                  {"ignore-case", &opt->pattern.ignoreCase},
                                  {"word-regexp", &opt->pattern.wholeWords},
                                  {"line-regexp", &opt->pattern.wholeLines}};
            bool done = false;
            // A flag written with a value, such as "--count=3", is passed over here and ends up as
            // an unknown option below.
            for (const Flag &f : flags)
                if (name == f.name && !hasValue)
                    *f.target = done = true;
            if (done)
                continue;
            using D = ZnTool::PatternOptions;
            const std::pair<const char *, D::Dialect> dialects[] = {
                {"extended-regexp", D::Extended}, {"basic-regexp", D::Basic},
                {"fixed-strings", D::Fixed},      {"glob", D::Glob},
                {"unix-glob", D::UnixGlob},       {"xml-schema", D::XmlSchema}};
            // There is one dialect for all patterns, so the last dialect option given decides,
            // whatever its place among the -e options.
            for (const auto &d : dialects)
                if (name == d.first && !hasValue)
                    opt->pattern.dialect = d.second, done = true;
            if (done)
                continue;
            if (name == "with-filename" || name == "no-filename") {
                opt->withName = name == "with-filename";
            } else if (name == "color" || name == "colour") {
                colorSet = true;
                // The value is read only after "=", never from the next argument: in "--color
                // always" the second word is an operand.
                colorWhen = hasValue ? a.substr(eq + 1) : "auto";
            } else if (name == "encoding" || name == "output-encoding") {
                if (!needValue())
                    return "option '--" + name + "' requires an argument";
                (name == "encoding" ? opt->encoding : opt->outputEncoding) = value;
            } else if (const char letter = valueOptionLetter(name)) {
                if (!needValue())
                    return "option '--" + name + "' requires an argument";
                const std::string problem = applyValue(letter, value, opt);
                if (!problem.empty())
                    return problem;
            } else {
                return "unknown option '" + a + "' (see 'zntext grep --help')";
            }
            continue;
        }
        // Letters may be joined, as in "-inH"; each is applied in turn until one takes a value.
        for (std::size_t k = 1; k < a.size(); ++k) {
            const char f = a[k];
            switch (f) {
            case 'E':
                opt->pattern.dialect = ZnTool::PatternOptions::Extended;
                break;
            case 'G':
                opt->pattern.dialect = ZnTool::PatternOptions::Basic;
                break;
            case 'F':
                opt->pattern.dialect = ZnTool::PatternOptions::Fixed;
                break;
            case 'W':
                opt->pattern.dialect = ZnTool::PatternOptions::UnixGlob;
                break;
            case 'X':
                opt->pattern.dialect = ZnTool::PatternOptions::XmlSchema;
                break;
            case 'i':
            case 'y':
                opt->pattern.ignoreCase = true;
                break;
            case 'w':
                opt->pattern.wholeWords = true;
                break;
            case 'x':
                opt->pattern.wholeLines = true;
                break;
            case 'v':
                opt->invert = true;
                break;
            case 'c':
                opt->count = true;
                break;
            case 'l':
                opt->listMatching = true;
                break;
            case 'L':
                opt->listMissing = true;
                break;
            case 'q':
                opt->quiet = true;
                break;
            case 's':
                opt->noMessages = true;
                break;
            case 'n':
                opt->numbers = true;
                break;
            case 'H':
                opt->withName = 1;
                break;
            case 'h':
                opt->withName = 0;
                break;
            case 'o':
                opt->only = true;
                break;
            case 'r':
                opt->recursive = true;
                break;
            case 'e':
            case 'f':
            case 'm':
            case 'A':
            case 'B':
            case 'C': {
                if (!takeValue(k + 1))
                    return std::string("option requires an argument -- '") + f + "'";
                // The value used up the rest of the word or the next argument, so no letters are
                // left to read here.
                k = a.size();
                const std::string problem = applyValue(f, value, opt);
                if (!problem.empty())
                    return problem;
                break;
            }
            default:
                return std::string("unknown option -") + f + " (see 'zntext grep --help')";
            }
        }
    }
    // Settled after all arguments are read, so only the last WHEN counts, and only that one is
    // checked.
    if (colorSet) {
        if (colorWhen == "always" || colorWhen == "yes" || colorWhen == "force")
            opt->color = true;
        else if (colorWhen == "auto" || colorWhen == "tty" || colorWhen == "if-tty") {
            // For auto, output must go to a terminal and TERM must be set to something other than
            // "dumb", so redirected output carries no escape sequences.
            const char *term = std::getenv("TERM");
            opt->color = ::isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
        } else if (colorWhen != "never" && colorWhen != "no" && colorWhen != "none")
            return "invalid argument '" + colorWhen + "' for --color (never, always or auto)";
    }
    return std::string();
}

// Follows symbolic links, so a link to a folder named on the command line counts as one. "-" is
// standard input even if a folder has that name. A path that cannot be examined gives false and
// goes on to Grep::file().
bool isDirectory(const std::string &path)
{
    struct stat st;
    return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files below a folder, in name order, each subfolder's where its name
// falls. `shownFolder` is what their names start with ("" for the implicit ".").
void listFiles(const std::string &folder, const std::string &shownFolder, std::vector<std::string> *files,
               std::vector<std::string> *errors)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        // Only this folder is given up: the message is kept for run() to report and the listing
        // goes on with its neighbours.
        errors->push_back(folder + ": " + std::strerror(errno));
        return;
    }
    // All names are collected and the folder is closed before going deeper, so the recursion holds
    // no more than one folder open at a time.
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting makes the output the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = folder.back() == '/' ? folder + n : folder + "/" + n;
        const std::string shown =
            shownFolder.empty() ? n : (shownFolder.back() == '/' ? shownFolder + n : shownFolder + "/" + n);
        // lstat() does not follow links, so symbolic links met below a folder are neither entered
        // nor listed, and a link back to a parent cannot cause an endless descent. Pipes, sockets
        // and devices are left out too, as reading them might block. An entry that has vanished
        // meanwhile is skipped without a message.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            listFiles(path, shown, files, errors);
        else if (S_ISREG(st.st_mode))
            files->push_back(shown);
    }
}

// Options, codecs and patterns are all checked before any input is opened, so a usage error prints
// no partial results.
int run(const std::vector<std::string> &args)
{
    Options opt;
    std::vector<std::string> operands;
    const std::string problem = parse(args, &opt, &operands);
    if (!problem.empty())
        return ZnTool::usageError(problem);
    // Without -e or -f the first operand is the pattern and the rest are files; with either of
    // them every operand is a file.
    if (!opt.patternGiven) {
        if (operands.empty())
            return ZnTool::usageError("no pattern given (see 'zntext grep --help')");
        addPatterns(operands.front(), &opt.pattern.patterns);
        operands.erase(operands.begin());
    }

    const ZnTextCodec *inCodec = nullptr, *outCodec = nullptr;
    if (!opt.encoding.empty()) {
        inCodec = ZnTextCodec::codecForName(opt.encoding.c_str());
        if (!inCodec)
            return ZnTool::usageError("unknown codec '" + opt.encoding + "' (see 'zntext codecs')");
        // Null is what Grep and LineSource take for UTF-8, so naming UTF-8 explicitly behaves the
        // same as giving no encoding.
        if (inCodec->mibNumber() == 106)
            inCodec = nullptr; // UTF-8 keeps the raw bytes
    }
    if (!opt.outputEncoding.empty()) {
        outCodec = ZnTextCodec::codecForName(opt.outputEncoding.c_str());
        if (!outCodec)
            return ZnTool::usageError("unknown codec '" + opt.outputEncoding + "' (see 'zntext codecs')");
        if (outCodec->mibNumber() == 106)
            outCodec = nullptr;
    }
    ZnTool::LinePattern pattern;
    std::string error;
    // Done after all options are known, so that -i, -w or -x apply to the patterns even when they
    // come later on the command line.
    if (!pattern.compile(opt.pattern, &error))
        return ZnTool::usageError(error);

    // The files to search, with the names they are shown by.
    std::vector<std::pair<std::string, std::string>> files;
    bool failed = false;
    // With -s the message is dropped, but the failure still counts towards the exit status.
    auto complain = [&](const std::string &message) {
        failed = true;
        if (!opt.noMessages)
            ZnTool::report(message);
    };
    // -r without a file searches the working folder, naming files without "./".
    const bool implicitDot = operands.empty() && opt.recursive;
    if (operands.empty())
        operands.push_back(opt.recursive ? "." : "-");
    std::vector<std::string> errors;
    for (const std::string &o : operands) {
        if (opt.recursive && isDirectory(o)) {
            std::vector<std::string> below;
            listFiles(o, implicitDot ? std::string() : o, &below, &errors);
            // The shown name is also the path that is opened; for the implicit "." this works
            // because it is relative to the working folder.
            for (const std::string &f : below)
                files.emplace_back(f, f);
        } else {
            files.emplace_back(o, o == "-" ? "(standard input)" : o);
        }
    }
    // Without -H or -h, names are shown for more than one file and always with -r, even if the
    // folder holds a single file.
    const bool showName = opt.withName >= 0 ? opt.withName == 1 : (files.size() > 1 || opt.recursive);

    Grep grep(opt, pattern, inCodec, outCodec);
    for (const std::string &e : errors)
        complain(e);
    for (const auto &f : files) {
        // A folder given without -r is an error of its own; the remaining files are still
        // searched.
        if (isDirectory(f.first)) {
            complain(f.first + ": Is a directory");
            continue;
        }
        std::string readError;
        if (!grep.file(f.first, f.second, showName, &readError))
            complain(readError);
        // Asked after every file so that a failure of the pattern is reported with the name of the
        // file in which it happened.
        const std::string cutShort = pattern.takeFailure();
        if (!cutShort.empty())
            complain(f.second + ": " + cutShort);
        // -q has its answer: the remaining files are not opened, and errors met earlier do not
        // change the status.
        if (grep.quit)
            return ZnTool::Success;
    }
    // An error outweighs selected lines: if one file could not be read the status is 2 even though
    // others had matches.
    if (failed && !(opt.quiet && grep.selectedAny))
        return ZnTool::UsageError;
    return grep.selectedAny ? ZnTool::Success : ZnTool::InputProblem;
}

// A namespace-scope object whose constructor runs during static initialisation, which makes the
// command known without a call from elsewhere in this file.
ZnTool::Registration registration({"grep", "Print the lines that match a regular expression", usage, &run, true});

} // namespace
