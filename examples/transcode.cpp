// transcode: converts a file from one encoding to another, writing the text to
// standard output and, on standard error, where the input was invalid and how
// many characters the target encoding could not hold.
//
//   transcode FROM TO [FILE]      e.g. transcode UTF-8 UTF-16 data/broken-utf8.txt
//
// Exit status: 0 clean, 1 the input had invalid bytes or characters TO cannot
// encode (they became replacement characters), 2 usage errors.

#include <zntext/codecs.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FROM TO [FILE]\n", argv[0]);
        return 2;
    }
    const ZnTextCodec *from = ZnTextCodec::codecForName(argv[1]);
    const ZnTextCodec *to = ZnTextCodec::codecForName(argv[2]);
    if (!from || !to) {
        std::fprintf(stderr, "%s: no codec is called \"%s\"\n", argv[0], from ? argv[2] : argv[1]);
        return 2;
    }
    std::ifstream file;
    if (argc == 4) {
        file.open(argv[3], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[3]);
            return 2;
        }
    }
    std::istream &in = argc == 4 ? file : std::cin;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char *name = argc == 4 ? argv[3] : "<stdin>";

    // One decoder and one encoder for the whole input: fed in pieces, they
    // carry a sequence cut at a piece's end over to the next piece.
    ZnTextDecoder decoder(from);
    ZnTextEncoder encoder(to);
    const std::size_t piece = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const int n = int(std::min(piece, bytes.size() - at));
        const ZnByteArray out = encoder.fromUnicode(decoder.toUnicode(bytes.data() + at, n));
        std::cout.write(out.constData(), std::streamsize(out.size()));
    }
    std::cout.flush();

    int status = 0;
    if (decoder.hasFailure()) {
        // The decoder remembers where, in all it was given, the first one began.
        std::fprintf(stderr, "%s: %lld invalid %s sequences, the first at byte %lld\n", name,
                     (long long)decoder.invalidCount(), from->codecName().constData(),
                     (long long)decoder.firstInvalidOffset());
        status = 1;
    }
    if (decoder.needsMoreData()) {
        std::fprintf(stderr, "%s: the input ends inside a %s sequence\n", name, from->codecName().constData());
        status = 1;
    }
    if (encoder.hasFailure()) {
        std::fprintf(stderr, "%s: %lld characters %s cannot encode, the first at character %lld\n", name,
                     (long long)encoder.invalidCount(), to->codecName().constData(),
                     (long long)encoder.firstInvalidOffset());
        status = 1;
    }
    return status;
}
