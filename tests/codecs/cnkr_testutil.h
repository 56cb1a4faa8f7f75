// Helpers of the Chinese and Korean codec tests: byte and text literals,
// conversions with and without a state, the one-piece-against-pieces check
// for stateful decoding, and the regeneration check of a generated table.
#pragma once

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace CnKrTest {

inline ZnTextCodec *codec(const char *name)
{
    ZnTextCodec *c = ZnTextCodec::codecForName(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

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

// Decodes `in` through one decoder in pieces cut at `cuts` (ascending offsets).
inline std::u16string decodeInPieces(const ZnTextCodec *c, const std::string &in, const std::vector<size_t> &cuts,
                                     ZnSizeType *invalid = nullptr)
{
    ZnTextDecoder decoder(c);
    std::u16string out;
    size_t from = 0;
    std::vector<size_t> all = cuts;
    all.push_back(in.size());
    for (size_t to : all) {
        ZnString s = decoder.toUnicode(in.data() + from, int(to - from));
        out.append(s.utf16(), std::size_t(s.size()));
        from = to;
    }
    if (invalid)
        *invalid = decoder.invalidCount();
    return out;
}

// ASCII long enough to take the vector paths, put before the samples that
// are cut into pieces.
const std::string markup = "<p class=\"sample\">0123456789 ";

// Checks that a decoder fed `in` in two pieces, cut at every position, and in
// single bytes gives what one piece gives.
inline void expectSplitsAgree(const ZnTextCodec *c, const std::string &in)
{
    ZnSizeType wholeInvalid = 0;
    const std::u16string whole = decodeInPieces(c, in, {}, &wholeInvalid);
    for (size_t cut = 1; cut < in.size(); ++cut) {
        ZnSizeType invalid = 0;
        EXPECT_EQ(hex(decodeInPieces(c, in, {cut}, &invalid)), hex(whole)) << "cut at " << cut << " of " << hex(in);
        EXPECT_EQ(invalid, wholeInvalid) << "cut at " << cut;
    }
    std::vector<size_t> every;
    for (size_t i = 1; i < in.size(); ++i)
        every.push_back(i);
    EXPECT_EQ(hex(decodeInPieces(c, in, every)), hex(whole)) << "byte by byte: " << hex(in);
}

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs gen/<script> into a temporary folder and compares its output with the
// committed codecs/cjk/tables/<file>. Skips when Python or the mapping tables
// are not on this machine.
inline void expectTableIsCurrent(const char *script, const char *file)
{
    const std::string source = ZN_SOURCE_DIR;
    const std::string mappings = std::string(ZN_SHARED_DIR) + "/data/mappings";
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    if (!std::ifstream(mappings + "/SOURCE.md") && !std::ifstream(mappings + "/whatwg/SOURCE.md"))
        GTEST_SKIP() << "no mapping tables at " << mappings;
    char dir[] = "/tmp/zntext-gen-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string command = "cd '" + source + "' && python3 gen/" + script + " --mappings '" + mappings +
                                "' --out '" + dir + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string fresh = readFile(std::string(dir) + "/" + file);
    const std::string committed = readFile(source + "/codecs/cjk/tables/" + file);
    std::remove((std::string(dir) + "/" + file).c_str());
    std::remove(dir);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == committed) << "codecs/cjk/tables/" << file << " is out of date: run python3 gen/" << script;
}

} // namespace CnKrTest
