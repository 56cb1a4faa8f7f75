// json_block: reads a JSON document, stores it as a binary JSON block, reads
// the block back and writes the document out as JSON text again, checking on
// the way that nothing changed.
//
//   json_block FILE [BLOCK]    e.g. json_block data/inventory.json /tmp/inventory.zbjs
//
// With BLOCK, the block is also written to that file (it can be read back in
// place later with ZnBinaryJson::fromRawData). Exit status: 0 success, 1 the
// JSON is invalid or the round trip changed it, 2 usage errors.

#include <zntext/binaryjson.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [BLOCK]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Text to tree: failures are reported through the error record, never thrown.
    ZnJsonParseError error;
    const ZnJsonDocument document = ZnJsonDocument::fromJson(ZnByteArrayView(text), &error);
    if (document.isNull()) {
        std::cerr << argv[1] << ": byte " << error.offset << ": " << error.errorString() << "\n";
        return 1;
    }

    // Tree to block and back. fromBinaryData checks the block before reading
    // it, so a damaged or hostile block gives a null document, not a crash.
    // An empty top-level container makes no block at all.
    const ZnByteArray block = ZnBinaryJson::toBinaryData(document);
    const ZnJsonDocument again = block.isEmpty() ? document : ZnBinaryJson::fromBinaryData(block);
    if (again != document) {
        std::cerr << argv[1] << ": the document read back from the block differs\n";
        return 1;
    }
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << block;
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 2;
        }
    }
    std::cerr << text.size() << " bytes of JSON, a block of " << block.size() << " bytes\n";
    std::cout << again.toJson(ZnJsonDocument::Indented);
    return 0;
}
