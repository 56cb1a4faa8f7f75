// find_matches: prints every match of a regular expression in a UTF-8 file
// (or standard input), one line per match: its position in UTF-16 units, its
// text and the text of each capture.
//
//   find_matches PATTERN [FILE]     e.g. find_matches '([A-Z][a-z]+) ([A-Z][a-z]+)' README.md
//
// It shows ZnRegExp::globalMatch: a range of match objects, which reads the
// ZnRegExp only (threads may share one), and stops with a reason when a
// search cannot finish (a subject too long, a back reference too costly).

#include <zntext/regexp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s PATTERN [FILE]\n", argv[0]);
        return 2;
    }
    std::string bytes;
    if (argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
            return 2;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    const ZnRegExp rx(ZnString::fromUtf8(argv[1]));
    if (!rx.isValid()) {
        std::fprintf(stderr, "%s: bad pattern: %s\n", argv[0], rx.errorString().toStdString().c_str());
        return 2;
    }
    const ZnString text = ZnString::fromUtf8(bytes.data(), ZnSizeType(bytes.size()));
    long count = 0;
    ZnRegExpMatchRange matches = rx.globalMatch(text);
    auto it = matches.begin();
    for (; it != matches.end(); ++it) {
        std::printf("%d: %s", it->capturedStart(), it->captured().toStdString().c_str());
        for (int k = 1; k <= it->captureCount(); ++k)
            std::printf("  \\%d=%s", k, it->captured(k).isNull() ? "(unset)" : it->captured(k).toStdString().c_str());
        std::printf("\n");
        ++count;
    }
    if (it.matchError() != ZnRegExp::NoMatchError) {
        std::fprintf(stderr, "%s: search stopped after %ld matches: %s\n", argv[0], count,
                     it.matchError() == ZnRegExp::SubjectTooLong ? "the text is too long"
                                                                 : "the pattern needs too much work");
        return 2;
    }
    std::fprintf(stderr, "%ld matches\n", count);
    return count > 0 ? 0 : 1;
}
