// The Japanese conversion rules: reading "UNICODEMAP_JP", the six variants
// against the table of their differences, the three flags, the Shift_JIS
// arithmetic and the vendor rows.

#include "test_jputil.h"

#include <typeinfo>

using namespace JpTest;

namespace {

// Each case puts one value in the environment, builds a converter from it, and checks two results
// separately: the number kept in rule and the class chosen. They can differ in detail, since an
// unset variable gives rule 0 and "unicode-ascii" gives rule 2, yet both build the same class.
TEST(JpUnicodeConv, RuleFromEnvironment)
{
    // The type member can be a reference because typeid yields objects that live until the program
    // ends.
    struct Case {
        const char *env; // null: unset
        // Passed to createConverter as it stands. Zero is the value that lets the environment
        // decide; the cases with 5, 0x106, 7 and 0x4FF expect their own number back.
        int requested;
        // The low byte holds the variant and the bits above it the flags: 0x100 for nec-vdc, 0x200
        // for udc, 0x400 for ibm-vdc. So " CP932 , nec-vdc" gives 6 | 0x100, with letter case and
        // the blanks around an item ignored.
        unsigned int rule;
        const std::type_info &type;
    };
    // Numbers that name no variant (7, or 0xFF in 0x4FF) are kept unchanged in rule but build the
    // Unicode_ASCII class. Empty items and unknown words are skipped without ending the list, so
    // "bogus,, open-19970715-0201 ," still reaches variant 3.
    const Case cases[] = {
        {nullptr, 0, 0, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {"", 0, 0, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {" CP932 , nec-vdc", 0, 6 | 0x100, typeid(ZnJpUnicodeConv_Microsoft)},
        {"unicode-0201,open-ascii", 0, 4, typeid(ZnJpUnicodeConv_JISX0221_ASCII)},
        {"udc", 0, 0x200, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {"UNICODE-0.9", 0, 1, typeid(ZnJpUnicodeConv_Unicode_JISX0201)},
        {"unicode-ascii", 0, 2, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {"jisx0221-1995", 0, 3, typeid(ZnJpUnicodeConv_JISX0221_JISX0201)},
        {"open-0201", 0, 3, typeid(ZnJpUnicodeConv_JISX0221_JISX0201)},
        {"bogus,, open-19970715-0201 ,", 0, 3, typeid(ZnJpUnicodeConv_JISX0221_JISX0201)},
        {"open-19970715-ascii", 0, 4, typeid(ZnJpUnicodeConv_JISX0221_ASCII)},
        {"open-ms", 0, 6, typeid(ZnJpUnicodeConv_Microsoft)},
        {"Open-19970715-MS", 0, 6, typeid(ZnJpUnicodeConv_Microsoft)},
        {"jdk1.1.7", 0, 5, typeid(ZnJpUnicodeConv_Sun)},
        // The flags accumulate around the variants; the last variant wins.
        {"nec-vdc,jdk1.1.7,ibm-vdc,cp932,udc", 0, 6 | 0x700, typeid(ZnJpUnicodeConv_Microsoft)},
        {"open-ms,unicode-ascii", 0, 2, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {"\tudc\n,\r ibm-vdc ", 0, 0x600, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {"nec-vdcx, cp 932, udc-", 0, 0, typeid(ZnJpUnicodeConv_Unicode_ASCII)}, // near misses count for nothing
        // A rule other than the default ignores the environment.
        {"cp932,udc", 5, 5, typeid(ZnJpUnicodeConv_Sun)},
        {nullptr, 0x106, 0x106, typeid(ZnJpUnicodeConv_Microsoft)},
        {nullptr, 7, 7, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
        {nullptr, 0x4FF, 0x4FF, typeid(ZnJpUnicodeConv_Unicode_ASCII)},
    };
    for (const Case &c : cases) {
        // Must come before createConverter, which takes the rule from the variable when the
        // requested one is 0. Being local to the loop body, it gives each case its own setting.
        ScopedUnicodeMap scope(c.env);
        std::unique_ptr<ZnJpUnicodeConv> conv(ZnJpUnicodeConv::createConverter(c.requested));
        const std::string label =
            std::string("UNICODEMAP_JP=") + (c.env ? c.env : "(unset)") + ", rule " + std::to_string(c.requested);
        EXPECT_EQ(conv->rule, c.rule) << label;
        // Dereferencing makes typeid report the class of the object built, not the base class that
        // the pointer names.
        EXPECT_TRUE(typeid(*conv) == c.type) << label;
    }
}

// Every input the table of variant differences names, with the result in
// variants 1 to 6. Variant 0 must behave as variant 2 throughout.
enum Fn { FromAscii, FromJisRoman, FromJis0208, FromJis0212, ToAscii, ToJisRoman, ToJis0208, ToJis0212 };

// One call and its six expected results. A result of 0 means that the variant has no mapping for
// the input, so a zero is checked as strictly as a code.
struct VariantRow {
    Fn fn;
    // The code or character as one number, which apply() splits into the two bytes the converter
    // methods take; for single-byte codes the high byte is 0.
    unsigned int in;
    // Indexed by variant minus 1, so out[0] is variant 1 and out[5] is variant 6.
    unsigned int out[6];
};

// clang-format off
const VariantRow variantRows[] = {
    //                        v1      v2      v3      v4      v5      v6
    {FromAscii,    0x5C,   {0x005C, 0x005C, 0x00A5, 0x005C, 0x005C, 0x005C}},
    {FromAscii,    0x7E,   {0x007E, 0x007E, 0x203E, 0x007E, 0x007E, 0x007E}},
    {FromAscii,    0x41,   {0x0041, 0x0041, 0x0041, 0x0041, 0x0041, 0x0041}},
    {FromAscii,    0x80,   {0, 0, 0, 0, 0, 0}},
    {FromJisRoman, 0x5C,   {0x00A5, 0x00A5, 0x00A5, 0x005C, 0x005C, 0x005C}},
    {FromJisRoman, 0x7E,   {0x203E, 0x203E, 0x203E, 0x007E, 0x007E, 0x007E}},
    {FromJisRoman, 0x24,   {0x0024, 0x0024, 0x0024, 0x0024, 0x0024, 0x0024}},
    {ToAscii,      0x00A5, {0, 0, 0x5C, 0, 0x5C, 0}},
    {ToAscii,      0x203E, {0, 0, 0x7E, 0, 0x7E, 0}},
    {ToAscii,      0x005C, {0x5C, 0x5C, 0, 0x5C, 0x5C, 0x5C}},
    {ToAscii,      0x007E, {0x7E, 0x7E, 0, 0x7E, 0x7E, 0x7E}},
    {ToJisRoman,   0x00A5, {0x5C, 0x5C, 0x5C, 0, 0, 0}},
    {ToJisRoman,   0x203E, {0x7E, 0x7E, 0x7E, 0, 0, 0}},
    {ToJisRoman,   0x005C, {0, 0, 0, 0x5C, 0x5C, 0x5C}},
    {ToJisRoman,   0x0041, {0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
    {FromJis0208,  0x2131, {0xFFE3, 0xFFE3, 0xFFE3, 0x203E, 0xFFE3, 0xFFE3}},
    {FromJis0208,  0x213D, {0x2015, 0x2015, 0x2014, 0x2014, 0x2015, 0x2015}},
    {FromJis0208,  0x2140, {0x005C, 0xFF3C, 0x005C, 0xFF3C, 0xFF3C, 0xFF3C}},
    {FromJis0208,  0x2141, {0x301C, 0x301C, 0x301C, 0x301C, 0x301C, 0xFF5E}},
    {FromJis0208,  0x2142, {0x2016, 0x2016, 0x2016, 0x2016, 0x2016, 0x2225}},
    {FromJis0208,  0x215D, {0xFF0D, 0xFF0D, 0xFF0D, 0xFF0D, 0xFF0D, 0xFF0D}},
    {FromJis0208,  0x216F, {0xFFE5, 0xFFE5, 0xFFE5, 0x00A5, 0xFFE5, 0xFFE5}},
    {FromJis0208,  0x2171, {0x00A2, 0x00A2, 0x00A2, 0x00A2, 0x00A2, 0xFFE0}},
    {FromJis0208,  0x2172, {0x00A3, 0x00A3, 0x00A3, 0x00A3, 0x00A3, 0xFFE1}},
    {FromJis0208,  0x224C, {0x00AC, 0x00AC, 0x00AC, 0x00AC, 0x00AC, 0xFFE2}},
    {FromJis0208,  0x3021, {0x4E9C, 0x4E9C, 0x4E9C, 0x4E9C, 0x4E9C, 0x4E9C}},
    {FromJis0212,  0x2237, {0x007E, 0xFF5E, 0x007E, 0xFF5E, 0xFF5E, 0xFF5E}},
    {FromJis0212,  0x2243, {0x00A6, 0x00A6, 0x00A6, 0x00A6, 0x00A6, 0xFFE4}},
    {FromJis0212,  0x3021, {0x4E02, 0x4E02, 0x4E02, 0x4E02, 0x4E02, 0x4E02}},
    {ToJis0208,    0x005C, {0x2140, 0, 0x2140, 0, 0x2140, 0}},
    {ToJis0208,    0xFF3C, {0x2140, 0x2140, 0x2140, 0x2140, 0x2140, 0x2140}},
    {ToJis0208,    0x00A5, {0, 0, 0, 0x216F, 0, 0}},
    {ToJis0208,    0x203E, {0, 0, 0, 0x2131, 0, 0}},
    {ToJis0208,    0x2014, {0, 0, 0x213D, 0x213D, 0, 0}},
    {ToJis0208,    0x2015, {0x213D, 0x213D, 0, 0, 0x213D, 0x213D}},
    {ToJis0208,    0xFFE3, {0x2131, 0x2131, 0x2131, 0, 0x2131, 0x2131}},
    {ToJis0208,    0xFFE5, {0x216F, 0x216F, 0x216F, 0, 0x216F, 0x216F}},
    {ToJis0208,    0x00A2, {0x2171, 0x2171, 0x2171, 0x2171, 0x2171, 0}},
    {ToJis0208,    0x00A3, {0x2172, 0x2172, 0x2172, 0x2172, 0x2172, 0}},
    {ToJis0208,    0x00AC, {0x224C, 0x224C, 0x224C, 0x224C, 0x224C, 0}},
    {ToJis0208,    0x2016, {0x2142, 0x2142, 0x2142, 0x2142, 0x2142, 0}},
    {ToJis0208,    0x2212, {0x215D, 0x215D, 0x215D, 0x215D, 0x215D, 0}},
    {ToJis0208,    0x301C, {0x2141, 0x2141, 0x2141, 0x2141, 0x2141, 0}},
    {ToJis0208,    0x2225, {0, 0, 0, 0, 0, 0x2142}},
    {ToJis0208,    0xFF0D, {0x215D, 0x215D, 0x215D, 0x215D, 0x215D, 0x215D}},
    {ToJis0208,    0xFFE0, {0, 0, 0, 0, 0, 0x2171}},
    {ToJis0208,    0xFFE1, {0, 0, 0, 0, 0, 0x2172}},
    {ToJis0208,    0xFFE2, {0, 0, 0, 0, 0, 0x224C}},
    {ToJis0208,    0xFF5E, {0x2141, 0x2141, 0x2141, 0x2141, 0x2141, 0x2141}},
    {ToJis0208,    0xFF02, {0x2149, 0x2149, 0x2149, 0x2149, 0x2149, 0x2149}},
    {ToJis0208,    0xFF07, {0x216D, 0x216D, 0x216D, 0x216D, 0x216D, 0x216D}},
    {ToJis0208,    0x4E9C, {0x3021, 0x3021, 0x3021, 0x3021, 0x3021, 0x3021}},
    {ToJis0212,    0x007E, {0x2237, 0, 0x2237, 0, 0, 0}},
    {ToJis0212,    0xFF5E, {0, 0x2237, 0, 0x2237, 0x2237, 0x2237}},
    {ToJis0212,    0x00A6, {0x2243, 0x2243, 0x2243, 0x2243, 0x2243, 0}},
    {ToJis0212,    0xFFE4, {0, 0, 0, 0, 0, 0x2243}},
    {ToJis0212,    0x4E02, {0x3021, 0x3021, 0x3021, 0x3021, 0x3021, 0x3021}},
};
// clang-format on

unsigned int apply(const ZnJpUnicodeConv &conv, Fn fn, unsigned int in)
{
    // For example 0x2140 becomes row 0x21 and cell 0x40, and U+00A5 becomes 0x00 and 0xA5.
    const unsigned int h = in >> 8, l = in & 0xFF;
    switch (fn) {
    case FromAscii:
        return conv.fromAscii(h, l);
    case FromJisRoman:
        return conv.fromJisRoman(h, l);
    case FromJis0208:
        return conv.fromJis0208(h, l);
    case FromJis0212:
        return conv.fromJis0212(h, l);
    case ToAscii:
        return conv.toAscii(h, l);
    case ToJisRoman:
        return conv.toJisRoman(h, l);
    case ToJis0208:
        return conv.toJis0208(h, l);
    case ToJis0212:
        return conv.toJis0212(h, l);
    }
    // Reached only if fn matches no case. No row expects this value, so an enumerator added to Fn
    // without a case here fails the comparison instead of passing as "unmapped".
    return ~0u;
}

TEST(JpUnicodeConv, VariantDifferences)
{
    // Indexed by Fn for the failure message, so the order must follow the enumerators.
    const char *names[] = {"fromAscii", "fromJisRoman", "fromJis0208", "fromJis0212",
                           "toAscii",   "toJisRoman",   "toJis0208",   "toJis0212"};
    // Runs one past the last defined variant, to cover the fallback for an unknown number too.
    for (unsigned int variant = 0; variant <= 7; ++variant) {
        auto conv = converter(variant);
        // Variants 0 and 7 are checked against column 1, the results of variant 2; the others use
        // their own, so variant 5 reads column 4. Handling 0 apart also keeps the unsigned
        // subtraction from wrapping.
        const unsigned int column = variant == 0 || variant == 7 ? 1 : variant - 1;
        for (const VariantRow &row : variantRows) {
            EXPECT_EQ(apply(*conv, row.fn, row.in), row.out[column])
                << "variant " << variant << " " << names[row.fn] << "(0x" << std::hex << row.in << ")";
        }
    }
}

// JIS X 0201 is a single-byte set: the lower half follows the JIS Roman mapping, and 0xA1 to 0xDF
// are the halfwidth katakana, a constant 0xFEC0 below their characters (0xB1 + 0xFEC0 = 0xFF71).
TEST(JpUnicodeConv, Jisx0201)
{
    // Variants from both sides of the split at 4: below it 0x5C is the yen sign, from 4 on it is
    // the backslash.
    for (unsigned int variant : {1u, 2u, 4u, 6u}) {
        auto conv = converter(variant);
        EXPECT_EQ(conv->fromJisx0201(0, 0xB1), 0xFF71u);
        EXPECT_EQ(conv->fromJisx0201(0, 0xA1), 0xFF61u);
        EXPECT_EQ(conv->fromJisx0201(0, 0xDF), 0xFF9Fu);
        // 0xA0 and 0xE0 are the neighbours just outside the katakana range.
        EXPECT_EQ(conv->fromJisx0201(0, 0xA0), 0u);
        EXPECT_EQ(conv->fromJisx0201(0, 0xE0), 0u);
        // A nonzero high byte is refused, even when the low byte alone would be a valid letter.
        EXPECT_EQ(conv->fromJisx0201(1, 0x41), 0u);
        EXPECT_EQ(conv->fromJisx0201(0, 0x5C), variant < 4 ? 0xA5u : 0x5Cu);
        EXPECT_EQ(conv->toJisx0201(0xFF, 0x61), 0xA1u);
        EXPECT_EQ(conv->toJisx0201(0xFF, 0x9F), 0xDFu);
        EXPECT_EQ(conv->toJisx0201(0xFF, 0xA0), 0u);
        // The yen sign must not fall back to 0x5C where that code reads as a backslash, or it
        // would come back as another character.
        EXPECT_EQ(conv->toJisx0201(0x00, 0xA5), variant < 4 ? 0x5Cu : 0u);
    }
}

TEST(JpUnicodeConv, VendorAndUserDefinedFlags)
{
    // All four converters share variant 2 and differ by at most one flag, so a changed result can
    // be put down to that flag alone.
    auto plain = converter(2);
    auto nec = converter(2 | ZnJpUnicodeConv::NecVdcFlag);
    auto udc = converter(2 | ZnJpUnicodeConv::UdcFlag);
    auto ibm = converter(2 | ZnJpUnicodeConv::IbmVdcFlag);

    // NEC row 13 of JIS X 0208.
    EXPECT_EQ(plain->fromJis0208(0x2D, 0x21), 0u);
    EXPECT_EQ(plain->toJis0208(0x24, 0x60), 0u);
    EXPECT_EQ(nec->fromJis0208(0x2D, 0x21), 0x2460u);
    EXPECT_EQ(nec->toJis0208(0x24, 0x60), 0x2D21u);
    EXPECT_EQ(nec->fromJis0208(0x2D, 0x7C), 0x222Au); // the last cell, a union sign
    EXPECT_EQ(nec->toJis0208(0x22, 0x2A), 0x2240u);   // which row 2 already has: the lower code wins
    EXPECT_EQ(nec->fromJis0208(0x2D, 0x7D), 0u);
    // 0x7D is an empty cell after the last character of the row, while 0x20 lies before the first
    // valid cell, 0x21.
    EXPECT_EQ(nec->fromJis0208(0x2D, 0x20), 0u);

    // User-defined rows to and from the Private Use Area.
    EXPECT_EQ(udc->fromJis0208(0x75, 0x21), 0xE000u);
    // The rows 0x75 to 0x7E hold 10 * 94 = 940 cells, so the last one has index 939 and maps to
    // 0xE000 + 0x3AB = 0xE3AB.
    EXPECT_EQ(udc->fromJis0208(0x7E, 0x7E), 0xE3ABu);
    EXPECT_EQ(udc->fromJis0208(0x75, 0x7F), 0u);
    EXPECT_EQ(udc->toJis0208(0xE0, 0x00), 0x7521u);
    EXPECT_EQ(udc->toJis0208(0xE3, 0xAB), 0x7E7Eu);
    // One past the JIS X 0208 block. This character belongs to JIS X 0212, whose own 940 cells
    // follow directly: 0xE3AC to 0xE757. The two ranges must not overlap, or a character would
    // have a code in both sets.
    EXPECT_EQ(udc->toJis0208(0xE3, 0xAC), 0u);
    EXPECT_EQ(udc->fromJis0212(0x75, 0x21), 0xE3ACu);
    EXPECT_EQ(udc->fromJis0212(0x7E, 0x7E), 0xE757u);
    EXPECT_EQ(udc->toJis0212(0xE3, 0xAC), 0x7521u);
    EXPECT_EQ(udc->toJis0212(0xE7, 0x57), 0x7E7Eu);
    EXPECT_EQ(udc->toJis0212(0xE7, 0x58), 0u);
    // Without the flag the same rows are unmapped in both directions.
    EXPECT_EQ(plain->fromJis0208(0x75, 0x21), 0u);
    EXPECT_EQ(plain->toJis0208(0xE0, 0x00), 0u);
    EXPECT_EQ(plain->fromJis0212(0x75, 0x21), 0u);

    // The IBM extension cells of JIS X 0212.
    EXPECT_EQ(plain->fromJis0212(0x73, 0x73), 0u);
    EXPECT_EQ(plain->fromJis0212(0x74, 0x7E), 0u);
    EXPECT_EQ(plain->toJis0212(0x21, 0x70), 0u);
    EXPECT_EQ(ibm->fromJis0212(0x73, 0x73), 0x2170u); // small Roman numeral one
    EXPECT_EQ(ibm->fromJis0212(0x74, 0x7E), 0x9ED1u);
    EXPECT_EQ(ibm->toJis0212(0x21, 0x70), 0x7373u);
    EXPECT_EQ(ibm->fromJis0212(0x74, 0x2C), 0x2116u); // the numero sign, also at 0x2271
    // The character has two cells once the flag is on, and encoding takes the lower, 0x2271 before
    // 0x742C, so the flag does not change how it is written.
    EXPECT_EQ(ibm->toJis0212(0x21, 0x16), 0x2271u);
    EXPECT_EQ(plain->toJis0212(0x21, 0x16), 0x2271u);
}

// First the pure code arithmetic over every cell, then single lookups through a converter, which
// add the character tables and the single-byte codes.
TEST(JpUnicodeConv, ShiftJisArithmetic)
{
    // Every JIS X 0208 cell has one Shift_JIS code with a lead and trail byte
    // in range, and comes back from it.
    for (unsigned int r = 0x21; r <= 0x7E; ++r) {
        for (unsigned int c = 0x21; c <= 0x7E; ++c) {
            const unsigned int s = ZnJpUnicodeConv::jisToSjis(r, c);
            const unsigned int s1 = s >> 8, s2 = s & 0xFF;
            // Two rows share a lead byte, so the 94 rows need 47 leads: 31 from 0x81 to 0x9F and
            // 16 from 0xE0 to 0xEF. ASSERT ends the test at the first bad cell, as one error in
            // the arithmetic would otherwise be reported for thousands.
            ASSERT_TRUE((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF)) << std::hex << r << " " << c;
            // The trails from 0x40 to 0xFC without 0x7F number 188, exactly two rows of 94 cells.
            ASSERT_TRUE(s2 >= 0x40 && s2 <= 0xFC && s2 != 0x7F) << std::hex << r << " " << c;
            // Coming back to the starting cell also proves that no two cells share a Shift_JIS
            // code.
            ASSERT_EQ(ZnJpUnicodeConv::sjisToJis(s1, s2), (r << 8) | c);
        }
    }
    auto conv = converter(0);
    // Cell 0x3021 in Shift_JIS form: the arithmetic gives 0x889F, and the table gives U+4E9C for
    // that cell.
    EXPECT_EQ(conv->fromSjis(0x88, 0x9F), 0x4E9Cu);
    EXPECT_EQ(conv->toSjis(0x4E, 0x9C), 0x889Fu);
    EXPECT_EQ(conv->fromSjis(0x81, 0x40), 0x3000u);
    EXPECT_EQ(conv->fromSjis(0xEA, 0xA4), 0x7199u); // the last kanji of JIS X 0208
    // A high byte of 0 marks a single-byte code, here katakana and then ASCII.
    EXPECT_EQ(conv->fromSjis(0, 0xB1), 0xFF71u);
    EXPECT_EQ(conv->fromSjis(0, 0x41), 0x41u);
    // The trails 0x7F and 0x3F are the hole in the valid range and the value just below it. The
    // leads 0xF0 and 0xA0 below are outside both lead ranges.
    EXPECT_EQ(conv->fromSjis(0x88, 0x7F), 0u);
    EXPECT_EQ(conv->fromSjis(0x88, 0x3F), 0u);
    EXPECT_EQ(conv->fromSjis(0xF0, 0x40), 0u);
    EXPECT_EQ(conv->fromSjis(0xA0, 0x40), 0u);
    EXPECT_EQ(conv->toSjis(0xFF, 0x71), 0xB1u);
    // Variant 0 writes the yen sign as the JIS Roman byte 0x5C, as in its JIS X 0201 mapping.
    EXPECT_EQ(conv->toSjis(0x00, 0xA5), 0x5Cu);
    EXPECT_EQ(conv->toSjis(0x4E, 0x02), 0u); // only JIS X 0212 has it
    EXPECT_EQ(conv->toSjis(0x20, 0xAC), 0u);
}

// The first loop checks which rules switch the vendor rows on, by sampling cells at the ends of
// each part in both directions; the checks after it use one rule with both kinds on.
TEST(JpUnicodeConv, VendorRows)
{
    struct Case {
        unsigned int rule;
        bool nec, ibm; // whether each kind of row is on
    };
    // Variants 2 to 6 have both kinds on without any flag, and 0 and 1 have neither. Here variant
    // 0 differs from variant 2, though they map the standard sets alike. The IBM flag turns its
    // rows on for 0 and 1, while 0x101 shows that the NEC flag does not do so for the NEC rows.
    const Case cases[] = {
        {0, false, false}, {1, false, false}, {2, true, true},      {3, true, true},       {4, true, true},
        {5, true, true},   {6, true, true},   {0x400, false, true}, {0x101, false, false}, {0x401, false, true},
    };
    for (const Case &c : cases) {
        auto conv = converter(c.rule);
        SCOPED_TRACE("rule 0x" + std::to_string(c.rule));
        EXPECT_EQ(conv->fromSjisNecVdc(0x87, 0x40), c.nec ? 0x2460u : 0u);
        EXPECT_EQ(conv->fromSjisNecVdc(0xED, 0x40), c.nec ? 0x7E8Au : 0u);
        EXPECT_EQ(conv->fromSjisNecVdc(0xEE, 0xFC), c.nec ? 0xFF02u : 0u);
        EXPECT_EQ(conv->fromSjisIbmVdc(0xFA, 0x40), c.ibm ? 0x2170u : 0u);
        EXPECT_EQ(conv->fromSjisIbmVdc(0xFC, 0x4B), c.ibm ? 0x9ED1u : 0u);
        EXPECT_EQ(conv->toSjisNecVdc(0x24, 0x60), c.nec ? 0x8740u : 0u);
        EXPECT_EQ(conv->toSjisNecVdc(0x7E, 0x8A), c.nec ? 0xED40u : 0u);
        EXPECT_EQ(conv->toSjisIbmVdc(0x21, 0x70), c.ibm ? 0xFA40u : 0u);
        EXPECT_EQ(conv->toSjisIbmVdc(0x9E, 0xD1), c.ibm ? 0xFC4Bu : 0u);
    }
    // Both kinds of row are on in variant 2, so a 0 below comes from the position or the character
    // and not from a rule that is switched off.
    auto conv = converter(2);
    // Outside the rows, and on their empty cells.
    EXPECT_EQ(conv->fromSjisNecVdc(0x87, 0x9D), 0u);
    EXPECT_EQ(conv->fromSjisNecVdc(0x87, 0x5E), 0u);
    EXPECT_EQ(conv->fromSjisNecVdc(0x88, 0x40), 0u);
    // Each part answers only for its own leads: the NEC lookup refuses the IBM lead 0xFA, and the
    // IBM lookup below refuses 0xED.
    EXPECT_EQ(conv->fromSjisNecVdc(0xFA, 0x40), 0u);
    EXPECT_EQ(conv->fromSjisIbmVdc(0xFC, 0x4C), 0u);
    EXPECT_EQ(conv->fromSjisIbmVdc(0xED, 0x40), 0u);
    // An ordinary kanji, found through toSjis at 0x889F, is not reported by the vendor lookup.
    EXPECT_EQ(conv->toSjisNecVdc(0x4E, 0x9C), 0u);
    // Characters that stand after an empty cell of their part still encode:
    // row 13 has a gap at 0x875E, and every lead an empty trail 0x7F.
    EXPECT_EQ(conv->toSjisNecVdc(0x33, 0x49), 0x875Fu);
    EXPECT_EQ(conv->toSjisNecVdc(0x22, 0x1F), 0x8798u);
    // 0xED80 directly follows the empty trail 0x7F, so a search that took an empty cell for the
    // end of the part would miss it.
    EXPECT_EQ(conv->toSjisNecVdc(0xFA, 0x10), 0xED80u);
    EXPECT_EQ(conv->toSjisNecVdc(0xFF, 0x02), 0xEEFCu);
    EXPECT_EQ(conv->toSjisIbmVdc(0x9E, 0x19), 0xFC4Au);
}

} // namespace
