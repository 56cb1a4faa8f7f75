// `zntext xml check|events|canon`: well-formedness checks, a dump of the
// reader's handler calls, and the canonical form that the W3C XML test
// suite's expected outputs use.
//
// What must stay true: documents are read through a ZnFile device block by
// block, so memory stays flat in the document's size (canon keeps only the
// output it has not written yet); documents are checked strictly unless
// --lenient; an error goes to standard error as
// "FILE:LINE:COLUMN: error: MESSAGE" with one-based numbers.
// Exit status: 0 success; 1 when a document is not well-formed; 2 for usage
// errors and unreadable files (the other files are still read).

#include "command.h"

#include <zntext/core/iodevice.h>
#include <zntext/xml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace {

// The text serves two users: run passes it to the help check, and the registration object at the
// end of the file stores it with the command. As a constant array it is initialized before that
// object's constructor runs.
const char usage[] = "Usage: zntext xml check [OPTION...] [FILE...]\n"
                     "       zntext xml events [OPTION...] [FILE...]\n"
                     "       zntext xml canon [OPTION...] [FILE...]\n"
                     "\n"
                     "check   parses each document; for each one that is not well-formed it\n"
                     "        prints FILE:LINE:COLUMN: error: MESSAGE on standard error\n"
                     "events  prints one line per handler call of the reader (name and\n"
                     "        arguments; null strings as null)\n"
                     "canon   writes the document in the canonical form of the W3C XML test\n"
                     "        suite: no declaration or DTD, attributes sorted by name, empty\n"
                     "        elements as start and end tag, and & < > \" TAB LF CR written as\n"
                     "        &amp; &lt; &gt; &quot; &#9; &#10; &#13;\n"
                     "\n"
                     "Options:\n"
                     "  --lenient        the reader's default rules instead of the strict check of\n"
                     "                   everything XML 1.0 and Namespaces in XML 1.0 forbid and\n"
                     "                   the conforming processing of line ends, attribute values\n"
                     "                   and defaulted attributes\n"
                     "  --strict         the strict, conforming reading (the default)\n"
                     "  --no-namespaces  no namespace processing: prefixes and xmlns attributes\n"
                     "                   are plain names\n"
                     "  --external       load external entities (external parameter and general\n"
                     "                   entities, and the DTD's external subset when strict)\n"
                     "                   named by relative system identifiers, from the document's\n"
                     "                   folder and its subfolders only; without it, and for\n"
                     "                   standard input, none are loaded\n"
                     "  --help           show this help\n"
                     "  --version        show the version\n"
                     "\n"
                     "FILE defaults to standard input, and \"-\" names it too. The encoding comes\n"
                     "from a byte-order mark or the encoding declaration (UTF-8 otherwise).\n"
                     "Exit status 1 when a document is not well-formed, 2 when a file cannot be read.\n";

// Gives the name that goes before the line and column in error messages. An empty path and "-"
// both come out as "-", matching openDevice, which reads standard input for either.
std::string shown(const std::string &path)
{
    return path.empty() || path == "-" ? "-" : path;
}

// Opens the file (or standard input) as a device; false with a message.
bool openDevice(const std::string &path, ZnFile *file, std::string *error)
{
    bool ok;
    // Descriptor 0 is standard input, so it is opened by number and the device gets no file name.
    // Other paths are converted from the local 8-bit encoding first.
    if (path.empty() || path == "-")
        ok = file->open(0, ZnIODevice::ReadOnly);
    else {
        file->setFileName(ZnString::fromLocal8Bit(path.c_str()));
        ok = file->open(ZnIODevice::ReadOnly);
    }
    if (!ok)
        *error = path + ": " + file->errorString().toStdString();
    return ok;
}

// With --external: loads an external entity whose system identifier is a
// relative path that, with every link resolved, stays inside the document's
// folder. Anything else (absolute paths, URLs, "..", links pointing out) is
// not loaded, so a document cannot make the tool read other files.
class FolderResolver : public ZnXmlEntityResolver {
public:
    explicit FolderResolver(const std::string &documentPath)
    {
        // Leaving here keeps root empty, and resolveEntity loads nothing while root is empty.
        // Standard input has no folder that relative names could refer to.
        if (documentPath.empty() || documentPath == "-")
            return;
        const std::string::size_type slash = documentPath.rfind('/');
        // The folder part keeps its slash: "docs/a.xml" gives "docs/" and "/a.xml" gives "/". A
        // bare "a.xml" has no slash and gives ".", the current directory.
        const std::string dir = slash == std::string::npos ? "." : documentPath.substr(0, slash + 1);
        char resolved[PATH_MAX];
        // realpath needs a buffer of PATH_MAX bytes and returns null on failure, which leaves root
        // empty. The '/' added to the result makes the later prefix comparison end at a folder
        // boundary.
        if (::realpath(dir.c_str(), resolved))
            root = std::string(resolved) + "/";
    }
    bool resolveEntity(const ZnString &, const ZnString &systemId, ZnXmlInputSource *&source) override
    {
        // Cleared first so that each early return below hands back a null source. The result is
        // true on every path, so a refused entity shows in the null source and not in the return
        // value.
        source = nullptr;
        const std::string id = systemId.toStdString();
        // Any colon rejects the identifier, which covers "http:" and "file:" forms but also a
        // local file with a colon in its name. An empty identifier would otherwise resolve to the
        // folder itself.
        if (root.empty() || id.empty() || id[0] == '/' || id.find(':') != std::string::npos)
            return true;
        char resolved[PATH_MAX];
        // The comparison runs on the resolved path, after ".." and links are gone. With root
        // "/srv/docs/" (10 characters), "../docs2/x.ent" resolves to "/srv/docs2/x.ent", whose
        // first 10 characters are "/srv/docs2", so it is refused. "sub/../x.ent" resolves to
        // "/srv/docs/x.ent" and passes. realpath also fails for a file that does not exist, with
        // the same outcome.
        if (!::realpath((root + id).c_str(), resolved) || std::string(resolved).compare(0, root.size(), root) != 0)
            return true;
        std::string bytes, error;
        // Unlike the document, an entity is read whole into memory. A read failure discards the
        // text in error and counts as not loaded.
        if (!ZnTool::readFile(resolved, &bytes, &error))
            return true;
        // Allocated here and handed out through the reference parameter; this class keeps no
        // pointer to it and does not delete it.
        source = new ZnXmlInputSource;
        source->setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        return true;
    }
    ZnString errorString() const override { return ZnString("external entity not loaded"); }

private:
    std::string root; // the document's folder, links resolved, with a final '/'; empty: load nothing
};

// Filled once by run from the command line, then applied by configure to a new reader for each
// document. The initial values are the behaviour without any option.
struct Options {
    bool external = false;  // load external entities through a FolderResolver
    bool strict = true;     // the reader's strict well-formedness and conforming features
    bool namespaces = true; // namespace processing
};

// A reader with the options applied; the resolver must outlive it.
void configure(ZnXmlSimpleReader *reader, const Options &options, FolderResolver *resolver)
{
    // Callers construct a resolver for every document, but it takes effect only when attached
    // here.
    if (options.external)
        reader->setEntityResolver(resolver);
    // The features are only ever switched on. With --lenient nothing is set, so the reader keeps
    // its own defaults.
    if (options.strict) {
        reader->setFeature(ZnString("http://zntext.io/xml/features/strict-well-formedness"), true);
        reader->setFeature(ZnString("http://zntext.io/xml/features/conforming"), true);
    }
    if (!options.namespaces)
        reader->setFeature(ZnString("http://xml.org/sax/features/namespaces"), false);
}

std::string errorLine(const std::string &file, const ZnXmlParseException &e)
{
    return file + ":" + std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) +
           ": error: " + e.message().toStdString();
}

// Writes a document's error where messages go, after its output so far.
void reportError(const std::string &line)
{
    // stdout may still hold buffered text while stderr is normally unbuffered. Without the flush,
    // the message could appear ahead of output written before it when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Error handler for check. It prints nothing itself: it stores the first error, and runCheck
// reports it once parse has returned false. The file member must be set before parsing, because
// the message is built inside the callback.
struct ErrorCatcher : ZnXmlDefaultHandler {
    std::string file;
    std::string message; // "FILE:LINE:COLUMN: error: MESSAGE"
    bool fatalError(const ZnXmlParseException &e) override
    {
        // A later call leaves the stored message alone, so the report names the first place where
        // parsing failed.
        if (message.empty())
            message = errorLine(file, e);
        return true;
    }
};

// ---- check -----------------------------------------------------------------------

int runCheck(const std::vector<std::string> &files, const Options &options)
{
    int status = ZnTool::Success;
    // An empty list becomes the single entry "-", so the loop below needs no separate case for
    // standard input.
    std::vector<std::string> list = files.empty() ? std::vector<std::string>{"-"} : files;
    for (const std::string &path : list) {
        // Device, handler, reader and source are made anew on each pass, so nothing from one
        // document reaches the next.
        ZnFile file;
        std::string error;
        if (!openDevice(path, &file, &error)) {
            ZnTool::report(error);
            // Set without a condition, so an unreadable file replaces an earlier InputProblem.
            status = ZnTool::UsageError;
            continue;
        }
        ErrorCatcher h;
        h.file = shown(path);
        ZnXmlSimpleReader reader;
        reader.setErrorHandler(&h);
        FolderResolver resolver(path);
        configure(&reader, options, &resolver);
        ZnXmlInputSource source(&file);
        if (!reader.parse(&source)) {
            reportError(h.message);
            // Only a status of Success is lowered here. An unreadable file followed by a malformed
            // one therefore still ends in UsageError, as does the reverse order.
            if (status == ZnTool::Success)
                status = ZnTool::InputProblem;
        }
    }
    return status;
}

// ---- events ------------------------------------------------------------------------

std::string quoted(const ZnString &s)
{
    // Null prints as the bare word null and an empty string as a pair of quotes, so the dump keeps
    // the two apart. The text "null" stays distinct too, since it comes out in quotes.
    if (s.isNull())
        return "null";
    const ZnByteArray utf8 = s.toUtf8();
    std::string out = "\"";
    for (char c : utf8.view()) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
        // values below 0x20. The unsigned copy keeps such bytes out of the hex branch, and they
        // are copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        // Line breaks within a value are escaped, which keeps each event on one output line.
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char hex[8];
                // Byte 1 becomes the four characters \x01, which with the terminating zero fit the
                // 8-byte buffer.
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Handler for events. Each callback formats its arguments with call, writes them with line, and
// returns false once a write has failed, which asks the reader to stop. runOne attaches the same
// object as content, error, DTD, lexical and declaration handler, so the output keeps the order in
// which the reader makes the calls.
struct EventPrinter : ZnXmlDefaultHandler {
    std::string file;
    bool writeFailed = false;
    void line(const std::string &s)
    {
        // The flag is set on failure and not reset, so a later successful write cannot hide an
        // earlier loss of output.
        if (!ZnTool::writeOut(s + "\n"))
            writeFailed = true;
    }
    // Builds the text without writing it, which lets startElement extend it first. With arguments
    // p and a null string it gives name("p", null).
    std::string call(const char *name, std::initializer_list<ZnString> args)
    {
        std::string s = std::string(name) + "(";
        bool first = true;
        for (const ZnString &a : args) {
            if (!first)
                s += ", ";
            s += quoted(a);
            first = false;
        }
        return s + ")";
    }
    // This callback returns nothing, so a failed write here shows up in the return value of the
    // next callback that has one.
    void setDocumentLocator(ZnXmlLocator *) override { line("setDocumentLocator()"); }
    bool startDocument() override { return line("startDocument()"), !writeFailed; }
    bool endDocument() override { return line("endDocument()"), !writeFailed; }
    bool startPrefixMapping(const ZnString &p, const ZnString &u) override
    {
        return line(call("startPrefixMapping", {p, u})), !writeFailed;
    }
    bool endPrefixMapping(const ZnString &p) override { return line(call("endPrefixMapping", {p})), !writeFailed; }
    bool startElement(const ZnString &u, const ZnString &l, const ZnString &q, const ZnXmlAttributes &a) override
    {
        std::string s = call("startElement", {u, l, q});
        // Removes the closing parenthesis that call added, so the attribute list can follow as one
        // more argument. An element without attributes ends in ", [])".
        s.pop_back();
        s += ", [";
        for (int i = 0; i < a.length(); ++i) {
            if (i)
                s += ", ";
            // Attributes are printed as qualified name, URI, local name and value, in the order
            // the reader supplies them; unlike canon, events does not sort.
            s += "(" + quoted(a.qName(i)) + ", " + quoted(a.uri(i)) + ", " + quoted(a.localName(i)) + ", " +
                 quoted(a.value(i)) + ")";
        }
        return line(s + "])"), !writeFailed;
    }
    bool endElement(const ZnString &u, const ZnString &l, const ZnString &q) override
    {
        return line(call("endElement", {u, l, q})), !writeFailed;
    }
    bool characters(const ZnString &t) override { return line(call("characters", {t})), !writeFailed; }
    bool processingInstruction(const ZnString &t, const ZnString &d) override
    {
        return line(call("processingInstruction", {t, d})), !writeFailed;
    }
    bool skippedEntity(const ZnString &n) override { return line(call("skippedEntity", {n})), !writeFailed; }
    std::string message; // "FILE:LINE:COLUMN: error: MESSAGE"
    bool fatalError(const ZnXmlParseException &e) override
    {
        // The error goes into the event dump as well as into message, which runOne later sends to
        // standard error. Each call is printed, but only the first is kept.
        line("fatalError(" + std::to_string(e.lineNumber()) + ", " + std::to_string(e.columnNumber()) + ", " +
             quoted(e.message()) + ")");
        if (message.empty())
            message = errorLine(file, e);
        return true;
    }
    bool notationDecl(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return line(call("notationDecl", {n, p, s})), !writeFailed;
    }
    bool unparsedEntityDecl(const ZnString &n, const ZnString &p, const ZnString &s, const ZnString &no) override
    {
        return line(call("unparsedEntityDecl", {n, p, s, no})), !writeFailed;
    }
    bool startDTD(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return line(call("startDTD", {n, p, s})), !writeFailed;
    }
    bool endDTD() override { return line("endDTD()"), !writeFailed; }
    bool startEntity(const ZnString &n) override { return line(call("startEntity", {n})), !writeFailed; }
    bool endEntity(const ZnString &n) override { return line(call("endEntity", {n})), !writeFailed; }
    bool startCDATA() override { return line("startCDATA()"), !writeFailed; }
    bool endCDATA() override { return line("endCDATA()"), !writeFailed; }
    bool comment(const ZnString &t) override { return line(call("comment", {t})), !writeFailed; }
    bool attributeDecl(const ZnString &e, const ZnString &a, const ZnString &t, const ZnString &k,
                       const ZnString &v) override
    {
        return line(call("attributeDecl", {e, a, t, k, v})), !writeFailed;
    }
    bool internalEntityDecl(const ZnString &n, const ZnString &v) override
    {
        return line(call("internalEntityDecl", {n, v})), !writeFailed;
    }
    bool externalEntityDecl(const ZnString &n, const ZnString &p, const ZnString &s) override
    {
        return line(call("externalEntityDecl", {n, p, s})), !writeFailed;
    }
    // Text for the case where a callback returned false, which in this handler happens only after
    // a failed write.
    ZnString errorString() const override { return ZnString("standard output: write error"); }
};

// ---- canon -------------------------------------------------------------------------

struct Canonicalizer : ZnXmlDefaultHandler {
    // Canonical text collects here in UTF-8 and is written by flush. Each callback that appends
    // must end with flush, or the buffer would grow with the document.
    std::string out;
    std::string error;
    bool writeFailed = false;

    void escape(const ZnString &s)
    {
        const ZnByteArray utf8 = s.toUtf8();
        // Going byte by byte cannot split a character: the seven escaped ones are ASCII, and every
        // byte of a multi-byte UTF-8 sequence is 0x80 or above. "a<b" becomes "a&lt;b".
        for (char c : utf8.view()) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
            }
        }
    }
    bool flush(bool force = false)
    {
        // A buffer of 65535 bytes waits and one of 65536 is written whole. The size is tested
        // between callbacks, so one long text can take it past the limit. The force argument
        // writes a shorter remainder and skips an empty one.
        if (out.size() >= 65536 || (force && !out.empty())) {
            // The left side is tested first, so after one failure nothing more is written, though
            // the buffer is still emptied.
            writeFailed = writeFailed || !ZnTool::writeOut(out);
            out.clear();
        }
        return !writeFailed;
    }
    bool startElement(const ZnString &, const ZnString &, const ZnString &q, const ZnXmlAttributes &a) override
    {
        out += "<";
        out += q.toStdString();
        // Attributes are reached by index, so the indexes are sorted in place of the attributes.
        // Names b, a, c start as 0, 1, 2 and end as 1, 0, 2, which writes a, b, c.
        std::vector<int> order(std::size_t(a.length()));
        for (int i = 0; i < a.length(); ++i)
            order[std::size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&a](int x, int y) { return a.qName(x) < a.qName(y); });
        for (int i : order) {
            out += " " + a.qName(i).toStdString() + "=\"";
            escape(a.value(i));
            out += "\"";
        }
        out += ">";
        return flush();
    }
    bool endElement(const ZnString &, const ZnString &, const ZnString &q) override
    {
        // Written for every element, so an empty element a comes out as <a></a>.
        out += "</" + q.toStdString() + ">";
        return flush();
    }
    bool characters(const ZnString &t) override
    {
        // Text goes through the same escaping as attribute values, so a line feed in content is
        // written as &#10; and not as a line break.
        escape(t);
        return flush();
    }
    bool processingInstruction(const ZnString &target, const ZnString &data) override
    {
        if (target == ZnString("xml"))
            return true; // the XML declaration is not written
        // The data is not escaped, since references are not recognized inside a processing
        // instruction. The space is written even when the data is empty, giving "<?t ?>".
        out += "<?" + target.toStdString() + " " + data.toStdString() + "?>";
        return flush();
    }
    std::string file;
    bool fatalError(const ZnXmlParseException &e) override
    {
        if (error.empty())
            error = errorLine(file, e);
        return true;
    }
    ZnString errorString() const override { return ZnString("standard output: write error"); }
};

// events or canon for one document; the status of this file.
int runOne(const std::string &path, bool canon, const Options &options)
{
    ZnFile file;
    std::string error;
    if (!openDevice(path, &file, &error)) {
        ZnTool::report(error);
        return ZnTool::UsageError;
    }
    ZnXmlSimpleReader reader;
    ZnXmlInputSource source(&file);
    FolderResolver resolver(path);
    configure(&reader, options, &resolver);
    // Canon attaches only content and error handlers, so comments, DTD events and entity
    // boundaries do not reach the Canonicalizer.
    if (canon) {
        Canonicalizer h;
        h.file = shown(path);
        reader.setContentHandler(&h);
        reader.setErrorHandler(&h);
        // Qualified names and xmlns attributes as written.
        reader.setFeature(ZnString("http://xml.org/sax/features/namespaces"), false);
        const bool ok = reader.parse(&source);
        // Must come after parse and before the checks below. It writes the last partial buffer,
        // also after a parse error, so the output up to the error precedes the message.
        h.flush(true);
        // Tested before ok, because a handler that returns false after a failed write also stops
        // the parse. In the other order, a full disk would be reported as a malformed document.
        if (h.writeFailed)
            return ZnTool::UsageError;
        if (!ok) {
            reportError(h.error);
            return ZnTool::InputProblem;
        }
        return ZnTool::Success;
    }
    EventPrinter h;
    h.file = shown(path);
    reader.setContentHandler(&h);
    reader.setErrorHandler(&h);
    reader.setDTDHandler(&h);
    reader.setLexicalHandler(&h);
    reader.setDeclHandler(&h);
    const bool ok = reader.parse(&source);
    // Same order as for canon: a write failure takes precedence over the parse result.
    if (h.writeFailed)
        return ZnTool::UsageError;
    if (!ok) {
        reportError(h.message);
        return ZnTool::InputProblem;
    }
    return ZnTool::Success;
}

// events or canon for each document in turn.
int runEach(const std::vector<std::string> &files, bool canon, const Options &options)
{
    int status = ZnTool::Success;
    for (const std::string &path : files.empty() ? std::vector<std::string>{"-"} : files) {
        const int one = runOne(path, canon, options);
        // UsageError replaces any status, while InputProblem replaces only Success. Results of
        // InputProblem, UsageError, InputProblem therefore end in UsageError, and the remaining
        // documents are still processed after a failure.
        if (one == ZnTool::UsageError || (one == ZnTool::InputProblem && status == ZnTool::Success))
            status = one;
    }
    return status;
}

int run(const std::vector<std::string> &args)
{
    // Help is handled before the subcommand is looked at, so it needs none.
    if (ZnTool::wantsHelp(args, usage))
        return ZnTool::Success;
    if (args.empty())
        return ZnTool::usageError("say check, events or canon (see zntext xml --help)");
    std::vector<std::string> files;
    Options options;
    bool optionsDone = false;
    // Starts at 1 because args[0] is the subcommand. Options and files may be mixed in any order,
    // and the options found apply to all files.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (!optionsDone && a == "--") {
            // After "--" each argument falls through to the file list, which allows file names
            // that begin with a dash.
            optionsDone = true;
        } else if (!optionsDone && a == "--external") {
            options.external = true;
        } else if (!optionsDone && (a == "--strict" || a == "--lenient")) {
            // The last of --strict and --lenient on the command line wins.
            options.strict = a == "--strict";
        } else if (!optionsDone && a == "--no-namespaces") {
            // This makes a difference for check and events; canon turns namespace processing off
            // in any case.
            options.namespaces = false;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            // A lone "-" has size 1, so it misses this branch and is added as a file, meaning
            // standard input.
            return ZnTool::usageError("unknown option " + a + " (see 'zntext xml --help')");
        } else {
            files.push_back(a);
        }
    }
    // The subcommand is compared only after the options are parsed, so with both an unknown
    // subcommand and an unknown option, the option is the one reported.
    if (args[0] == "check")
        return runCheck(files, options);
    if (args[0] == "events")
        return runEach(files, false, options);
    if (args[0] == "canon")
        return runEach(files, true, options);
    return ZnTool::usageError("unknown subcommand " + args[0]);
}

// Constructed during static initialization, which hands the command's name, summary, usage text
// and entry point to ZnTool without a call from elsewhere in this file.
ZnTool::Registration registration({"xml", "Check XML documents, dump parse events, write canonical XML", usage, &run});

} // namespace
