// Where the test corpora are (the W3C XML conformance suite, the JSON test
// suites and long real-world XML documents). They are too large for the
// repository: a build finds them through ZNTEXT_CORPORA_DIR, the environment
// variable when it is set when the program runs, else the CMake cache
// variable of the same name (by default ../shared/corpora beside the
// source tree). Used by the tests and the benchmarks.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>

inline std::string znCorporaDir()
{
    const char *env = std::getenv("ZNTEXT_CORPORA_DIR");
    return env && *env ? std::string(env) : std::string(ZN_CORPORA_DIR);
}

// The path of `relative` (a file or folder) under the corpora.
inline std::string znCorpusPath(const std::string &relative)
{
    return znCorporaDir() + "/" + relative;
}

inline bool znCorpusExists(const std::string &relative)
{
    struct stat st;
    return ::stat(znCorpusPath(relative).c_str(), &st) == 0;
}

// The one message for a missing corpus, naming the variable that finds it.
inline std::string znCorpusMissing(const std::string &relative)
{
    return "corpus " + relative + " not found under " + znCorporaDir() +
           ": set ZNTEXT_CORPORA_DIR (environment or CMake cache variable) to a copy of the corpora";
}

// Where the corpora must be there (CI sets ZNTEXT_REQUIRE_CORPORA=1), a
// missing one fails the test instead of skipping it.
inline bool znCorporaRequired()
{
    const char *env = std::getenv("ZNTEXT_REQUIRE_CORPORA");
    return env && *env && std::string(env) != "0";
}

// In a GoogleTest body: skips the test (or fails it, see above) unless the
// corpus `relative` is there.
#define ZN_REQUIRE_CORPUS(relative)                                                                                    \
    do {                                                                                                               \
        if (!znCorpusExists(relative)) {                                                                               \
            if (znCorporaRequired())                                                                                   \
                FAIL() << znCorpusMissing(relative);                                                                   \
            GTEST_SKIP() << znCorpusMissing(relative);                                                                 \
        }                                                                                                              \
    } while (0)
