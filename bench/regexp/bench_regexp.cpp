// Counting every match in about 8 MB of text, zntext against std::regex,
// POSIX regexec, PCRE2 (interpreter and JIT) and RE2, and replacing every
// match against std::regex_replace and pcre2_substitute, in one run.
//
// Each measurement runs in a child process under a 10 s cap (backtracking
// engines may take exponential time or overflow their stack on the
// pathological pattern); a capped or failed run is reported as an error
// instead of a time. Throughput is MB/s of the UTF-8 text (ASCII here, so
// the UTF-16 text zntext searches has as many units). The counts are
// reported too: leftmost-longest engines (zntext, POSIX) and leftmost-first
// ones (std::regex, PCRE2, RE2) may count differently on alternations.
#include <zntext/regexp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex.h>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef ZN_HAVE_PCRE2
// Has to be defined before pcre2.h is included: it makes the plain pcre2_ names stand for the
// 8-bit library, which takes the char text used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef ZN_HAVE_RE2
#include <re2/re2.h>
#endif

namespace {

// Counted by the parent from just after the fork, so the untimed setup in the child uses up part
// of it too.
constexpr double CapSeconds = 10.0;

// English-like prose with names, -ing and -ed words, in lines of about 70 bytes.
const std::string &prose()
{
    // Built on the first call and kept, so later callers and forked children share the same
    // string.
    static const std::string text = [] {
        static const char *words[] = {
            "the",    "of",     "and",      "to",      "a",         "in",        "that",    "it",      "was",
            "he",     "his",    "with",     "had",     "for",       "you",       "not",     "at",      "on",
            "said",   "have",   "which",    "from",    "upon",      "there",     "one",     "all",     "been",
            "were",   "Holmes", "Watson",   "Baker",   "Street",    "London",    "morning", "evening", "looking",
            "walked", "turned", "asked",    "nothing", "something", "during",    "being",   "opened",  "stopped",
            "thing",  "small",  "little",   "door",    "window",    "house",     "room",    "table",   "letter",
            "HOLMES", "holmes", "Lestrade", "Hudson",  "Moriarty",  "Inspector", "Doctor",  "Mr",      "Mrs",
            "could",  "would",  "should",   "very",    "quite",     "only",      "into",    "then",    "than",
            "friend", "case",   "matter",   "police",  "night",     "hand",      "face",    "eyes",    "time"};
        // The fixed seed makes the text the same in each run. Taking remainders of the raw
        // generator output, rather than a standard distribution, keeps it the same across standard
        // libraries as well.
        std::mt19937 rng(1887);
        std::string s;
        s.reserve(8u << 20);
        std::size_t lineStart = 0;
        while (s.size() < (8u << 20)) {
            const char *w = words[rng() % (sizeof words / sizeof words[0])];
            s += w;
            if (rng() % 11 == 0)
                s += rng() % 2 ? "," : ".";
            // The check comes after a word is added, so a line overshoots the limit a little. With
            // words of up to 9 letters and perhaps a punctuation mark, a line has 71 to 81 bytes
            // before its newline.
            if (s.size() - lineStart > 70) {
                s += '\n';
                lineStart = s.size();
            } else {
                s += ' ';
            }
        }
        return s;
    }();
    return text;
}

// Runs of 25 to 35 "a", one run in eight ending in "b", separated by spaces.
const std::string &runs()
{
    static const std::string text = [] {
        std::mt19937 rng(42);
        std::string s;
        s.reserve(8u << 20);
        while (s.size() < (8u << 20)) {
            // A run of n letters with no "b" is what hurts a backtracking engine on (a|aa)*b,
            // since it may try each way to split the run into ones and twos. For n = 3 there are 3
            // ways, for n = 30 already 1,346,269, and that from a single starting position.
            s.append(25 + rng() % 11, 'a');
            if (rng() % 8 == 0)
                s += 'b';
            s += ' ';
        }
        return s;
    }();
    return text;
}

// One pattern with the text it is searched in; textFor() turns the two last flags into a text. The
// name becomes part of the benchmark's name.
struct Case {
    const char *name;
    const char *pattern;
    bool caseInsensitive;
    bool pathological;
    // The default lets entries for the other texts leave this out. When set, it takes precedence
    // over pathological in textFor().
    bool licences = false; // searched in the licence texts
};

// The same pattern string goes to each engine, so it has to stay within syntax they share; \b in a
// POSIX pattern is a GNU extension. In "dotstar" the compiler turns \n into a real newline byte,
// which keeps a match within one line.
const Case cases[] = {
    {"literal", "Holmes", false, false},
    {"literal_i", "holmes", true, false},
    {"alternation5", "Holmes|Watson|Lestrade|Hudson|Moriarty", false, false},
    {"classrun", "[a-z]+ing", false, false},
    {"captures2", "([A-Z][a-z]+) ([A-Z][a-z]+)", false, false},
    {"wordboundary", "\\b[a-z]+ed\\b", false, false},
    {"dotstar", "Holmes[^\n]*Watson", false, false},
    {"pathological", "(a|aa)*b", false, true},
    // Over licence texts, where these words occur.
    {"lic_literal", "License", false, false, true},
    {"lic_literal_i", "software", true, false, true},
    {"lic_alternation5", "program|license|copyright|source|warranty", false, false, true},
    {"lic_classrun", "[a-z]+ing", false, false, true},
    {"lic_captures2", "([A-Z][a-z]+) ([A-Z][a-z]+)", false, false, true},
    {"lic_the", "\\bthe\\b", false, false, true},
};

// Crosses the pipe as raw bytes, so it must stay trivially copyable: a std::string member would
// carry a pointer that means nothing in the parent. At about 136 bytes it fits the pipe's buffer,
// so the child can write it and exit before the parent reads.
struct Outcome {
    long long count; // -1: the engine failed (message in `error`)
    double seconds;
    // The size is repeated as 120 in the snprintf calls of the benchmarks below; change them
    // together.
    char error[120];
};

// Runs `work` in a child under the time cap, after `setup` (untimed, in
// the child: memory it writes is the child's own, not pages shared with the
// parent that the first write would copy).
template <typename Setup, typename Work> Outcome capped(Setup setup, Work work)
{
    // The child measures itself and sends an Outcome through the pipe; the parent waits for it to
    // end, then reads. A crash or endless search therefore costs one result and not the whole
    // program.
    int fds[2];
    Outcome out{-1, 0, "pipe failed"};
    if (pipe(fds) != 0)
        return out;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Outcome r{-1, 0, ""};
        // Runs before the clock is read, so its cost stays out of the reported seconds.
        setup();
        const auto t0 = std::chrono::steady_clock::now();
        r.count = work(r.error);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ssize_t ignored = write(fds[1], &r, sizeof r);
        (void)ignored;
        // Unlike exit(), this runs no exit handlers and flushes no stdio buffers, so output the
        // parent had pending at the fork isn't printed a second time.
        _exit(0);
    }
    // The parent has to give up its write end. Otherwise the read below would wait forever after a
    // child that died without writing, instead of seeing the end of the pipe.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(CapSeconds);
    int status = 0;
    bool done = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call returns 0 while the child is still running. The 2 ms sleep between
        // polls doesn't blur the result, because the child took the time itself.
        if (waitpid(child, &status, WNOHANG) == child) {
            done = true;
            break;
        }
        usleep(2000);
    }
    if (!done) {
        kill(child, SIGKILL);
        // Collects the killed child, so that it doesn't remain as a zombie for the rest of the
        // run.
        waitpid(child, &status, 0);
        std::snprintf(out.error, sizeof out.error, "no answer within %.0f s", CapSeconds);
    } else if (read(fds[0], &out, sizeof out) != ssize_t(sizeof out)) {
        // A short read means the child ended before sending its result. The signal is 0 when it
        // exited without being killed by one.
        std::snprintf(out.error, sizeof out.error, "crashed (signal %d)", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // A partial read may have overwritten the count, so it is set back to the value that
        // report() takes for failure.
        out.count = -1;
    }
    close(fds[0]);
    return out;
}

// For work that needs no preparation in the child.
template <typename Work> Outcome capped(Work work)
{
    return capped([] {}, work);
}

void report(benchmark::State &state, const Outcome &o, std::size_t bytes)
{
    if (o.count < 0) {
        state.SkipWithError(o.error);
        return;
    }
    // Hands over the child's own time. The benchmarks are registered with UseManualTime, so
    // forking, setup and polling don't enter the reported time.
    state.SetIterationTime(o.seconds);
    state.counters["matches"] = double(o.count);
    // A plain value, not a rate counter. 8,388,608 bytes in 0.5 s show as about 16.8 MB/s.
    state.counters["MB/s"] = double(bytes) / 1e6 / o.seconds;
}

// The system's licence texts repeated to about 8 MB (the prose when there are none).
const std::string &licences()
{
    static const std::string text = [] {
        std::string one;
        for (const char *name : {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "Artistic", "MPL-2.0", "GFDL-1.3"}) {
            // Which of these texts are installed differs between systems, and missing ones are
            // skipped. Rates and counts of the lic_ cases are therefore comparable within one
            // machine, not necessarily between two.
            std::FILE *f = std::fopen((std::string("/usr/share/common-licenses/") + name).c_str(), "rb");
            if (!f)
                continue;
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                one.append(buffer, n);
            std::fclose(f);
        }
        if (one.empty())
            return prose();
        std::string s;
        while (s.size() < (8u << 20))
            s += one;
        // Trims the last copy so that the text has the same size whichever files were found; it
        // may end in the middle of a word.
        s.resize(8u << 20);
        return s;
    }();
    return text;
}

const std::string &textFor(const Case &c)
{
    return c.licences ? licences() : c.pathological ? runs() : prose();
}

void BM_zntext(benchmark::State &state, const Case &c)
{
    const std::string &text = textFor(c);
    // Converted once in the parent, so the timed child doesn't pay for it. Building the
    // expression, in contrast, happens inside the timed part here and for the other engines.
    const ZnString subject = ZnString::fromUtf8(text.data(), ZnSizeType(text.size()));
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   ZnRegExp rx(ZnString::fromUtf8(c.pattern),
                               c.caseInsensitive ? Zn::CaseInsensitive : Zn::CaseSensitive);
                   long long n = 0;
                   int pos = 0;
                   while ((pos = rx.indexIn(subject, pos)) >= 0) {
                       ++n;
                       // Goes on behind the match: one at 100 with length 6 continues at 106. An
                       // empty match moves on by one, or the same position would be found again
                       // without end.
                       pos += rx.matchedLength() > 0 ? rx.matchedLength() : 1;
                   }
                   return n;
               }),
               text.size());
    }
}

void BM_std_regex(benchmark::State &state, const Case &c)
{
    const std::string &text = textFor(c);
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   auto flags = std::regex::ECMAScript;
                   if (c.caseInsensitive)
                       flags |= std::regex::icase;
                   // An exception thrown here or during the search has no handler, so it aborts
                   // the child and appears as a crash with the abort signal.
                   const std::regex rx(c.pattern, flags);
                   long long n = 0;
                   // A default-constructed iterator marks the end. The iterator steps past empty
                   // matches by itself, so no manual advance is needed.
                   for (auto it = std::sregex_iterator(text.begin(), text.end(), rx); it != std::sregex_iterator();
                        ++it)
                       ++n;
                   return n;
               }),
               text.size());
    }
}

void BM_posix(benchmark::State &state, const Case &c)
{
    const std::string &text = textFor(c);
    for (auto _ : state) {
        report(state, capped([&](char *error) {
                   regex_t rx;
                   if (regcomp(&rx, c.pattern, REG_EXTENDED | (c.caseInsensitive ? REG_ICASE : 0)) != 0) {
                       std::snprintf(error, 120, "regcomp failed");
                       return -1LL;
                   }
                   long long n = 0;
                   regmatch_t m[1];
                   const char *p = text.c_str();
                   int flags = 0;
                   while (regexec(&rx, p, 1, m, flags) == 0) {
                       ++n;
                       // Offsets are relative to p, not to the start of the text: a match from 10
                       // to 16 moves p by 16. After an empty match p goes one byte past it, so
                       // that the loop makes progress.
                       p += m[0].rm_eo > m[0].rm_so ? m[0].rm_eo : m[0].rm_so + 1;
                       // From the second search on, p is no longer the start of the text, and this
                       // keeps ^ from matching there.
                       flags = REG_NOTBOL;
                       // An empty match at the very end puts p one past the terminating NUL, where
                       // regexec must not read.
                       if (p > text.c_str() + text.size())
                           break;
                   }
                   regfree(&rx);
                   return n;
               }),
               text.size());
    }
}

#ifdef ZN_HAVE_PCRE2
// Shared by the interpreter and JIT benchmarks, which differ in the extra compile step alone;
// pcre2_match uses the JIT code by itself once there is some.
void pcre2Count(benchmark::State &state, const Case &c, bool jit)
{
    const std::string &text = textFor(c);
    for (auto _ : state) {
        report(state, capped([&](char *error) {
                   int code;
                   PCRE2_SIZE offset;
                   pcre2_code *rx = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED,
                                                  c.caseInsensitive ? PCRE2_CASELESS : 0, &code, &offset, nullptr);
                   if (!rx) {
                       std::snprintf(error, 120, "compile failed");
                       return -1LL;
                   }
                   // Fails when the library was built without JIT support or can't use it here.
                   // Reporting an error keeps the interpreter's speed from being shown under the
                   // JIT's name.
                   if (jit && pcre2_jit_compile(rx, PCRE2_JIT_COMPLETE) != 0) {
                       std::snprintf(error, 120, "JIT unavailable");
                       return -1LL;
                   }
                   pcre2_match_data *md = pcre2_match_data_create_from_pattern(rx, nullptr);
                   long long n = 0;
                   PCRE2_SIZE pos = 0;
                   for (;;) {
                       // The whole text is passed with a start offset instead of a shifted
                       // pointer, so \b at pos can still look at the byte before it.
                       const int r =
                           pcre2_match(rx, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos, 0, md, nullptr);
                       if (r == PCRE2_ERROR_NOMATCH)
                           break;
                       // Other errors than "no match", such as reaching the match limit on the
                       // pathological pattern, turn the count into -1, so a partial count isn't
                       // reported as a result.
                       if (r < 0) {
                           PCRE2_UCHAR message[100];
                           pcre2_get_error_message(r, message, sizeof message);
                           std::snprintf(error, 120, "%s", reinterpret_cast<const char *>(message));
                           n = -1;
                           break;
                       }
                       const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
                       ++n;
                       // The first two entries are the start and end of the whole match. As in the
                       // other loops, an empty match advances by one.
                       pos = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
                       // A start offset equal to the length is still valid and can find an empty
                       // match at the end; a larger one is an error in PCRE2.
                       if (pos > text.size())
                           break;
                   }
                   pcre2_match_data_free(md);
                   pcre2_code_free(rx);
                   return n;
               }),
               text.size());
    }
}
void BM_pcre2_interp(benchmark::State &state, const Case &c)
{
    pcre2Count(state, c, false);
}
void BM_pcre2_jit(benchmark::State &state, const Case &c)
{
    pcre2Count(state, c, true);
}
#endif

#ifdef ZN_HAVE_RE2
void BM_re2(benchmark::State &state, const Case &c)
{
    const std::string &text = textFor(c);
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   RE2::Options options;
                   options.set_case_sensitive(!c.caseInsensitive);
                   const RE2 rx(c.pattern, options);
                   // A view of the text, not a copy, so m below points into text as well.
                   re2::StringPiece input(text);
                   re2::StringPiece m;
                   long long n = 0;
                   std::size_t pos = 0;
                   // Asks for one submatch, the whole match, so RE2 doesn't have to report the
                   // capture groups.
                   while (pos <= text.size() && rx.Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
                       ++n;
                       // m carries a pointer and a length but no offset, so the position comes
                       // from the distance to the start of the text.
                       const std::size_t begin = std::size_t(m.data() - text.data());
                       pos = m.size() > 0 ? begin + m.size() : begin + 1;
                   }
                   return n;
               }),
               text.size());
    }
}
#endif

// One value searching each of the first 100,000 lines of the prose in
// turn (a long-lived value, as a grep over a file uses it): the per-search
// cost and any growth of the value's state show here.
const Case longLivedCases[] = {
    {"longlived_classrun", "[a-z]+ing", false, false},
    {"longlived_end", "d$", false, false},
    {"longlived_captures", "([A-Z][a-z]+) ([A-Z][a-z]+)", false, false},
};

// Returns exactly count lines without their newlines, starting over from the top when the prose
// runs out. With at most 82 bytes a line, newline included, the 8 MiB hold over 102,000 lines, so
// 100,000 are taken in one pass.
std::vector<std::string> proseLines(std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (lines.size() < count) {
        std::size_t end = prose().find('\n', at);
        if (end == std::string::npos) {
            at = 0;
            continue;
        }
        lines.push_back(prose().substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

constexpr std::size_t LongLivedSearches = 100000;

void BM_zntext_longlived(benchmark::State &state, const Case &c)
{
    const std::vector<std::string> lines = proseLines(LongLivedSearches);
    // The sum of the line lengths, without the newlines that proseLines() removed, since those
    // aren't searched.
    std::size_t bytes = 0;
    for (const std::string &l : lines)
        bytes += l.size();
    // Stays empty in the parent: the setup fills the child's copy after the fork. Each child thus
    // starts from an empty vector and builds its own strings.
    std::vector<ZnString> subjects;
    for (auto _ : state) {
        report(state,
               capped(
                   [&] {
                       for (const std::string &l : lines)
                           subjects.push_back(ZnString::fromUtf8(l.data(), ZnSizeType(l.size())));
                   },
                   [&](char *) {
                       // Built once, inside the timed part, and used for all lines, so what it
                       // keeps between searches is carried from line to line.
                       const ZnRegExp rx(ZnString::fromUtf8(c.pattern));
                       long long n = 0;
                       // Adds 1 for a line with a match, however many it has, so "matches" is a
                       // number of lines here and not comparable with the count/ cases.
                       for (const ZnString &s : subjects)
                           n += rx.indexIn(s) >= 0;
                       return n;
                   }),
               bytes);
    }
}

#ifdef ZN_HAVE_RE2
void BM_re2_longlived(benchmark::State &state, const Case &c)
{
    const std::vector<std::string> lines = proseLines(LongLivedSearches);
    std::size_t bytes = 0;
    for (const std::string &l : lines)
        bytes += l.size();
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   // As in the zntext version, one expression serves all lines. The lines need no
                   // conversion for RE2, so there is no setup step.
                   const RE2 rx(c.pattern);
                   long long n = 0;
                   re2::StringPiece m;
                   for (const std::string &l : lines)
                       n += rx.Match(l, 0, l.size(), RE2::UNANCHORED, &m, 1);
                   return n;
               }),
               bytes);
    }
}
#endif

// Replacing every "the" and every -ing word.
const Case replaceCases[] = {
    {"replace_word", "the", false, false},
    {"replace_classrun", "[a-z]+ing", false, false},
};

void BM_zntext_replace(benchmark::State &state, const Case &c)
{
    const ZnString subject = ZnString::fromUtf8(prose().data(), ZnSizeType(prose().size()));
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   const ZnRegExp rx(ZnString::fromUtf8(c.pattern));
                   // The count is the length of the result, so the "matches" counter shows a size
                   // in the replace benchmarks. Engines that replace the same matches show the
                   // same number, since the text is ASCII. The pattern "the" also matches inside
                   // words such as "then" and "there".
                   return (long long)rx.replaceIn(subject, ZnString(u"X")).size();
               }),
               prose().size());
    }
}

void BM_std_regex_replace(benchmark::State &state, const Case &c)
{
    for (auto _ : state) {
        report(state, capped([&](char *) {
                   const std::regex rx(c.pattern);
                   // Builds and returns a new string, so allocating the output is timed, as the
                   // output buffer is in the PCRE2 version.
                   return (long long)std::regex_replace(prose(), rx, "X").size();
               }),
               prose().size());
    }
}

#ifdef ZN_HAVE_PCRE2
void BM_pcre2_substitute(benchmark::State &state, const Case &c)
{
    for (auto _ : state) {
        report(state, capped([&](char *error) {
                   int code;
                   PCRE2_SIZE offset;
                   pcre2_code *rx = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED, 0,
                                                  &code, &offset, nullptr);
                   // The replacement is one byte and the matches have at least three, so the
                   // output can't outgrow the input. The spare bytes leave room for the
                   // terminating NUL that pcre2_substitute adds, even when nothing is replaced.
                   std::string out(prose().size() + 16, '\0');
                   // Goes in as the capacity of the buffer and comes back as the length of the
                   // result without the NUL.
                   PCRE2_SIZE size = out.size();
                   const int r =
                       pcre2_substitute(rx, reinterpret_cast<PCRE2_SPTR>(prose().data()), prose().size(), 0,
                                        PCRE2_SUBSTITUTE_GLOBAL, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>("X"), 1,
                                        reinterpret_cast<PCRE2_UCHAR *>(&out[0]), &size);
                   // Freed before the result is checked, so that the failure path releases it too.
                   pcre2_code_free(rx);
                   if (r < 0) {
                       std::snprintf(error, 120, "substitute failed (%d)", r);
                       return -1LL;
                   }
                   return (long long)size;
               }),
               prose().size());
    }
}
#endif

// Fixes each benchmark at one iteration, which means one child process. Left to choose the number
// itself, the library would repeat cases that may each take up to the full cap.
void registerAll()
{
    for (const Case &c : cases) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark(("count/" + n + "/zntext").c_str(), BM_zntext, c)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("count/" + n + "/std_regex").c_str(), BM_std_regex, c)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("count/" + n + "/posix").c_str(), BM_posix, c)->UseManualTime()->Iterations(1);
#ifdef ZN_HAVE_PCRE2
        benchmark::RegisterBenchmark(("count/" + n + "/pcre2_interp").c_str(), BM_pcre2_interp, c)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("count/" + n + "/pcre2_jit").c_str(), BM_pcre2_jit, c)
            ->UseManualTime()
            ->Iterations(1);
#endif
#ifdef ZN_HAVE_RE2
        benchmark::RegisterBenchmark(("count/" + n + "/re2").c_str(), BM_re2, c)->UseManualTime()->Iterations(1);
#endif
    }
    // These names already carry their group as a prefix, so nothing like "count/" is put in front.
    for (const Case &c : longLivedCases) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark((n + "/zntext").c_str(), BM_zntext_longlived, c)->UseManualTime()->Iterations(1);
#ifdef ZN_HAVE_RE2
        benchmark::RegisterBenchmark((n + "/re2").c_str(), BM_re2_longlived, c)->UseManualTime()->Iterations(1);
#endif
    }
    for (const Case &c : replaceCases) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark((n + "/zntext").c_str(), BM_zntext_replace, c)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark((n + "/std_regex").c_str(), BM_std_regex_replace, c)
            ->UseManualTime()
            ->Iterations(1);
#ifdef ZN_HAVE_PCRE2
        benchmark::RegisterBenchmark((n + "/pcre2").c_str(), BM_pcre2_substitute, c)->UseManualTime()->Iterations(1);
#endif
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Building the texts before any fork lets the children inherit them. The replace benchmarks
    // call prose() inside the timed work, where a first call would add the making of the text to
    // an engine's time.
    prose();
    runs();
    licences();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
