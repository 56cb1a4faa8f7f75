// Helpers of the Japanese codec tests, beside codec_testutil.h's: a scoped
// "UNICODEMAP_JP", and codecs and converters made under one.
#pragma once

#include <zntext/codecs.h>

#include "codecs/codec_testutil.h"

#include "codecs/cjk/eucjp.h"
#include "codecs/cjk/jis.h"
#include "codecs/cjk/jpunicodeconv.h"
#include "codecs/cjk/sjis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace JpTest {

using namespace CodecTest;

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
