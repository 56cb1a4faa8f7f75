// Split points: pieces cut where splitPoint says decode to the whole's text.

#include "codecs/codec_testutil.h"

#include <gtest/gtest.h>

#include <random>

using CodecTest::bytes;
using CodecTest::decode;
using CodecTest::encode;

namespace {

// Text of many scripts and line ends; each codec writes what it can of it.
const std::u16string sample = u"Plain ASCII, caf\u00e9 \u00fcber na\u00efve\r\n"
                              u"\u041f\u0440\u0438\u0432\u0435\u0442 \u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 "
                              u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \uff8a\uff9d\uff76\uff78\n"
                              u"\u4e2d\u6587\u6587\u672c \ud55c\uad6d\uc5b4 \u0939\u093f\u0928\u094d\u0926\u0940 "
                              u"\u0ba4\u0bae\u0bbf\u0bb4\u0bcd \U0001F600 \u20ac 12345\n";

// The codec that decodes the pieces after the first: the detecting UTF-16
// and UTF-32 take their byte order from the stream's mark.
const ZnTextCodec *codecForLaterPieces(const ZnTextCodec *codec, const std::string &stream)
{
    const ZnByteArray name = codec->codecName();
    const bool little = stream.size() >= 2 && static_cast<unsigned char>(stream[0]) == 0xff && static_cast<unsigned char>(stream[1]) == 0xfe;
    if (name == "UTF-16")
        return ZnTextCodec::codecForName(little ? "UTF-16LE" : "UTF-16BE");
    if (name == "UTF-32")
        return ZnTextCodec::codecForName(little ? "UTF-32LE" : "UTF-32BE");
    return codec;
}

} // namespace

TEST(SplitPoint, PiecesDecodeToTheTextOfTheWhole)
{
    std::mt19937 random(7);
    for (int mib : ZnTextCodec::availableMibs()) {
        const ZnTextCodec *codec = ZnTextCodec::codecForMib(mib);
        std::string stream;
        for (int copy = 0; copy < 8; ++copy)
            stream += encode(codec, sample);
        const ZnSizeType size = ZnSizeType(stream.size());
        if (codec->splitPoint(stream.data(), size, 0) < 0)
            continue;
        const std::u16string whole = decode(codec, stream);
        const ZnTextCodec *later = codecForLaterPieces(codec, stream);
        for (int trial = 0; trial < 200; ++trial) {
            const ZnSizeType offset = ZnSizeType(random() % (stream.size() + 1));
            const ZnSizeType cut = codec->splitPoint(stream.data(), size, offset);
            ASSERT_GE(cut, offset) << codec->codecName().constData();
            ASSERT_LE(cut, size);
            const std::u16string pieces =
                decode(codec, stream.substr(0, std::size_t(cut))) + decode(later, stream.substr(std::size_t(cut)));
            ASSERT_EQ(pieces, whole) << codec->codecName().constData() << " cut at " << cut << " for " << offset;
        }
    }
}

TEST(SplitPoint, Rules)
{
    struct Case {
        const char *codec;
        std::string data;
        ZnSizeType offset;
        ZnSizeType expected;
    };
    const Case cases[] = {
        {"windows-1252", "abc", 1, 1},
        {"UTF-8", bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), 2, 5},  // inside a four-byte sequence
        {"UTF-8", bytes({0x80, 0x80, 0x80, 0x80, 0x80}), 0, 3},      // a run of strays: at most three skipped
        {"UTF-16LE", bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0}), 3, 6},  // past the low surrogate
        {"UTF-16", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), 4, 6},        // order from the mark
        {"UTF-16", bytes({0xD8, 0x3D, 0xDE, 0x00}), 1, 4},                    // unmarked: big-endian
        {"UTF-32LE", bytes({'a', 0, 0, 0, 'b', 0, 0, 0}), 1, 4},
        {"Shift_JIS", bytes({0x82, 0xA0, 0x82, 0xA2, ' ', 'x'}), 1, 4},       // the space stands alone
        {"Shift_JIS", bytes({0x82, 0xA0, 0x82, 0xA2}), 1, 4},                 // none follows: the end
        {"GB18030", bytes({0x81, 0x30, 0x81, 0x30, '\n'}), 0, 4},
        {"EUC-JP", bytes({0xA4, 0xA2, 'A', 0xA4, 0xA4}), 1, 2},
        {"ISO-2022-JP", "abc", 1, -1},
        {"UTF-8", "abc", 4, -1},
    };
    for (const Case &c : cases) {
        const ZnTextCodec *codec = ZnTextCodec::codecForName(c.codec);
        ASSERT_NE(codec, nullptr) << c.codec;
        EXPECT_EQ(codec->splitPoint(c.data.data(), ZnSizeType(c.data.size()), c.offset), c.expected)
            << c.codec << " at " << c.offset;
    }
}
