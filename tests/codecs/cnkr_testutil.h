// Helpers of the Chinese and Korean codec tests, beside codec_testutil.h's:
// tables of fixed cases, the one-piece-against-pieces check for stateful
// decoding, and the regeneration check of a generated table.
#pragma once

#include "codecs/codec_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace CnKrTest {

using namespace CodecTest;

inline ZnTextCodec *codec(const char *name)
{
    ZnTextCodec *c = ZnTextCodec::codecForName(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// `bytes` in `codec` and the `text` they stand for, either way round, with
// the replacements the conversion counts.
struct FixedCase {
    const char *codec;
    std::string bytes;
    std::u16string text;
    int invalid;
};

// Each case decodes in one call with a state to its text, counting its
// replacements and leaving nothing pending.
template <std::size_t N> void expectDecodes(const FixedCase (&cases)[N])
{
    for (const FixedCase &c : cases) {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(decode(codec(c.codec), c.bytes, &state)), hex(c.text)) << c.codec << ": " << hex(c.bytes);
        EXPECT_EQ(state.invalidCount, c.invalid) << c.codec << ": " << hex(c.bytes);
        EXPECT_EQ(state.pendingCount, 0) << c.codec << ": " << hex(c.bytes);
    }
}

// Each case's text encodes in one call with a state to its bytes, counting
// its replacements and leaving nothing pending.
template <std::size_t N> void expectEncodes(const FixedCase (&cases)[N])
{
    for (const FixedCase &c : cases) {
        ZnTextCodec::State state;
        EXPECT_EQ(hex(encode(codec(c.codec), c.text, &state)), hex(c.bytes)) << c.codec << ": " << hex(c.text);
        EXPECT_EQ(state.invalidCount, c.invalid) << c.codec << ": " << hex(c.text);
        EXPECT_EQ(state.pendingCount, 0) << c.codec << ": " << hex(c.text);
    }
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
