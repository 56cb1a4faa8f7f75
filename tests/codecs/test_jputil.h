// Helpers of the Japanese codec tests: byte and text literals in hex dumps,
// conversions with and without a state, decoding in pieces, a scoped
// "UNICODEMAP_JP", and codecs made under one.
#pragma once

#include <zntext/codecs.h>

#include "codecs/cjk/eucjp.h"
#include "codecs/cjk/jis.h"
#include "codecs/cjk/jpunicodeconv.h"
#include "codecs/cjk/sjis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace JpTest {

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

// Decodes `in` through one decoder in pieces cut at `cuts` (ascending offsets).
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

// Sets "UNICODEMAP_JP" (or removes it, for null) for the lifetime of the
// object, then puts back what was there.
class ScopedUnicodeMap {
public:
    explicit ScopedUnicodeMap(const char *value)
    {
        if (const char *old = std::getenv("UNICODEMAP_JP"))
            saved = old;
        if (value)
            setenv("UNICODEMAP_JP", value, 1);
        else
            unsetenv("UNICODEMAP_JP");
    }
    ~ScopedUnicodeMap()
    {
        if (saved)
            setenv("UNICODEMAP_JP", saved->c_str(), 1);
        else
            unsetenv("UNICODEMAP_JP");
    }
    ScopedUnicodeMap(const ScopedUnicodeMap &) = delete;
    ScopedUnicodeMap &operator=(const ScopedUnicodeMap &) = delete;

private:
    std::optional<std::string> saved;
};

// The three codecs made while "UNICODEMAP_JP" held `map` (null: unset). They
// stand in front of the built-in ones in the registry until destroyed.
struct JpCodecs {
    explicit JpCodecs(const char *map)
    {
        ZnTextCodec::codecForMib(106); // the built-in codecs first, under the outer environment
        ScopedUnicodeMap scope(map);
        eucJp = std::make_unique<ZnEucJpCodec>();
        jis = std::make_unique<ZnJisCodec>();
        sjis = std::make_unique<ZnSjisCodec>();
    }
    std::unique_ptr<ZnEucJpCodec> eucJp;
    std::unique_ptr<ZnJisCodec> jis;
    std::unique_ptr<ZnSjisCodec> sjis;
};

inline std::unique_ptr<ZnJpUnicodeConv> converter(unsigned int rule)
{
    ScopedUnicodeMap scope(nullptr);
    return std::unique_ptr<ZnJpUnicodeConv>(ZnJpUnicodeConv::createConverter(int(rule)));
}

} // namespace JpTest
