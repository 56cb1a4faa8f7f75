// The zntext tool's subcommands and the helpers they share.
//
// Conventions every subcommand keeps: `--help` prints its usage; with no
// file named it reads standard input; exit status 0 for success, 1 when the
// input had problems (invalid or unencodable characters, no match, not
// well-formed), 2 for usage errors (unknown option or codec, unreadable
// file) and for running out of memory, with a one-line message on stderr
// that starts "zntext: COMMAND: " (report()). `--version` prints the version.
#pragma once

#include <zntext/core.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ZnTool {

enum ExitCode { Success = 0, InputProblem = 1, UsageError = 2 };

struct Command {
    const char *name;      // as typed: "transcode", "xml"
    const char *summary;   // one line for `zntext --help`
    const char *usage;     // the full text for `zntext NAME --help`
    int (*run)(const std::vector<std::string> &args);  // arguments after the name
    bool ownsDashH = false;                            // "-h" is one of the command's options, not a request for help
};

// Registers a command at start-up; define one static instance per command:
//   static ZnTool::Registration reg({"name", "summary", "usage", &run});
struct Registration {
    explicit Registration(const Command &command);
};

const std::vector<Command> &commands();

// The version every command reports for --version.
const char *version();

// Names the command that runs, for the prefix of its messages; main() sets it.
void setCommandName(const std::string &name);
// Prints "zntext: COMMAND: MESSAGE" to stderr (after flushing standard
// output, so that the message lands after what was written before it). A
// message that already starts with "COMMAND: " gets the prefix once.
void report(const std::string &message);
// report(message), then UsageError.
int usageError(const std::string &message);
// Whether args holds "--help" or "-h" (then prints `usage` and the caller returns Success).
// Arguments after "--" are not looked at. main() asks this before it calls a
// command's run(), so run() needs no check of its own.
bool wantsHelp(const std::vector<std::string> &args, const char *usage, bool dashHIsHelp = true);
// Whether args holds "--version" before any "--".
bool wantsVersion(const std::vector<std::string> &args);

// Reads a whole file ("-" or empty for standard input); false with a message on failure.
bool readFile(const std::string &path, std::string *out, std::string *error);

// Reads a file or standard input block by block; the callback gets each block.
// Returns false (with a message) when the file cannot be opened or read.
bool readBlocks(const std::string &path, std::size_t blockSize,
                bool (*onBlock)(const char *data, std::size_t size, void *context), void *context,
                std::string *error);

// Writes bytes to standard output; false on a write error.
bool writeOut(const char *data, std::size_t size);
inline bool writeOut(const std::string &s) { return writeOut(s.data(), s.size()); }

}  // namespace ZnTool
