// Every code of the Chinese and Korean codecs against a second source:
// Python 3's codecs, which the table generators do not read. Each code that
// decodes, and each BMP unit that encodes, differently from Python must be
// explained by a row of the table of deliberate differences below, and every
// row must explain at least one of them.
#include "codecs/cnkr_testutil.h"

#include <cstdio>
#include <cstring>
#include <map>

#include <unistd.h>

using namespace CnKrTest;

namespace {

// Has a Python script dump its codecs' results into a temporary file, repeats each dumped
// conversion with the zntext codec and keeps the pairs that disagree. Both results are first
// reduced to one number: a UTF-16 unit when decoding, the code's bytes when encoding, or one of
// the negative classes here, which no unit or code can equal. The kept pairs then go through the
// table of differences, where the first fitting row claims each pair, so the order of rows
// matters.
constexpr long long Undefined = -1; // no character, or no code
constexpr long long Any = -2;       // Python's: any value
constexpr long long Other = -4;     // a surrogate pair, or a sequence of several characters

// Codes are written as their bytes in order, A2 E3 as 0xA2E3. A row with Any belongs after the
// narrower rows it overlaps: for Big5 codes C6A1-C8FE, the wide 8140-FEFE row claims those Python
// leaves undefined, and the Any row after it takes the rest.
struct Difference {
    const char *codec;             // the zntext codec
    char direction;                // 'D': decoding the codes first-last; 'E': encoding the units first-last
    long long first, last;         // codes or units
    long long oursFirst, oursLast; // zntext's value (unit or code) lies in this range, or is the class in both
    long long theirs;              // Python's value, or a class
    const char *why;
};

// The deliberate differences from Python 3.11's codecs. GB18030 has none: both
// follow the GB 18030-2000 mapping on every code.
const Difference differences[] = {
    // GBK and GB2312 decode and encode the two-byte codes as GB 18030 does.
    {"GBK", 'D', 0xA140, 0xFEFE, 0xE000, 0xE864, Undefined,
     "the user-defined areas and the other empty cells map to the Private Use Area, as in GB 18030"},
    {"GBK", 'D', 0xA2E3, 0xA2E3, 0x20AC, 0x20AC, Undefined, "GB 18030's euro sign (code page 936 has it at 0x80)"},
    {"GBK", 'D', 0xA8BF, 0xFE9F, 0x0080, 0xFFFF, Undefined,
     "characters GB 18030 added to the two-byte area (A8 BF, A9 89-A9 95, FE 50-FE 9F)"},
    {"GBK", 'E', 0xE000, 0xE864, 0x8140, 0xFEFE, Undefined, "the Private Use Area images encode back"},
    {"GBK", 'E', 0x0080, 0xFFFF, 0xA2E3, 0xFEFE, Undefined, "the GB 18030 additions and euro sign encode back"},
    {"GB2312", 'D', 0xA1A4, 0xA1A4, 0x00B7, 0x00B7, 0x30FB, "GB 18030's middle dot"},
    {"GB2312", 'D', 0xA1AA, 0xA1AA, 0x2014, 0x2014, 0x2015, "GB 18030's em dash"},
    {"GB2312", 'D', 0xA1A1, 0xFEFE, 0xE000, 0xE864, Undefined,
     "user-defined areas 1 and 2 and the empty cells map to the Private Use Area, as in GB 18030"},
    {"GB2312", 'D', 0xA2A1, 0xA8C0, 0x0080, 0xFFFF, Undefined,
     "GB 18030's additions to rows 2, 6 and 8 (small Roman numerals, euro sign, vertical forms, letters)"},
    {"GB2312", 'E', 0xE000, 0xE864, 0xA1A1, 0xFEFE, Undefined, "the Private Use Area images encode back"},
    {"GB2312", 'E', 0x00B7, 0xFE44, 0xA1A1, 0xFEFE, Undefined,
     "GB 18030's middle dot, em dash and additions to rows 2, 6 and 8 encode back"},
    {"GB2312", 'E', 0x2015, 0x2015, Undefined, Undefined, 0xA1AA, "U+2015 has the GBK code A8 44 in GB 18030"},
    {"GB2312", 'E', 0x30FB, 0x30FB, Undefined, Undefined, 0xA1A4, "U+30FB has a four-byte code in GB 18030"},
    // Big5 against Python's cp950.
    {"Big5", 'D', 0x8140, 0xFEFE, 0xE000, 0xF848, Undefined,
     "the user-defined areas map to the Private Use Area as code page 950 does"},
    {"Big5", 'D', 0xC6A1, 0xC8FE, 0xF6B1, 0xF848, Any,
     "Python's cp950 has the ETEN kana and symbols in this user-defined area"},
    {"Big5", 'E', 0xE000, 0xF848, 0x8140, 0xFEFE, Undefined, "the images of the user-defined areas encode back"},
    {"Big5", 'E', 0x00A8, 0xFFEF, 0xC6A1, 0xC8FE, Any,
     "HKSCS characters at C6 A1-C8 FE, which Big5 encodes through the HKSCS index (and decodes as user-defined)"},
    {"Big5", 'E', 0xFFED, 0xFFED, 0xF9FE, 0xF9FE, Undefined, "likewise the HKSCS character at F9 FE"},
    {"Big5", 'E', 0x2015, 0x2015, 0xA277, 0xA277, Undefined, "one-way fallback"},
    // Big5-HKSCS against Python's big5hkscs (HKSCS-2004 on the consortium's Big5 table).
    {"Big5-HKSCS", 'D', 0x8740, 0xFEFE, 0xE000, 0xF8FF, Other,
     "characters outside the BMP and letters with two combining marks keep their compatibility PUA points"},
    {"Big5-HKSCS", 'D', 0x8740, 0xC8FE, 0xE000, 0xF8FF, Any,
     "characters encoded after ISO/IEC 10646-1:2000 (strokes U+31C0-, U+9FA6-) keep their PUA points"},
    {"Big5-HKSCS", 'D', 0x8740, 0xFEFE, 0x0080, 0xFFFF, Undefined,
     "HKSCS-2008 additions and the unified compatibility points, which Python's HKSCS-2004 table lacks"},
    {"Big5-HKSCS", 'D', 0xA140, 0xF9FE, 0x0080, 0xFFFF, Any,
     "the Big5 part follows code page 950 where the consortium's Big5 table differs"},
    {"Big5-HKSCS", 'E', 0xE000, 0xF8FF, 0x8140, 0xFEFE, Undefined, "the compatibility PUA points encode back"},
    {"Big5-HKSCS", 'E', 0x0080, 0xFFFF, 0x8740, 0xFEFE, Undefined,
     "code page 950 characters of the Big5 part, HKSCS-2008 additions, fallbacks"},
    {"Big5-HKSCS", 'E', 0x0080, 0xFFFF, 0xA140, 0xF9FE, Any, "the Big5 part follows code page 950"},
    // EUC-KR and windows-949: KS X 1001 as of 1992.
    {"EUC-KR", 'D', 0xA2E6, 0xA2E7, Undefined, Undefined, Any, "the euro and registered signs of the 1998 edition"},
    {"windows-949", 'D', 0xA2E6, 0xA2E7, Undefined, Undefined, Any, "the euro and registered signs of the 1998 edition"},
    {"EUC-KR", 'E', 0x00AE, 0x20AC, Undefined, Undefined, Any, "the euro and registered signs of the 1998 edition"},
    {"windows-949", 'E', 0x00AE, 0x20AC, Undefined, Undefined, Any,
     "the euro and registered signs of the 1998 edition"},
    {"EUC-KR", 'D', 0xA4D4, 0xA4D4, 0x3164, 0x3164, Undefined,
     "the Hangul filler; Python reads A4 D4 as the start of an eight-byte syllable composition"},
    {"EUC-KR", 'E', 0xAC00, 0xD7A3, Undefined, Undefined, Other,
     "syllables outside KS X 1001: Python writes the eight-byte composition of KS X 1001:1998 annex 3"},
};

// Any has its meaning only on the row's side, where it also accepts Undefined and Other as
// Python's result.
bool theirsMatches(long long expected, long long actual)
{
    return expected == Any || expected == actual;
}

bool oursMatches(const Difference &d, long long actual)
{
    // A negative oursFirst is a class and must match exactly; oursLast plays no part then.
    if (d.oursFirst < 0)
        return actual == d.oursFirst;
    // Classes are negative and fall below every range, so a row for E000-F848 accepts F6B1 but not
    // Undefined.
    return actual >= d.oursFirst && actual <= d.oursLast;
}

// The key has the same form as first and last in a row: the code when decoding, the unit when
// encoding.
struct Mismatch {
    char direction;
    long long key, ours, theirs;
};

// The results also become the keys for the way back from Python's name to zntext's, so no two
// codecs may share one. A codec absent from the map makes at() throw.
const char *pythonName(const std::string &codec)
{
    static const std::map<std::string, const char *> names = {
        {"GB18030", "gb18030"},      {"GBK", "gbk"},       {"GB2312", "gb2312"},     {"Big5", "cp950"},
        {"Big5-HKSCS", "big5hkscs"}, {"EUC-KR", "euc_kr"}, {"windows-949", "cp949"},
    };
    return names.at(codec);
}

long long parseValue(const char *s)
{
    if (s[0] == '-')
        return Undefined;
    // Eight hex digits hold a four-byte code such as 81308130. Anything longer, like an eight-byte
    // composition with sixteen digits, counts as Other.
    if (std::strchr(s, '+') || std::strlen(s) > 8)
        return Other;
    return std::strtoll(s, nullptr, 16);
}

// Packs the bytes with the first one highest, so A2 E3 gives 0xA2E3, the form parseValue() reads
// from the dump. The unsigned loop variable keeps bytes from 0x80 up from being sign-extended.
long long bytesValue(const std::string &b)
{
    long long v = 0;
    for (unsigned char c : b)
        v = v << 8 | c;
    return v;
}

// Works in two passes: the first reads the dump and collects mismatches by codec, the second
// matches them against the rows and counts the use of each row.
TEST(ChineseKoreanSources, EveryCodeAgreesWithPythonButForTheListedDifferences)
{
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    const char *codecs[] = {"GB18030", "GBK", "GB2312", "Big5", "Big5-HKSCS", "EUC-KR", "windows-949"};
    char path[] = "/tmp/zntext-pydump-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed from here on; the script gets it as an argument and the file
    // is opened again for reading below.
    close(fd);
    std::string command = std::string("python3 '") + ZN_SOURCE_DIR + "/tests/codecs/cnkr_pydump.py' '" + path + "'";
    for (const char *c : codecs)
        command += std::string(" ") + pythonName(c);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::map<std::string, std::string> byPython;
    for (const char *c : codecs)
        byPython[pythonName(c)] = c;
    std::map<std::string, std::vector<Mismatch>> mismatches;
    std::FILE *f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char direction, name[32], key[32], result[64];
        // Each width is one less than its buffer, leaving room for the terminating null. A line
        // without all four fields is passed over.
        if (std::sscanf(line, "%c %31s %31s %63s", &direction, name, key, result) != 4)
            continue;
        const std::string codecName = byPython[name];
        const ZnTextCodec *c = codec(codecName.c_str());
        Mismatch m{direction, std::strtoll(key, nullptr, 16), 0, 0};
        if (direction == 'D') {
            std::string in;
            // Turns the key's digits back into bytes, two at a time: "A2E3" becomes A2 and E3.
            for (size_t i = 0; key[i] && key[i + 1]; i += 2)
                in += char(std::strtol(std::string(key + i, 2).c_str(), nullptr, 16));
            // With a state, a cut-off sequence is held and gives no unit, so a lone lead byte ends
            // up as Undefined through the size test below.
            ZnTextCodec::State state;
            const std::u16string out = decode(c, in, &state);
            m.ours = state.invalidCount || out.size() != 1 ? Undefined : out[0];
            // A surrogate pair has two units and was just set to Undefined; this corrects it to
            // Other.
            if (out.size() == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF)
                m.ours = Other;
            m.theirs = parseValue(result);
        } else {
            ZnTextCodec::State state;
            const std::string out = encode(c, std::u16string(1, char16_t(m.key)), &state);
            // The count decides, not the output: a unit without a code comes out as "?", which
            // would otherwise pass for the real code 3F.
            m.ours = state.invalidCount ? Undefined : bytesValue(out);
            m.theirs = parseValue(result);
        }
        if (m.ours != m.theirs)
            mismatches[codecName].push_back(m);
    }
    std::fclose(f);
    std::remove(path);

    std::vector<int> used(sizeof differences / sizeof differences[0]);
    for (const auto &entry : mismatches) {
        int unexplained = 0;
        for (const Mismatch &m : entry.second) {
            bool explained = false;
            for (size_t r = 0; r < used.size(); ++r) {
                const Difference &d = differences[r];
                // For GBK code A2E3, zntext gives 20AC and Python nothing. The first GBK row
                // covers the code but wants E000-E864, so the euro row claims it.
                if (entry.first == d.codec && m.direction == d.direction && m.key >= d.first && m.key <= d.last &&
                    oursMatches(d, m.ours) && theirsMatches(d.theirs, m.theirs)) {
                    ++used[r];
                    explained = true;
                    // Stopping here credits one row only, so a row wholly covered by earlier ones
                    // keeps a zero count and fails below.
                    break;
                }
            }
            // Prints at most 40 mismatches per codec, while the counter runs on so that the check
            // after the loop reports the full number.
            if (!explained && ++unexplained <= 40)
                ADD_FAILURE() << entry.first << " " << m.direction << " " << std::hex << m.key << ": zntext " << m.ours
                              << ", Python " << m.theirs;
        }
        EXPECT_EQ(unexplained, 0) << entry.first;
    }
    // Keeps the table from going stale: once a difference disappears, its row must go too.
    for (size_t r = 0; r < used.size(); ++r)
        EXPECT_GT(used[r], 0) << "row " << r << " (" << differences[r].codec << " " << differences[r].why
                              << ") explains nothing";
}

} // namespace
