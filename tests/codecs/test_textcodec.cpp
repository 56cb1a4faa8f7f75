// One-shot conversions, canEncode, and the stateful encoder and decoder,
// over the Unicode codecs (and Latin-1 for the dispatch of the decoder).

#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {
// The lookup is checked with a non-fatal EXPECT because ASSERT expands to a plain return, which a
// function with a return value cannot use; a failed lookup is reported by name and null is passed
// on. Callers do not delete the result, unlike the encoders and decoders made from it, which the
// tests hold in unique_ptr.
ZnTextCodec *codec(const char *name)
{
    ZnTextCodec *c = ZnTextCodec::codecForName(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}
}  // namespace

TEST(UnicodeCodecs, NamesNumbersAndAliases)
{
    struct Row {
        const char *name;
        int mib;
    } rows[] = {{"UTF-8", 106},     {"UTF-16", 1015},   {"UTF-16BE", 1013}, {"UTF-16LE", 1014},
                {"UTF-32", 1017},   {"UTF-32BE", 1018}, {"UTF-32LE", 1019}};
    for (const Row &r : rows) {
        ZnTextCodec *c = ZnTextCodec::codecForMib(r.mib);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->codecName(), r.name);
        // Pointers are compared, so lookup by name and lookup by number must lead to the same
        // object, not merely to equal codecs.
        EXPECT_EQ(ZnTextCodec::codecForName(r.name), c);
        EXPECT_TRUE(c->aliases().isEmpty());
    }
}

TEST(UnicodeCodecs, FixedOrdersAndOneShotTails)
{
    // The length is passed explicitly because the input contains a NUL byte: 00 41 is "A" in
    // big-endian order.
    EXPECT_EQ(codec("UTF-16BE")->toUnicode(ZnByteArray("\0A", 2)), "A");
    EXPECT_EQ(codec("UTF-16LE")->toUnicode(ZnByteArray("A\0", 2)), "A");
    // The literal is split because a hex escape swallows every hex digit that follows, and "A" is
    // one.
    EXPECT_EQ(codec("UTF-16")->toUnicode(ZnByteArray("\xff\xfe" "A\0", 4)), "A");
    EXPECT_EQ(codec("UTF-32")->toUnicode(ZnByteArray("\0\0\xfe\xff\0\0\0A", 8)), "A");
    // Without a state a truncated sequence is replaced at once.
    EXPECT_EQ(codec("UTF-8")->toUnicode("ab\xe2\x82"), ZnString::fromUtf8("ab\xef\xbf\xbd"));
    // The detecting forms write a mark so that their output round-trips.
    const ZnString text = ZnString::fromUtf8("z\xf0\x9f\x98\x80");
    for (const char *name : {"UTF-16", "UTF-32", "UTF-16LE", "UTF-32BE", "UTF-8"})
        EXPECT_EQ(codec(name)->toUnicode(codec(name)->fromUnicode(text)), text) << name;
    // The mark FE FF is followed by 00 41, so the expected output is big-endian whatever the
    // host's byte order.
    EXPECT_EQ(codec("UTF-16")->fromUnicode(ZnString("A")), ZnByteArray("\xfe\xff\0A", 4));
}

TEST(TextDecoder, HoldsIncompleteSequences)
{
    std::unique_ptr<ZnTextDecoder> d(codec("UTF-8")->makeDecoder());
    // E2 82 are the first two of the three bytes of U+20AC. The decoder returns nothing yet and
    // keeps them until AC arrives in the next call.
    EXPECT_EQ(d->toUnicode("\xe2\x82", 2), "");
    EXPECT_TRUE(d->needsMoreData());
    EXPECT_EQ(d->toUnicode("\xac", 1), ZnString::fromUtf8("\xe2\x82\xac"));
    EXPECT_FALSE(d->needsMoreData());
    EXPECT_FALSE(d->hasFailure());
    // FF cannot start or continue a UTF-8 sequence, so it is replaced at once instead of being
    // held for more input.
    EXPECT_EQ(d->toUnicode("\xff", 1), ZnString::fromUtf8("\xef\xbf\xbd"));
    EXPECT_TRUE(d->hasFailure());

    // A null pointer gives a null string whatever the length says, while a valid pointer with
    // length 0 gives an empty string that is not null.
    EXPECT_TRUE(d->toUnicode(nullptr, 5).isNull());
    ZnString empty = d->toUnicode("abc", 0);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
}

TEST(TextDecoder, AppendsForUtf8AndReplacesOtherwise)
{
    std::unique_ptr<ZnTextDecoder> utf8(codec("UTF-8")->makeDecoder());
    ZnString target = ZnString::fromUtf8("ab");
    utf8->toUnicode(&target, "xy", 2);
    EXPECT_EQ(target, "abxy");
    // The first call adds nothing to the target; the two pending bytes live in the decoder, so the
    // same decoder must receive the rest.
    utf8->toUnicode(&target, "\xe2\x82", 2);
    utf8->toUnicode(&target, "\xac", 1);
    EXPECT_EQ(target, ZnString::fromUtf8("abxy\xe2\x82\xac"));

    std::unique_ptr<ZnTextDecoder> latin1(codec("ISO-8859-1")->makeDecoder());
    ZnString other = ZnString::fromUtf8("ab");
    // Here the old "ab" is dropped. A caller that collects pieces through this overload can rely
    // on appending only with UTF-8.
    latin1->toUnicode(&other, "x\xe9", 2);
    EXPECT_EQ(other, ZnString::fromUtf8("x\xc3\xa9"));

    std::unique_ptr<ZnTextDecoder> utf16(codec("UTF-16LE")->makeDecoder());
    ZnString third = ZnString::fromUtf8("ab");
    utf16->toUnicode(&third, "x\0", 2);
    EXPECT_EQ(third, "x");
}

TEST(TextEncoder, EmptyNullAndFailures)
{
    std::unique_ptr<ZnTextEncoder> e(codec("UTF-8")->makeEncoder());
    ZnByteArray empty = e->fromUnicode(ZnString());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(e->fromUnicode(ZnStringView()).isNull());
    // A low surrogate with no high one before it has no encoding, so U+FFFD is written as EF BF BD
    // and the encoder records a failure.
    const char16_t lone = 0xdc00;
    EXPECT_EQ(e->fromUnicode(ZnStringView(&lone, 1)), ZnByteArray("\xef\xbf\xbd"));
    EXPECT_TRUE(e->hasFailure());

    std::unique_ptr<ZnTextEncoder> nulls(codec("ISO-8859-1")->makeEncoder(ZnTextCodec::InvalidAsNull));
    // U+20AC lies outside Latin-1. With InvalidAsNull it becomes one NUL byte, which the explicit
    // length 1 keeps in the expected value; the default encoder below writes "?".
    EXPECT_EQ(nulls->fromUnicode(ZnString::fromUtf8("\xe2\x82\xac")), ZnByteArray("\0", 1));
    EXPECT_TRUE(nulls->hasFailure());
    std::unique_ptr<ZnTextEncoder> marks(codec("ISO-8859-1")->makeEncoder());
    EXPECT_EQ(marks->fromUnicode(ZnString::fromUtf8("\xe2\x82\xac")), "?");
}

TEST(TextCodec, CanEncode)
{
    EXPECT_TRUE(codec("ISO-8859-1")->canEncode(ZnChar(char16_t(0xe9))));
    EXPECT_FALSE(codec("ISO-8859-1")->canEncode(ZnChar(char16_t(0x20ac))));
    EXPECT_TRUE(codec("UTF-8")->canEncode(ZnString::fromUtf8("\xf0\x9f\x98\x80")));
    // A surrogate alone cannot be encoded, although the pair that forms U+1F600 in the check above
    // can.
    EXPECT_FALSE(codec("UTF-8")->canEncode(ZnChar(char16_t(0xd800))));
    EXPECT_FALSE(codec("UTF-16")->canEncode(ZnString::fromUtf16(u"a\xdc00", 2)));
}

// Every Unicode codec through a decoder: one piece and random pieces give
// the same text and the same count.
TEST(TextDecoder, RandomPiecesMatchOnePiece)
{
    // The fixed seed makes the sequence of inputs repeatable, so a failing round comes back on the
    // next run.
    std::mt19937 rng(11);
    for (const char *name : {"UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "UTF-32", "UTF-32BE", "UTF-32LE"}) {
        ZnTextCodec *c = codec(name);
        for (int round = 0; round < 300; ++round) {
            std::string bytes;
            // Lengths run from 0 to 39, so empty input is covered. About three bytes in four come
            // from a short fixed set and the rest are arbitrary.
            for (unsigned i = 0, n = rng() % 40; i < n; ++i)
                bytes.push_back(char(rng() % 4 ? "\0\x41\xd8\xdc\xfe\xff\xe2\x82\xac\xf0\x9f"[rng() % 11] : rng()));
            std::unique_ptr<ZnTextDecoder> whole(c->makeDecoder());
            const ZnString expected = whole->toUnicode(bytes.data(), int(bytes.size()));
            std::unique_ptr<ZnTextDecoder> pieces(c->makeDecoder());
            ZnString got;
            for (std::size_t at = 0; at < bytes.size();) {
                // Pieces are 1 to 5 bytes long, clamped to what is left, so cuts can fall inside a
                // code unit, a byte order mark or a multi-byte sequence.
                std::size_t n = 1 + rng() % 5;
                n = std::min(n, bytes.size() - at);
                got.append(pieces->toUnicode(bytes.data() + at, int(n)));
                at += n;
            }
            ASSERT_EQ(got, expected) << name << " " << testing::PrintToString(bytes);
            ASSERT_EQ(pieces->invalidCount(), whole->invalidCount()) << name;
            // Equal text is not enough: both decoders must also agree on whether an unfinished
            // sequence is still pending at the end.
            ASSERT_EQ(pieces->needsMoreData(), whole->needsMoreData()) << name;
        }
    }
}
