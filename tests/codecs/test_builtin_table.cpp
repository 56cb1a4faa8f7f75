// The built-in codec table as a whole: after set-up the registry holds the
// 59 built-in codecs, the last constructed first, and availableCodecs() and
// availableMibs() list them, each name followed by its aliases.
#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the live codec registry against a hand-written table of construction order, names,
// numbers and aliases. One test walks the table backwards to predict both listings exactly; the
// other looks up each row's name, aliases and number and expects the same object every time. Both
// tests only read the registry, but the listing test needs it free of extra codecs, since one more
// live codec at the front would shift the whole list. A built-in codec that is added, renamed or
// constructed in another order needs its row changed as well.
struct BuiltinRow {
    int order; // construction order, 1 to 59
    const char *name;
    int mib;
    std::vector<const char *> aliases; // in the order aliases() returns them
};

// Rows must stand in ascending order without gaps, because the listing test expects each order to
// be the row's index plus one. US-ASCII has no row, so the look-up test does not cover it.
const BuiltinRow builtinRows[] = {
    {1, "TSCII", 2107, {}},
    {2, "iscii-dev", -3000, {}},
    {3, "iscii-bng", -3001, {}},
    {4, "iscii-pnj", -3002, {}},
    {5, "iscii-gjr", -3003, {}},
    {6, "iscii-ori", -3004, {}},
    {7, "iscii-tml", -3005, {}},
    {8, "iscii-tlg", -3006, {}},
    {9, "iscii-knd", -3007, {}},
    {10, "iscii-mlm", -3008, {}},
    {11, "KOI8-R", 2084, {"csKOI8R"}},
    {12, "KOI8-U", 2088, {"KOI8-RU"}},
    {13, "ISO-8859-2", 5, {"latin2", "iso-ir-101", "csISOLatin2"}},
    {14, "ISO-8859-3", 6, {"latin3", "iso-ir-109", "csISOLatin3"}},
    {15, "ISO-8859-4", 7, {"latin4", "iso-ir-110", "csISOLatin4"}},
    {16, "ISO-8859-5", 8, {"cyrillic", "iso-ir-144", "csISOLatinCyrillic"}},
    {17, "ISO-8859-6", 82, {"ISO-8859-6-I", "ECMA-114", "ASMO-708", "arabic", "iso-ir-127", "csISOLatinArabic"}},
    {18, "ISO-8859-7", 10, {"ECMA-118", "greek", "iso-ir-126", "csISOLatinGreek"}},
    {19, "ISO-8859-8", 85, {"ISO 8859-8-I", "iso-ir-138", "hebrew", "csISOLatinHebrew"}},
    {20, "ISO-8859-9", 12, {"iso-ir-148", "latin5", "csISOLatin5"}},
    {21, "ISO-8859-10", 13, {"iso-ir-157", "latin6", "ISO-8859-10:1992", "csISOLatin6"}},
    {22, "ISO-8859-13", 109, {}},
    {23, "ISO-8859-14", 110, {"iso-ir-199", "latin8", "iso-celtic"}},
    {24, "ISO-8859-16", 112, {"iso-ir-226", "latin10"}},
    {25, "IBM850", 2009, {"CP850", "csPC850Multilingual"}},
    {26, "IBM874", -874, {"CP874"}},
    {27, "IBM866", 2086, {"CP866", "csIBM866"}},
    {28, "windows-1250", 2250, {"CP1250"}},
    {29, "windows-1251", 2251, {"CP1251"}},
    {30, "windows-1252", 2252, {"CP1252"}},
    {31, "windows-1253", 2253, {"CP1253"}},
    {32, "windows-1254", 2254, {"CP1254"}},
    {33, "windows-1255", 2255, {"CP1255"}},
    {34, "windows-1256", 2256, {"CP1256"}},
    {35, "windows-1257", 2257, {"CP1257"}},
    {36, "windows-1258", 2258, {"CP1258"}},
    {37, "macintosh", 2027, {"Apple Roman", "MacRoman"}},
    {38, "WINSAMI2", -165, {"WS2"}},
    {39, "TIS-620", 2259, {"ISO 8859-11"}},
    {40, "hp-roman8", 2004, {"roman8", "csHPRoman8"}},
    {41, "GB18030", 114, {}},
    {42, "GBK", 113, {"CP936", "MS936", "windows-936"}},
    {43, "GB2312", 2025, {}},
    {44, "EUC-JP", 18, {}},
    {45, "ISO-2022-JP", 39, {"JIS7"}},
    {46, "Shift_JIS", 17, {"SJIS", "MS_Kanji"}},
    {47, "EUC-KR", 38, {}},
    {48, "windows-949", -949, {"CP949"}},
    {49, "Big5", 2026, {"Big5-ETen", "CP950"}},
    {50, "Big5-HKSCS", 2101, {}},
    {51, "UTF-16", 1015, {}},
    {52, "UTF-16BE", 1013, {}},
    {53, "UTF-16LE", 1014, {}},
    {54, "UTF-32", 1017, {}},
    {55, "UTF-32BE", 1018, {}},
    {56, "UTF-32LE", 1019, {}},
    {57, "ISO-8859-15", 111, {"latin9"}},
    {58, "ISO-8859-1", 4, {"latin1", "CP819", "IBM819", "iso-ir-100", "csISOLatin1"}},
    {59, "UTF-8", 106, {}},
};

TEST(BuiltinTable, AvailableCodecsAndMibsFollowTheTable)
{
    // Taken from the array itself, so the check below catches a row that was added or dropped
    // before any list is compared.
    constexpr int rowCount = int(sizeof builtinRows / sizeof builtinRows[0]);
    ASSERT_EQ(rowCount, 59);
    // Each construction goes to the front, so the lists run from the last row to the first,
    // after US-ASCII, which is constructed after the rows.
    std::vector<std::string> expectedNames{"US-ASCII", "ASCII",  "ANSI_X3.4-1968", "iso-ir-6", "us",
                                           "IBM367",   "cp367",  "csASCII",        "ISO646-US"};
    // The number of US-ASCII stands against nine names above: a codec adds one number, but its
    // name and every alias to the names.
    std::vector<int> expectedMibs{3};
    // Runs from index 58, UTF-8 with number 106, down to index 0, TSCII with 2107. Index 57 adds
    // ISO-8859-1 and its five aliases to the names, but only the number 4 to the numbers.
    for (int i = rowCount - 1; i >= 0; --i) {
        EXPECT_EQ(builtinRows[i].order, i + 1);
        expectedNames.push_back(builtinRows[i].name);
        for (const char *alias : builtinRows[i].aliases)
            expectedNames.push_back(alias);
        expectedMibs.push_back(builtinRows[i].mib);
    }
    std::vector<std::string> names;
    for (const ZnByteArray &name : ZnTextCodec::availableCodecs())
        names.push_back(name.toStdString());
    std::vector<int> mibs;
    for (int mib : ZnTextCodec::availableMibs())
        mibs.push_back(mib);
    // Whole vectors are compared, so a missing, extra, repeated or misplaced entry fails, as does
    // an alias out of order or in different letter case.
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(mibs, expectedMibs);
}

TEST(BuiltinTable, EveryRowIsFoundByItsNameAliasesAndNumber)
{
    for (const BuiltinRow &row : builtinRows) {
        const ZnTextCodec *byName = ZnTextCodec::codecForName(row.name);
        // Fatal because byName is dereferenced next; the first name not found ends the test and
        // leaves later rows unchecked.
        ASSERT_NE(byName, nullptr) << row.name;
        EXPECT_EQ(byName->codecName().toStdString(), row.name);
        EXPECT_EQ(byName->mibNumber(), row.mib) << row.name;
        // Pointers are compared, so an alias must lead to the very object that the name finds.
        for (const char *alias : row.aliases)
            EXPECT_EQ(ZnTextCodec::codecForName(alias), byName) << alias;
        // Numbers are unique in the table, so a look-up by number finds the row's codec.
        EXPECT_EQ(ZnTextCodec::codecForMib(row.mib), byName) << row.name;
    }
}

} // namespace
