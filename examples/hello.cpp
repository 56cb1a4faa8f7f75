// hello: reads a text file in any encoding the codec registry knows (UTF-16
// with a byte-order mark unless told otherwise) and prints it as UTF-8, with
// a line on standard error about what it found.
//
//   hello FILE [CODEC]        e.g. hello examples/data/greeting-utf16.txt
//
// It shows the usual way through the library: look a codec up by name, feed
// the bytes to a ZnTextDecoder (in pieces, as they would come from a file or
// a socket), and encode the text with another codec.

#include <zntext/codecs.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [CODEC]\n", argv[0]);
        return 2;
    }
    const char *codecName = argc > 2 ? argv[2] : "UTF-16";
    // Look-ups are lenient: "utf16", "UTF_16" and "UTF-16" find the same codec.
    const ZnTextCodec *source = ZnTextCodec::codecForName(codecName);
    const ZnTextCodec *utf8 = ZnTextCodec::codecForMib(106);
    if (!source) {
        std::fprintf(stderr, "%s: no codec is called \"%s\"\n", argv[0], codecName);
        return 2;
    }

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // A decoder keeps what a piece ends in the middle of for the next piece,
    // so cutting the input every 7 bytes changes nothing in the text.
    ZnTextDecoder decoder(source);
    ZnString text;
    for (std::size_t at = 0; at < bytes.size(); at += 7)
        text += decoder.toUnicode(bytes.data() + at, int(std::min<std::size_t>(7, bytes.size() - at)));

    const ZnByteArray out = utf8->fromUnicode(text);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fprintf(stderr, "%s: %lld bytes of %s, %lld UTF-16 units, %lld invalid%s\n", argv[0], (long long)bytes.size(),
                 source->codecName().constData(), (long long)text.size(), (long long)decoder.invalidCount(),
                 decoder.needsMoreData() ? ", cut off at the end" : "");
    return decoder.hasFailure() || decoder.needsMoreData() ? 1 : 0;
}
