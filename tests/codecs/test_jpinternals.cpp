// The Japanese conversion rules and codecs are internal to the library
// (hidden symbols), so this file compiles them into the test binary as well:
// the tests construct converters for each rule and codecs under a chosen
// "UNICODEMAP_JP", and read the generated tables directly. Codecs made here
// register in the library's registry like any other.

#include "codecs/cjk/eucjp.cpp"
#include "codecs/cjk/jis.cpp"
#include "codecs/cjk/jpunicodeconv.cpp"
#include "codecs/cjk/sjis.cpp"
