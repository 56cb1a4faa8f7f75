// ICU's charset detector on each file named on the command line: prints
// "FILE: NAME" (or "FILE: ?"), for bench/detect/evaluate.py.
// Build: g++ -O2 icu_detect.cpp $(pkg-config --cflags --libs icu-i18n)

#include <unicode/ucsdet.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return 2;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        status = U_ZERO_ERROR;
        ucsdet_setText(detector, bytes.data(), int32_t(bytes.size()), &status);
        const UCharsetMatch *match = ucsdet_detect(detector, &status);
        const char *name = match && U_SUCCESS(status) ? ucsdet_getName(match, &status) : nullptr;
        std::printf("%s: %s\n", argv[i], name && U_SUCCESS(status) ? name : "?");
    }
    ucsdet_close(detector);
    return 0;
}
