// The JIS X 0208, JIS X 0212 and Shift_JIS vendor tables: the committed
// tables against a fresh run of gen/jistables.py, every deliberate
// difference from the published sources (the one table below, which the
// generator also reads and checks against Python's codecs), and a round
// trip of every code of every table in every variant.

#include "test_jputil.h"

#include <algorithm>
#include <map>

using namespace JpTest;

namespace {

struct DeliberateDifference {
    const char *table;        // "jis0208"/"jis0212" (by code), "...-reverse", "eucjp-reverse" (by character)
    const char *source;       // a consortium file, "python:<codec>", or "*": a range the sources lack
    unsigned int first, last; // codes, or characters for the reverse tables
    unsigned int sourceValue; // what the source has there (0: nothing)
    unsigned int ours;        // what the tables have (0 for a range)
    const char *why;
};

// One row per difference between the generated tables and a source; the
// generator fails when a difference is missing here or a row does not occur.
// clang-format off
const DeliberateDifference deliberateDifferences[] = {
// BEGIN deliberate differences
    {"jis0208", "*", 0x2D21, 0x2D7C, 0x0000, 0x0000, "NEC row 13, from code page 932 at 0x8740-0x879C"},
    {"jis0212", "*", 0x7373, 0x747E, 0x0000, 0x0000, "IBM extensions of code page 932 that neither set has"},
    {"jis0208", "JIS0208.TXT", 0x215D, 0x215D, 0x2212, 0xFF0D, "MINUS SIGN read as FULLWIDTH HYPHEN-MINUS"},
    {"jis0208", "python:euc_jp", 0x215D, 0x215D, 0x2212, 0xFF0D, "MINUS SIGN read as FULLWIDTH HYPHEN-MINUS"},
    {"jis0208", "python:euc_jp", 0x2140, 0x2140, 0xFF3C, 0x005C, "the table keeps the consortium's backslash; variants 0, 2, 4, 5 and 6 read U+FF3C"},
    {"jis0208-reverse", "JIS0208.TXT", 0xFF02, 0xFF02, 0x0000, 0x2149, "added: FULLWIDTH QUOTATION MARK"},
    {"jis0208-reverse", "JIS0208.TXT", 0xFF07, 0xFF07, 0x0000, 0x216D, "added: FULLWIDTH APOSTROPHE"},
    {"jis0208-reverse", "JIS0208.TXT", 0xFF0D, 0xFF0D, 0x0000, 0x215D, "added: the character 0x215D decodes to, so that it comes back"},
    {"jis0208-reverse", "JIS0208.TXT", 0xFF3C, 0xFF3C, 0x0000, 0x2140, "added: FULLWIDTH REVERSE SOLIDUS"},
    {"jis0208-reverse", "JIS0208.TXT", 0xFF5E, 0xFF5E, 0x0000, 0x2141, "added: FULLWIDTH TILDE"},
    {"eucjp-reverse", "python:euc_jp", 0xFF02, 0xFF02, 0x0000, 0x2149, "added: FULLWIDTH QUOTATION MARK"},
    {"eucjp-reverse", "python:euc_jp", 0xFF07, 0xFF07, 0x0000, 0x216D, "added: FULLWIDTH APOSTROPHE"},
    {"eucjp-reverse", "python:euc_jp", 0xFF0D, 0xFF0D, 0x0000, 0x215D, "added: the character 0x215D decodes to"},
    {"eucjp-reverse", "python:euc_jp", 0xFF5E, 0xFF5E, 0x0000, 0x2141, "added: FULLWIDTH TILDE"},
// END deliberate differences
};
// clang-format on

const std::string mappings = std::string(ZN_SHARED_DIR) + "/data/mappings/";
const std::string jis0208Path = mappings + "unicode-consortium/OBSOLETE/EASTASIA/JIS/JIS0208.TXT";
const std::string jis0212Path = mappings + "unicode-consortium/OBSOLETE/EASTASIA/JIS/JIS0212.TXT";
const std::string cp932Path = mappings + "unicode-consortium/VENDORS/MICSFT/WINDOWS/CP932.TXT";

// A consortium mapping file as code -> character, from its last two columns.
std::map<unsigned int, unsigned int> readMapping(const std::string &path)
{
    std::map<unsigned int, unsigned int> m;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        if (f.size() >= 2)
            m[unsigned(std::stoul(f[f.size() - 2], nullptr, 16))] = unsigned(std::stoul(f.back(), nullptr, 16));
    }
    return m;
}

unsigned int forward0208(unsigned int code)
{
    return ZnJisPrivate::jis0208ToUnicode[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21];
}

unsigned int forward0212(unsigned int code)
{
    return ZnJisPrivate::jis0212ToUnicode[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21];
}

unsigned int reverse0208(unsigned int u)
{
    return ZnJisPrivate::jis0208FromUnicodeBlocks[ZnJisPrivate::jis0208FromUnicodeIndex[u >> 8]][u & 0xFF];
}

TEST(JpTables, DeliberateDifferences)
{
    const bool haveSources = std::ifstream(jis0208Path).good();
    const auto j0208 = haveSources ? readMapping(jis0208Path) : std::map<unsigned int, unsigned int>();
    const auto cp932 = haveSources ? readMapping(cp932Path) : std::map<unsigned int, unsigned int>();
    std::map<unsigned int, unsigned int> inverse0208;
    for (auto [code, u] : j0208)
        inverse0208.emplace(u, code);
    JpCodecs codecs(nullptr);

    for (const DeliberateDifference &d : deliberateDifferences) {
        const std::string table = d.table, source = d.source;
        SCOPED_TRACE(table + " " + source + " " + hex(std::u16string(1, char16_t(d.first))));
        if (source == "*" && table == "jis0208") {
            // NEC row 13 is code page 932's 0x8740-0x879C, cell for cell.
            for (unsigned int code = d.first; code <= d.last; ++code) {
                const unsigned int s = ZnJpUnicodeConv::jisToSjis(code >> 8, code & 0xFF);
                if (haveSources) {
                    EXPECT_EQ(forward0208(code), cp932.count(s) ? cp932.at(s) : 0u) << std::hex << code;
                }
            }
        } else if (source == "*") {
            // The IBM cells: code page 932's IBM extensions, in their order, one per cell.
            std::vector<unsigned int> ibm;
            for (auto [s, u] : cp932)
                if (s >= 0xFA40 && s <= 0xFCFC)
                    ibm.push_back(u);
            std::vector<unsigned int>::iterator from = ibm.begin();
            int cells = 0;
            for (unsigned int code = d.first; code <= d.last; ++code) {
                if ((code & 0xFF) < 0x21 || (code & 0xFF) > 0x7E)
                    continue;
                const unsigned int u = forward0212(code);
                ASSERT_NE(u, 0u) << std::hex << code;
                ++cells;
                if (haveSources) {
                    from = std::find(from, ibm.end(), u);
                    EXPECT_NE(from, ibm.end()) << std::hex << code << " out of order";
                }
            }
            EXPECT_EQ(cells, 106);
        } else if (table == "jis0208") {
            EXPECT_EQ(forward0208(d.first), d.ours);
            if (source == "JIS0208.TXT" && haveSources) {
                EXPECT_EQ(j0208.at(d.first), d.sourceValue);
            }
        } else if (table == "jis0208-reverse") {
            EXPECT_EQ(reverse0208(d.first), d.ours);
            if (haveSources) {
                EXPECT_EQ(inverse0208.count(d.first), 0u);
            }
        } else if (table == "eucjp-reverse") {
            const std::u16string text(1, char16_t(d.first));
            const std::string bytes = {char((d.ours >> 8) | 0x80), char((d.ours & 0xFF) | 0x80)};
            // Where the listed code reads back as another character in this
            // variant and another code reads back as this one (0x2141 and
            // JIS X 0212 0x2237 for U+FF5E), the codec writes that one.
            const std::string written = encode(codecs.eucJp.get(), text);
            if (written != bytes)
                EXPECT_EQ(hex(decode(codecs.eucJp.get(), written)), hex(text)) << hex(bytes);
        } else {
            ADD_FAILURE() << "unknown table " << table;
        }
    }
}

// The generator reruns into a temporary folder, rechecks the sources and
// Python's codecs against the table above, and must give the committed files.
TEST(JpTables, GeneratedTablesAreCurrent)
{
    const std::string source = ZN_SOURCE_DIR;
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    if (!std::ifstream(jis0208Path))
        GTEST_SKIP() << "no mapping tables under " << mappings;
    char dir[] = "/tmp/zntext-jisgen-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/log";
    const std::string command = "cd '" + source + "' && python3 gen/jistables.py --mappings '" + mappings +
                                "' --out '" + dir + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << readFile(log);
    for (const char *file : {"jis0208.inc", "jis0212.inc", "jisvendor.inc"}) {
        const std::string fresh = readFile(std::string(dir) + "/" + file);
        const std::string committed = readFile(source + "/codecs/cjk/tables/" + file);
        EXPECT_FALSE(fresh.empty()) << file;
        EXPECT_TRUE(fresh == committed) << "codecs/cjk/tables/" << file
                                        << " is out of date: run python3 gen/jistables.py";
        std::remove((std::string(dir) + "/" + file).c_str());
    }
    std::remove(log.c_str());
    std::remove(dir);
}

// Decoding every cell and encoding the character again gives the lowest
// cell holding that character, in every variant with every flag on (0x215D
// included: its U+FF0D comes back to it, not to the hyphen 0x213E).
TEST(JpTables, EveryCellRoundTrips)
{
    const unsigned int flags = ZnJpUnicodeConv::NecVdcFlag | ZnJpUnicodeConv::IbmVdcFlag;
    for (unsigned int variant = 0; variant <= 6; ++variant) {
        for (unsigned int extra : {0u, unsigned(ZnJpUnicodeConv::UdcFlag)}) {
            auto conv = converter(variant | flags | extra);
            SCOPED_TRACE("rule 0x" + std::to_string(conv->rule));
            for (bool is0212 : {false, true}) {
                std::map<unsigned int, unsigned int> lowest;
                int mapped = 0;
                for (unsigned int r = 0x21; r <= 0x7E; ++r) {
                    for (unsigned int c = 0x21; c <= 0x7E; ++c) {
                        const unsigned int u = is0212 ? conv->fromJis0212(r, c) : conv->fromJis0208(r, c);
                        if (u) {
                            lowest.emplace(u, (r << 8) | c);
                            ++mapped;
                        }
                    }
                }
                EXPECT_EQ(mapped, (is0212 ? 6173 : 6962) + (extra ? 940 : 0));
                for (auto [u, code] : lowest) {
                    const unsigned int back =
                        is0212 ? conv->toJis0212(u >> 8, u & 0xFF) : conv->toJis0208(u >> 8, u & 0xFF);
                    EXPECT_EQ(back, code) << (is0212 ? "JIS X 0212 " : "JIS X 0208 ") << std::hex << code << " U+" << u;
                }
            }
        }
    }
}

// Each vendor part gives every character it decodes back from its first cell.
TEST(JpTables, EveryVendorCellRoundTrips)
{
    auto conv = converter(ZnJpUnicodeConv::RuleMicrosoft);
    std::map<unsigned int, unsigned int> nec, ibm;
    int necCells = 0, ibmCells = 0;
    for (unsigned int lead : {0x87u, 0xEDu, 0xEEu, 0xFAu, 0xFBu, 0xFCu}) {
        for (unsigned int trail = 0x40; trail <= 0xFC; ++trail) {
            if (const unsigned int u = conv->fromSjisNecVdc(lead, trail)) {
                nec.emplace(u, (lead << 8) | trail);
                ++necCells;
            }
            if (const unsigned int u = conv->fromSjisIbmVdc(lead, trail)) {
                ibm.emplace(u, (lead << 8) | trail);
                ++ibmCells;
            }
        }
    }
    EXPECT_EQ(necCells, 83 + 374);
    EXPECT_EQ(ibmCells, 388);
    for (auto [u, code] : nec)
        EXPECT_EQ(conv->toSjisNecVdc(u >> 8, u & 0xFF), code) << std::hex << u;
    for (auto [u, code] : ibm)
        EXPECT_EQ(conv->toSjisIbmVdc(u >> 8, u & 0xFF), code) << std::hex << u;
}

// Every code of each codec decodes to a character that encodes back to the
// same bytes or, where the codec holds the character at several codes, to
// one of them; the reverse additions aside. Variants and flags as a user
// sets them.
struct CodeSet {
    std::vector<std::string> codes;
};

CodeSet eucJpCodes()
{
    CodeSet s;
    for (int b = 0; b < 0x80; ++b)
        s.codes.push_back(std::string(1, char(b)));
    for (int b = 0xA1; b <= 0xDF; ++b)
        s.codes.push_back({char(0x8E), char(b)});
    for (int h = 0xA1; h <= 0xFE; ++h) {
        for (int l = 0xA1; l <= 0xFE; ++l) {
            s.codes.push_back({char(h), char(l)});
            s.codes.push_back({char(0x8F), char(h), char(l)});
        }
    }
    return s;
}

CodeSet sjisCodes()
{
    CodeSet s;
    for (int b = 1; b < 0x80; ++b)
        s.codes.push_back(std::string(1, char(b)));
    for (int b = 0xA1; b <= 0xDF; ++b)
        s.codes.push_back(std::string(1, char(b)));
    for (int h = 0x81; h <= 0xFC; ++h) {
        if (h >= 0xA0 && h < 0xE0)
            continue;
        for (int l = 0x40; l <= 0xFC; ++l)
            if (l != 0x7F)
                s.codes.push_back({char(h), char(l)});
    }
    return s;
}

CodeSet jisCodes()
{
    CodeSet s;
    for (int b = 0; b < 0x80; ++b)
        if (b != 0x1B && b != 0x0E && b != 0x0F)
            s.codes.push_back(std::string(1, char(b)));
    for (int b = 0x21; b <= 0x5F; ++b)
        s.codes.push_back(std::string("\x1B(I") + char(b) + "\x1B(B");
    for (int h = 0x21; h <= 0x7E; ++h) {
        for (int l = 0x21; l <= 0x7E; ++l) {
            s.codes.push_back(std::string("\x1B$B") + char(h) + char(l) + "\x1B(B");
            s.codes.push_back(std::string("\x1B$(D") + char(h) + char(l) + "\x1B(B");
        }
    }
    return s;
}

// The characters that the reverse JIS X 0208 table takes by addition (see
// the table above), and the cells it gives them. Where the variant decodes
// that cell to another character and has no code of its own for it, the
// addition works one way only: the character encodes, and comes back as
// what the cell holds.
const std::map<char16_t, unsigned int> reverseAdditions = {
    {0x2212, 0x215D}, {0xFF0D, 0x215D}, {0xFF02, 0x2149}, {0xFF07, 0x216D}, {0xFF3C, 0x2140}, {0xFF5E, 0x2141},
};

void expectCodesRoundTrip(const ZnTextCodec *codec, const ZnTextCodec *eucJp, const CodeSet &set)
{
    std::map<char16_t, std::vector<std::string>> codesOf;
    for (const std::string &code : set.codes) {
        const std::u16string text = decode(codec, code);
        if (text[0] == 0xFFFD)
            continue; // unmapped (an ASCII trail then follows the replacement)
        ASSERT_EQ(text.size(), 1u) << hex(code);
        codesOf[text[0]].push_back(code);
    }
    for (const auto &[u, codes] : codesOf) {
        const std::string back = encode(codec, std::u16string(1, u));
        const auto addition = reverseAdditions.find(u);
        if (addition != reverseAdditions.end()) {
            const unsigned int cell = addition->second | 0x8080;
            const std::u16string viaCell = decode(eucJp, {char(cell >> 8), char(cell & 0xFF)});
            const std::u16string again = decode(codec, back);
            if (again != std::u16string(1, u)) {
                EXPECT_EQ(hex(again), hex(viaCell)) << "U+" << std::hex << unsigned(u);
                continue;
            }
        }
        if (codes.size() == 1)
            EXPECT_EQ(hex(back), hex(codes[0])) << "U+" << std::hex << unsigned(u);
        else
            EXPECT_NE(std::find(codes.begin(), codes.end(), back), codes.end())
                << "U+" << std::hex << unsigned(u) << " encodes to " << hex(back);
    }
}

TEST(JpTables, EveryCodeOfEachCodecRoundTrips)
{
    const CodeSet euc = eucJpCodes(), sjis = sjisCodes(), jis = jisCodes();
    for (const char *map : {(const char *)nullptr, "cp932", "cp932,nec-vdc,ibm-vdc", "unicode-0201,udc,nec-vdc,ibm-vdc",
                            "open-ascii,ibm-vdc", "open-0201", "jdk1.1.7,udc"}) {
        SCOPED_TRACE(std::string("UNICODEMAP_JP=") + (map ? map : "(unset)"));
        JpCodecs codecs(map);
        expectCodesRoundTrip(codecs.eucJp.get(), codecs.eucJp.get(), euc);
        expectCodesRoundTrip(codecs.sjis.get(), codecs.eucJp.get(), sjis);
        expectCodesRoundTrip(codecs.jis.get(), codecs.eucJp.get(), jis);
    }
}

} // namespace
