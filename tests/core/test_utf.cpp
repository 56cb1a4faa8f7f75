// The UTF-8, UTF-16 and UTF-32 converters: exact vectors, ICU as an
// independent reference on random input, the vector paths against the plain
// loops compiled here, and the stateful property: any split of the input
// through one state gives what one piece gives.

#include <zntext/core.h>

#include "corelib/utf8decoder_p.h"
#include "corelib/utf8encoder_p.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

namespace {

using State = ZnStringConverterBase::State;
using Bytes = std::string;
using Units = std::u16string;

// The view takes its length from the string, so NUL bytes inside the input are decoded too. A null
// state is allowed: each call then stands alone and holds nothing for a later one.
Units decodeUtf8(const Bytes &in, State *state)
{
    return ZnUtf8::convertToUnicode(ZnByteArrayView(in.data(), ZnSizeType(in.size())), state).toStdU16String();
}

// Feeds the input to one decoder piece by piece through the same state and joins the outputs. The
// cuts must be ascending offsets no greater than the input's size. For example {1, 3} on five
// bytes gives the pieces [0,1), [1,3) and [3,5). Two equal cuts give an empty piece.
Units decodeInPieces(const Bytes &in, const std::vector<std::size_t> &cuts, State *state,
                     Units (*decode)(const Bytes &, State *))
{
    Units out;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        out += decode(in.substr(at, cut - at), state);
        at = cut;
    }
    // The rest after the last cut is decoded even when it is empty, so a cut at the very end also
    // tests a call with no bytes.
    out += decode(in.substr(at), state);
    return out;
}

// Two draws in three pick from the table and the third takes any byte value. The shift by eight
// takes the value from other bits of the draw than the lowest ones.
Bytes randomBytes(std::mt19937 &rng, std::size_t n)
{
    // Mostly bytes that take part in UTF-8 sequences, so that almost-valid
    // input is common.
    static const unsigned char interesting[] = {0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
                                                0xdf, 0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    Bytes s;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned r = rng();
        s.push_back(char(r % 3 ? interesting[(r >> 8) % sizeof interesting] : (r >> 8) & 0xff));
    }
    return s;
}

// The reference decoder. ICU writes U+FFFD for ill-formed input and reports how many it wrote
// through `substitutions`, which the tests compare with the state's invalidCount.
Units icuFromUtf8(const Bytes &in, int32_t *substitutions)
{
    // UTF-16 needs no more units than UTF-8 needs bytes, and a bad byte gives at most one U+FFFD,
    // so the input size is enough. The four extra units keep the buffer non-empty for empty input
    // and leave room for ICU's terminator.
    std::vector<UChar> buf(in.size() + 4);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buf.data(), int32_t(buf.size()), &len, in.data(), int32_t(in.size()), 0xfffd,
                         substitutions, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    return Units(buf.data(), buf.data() + len);
}

// The reference encoder, the reverse of icuFromUtf8: lone surrogates come out as the three bytes
// of U+FFFD and are counted in `substitutions`.
Bytes icuToUtf8(const Units &in, int32_t *substitutions)
{
    // Three bytes per unit is the worst case: a single unit or a replacement takes at most three
    // bytes, and a surrogate pair takes four bytes for two units.
    std::vector<char> buf(in.size() * 3 + 4);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(buf.data(), int32_t(buf.size()), &len, in.data(), int32_t(in.size()), 0xfffd,
                       substitutions, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    return Bytes(buf.data(), buf.data() + len);
}

}  // namespace

// A maximal subpart is the longest start of a well-formed sequence, and it gets one U+FFFD as a
// whole. E2 82 41 gives one replacement and then A, because E2 82 could still have become a
// character. E0 80 80 gives three, because 80 may not follow E0 and so each byte fails by itself.
TEST(Utf8, DecodesVectorsWithOneReplacementPerMaximalSubpart)
{
    struct Case {
        Bytes in;
        Units out;
        int invalid;
    } cases[] = {
        {"", u"", 0},
        {"A", u"A", 0},
        {"\xc3\xa9", u"\u00e9", 0},
        {"\xe2\x82\xac", u"\u20ac", 0},
        {"\xf0\x9f\x98\x80", u"\U0001F600", 0},
        {"\xf4\x8f\xbf\xbf", u"\U0010FFFF", 0},
        {"\xc0\x80", u"\ufffd\ufffd", 2},                  // overlong
        {"\xe0\x80\x80", u"\ufffd\ufffd\ufffd", 3},        // overlong three-byte
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", 3},        // encoded surrogate
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", 4},  // above U+10FFFF
        {"\xe2\x82\x41", u"\ufffdA", 1},                   // broken by an ASCII byte
        {"\xf0\x9f\x98", u"\ufffd", 1},                    // truncated at the end
        {"\x80\xbf", u"\ufffd\ufffd", 2},
        {"\xfe\xff", u"\ufffd\ufffd", 2},
        {"a\xf8\x88\x80\x80\x80z", u"a\ufffd\ufffd\ufffd\ufffd\ufffdz", 5},
    };
    for (const Case &c : cases) {
        // OneShot says that no further input follows, so a truncated tail such as F0 9F 98 is
        // replaced and counted at once instead of being held. Hence pendingCount must end at zero
        // in each case.
        State state(ZnStringConverterBase::OneShot);
        EXPECT_EQ(decodeUtf8(c.in, &state), c.out) << "input " << testing::PrintToString(c.in);
        EXPECT_EQ(state.invalidCount, c.invalid) << "input " << testing::PrintToString(c.in);
        EXPECT_EQ(state.pendingCount, 0);
    }
}

TEST(Utf8, InvalidAsNullReplacesWithZero)
{
    // The first flag is wrapped in Flags so that the two are combined as a flag set and not as
    // plain enumerators.
    State state(ZnStringConverterBase::Flags(ZnStringConverterBase::OneShot) | ZnStringConverterBase::InvalidAsNull);
    // The expected text needs its explicit length of three: without it the string would end at the
    // NUL that stands for the bad byte.
    EXPECT_EQ(decodeUtf8("a\xc0z", &state), Units(u"a\0z", 3));
    EXPECT_EQ(state.invalidCount, 1);

    // The same flag on the encoding side. OneShot is not needed here, since the z after the high
    // surrogate already settles that no low half follows.
    State encoder(ZnStringConverterBase::InvalidAsNull);
    const char16_t lone[] = {u'a', 0xd800, u'z'};
    ZnByteArray bytes = ZnUtf8::convertFromUnicode(ZnStringView(lone, 3), &encoder);
    EXPECT_EQ(bytes, ZnByteArray("a\0z", 3));
    EXPECT_EQ(encoder.invalidCount, 1);
}

// The seed is fixed, so a failing round comes back on every run. Lengths run from 0 to 79 bytes,
// so empty input is covered as well.
TEST(Utf8, RandomInputMatchesIcu)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        const Bytes in = randomBytes(rng, rng() % 80);
        int32_t icuSubs = 0;
        const Units expected = icuFromUtf8(in, &icuSubs);
        State state(ZnStringConverterBase::OneShot);
        // ASSERT ends the test at the first difference, and the printed input is enough to
        // reproduce it alone.
        ASSERT_EQ(decodeUtf8(in, &state), expected) << testing::PrintToString(in);
        ASSERT_EQ(state.invalidCount, icuSubs) << testing::PrintToString(in);
    }
}

TEST(Utf8, EncodingRandomUnitsMatchesIcu)
{
    std::mt19937 rng(99);
    // Both sides of each limit: 7F/80 and 7FF/800 where the UTF-8 length changes, D7FF/D800 and
    // DFFF/E000 around the surrogates, and DBFF/DC00 between high and low halves. Neighbours drawn
    // from here often form valid pairs by chance.
    static const char16_t pool[] = {u'a', u'~', 0x7f, 0x80, 0x7ff, 0x800, 0x20ac, 0xd7ff, 0xd800, 0xdbff,
                                    0xdc00, 0xdfff, 0xe000, 0xfffd, 0xffff};
    for (int round = 0; round < 3000; ++round) {
        Units in;
        for (unsigned i = 0, n = rng() % 60; i < n; ++i)
            in.push_back(rng() % 4 ? pool[rng() % (sizeof pool / 2)] : char16_t(rng()));
        int32_t icuSubs = 0;
        const Bytes expected = icuToUtf8(in, &icuSubs);
        State state(ZnStringConverterBase::OneShot);
        // The view is built from pointer and size because the random units may include zero.
        ZnByteArray out = ZnUtf8::convertFromUnicode(ZnStringView(in.data(), ZnSizeType(in.size())), &state);
        ASSERT_EQ(out.toStdString(), expected);
        ASSERT_EQ(state.invalidCount, icuSubs);
    }
}

// Long texts of mostly well-formed sequences with sparse damage: these run
// through the vector steps, which only see windows of 64 bytes and more.
TEST(Utf8, LongDamagedTextMatchesIcu)
{
    std::mt19937 rng(42);
    // ED 9F BF and EE 80 80 are U+D7FF and U+E000, the nearest valid neighbours of the surrogates.
    // EF BF BD is a genuine U+FFFD, which must pass through without being counted as invalid. The
    // index below is taken modulo 11, the size of this table.
    static const char *const pieces[] = {"a", " ", "z.", "\xc3\xa9", "\xd0\x96", "\xe2\x82\xac", "\xe4\xbd\xa0",
                                         "\xed\x9f\xbf", "\xee\x80\x80", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"};
    // Stray continuation bytes, overlong forms, a surrogate, a value above U+10FFFF and sequences
    // cut short. A cut one such as C3 can be completed by a stray 80 that happens to follow, so
    // the expected result has to come from ICU and not from a count kept here. The index below is
    // modulo 10.
    static const char *const damage[] = {"\x80", "\xc0\xaf", "\xe0\x80\x80", "\xed\xa0\x80", "\xc3", "\xe2\x82",
                                         "\xf4\x90\x80\x80", "\xff", "\xdf", "\xef\xbf"};
    for (int round = 0; round < 2000; ++round) {
        Bytes in;
        const std::size_t target = 60 + rng() % 300;
        // One piece in `damageRate` is damaged on average. A rate of 1 makes the whole text
        // damage, since any number modulo 1 is 0, and a rate of 200 leaves long clean runs.
        const unsigned damageRate = 1 + rng() % 200;
        while (in.size() < target)
            in += rng() % damageRate == 0 ? damage[rng() % 10] : pieces[rng() % 11];
        int32_t icuSubs = 0;
        const Units expected = icuFromUtf8(in, &icuSubs);
        State state(ZnStringConverterBase::OneShot);
        ASSERT_EQ(decodeUtf8(in, &state), expected) << testing::PrintToString(in);
        ASSERT_EQ(state.invalidCount, icuSubs);
    }
}

// The ASCII fast path works in blocks of sixteen: put one non-ASCII
// character at every position of texts around the block sizes.
TEST(Utf8, FastPathBoundaries)
{
    for (std::size_t len : {1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u}) {
        for (std::size_t at = 0; at < len; ++at) {
            Bytes in(len, 'x');
            // One x becomes the two bytes CE A9, so the input grows to len + 1 bytes while the
            // expected text keeps len units. With len 16 and at 15, the sequence starts at the
            // last byte of the first block of sixteen and ends in the next.
            in.replace(at, 1, "\xce\xa9");  // U+03A9
            Units expected(len, u'x');
            expected[at] = 0x3a9;
            EXPECT_EQ(decodeUtf8(in, nullptr), expected) << len << " " << at;
            // The way back checks the encoder with the same single non-ASCII unit at each
            // position.
            ZnByteArray back = ZnUtf8::convertFromUnicode(ZnStringView(expected.data(), ZnSizeType(expected.size())));
            EXPECT_EQ(back.toStdString(), in) << len << " " << at;
        }
    }
}

namespace {

// The plain loops, built here without vector steps: what the library's
// vector steps must reproduce exactly.
Units plainDecode(const Bytes &in, State *state)
{
    // A byte yields at most one unit here, as the callers pass a fresh state with nothing held.
    // The extra element keeps data() usable for empty input.
    std::vector<ZnChar> buf(in.size() + 1);
    // The explicit template argument selects the decoder template from the private header, not the
    // helper of the same name above. It returns the end of what it wrote.
    ZnChar *end = decodeUtf8<NoVectorStep>(buf.data(), ZnByteArrayView(in.data(), ZnSizeType(in.size())), state);
    return Units(reinterpret_cast<const char16_t *>(buf.data()), std::size_t(end - buf.data()));
}

Bytes plainEncode(const Units &in, State *state)
{
    // The same bound as in icuToUtf8: three bytes for each unit, with a little to spare.
    std::vector<char> buf(in.size() * 3 + 4);
    char *end = encodeUtf8<NoEncodeStep>(buf.data(), ZnStringView(in.data(), ZnSizeType(in.size())), state);
    return Bytes(buf.data(), end);
}

// Encodes one code point by hand, independent of the library. U+20AC becomes E2 82 AC: 0x20ac >>
// 12 is 2, the middle six bits are 02 and the low six are 2C. It checks nothing, so the caller
// must keep out surrogates and values above U+10FFFF if the text is to be well-formed.
void appendUtf8(Bytes &s, char32_t c)
{
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xc0 | (c >> 6));
        s += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        s += char(0xe0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3f));
        s += char(0x80 | (c & 0x3f));
    } else {
        s += char(0xf0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3f));
        s += char(0x80 | ((c >> 6) & 0x3f));
        s += char(0x80 | (c & 0x3f));
    }
}

// A random code point of `length` UTF-8 bytes, the edges of each range often.
char32_t randomCodePoint(std::mt19937 &rng, int length)
{
    // First and last code point for each length, indexed by length - 1, so `length` must be from 1
    // to 4.
    static const char32_t low[] = {0, 0x80, 0x800, 0x10000}, high[] = {0x7f, 0x7ff, 0xffff, 0x10ffff};
    const char32_t lo = low[length - 1], hi = high[length - 1];
    char32_t c;
    // One draw in eight takes the lower edge and one the upper edge. The others are spread over
    // the whole range, both edges included.
    switch (rng() % 8) {
    case 0:
        c = lo;
        break;
    case 1:
        c = hi;
        break;
    default:
        c = lo + rng() % (hi - lo + 1);
    }
    // Only the three-byte range contains surrogates. They are moved to the code point just before
    // or just after the block, both of which also take three bytes, so the promised length holds.
    return ZnChar::isSurrogate(c) ? (rng() % 2 ? 0xd7ff : 0xe000) : c;
}

// Long well-formed text whose sequence lengths follow random weights (from
// all ASCII to all four-byte), then damaged at a random rate by bytes
// replaced, dropped or inserted, and sometimes cut in the last sequence.
Bytes randomMixedUtf8(std::mt19937 &rng, std::size_t size)
{
    // weights[k] is the share of sequences of k + 1 bytes. Each is set to zero at least one time
    // in four, so that some texts lack a length entirely.
    unsigned weights[4];
    for (unsigned &w : weights)
        w = rng() % 4 ? rng() % 10 : 0;
    // Makes the total at least 1, since it is used as a modulus below.
    weights[rng() % 4] += 1;
    // Often text of one- and two-byte sequences only, as in most scripts.
    if (rng() % 3 == 0) {
        // Clearing these two may remove the only weight that was set, so the two-byte weight is
        // raised afterwards to keep the total above zero.
        weights[2] = weights[3] = 0;
        weights[1] += 1;
    }
    const unsigned total = weights[0] + weights[1] + weights[2] + weights[3];
    Bytes s;
    while (s.size() < size) {
        // A weighted choice: r walks down the weights until it falls inside one. With weights {2,
        // 0, 3, 1} and r = 4, the first weight leaves 2, the zero weight is passed over, and 2 is
        // below 3, so the length is 3. As r starts below the total, the walk stops by length 4.
        unsigned r = rng() % total;
        int length = 1;
        while (r >= weights[length - 1])
            r -= weights[length++ - 1];
        appendUtf8(s, randomCodePoint(rng, length));
    }
    static const unsigned char bad[] = {0x80, 0xbf, 0xc0, 0xc1, 0xc2, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    // Whole sequences that are well-marked but overlong, surrogates or too large.
    static const char *const badSequences[] = {"\xc0\xaf",         "\xc1\xbf",         "\xe0\x80\xaf",
                                               "\xe0\x9f\xbf",     "\xed\xa0\x80",     "\xed\xbf\xbf",
                                               "\xf0\x80\x80\xaf", "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80",
                                               "\xf5\x80\x80\x80", "\xf7\xbf\xbf\xbf", "\xf8\x88\x80\x80\x80"};
    // Half of the texts stay undamaged. The zero that marks them also has to stop the loop below
    // before its modulo by damageRate.
    const unsigned damageRate = rng() % 2 ? 0 : 1 + rng() % 100;
    // The size is read again on each turn because the edits change it. After an erase the byte
    // that moved into place i is passed over, while the later bytes of an inserted sequence are
    // visited and may be damaged in turn.
    for (std::size_t i = 0; damageRate && i < s.size(); ++i) {
        if (rng() % damageRate)
            continue;
        const char b = char(bad[rng() % sizeof bad]);
        switch (rng() % 4) {
        case 0:
            s[i] = b;
            break;
        case 1:
            s.erase(i, 1);
            break;
        case 2:
            s.insert(i, 1, b);
            break;
        default:
            s.insert(i, badSequences[rng() % (sizeof badSequences / sizeof *badSequences)]);
        }
    }
    // Dropping the last byte leaves an unfinished sequence when the text ends in a multi-byte one,
    // which a stateful decoder holds and a OneShot one replaces.
    if (rng() % 4 == 0 && !s.empty())
        s.pop_back();
    return s;
}

} // namespace

// The vector steps work on 64-byte blocks from wherever the scalar path
// leaves off, on windows of 12 and 16 bytes: each text shifted against the
// blocks (an ASCII prefix of 0-63 bytes) and against the memory's alignment
// must give what the plain loop and ICU give, replacements and their count
// included.
TEST(Utf8, VectorDecoderMatchesPlainAndIcuAtEveryShift)
{
    std::mt19937 rng(2027);
    std::vector<char> memory;
    for (int round = 0; round < 300; ++round) {
        const Bytes text = randomMixedUtf8(rng, 64 + rng() % 200);
        // The step is random from 1 to 4, so one round tries only some of the shifts, and the many
        // rounds together spread over the range.
        for (std::size_t shift = 0; shift < 64; shift += 1 + rng() % 4) {
            const Bytes in = Bytes(shift, 'a') + text;
            int32_t icuSubs = 0;
            const Units expected = icuFromUtf8(in, &icuSubs);
            State plainState(ZnStringConverterBase::OneShot);
            // The plain loop is checked against ICU first. If only the later assertion on `got`
            // fails, the fault lies in what the library does beyond the plain loop.
            ASSERT_EQ(plainDecode(in, &plainState), expected) << testing::PrintToString(in);
            ASSERT_EQ(plainState.invalidCount, icuSubs);

            // The text is copied to start 0 to 15 bytes into the buffer, so the same bytes are
            // read from different addresses relative to a 16-byte boundary.
            const std::size_t align = shift % 16;
            memory.assign(in.size() + align, 0);
            std::copy(in.begin(), in.end(), memory.begin() + std::ptrdiff_t(align));
            State state(ZnStringConverterBase::OneShot);
            const Units got =
                ZnUtf8::convertToUnicode(ZnByteArrayView(memory.data() + align, ZnSizeType(in.size())), &state)
                    .toStdU16String();
            ASSERT_EQ(got, expected) << testing::PrintToString(in);
            ASSERT_EQ(state.invalidCount, icuSubs) << testing::PrintToString(in);
        }
    }
}

// A stateful decoder given long text in pieces: a piece may end inside any
// sequence (held, then finished or found broken by the next piece), next to
// or across a block boundary.
TEST(Utf8, LongTextInPiecesMatchesOnePiece)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        const Bytes in = randomMixedUtf8(rng, 130 + rng() % 100);
        // No OneShot here: a tail cut short stays pending at the end. All the ways of decoding
        // must then agree on the number of held bytes as well as on the output.
        State whole;
        const Units expected = decodeUtf8(in, &whole);
        State plain;
        ASSERT_EQ(plainDecode(in, &plain), expected);
        ASSERT_EQ(plain.invalidCount, whole.invalidCount);
        ASSERT_EQ(plain.pendingCount, whole.pendingCount);
        for (std::size_t cut = 1; cut < in.size(); ++cut) {
            // The second cut lies 1 to 80 bytes after the first, limited to the end. The middle
            // piece may therefore be a single byte inside a sequence or longer than a 64-byte
            // block, and the last piece may be empty.
            const std::size_t cut2 = std::min(in.size(), cut + 1 + rng() % 80);
            State pieces;
            ASSERT_EQ(decodeInPieces(in, {cut, cut2}, &pieces, decodeUtf8), expected)
                << testing::PrintToString(in) << " " << cut << " " << cut2;
            ASSERT_EQ(pieces.invalidCount, whole.invalidCount);
            ASSERT_EQ(pieces.pendingCount, whole.pendingCount);
        }
    }
}

namespace {

// Random UTF-16 whose code point lengths in UTF-8 follow random weights, with
// lone surrogates (high and low, at the very end too) at a random rate.
Units randomMixedUtf16(std::mt19937 &rng, std::size_t size)
{
    // Kinds 0 to 3 are code points of 1 to 4 UTF-8 bytes, and kind 4 is a single surrogate.
    unsigned weights[5];
    for (unsigned &w : weights)
        w = rng() % 4 ? rng() % 10 : 0;
    // Raises one of the four code point kinds, so the total is above zero and no text consists of
    // surrogates alone by its weights.
    weights[rng() % 4] += 1;
    // Replaces the weight drawn in the loop: two times in three there are no single surrogates at
    // all, otherwise the weight is 0, 1 or 2.
    weights[4] = rng() % 3 ? 0 : rng() % 3;
    const unsigned total = weights[0] + weights[1] + weights[2] + weights[3] + weights[4];
    Units s;
    while (s.size() < size) {
        unsigned r = rng() % total;
        int kind = 0;
        // The same walk down the weights as in randomMixedUtf8, here with the kind counted from
        // zero.
        while (r >= weights[kind])
            r -= weights[kind++];
        if (kind == 4) {
            // A high and a low half drawn one after the other form a valid pair, so callers must
            // find out which surrogates are really alone and not count the draws.
            s.push_back(char16_t((rng() % 2 ? 0xd800 : 0xdc00) + rng() % 0x400));
            continue;
        }
        const char32_t c = randomCodePoint(rng, kind + 1);
        // A pair is appended as a whole, so the text can end up one unit longer than the requested
        // size.
        if (c >= 0x10000) {
            s.push_back(ZnChar::highSurrogate(c));
            s.push_back(ZnChar::lowSurrogate(c));
        } else {
            s.push_back(char16_t(c));
        }
    }
    return s;
}

} // namespace

TEST(Utf8, VectorEncoderMatchesPlainAndIcuAtEveryShift)
{
    std::mt19937 rng(4242);
    std::vector<char16_t> memory;
    for (int round = 0; round < 400; ++round) {
        const Units text = randomMixedUtf16(rng, 16 + rng() % 150);
        // Shifts up to 19 units move the text across more than two of the encoder's groups of
        // eight. The random step of 1 to 3 varies which shifts a round tries.
        for (std::size_t shift = 0; shift < 20; shift += 1 + rng() % 3) {
            const Units in = Units(shift, u'a') + text;
            int32_t icuSubs = 0;
            const Bytes expected = icuToUtf8(in, &icuSubs);
            State plainState(ZnStringConverterBase::OneShot);
            ASSERT_EQ(plainEncode(in, &plainState), expected);
            ASSERT_EQ(plainState.invalidCount, icuSubs);

            // Units at odd addresses too: the vector loads are unaligned.
            const std::size_t align = shift % 8;
            // `align` counts units, so the text begins 0 to 14 bytes into the buffer.
            memory.assign(in.size() + align, 0);
            std::copy(in.begin(), in.end(), memory.begin() + std::ptrdiff_t(align));
            State state(ZnStringConverterBase::OneShot);
            const ZnByteArray got =
                ZnUtf8::convertFromUnicode(ZnStringView(memory.data() + align, ZnSizeType(in.size())), &state);
            ASSERT_EQ(got.toStdString(), expected) << testing::PrintToString(in);
            ASSERT_EQ(state.invalidCount, icuSubs);
        }
    }
}

// A pair split between two calls waits in the state, wherever the cut falls
// against the encoder's groups of four and eight units.
TEST(Utf8, EncodingInPiecesMatchesOnePiece)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 40; ++round) {
        const Units in = randomMixedUtf16(rng, 40 + rng() % 60);
        // Without OneShot a high surrogate at the very end is held, not replaced, and shows up in
        // pendingCount.
        State whole;
        const Bytes expected =
            ZnUtf8::convertFromUnicode(ZnStringView(in.data(), ZnSizeType(in.size())), &whole).toStdString();
        State plain;
        ASSERT_EQ(plainEncode(in, &plain), expected);
        ASSERT_EQ(plain.pendingCount, whole.pendingCount);
        for (std::size_t cut = 1; cut < in.size(); ++cut) {
            State pieces;
            const ZnStringView view(in.data(), ZnSizeType(in.size()));
            // When the cut falls between the halves of a pair, this call writes nothing for the
            // high half, and the next call writes all four bytes. Joining the two outputs must
            // therefore give the same bytes as one call.
            Bytes got = ZnUtf8::convertFromUnicode(view.left(ZnSizeType(cut)), &pieces).toStdString();
            got += ZnUtf8::convertFromUnicode(view.mid(ZnSizeType(cut)), &pieces).toStdString();
            ASSERT_EQ(got, expected) << cut;
            ASSERT_EQ(pieces.invalidCount, whole.invalidCount);
            ASSERT_EQ(pieces.pendingCount, whole.pendingCount);
        }
    }
}

TEST(Utf8, EverySplitMatchesOnePiece)
{
    std::mt19937 rng(7);
    // Fixed inputs that end in the middle of a sequence, contain malformed ones or begin with a
    // byte order mark. The last literal is written in two parts because a, b and c are hex digits
    // and would otherwise be read as part of the \xbf escape.
    std::vector<Bytes> inputs = {"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80!", "\xe2\x82", "\xf0\x9f\x98\x80\xf0",
                                 "\xed\xa0\x80\xc0\xaf", "\xef\xbb\xbf" "abc"};
    for (int i = 0; i < 200; ++i)
        inputs.push_back(randomBytes(rng, 1 + rng() % 24));
    for (const Bytes &in : inputs) {
        State whole;
        const Units expected = decodeUtf8(in, &whole);
        // Cuts at 0 and at the full size are included: an empty piece before or after the text
        // must leave the result and the state as they are.
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            State pieces;
            ASSERT_EQ(decodeInPieces(in, {cut}, &pieces, decodeUtf8), expected) << testing::PrintToString(in) << cut;
            ASSERT_EQ(pieces.invalidCount, whole.invalidCount);
            ASSERT_EQ(pieces.pendingCount, whole.pendingCount);
        }
        // Cuts at 1 to size - 1 give one byte per call, so a four-byte sequence has to be carried
        // through the state over four calls.
        std::vector<std::size_t> singleBytes;
        for (std::size_t k = 1; k < in.size(); ++k)
            singleBytes.push_back(k);
        State bytewise;
        ASSERT_EQ(decodeInPieces(in, singleBytes, &bytewise, decodeUtf8), expected);
        ASSERT_EQ(bytewise.invalidCount, whole.invalidCount);
    }
}

// Shows the held state step by step: E2 82 gives no output and leaves two pending bytes, and AC
// then completes U+20AC with nothing counted as invalid.
TEST(Utf8, HeldSequenceCompletesOnNextCall)
{
    State state;
    EXPECT_EQ(decodeUtf8("\xe2\x82", &state), u"");
    EXPECT_EQ(state.pendingCount, 2);
    EXPECT_EQ(decodeUtf8("\xac", &state), u"\u20ac");
    EXPECT_EQ(state.pendingCount, 0);
    EXPECT_EQ(state.invalidCount, 0);

    // Without a state the tail is replaced instead.
    EXPECT_EQ(decodeUtf8("\xe2\x82", nullptr), u"\ufffd");

    // A high surrogate waits for its low half.
    State encoder;
    // The halves of U+1F600: 0x10000 + (0x3d << 10) + 0x200. The first call returns no bytes, the
    // second all four.
    const char16_t high = 0xd83d, low = 0xde00;
    EXPECT_EQ(ZnUtf8::convertFromUnicode(ZnStringView(&high, 1), &encoder).size(), 0);
    EXPECT_EQ(encoder.pendingCount, 1);
    EXPECT_EQ(ZnUtf8::convertFromUnicode(ZnStringView(&low, 1), &encoder).toStdString(), "\xf0\x9f\x98\x80");
    EXPECT_EQ(encoder.invalidCount, 0);
}

TEST(Utf8, ByteOrderMarkFlags)
{
    // With default flags the mark is ordinary text and decodes to U+FEFF.
    State keep;
    EXPECT_EQ(decodeUtf8("\xef\xbb\xbfz", &keep), u"\ufeffz");
    // The cut after the first byte makes the decoder recognise the mark across two calls. Only the
    // mark at the start is dropped, while the one after z stays as U+FEFF.
    State consume(ZnStringConverterBase::ConsumeByteOrderMark);
    EXPECT_EQ(decodeInPieces("\xef\xbb\xbfz\xef\xbb\xbf", {1}, &consume, decodeUtf8), u"z\ufeff");

    // The state remembers that the mark has been written, so the second call through it adds none.
    State write(ZnStringConverterBase::WriteByteOrderMark);
    EXPECT_EQ(ZnUtf8::convertFromUnicode(ZnStringView(u"a"), &write).toStdString(), "\xef\xbb\xbf" "a");
    EXPECT_EQ(ZnUtf8::convertFromUnicode(ZnStringView(u"b"), &write).toStdString(), "b");
}

// ---- UTF-16 and UTF-32 -------------------------------------------------------

namespace {
using Endian = ZnStringConverterBase::DataEndianness;

// The byte order is a template parameter, so that each instantiation has the plain function type
// that decodeInPieces and the case tables take.
template <Endian E>
Units decode16(const Bytes &in, State *state)
{
    return ZnUtf16::convertToUnicode(ZnByteArrayView(in.data(), ZnSizeType(in.size())), state, E).toStdU16String();
}

template <Endian E>
Units decode32(const Bytes &in, State *state)
{
    return ZnUtf32::convertToUnicode(ZnByteArrayView(in.data(), ZnSizeType(in.size())), state, E).toStdU16String();
}

// Takes ints because values such as 0xfe in braces would be a narrowing error for a signed char,
// and because a list, unlike a string literal, can hold zero bytes without an explicit length.
Bytes bytesOf(std::initializer_list<int> list)
{
    Bytes b;
    for (int x : list)
        b.push_back(char(x));
    return b;
}
}  // namespace

TEST(Utf16, DecodesByteOrdersAndMarks)
{
    // DetectEndianness uses up a leading mark and reads big-endian when there is none. With a
    // fixed order the mark is kept as U+FEFF. Bytes left over at the end, one in UTF-16 or up to
    // three in UTF-32, give a single replacement. In UTF-32 both 0x110000 and the surrogate 0xD800
    // are invalid.
    struct Case {
        Units (*decode)(const Bytes &, State *);
        Bytes in;
        Units out;
        int invalid;
    } cases[] = {
        {decode16<ZnStringConverterBase::DetectEndianness>, bytesOf({0xfe, 0xff, 0, 0x41}), u"A", 0},
        {decode16<ZnStringConverterBase::DetectEndianness>, bytesOf({0xff, 0xfe, 0x41, 0}), u"A", 0},
        {decode16<ZnStringConverterBase::DetectEndianness>, bytesOf({0, 0x41, 0, 0x42}), u"AB", 0},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0, 0x41}), u"A", 0},
        {decode16<ZnStringConverterBase::LittleEndianness>, bytesOf({0x41, 0}), u"A", 0},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0xfe, 0xff, 0, 0x41}), u"\ufeffA", 0},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0xd8, 0x3d, 0xde, 0}), u"\U0001F600", 0},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0xd8, 0x3d, 0, 0x41}), u"\ufffdA", 1},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0xde, 0, 0xd8, 0x3d}), u"\ufffd\ufffd", 2},
        {decode16<ZnStringConverterBase::BigEndianness>, bytesOf({0, 0x41, 0}), u"A\ufffd", 1},
        {decode32<ZnStringConverterBase::DetectEndianness>, bytesOf({0, 0, 0xfe, 0xff, 0, 0, 0, 0x41}), u"A", 0},
        {decode32<ZnStringConverterBase::DetectEndianness>, bytesOf({0xff, 0xfe, 0, 0, 0x41, 0, 0, 0}), u"A", 0},
        {decode32<ZnStringConverterBase::LittleEndianness>, bytesOf({0, 0xf6, 1, 0}), u"\U0001F600", 0},
        {decode32<ZnStringConverterBase::BigEndianness>, bytesOf({0, 0x11, 0, 0}), u"\ufffd", 1},
        {decode32<ZnStringConverterBase::BigEndianness>, bytesOf({0, 0, 0xd8, 0}), u"\ufffd", 1},
        {decode32<ZnStringConverterBase::BigEndianness>, bytesOf({0, 0, 0, 0x41, 0, 0}), u"A\ufffd", 1},
    };
    // The case number goes into the failure message, as rows with the same bytes or the same text
    // differ only in their decoder.
    int i = 0;
    for (const Case &c : cases) {
        State state(ZnStringConverterBase::OneShot);
        EXPECT_EQ(c.decode(c.in, &state), c.out) << "case " << i;
        EXPECT_EQ(state.invalidCount, c.invalid) << "case " << i;
        ++i;
    }
}

TEST(Utf16, EverySplitMatchesOnePiece)
{
    std::mt19937 rng(5);
    // Each input goes through all six decoders, including those of another width or byte order,
    // where it is simply odd data that must still split without a difference.
    Units (*decoders[])(const Bytes &, State *) = {
        decode16<ZnStringConverterBase::DetectEndianness>, decode16<ZnStringConverterBase::BigEndianness>,
        decode16<ZnStringConverterBase::LittleEndianness>, decode32<ZnStringConverterBase::DetectEndianness>,
        decode32<ZnStringConverterBase::BigEndianness>, decode32<ZnStringConverterBase::LittleEndianness>};
    // Marks in UTF-16 of both orders and in UTF-32, each followed by U+1F600 and one stray byte,
    // so the text ends with a unit that is incomplete.
    std::vector<Bytes> inputs = {bytesOf({0xff, 0xfe, 0x3d, 0xd8, 0, 0xde, 0x41}),
                                 bytesOf({0xfe, 0xff, 0xd8, 0x3d, 0xde, 0, 0xd8}),
                                 bytesOf({0xff, 0xfe, 0, 0, 0, 0xf6, 1, 0, 0x41})};
    for (int i = 0; i < 150; ++i) {
        Bytes b;
        for (unsigned k = 0, n = 1 + rng() % 20; k < n; ++k) {
            // Bytes that build marks and surrogates in either order, with 0x10 and 0x11 for UTF-32
            // values at and just past the last valid plane.
            static const int pool[] = {0, 0x41, 0xd8, 0xdc, 0xde, 0xfe, 0xff, 0x3d, 0x10, 0x11};
            b.push_back(char(pool[rng() % 10]));
        }
        inputs.push_back(b);
    }
    for (auto decode : decoders) {
        for (const Bytes &in : inputs) {
            State whole;
            const Units expected = decode(in, &whole);
            for (std::size_t cut = 0; cut <= in.size(); ++cut) {
                // The second cut starts equal to the first, which gives an empty middle piece, and
                // moves on by three so that it falls at different places within a unit without
                // trying every pair of cuts.
                for (std::size_t cut2 = cut; cut2 <= in.size(); cut2 += 3) {
                    State pieces;
                    ASSERT_EQ(decodeInPieces(in, {cut, cut2}, &pieces, decode), expected)
                        << testing::PrintToString(in) << " " << cut << " " << cut2;
                    ASSERT_EQ(pieces.invalidCount, whole.invalidCount);
                    ASSERT_EQ(pieces.pendingCount, whole.pendingCount);
                }
            }
        }
    }
}

TEST(Utf16, EncodersWriteMarksAndCheckSurrogates)
{
    // Three units: A and the two halves of U+1F600. This is why left(2) below ends between the
    // halves and mid(2) holds just the low one.
    const Units text = u"A\U0001F600";
    const ZnStringView view(text.data(), ZnSizeType(text.size()));
    // With no state and no order given, the encoder writes a mark and big-endian units. Naming an
    // order, as in the next two checks, leaves the mark out.
    EXPECT_EQ(ZnUtf16::convertFromUnicode(view, nullptr).toStdString(), bytesOf({0xfe, 0xff, 0, 0x41, 0xd8, 0x3d, 0xde, 0}));
    EXPECT_EQ(ZnUtf16::convertFromUnicode(view, nullptr, ZnStringConverterBase::LittleEndianness).toStdString(),
              bytesOf({0x41, 0, 0x3d, 0xd8, 0, 0xde}));
    EXPECT_EQ(ZnUtf32::convertFromUnicode(view, nullptr, ZnStringConverterBase::BigEndianness).toStdString(),
              bytesOf({0, 0, 0, 0x41, 0, 1, 0xf6, 0}));
    // The flag asks for a mark even though the byte order is given.
    State mark(ZnStringConverterBase::WriteByteOrderMark);
    EXPECT_EQ(ZnUtf32::convertFromUnicode(view.left(1), &mark, ZnStringConverterBase::LittleEndianness).toStdString(),
              bytesOf({0xff, 0xfe, 0, 0, 0x41, 0, 0, 0}));

    // A pair split across calls, and a lone surrogate.
    State split;
    EXPECT_EQ(ZnUtf16::convertFromUnicode(view.left(2), &split, ZnStringConverterBase::BigEndianness).toStdString(),
              bytesOf({0, 0x41}));
    EXPECT_EQ(ZnUtf16::convertFromUnicode(view.mid(2), &split, ZnStringConverterBase::BigEndianness).toStdString(),
              bytesOf({0xd8, 0x3d, 0xde, 0}));
    const char16_t lone = 0xdc00;
    State bad(ZnStringConverterBase::OneShot);
    EXPECT_EQ(ZnUtf32::convertFromUnicode(ZnStringView(&lone, 1), &bad, ZnStringConverterBase::BigEndianness).toStdString(),
              bytesOf({0, 0, 0xff, 0xfd}));
    EXPECT_EQ(bad.invalidCount, 1);
}

// Long text with pairs and lone surrogates, through the paths that check
// eight units at a time: each lone surrogate becomes one replacement, in
// both directions.
TEST(Utf16, LoneSurrogatesInLongTextAreReplacedOnce)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const Units in = randomMixedUtf16(rng, 9 + rng() % 100);
        // The expected text is worked out here by a plain walk, without the library's converters:
        // each surrogate outside a pair becomes U+FFFD, and everything else stays.
        Units expected = in;
        int lone = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (ZnChar::isHighSurrogate(expected[i]) && i + 1 < expected.size() &&
                ZnChar::isLowSurrogate(expected[i + 1])) {
                // Steps over the low half, which would otherwise be taken for a lone surrogate on
                // the next turn.
                ++i;
            } else if (ZnChar::isSurrogate(expected[i])) {
                expected[i] = 0xfffd;
                ++lone;
            }
        }
        State encoder(ZnStringConverterBase::OneShot);
        const Bytes bytes = ZnUtf16::convertFromUnicode(ZnStringView(in.data(), ZnSizeType(in.size())), &encoder,
                                                        ZnStringConverterBase::LittleEndianness)
                                .toStdString();
        // The units' own memory serves as the expected bytes, which matches LittleEndianness on a
        // little-endian host.
        ASSERT_EQ(bytes, Bytes(reinterpret_cast<const char *>(expected.data()), expected.size() * 2));
        ASSERT_EQ(encoder.invalidCount, lone);

        const Bytes raw(reinterpret_cast<const char *>(in.data()), in.size() * 2);
        State decoder(ZnStringConverterBase::OneShot);
        ASSERT_EQ(decode16<ZnStringConverterBase::LittleEndianness>(raw, &decoder), expected);
        ASSERT_EQ(decoder.invalidCount, lone);

        // In two pieces: a surrogate or a byte held at the cut.
        State whole;
        const Units streamed = decode16<ZnStringConverterBase::LittleEndianness>(raw, &whole);
        // The test on `round` sits in the loop condition, so only every tenth round tries the
        // cuts. They count bytes, so an odd cut splits a unit and an even one may split a pair.
        for (std::size_t cut = 1; round % 10 == 0 && cut < raw.size(); ++cut) {
            State pieces;
            ASSERT_EQ(decodeInPieces(raw, {cut}, &pieces, decode16<ZnStringConverterBase::LittleEndianness>), streamed)
                << cut;
            ASSERT_EQ(pieces.invalidCount, whole.invalidCount) << cut;
            ASSERT_EQ(pieces.pendingCount, whole.pendingCount) << cut;
        }
    }
}

TEST(Utf16, RoundTripsThroughEveryForm)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        Units text;
        for (unsigned i = 0, n = rng() % 40; i < n; ++i) {
            // Any code point up to U+10FFFF. Surrogates are turned into A because a lone one would
            // come back as U+FFFD and could not round-trip.
            char32_t c = rng() % 0x110000;
            if (ZnChar::isSurrogate(c))
                c = 0x41;
            if (c >= 0x10000) {
                text.push_back(ZnChar::highSurrogate(c));
                text.push_back(ZnChar::lowSurrogate(c));
            } else {
                text.push_back(char16_t(c));
            }
        }
        const ZnStringView view(text.data(), ZnSizeType(text.size()));
        // With DetectEndianness the encoder writes a mark and the decoder takes it off again. With
        // a fixed order neither happens, so a U+FEFF in the text itself survives in all three
        // forms.
        for (Endian e : {ZnStringConverterBase::DetectEndianness, ZnStringConverterBase::BigEndianness,
                         ZnStringConverterBase::LittleEndianness}) {
            ZnByteArray b16 = ZnUtf16::convertFromUnicode(view, nullptr, e);
            ASSERT_EQ(ZnUtf16::convertToUnicode(b16, nullptr, e).toStdU16String(), text);
            ZnByteArray b32 = ZnUtf32::convertFromUnicode(view, nullptr, e);
            ASSERT_EQ(ZnUtf32::convertToUnicode(b32, nullptr, e).toStdU16String(), text);
        }
        ASSERT_EQ(ZnUtf8::convertToUnicode(ZnUtf8::convertFromUnicode(view)).toStdU16String(), text);
    }
}
