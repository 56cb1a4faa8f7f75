// Helpers of the codec tests: byte literals, hex dumps that show where two
// conversions part, one-call conversions with and without a state, decoding
// in pieces through one decoder, and reading a file whole.
#pragma once

#include <zntext/codecs.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace CodecTest {

inline std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(char(b));
    return s;
}

inline std::string hex(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

inline std::string hex(const std::u16string &s)
{
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

inline std::u16string decode(const ZnTextCodec *c, const std::string &in, ZnTextCodec::State *state = nullptr)
{
    ZnString s = c->toUnicode(in.data(), int(in.size()), state);
    return std::u16string(s.utf16(), std::size_t(s.size()));
}

inline std::string encode(const ZnTextCodec *c, const std::u16string &in, ZnTextCodec::State *state = nullptr)
{
    ZnByteArray b = c->fromUnicode(reinterpret_cast<const ZnChar *>(in.data()), int(in.size()), state);
    return b.toStdString();
}

// Decodes `in` through one decoder in pieces cut at `cuts` (ascending
// offsets; empty pieces are not fed); gives the decoder's count of invalid
// input and whether it waits for more data at the end.
inline std::u16string decodeInPieces(const ZnTextCodec *c, const std::string &in, const std::vector<size_t> &cuts,
                                     ZnSizeType *invalid = nullptr, bool *pending = nullptr)
{
    ZnTextDecoder decoder(c);
    std::u16string out;
    size_t from = 0;
    std::vector<size_t> all = cuts;
    all.push_back(in.size());
    for (size_t to : all) {
        if (to > from) {
            ZnString s = decoder.toUnicode(in.data() + from, int(to - from));
            out.append(s.utf16(), std::size_t(s.size()));
        }
        from = to;
    }
    if (invalid)
        *invalid = decoder.invalidCount();
    if (pending)
        *pending = decoder.needsMoreData();
    return out;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace CodecTest
