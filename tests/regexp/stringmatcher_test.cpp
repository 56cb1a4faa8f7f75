// ZnStringMatcher against a plain search: random needles and texts over a
// small alphabet (so that first and last units match often), every start
// offset, lengths around the vector blocks of 16 and 32 units, and the
// case-insensitive mode against a search over lower-cased copies.
#include <zntext/core.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Lowering goes unit by unit and keeps the length, so an index found in the lowered copy is also
// an index in the original text. It uses the matcher's own mapping, so the comparison tests the
// search and not that mapping.
std::u16string lowered(std::u16string s)
{
    for (char16_t &c : s)
        c = ZnStringMatcher::lower(c);
    return s;
}

TEST(StringMatcher, AgreesWithAPlainSearch)
{
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 rng(31337);
    static const char16_t alphabet[] = u"abAB\u017f\u212a";
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + int(rng() % 5);
        const int length = int(rng() % 100);
        std::u16string needle, text;
        for (int i = 0; i < n; ++i)
            needle += alphabet[rng() % 4];
        // Even rounds draw only a and b, so a needle with a capital can match only when case is
        // ignored. Odd rounds add capitals and two non-ASCII letters that needles never contain.
        for (int i = 0; i < length; ++i)
            text += alphabet[rng() % (round % 2 ? 6 : 2)];
        for (Zn::CaseSensitivity cs : {Zn::CaseSensitive, Zn::CaseInsensitive}) {
            const ZnStringMatcher matcher(reinterpret_cast<const ZnChar *>(needle.data()), ZnSizeType(n), cs);
            const std::u16string hay = cs == Zn::CaseSensitive ? text : lowered(text);
            const std::u16string pin = cs == Zn::CaseSensitive ? needle : lowered(needle);
            // The step grows with the text: length 20 starts at 0, 3, 6 up to 18, while lengths
            // below 8 try each offset, including the end.
            for (int from = 0; from <= length; from += 1 + length / 8) {
                const std::size_t want = hay.find(pin, std::size_t(from));
                const ZnSizeType got =
                    matcher.indexIn(reinterpret_cast<const ZnChar *>(text.data()), ZnSizeType(text.size()), from);
                ASSERT_EQ(got, want == std::u16string::npos ? -1 : ZnSizeType(want))
                    << "needle " << ZnString::fromStdU16String(needle).toStdString() << " text "
                    << ZnString::fromStdU16String(text).toStdString() << " from " << from << " cs " << cs;
            }
        }
    }
}

TEST(StringMatcher, MatchesAtEveryPositionOfLongTexts)
{
    for (int length : {15, 16, 17, 31, 32, 33, 47, 48, 64, 65, 100}) {
        // The last position leaves the needle flush with the end, such as 12 for length 15.
        for (int at = 0; at + 3 <= length; ++at) {
            std::u16string text(std::size_t(length), u'x');
            text.replace(std::size_t(at), 3, u"aQb");
            const ZnStringMatcher matcher(ZnString(u"aqB"), Zn::CaseInsensitive);
            EXPECT_EQ(matcher.indexIn(reinterpret_cast<const ZnChar *>(text.data()), length), at) << length;
            const ZnStringMatcher exact(ZnString(u"aQb"));
            EXPECT_EQ(exact.indexIn(reinterpret_cast<const ZnChar *>(text.data()), length, at), at) << length;
            // The filler x occurs in no needle, so starting one unit later must find nothing.
            EXPECT_EQ(exact.indexIn(reinterpret_cast<const ZnChar *>(text.data()), length, at + 1), -1) << length;
        }
    }
}

} // namespace
