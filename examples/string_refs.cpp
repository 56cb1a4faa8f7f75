// string_refs: reads "key = value" settings, one per line ('#' starts a
// comment), and prints them sorted by key with their line numbers. The lines,
// keys and values are ZnStringRef ranges of the one string holding the file:
// splitting and trimming them copies no characters.
//
//   string_refs FILE           e.g. string_refs data/settings.conf
//
// Exit status: 0 success, 1 a line is not a setting, 2 usage errors.

#include <zntext/stringref.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Setting {
    ZnStringRef key, value;
    int line;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 2;
    }
    // The references point into `text`: it must outlive them and not change.
    const ZnString text =
        ZnString::fromUtf8(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));

    std::vector<Setting> settings;
    int status = 0;
    int number = 0;
    for (const ZnStringRef &whole : ZnStringRef(&text).split(ZnChar(u'\n'))) {
        ++number;
        const int hash = whole.indexOf(ZnChar(u'#'));
        const ZnStringRef line = (hash >= 0 ? whole.left(hash) : whole).trimmed();
        if (line.isEmpty())
            continue;
        const int equals = line.indexOf(ZnChar(u'='));
        if (equals <= 0) {
            std::cerr << argv[1] << ":" << number << ": not a setting: " << line.toString() << "\n";
            status = 1;
            continue;
        }
        settings.push_back({line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), number});
    }
    std::stable_sort(settings.begin(), settings.end(),
                     [](const Setting &a, const Setting &b) { return a.key.compare(b.key) < 0; });
    for (const Setting &s : settings)
        std::cout << s.key.toString() << " = " << s.value.toString() << "  (line " << s.line << ", at unit "
                  << s.value.position() << ")\n";
    return status;
}
