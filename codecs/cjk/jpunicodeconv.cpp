// The Japanese conversion rules (see jpunicodeconv.h): the generated tables,
// createConverter and the vendor-row searches.
// Covered by tests/codecs/test_jpunicodeconv.cpp and tests/codecs/test_jptables.cpp.

#include "codecs/cjk/jpunicodeconv.h"

#include <zntext/core.h>

#include <algorithm>
#include <iterator>

#include "codecs/cjk/tables/jis0208.inc"
#include "codecs/cjk/tables/jis0212.inc"
#include "codecs/cjk/tables/jisvendor.inc"

namespace {

struct RuleKeyword {
    const char *name;
    unsigned int variant; // 0: a flag, not a variant
    unsigned int flag;
};

constexpr RuleKeyword ruleKeywords[] = {
    {"unicode-0.9", ZnJpUnicodeConv::RuleUnicodeJisx0201, 0},
    {"unicode-0201", ZnJpUnicodeConv::RuleUnicodeJisx0201, 0},
    {"unicode-ascii", ZnJpUnicodeConv::RuleUnicodeAscii, 0},
    {"jisx0221-1995", ZnJpUnicodeConv::RuleJisx0221Jisx0201, 0},
    {"open-0201", ZnJpUnicodeConv::RuleJisx0221Jisx0201, 0},
    {"open-19970715-0201", ZnJpUnicodeConv::RuleJisx0221Jisx0201, 0},
    {"open-ascii", ZnJpUnicodeConv::RuleJisx0221Ascii, 0},
    {"open-19970715-ascii", ZnJpUnicodeConv::RuleJisx0221Ascii, 0},
    {"open-ms", ZnJpUnicodeConv::RuleMicrosoft, 0},
    {"open-19970715-ms", ZnJpUnicodeConv::RuleMicrosoft, 0},
    {"cp932", ZnJpUnicodeConv::RuleMicrosoft, 0},
    {"jdk1.1.7", ZnJpUnicodeConv::RuleSun, 0},
    {"nec-vdc", 0, ZnJpUnicodeConv::NecVdcFlag},
    {"ibm-vdc", 0, ZnJpUnicodeConv::IbmVdcFlag},
    {"udc", 0, ZnJpUnicodeConv::UdcFlag},
};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The rule named by a "UNICODEMAP_JP" value.
unsigned int ruleFromEnvironment(const ZnByteArray &value)
{
    unsigned int rule = 0;
    const char *const text = value.constData();
    const ZnSizeType size = value.size();
    for (ZnSizeType start = 0; start <= size;) {
        ZnSizeType stop = start;
        while (stop < size && text[stop] != ',')
            ++stop;
        ZnSizeType a = start, b = stop;
        while (a < b && isSpace(text[a]))
            ++a;
        while (b > a && isSpace(text[b - 1]))
            --b;
        const ZnByteArray item(text + a, b - a); // NUL-terminated for znstricmp
        for (const RuleKeyword &k : ruleKeywords) {
            if (znstricmp(item.constData(), k.name) == 0) {
                if (k.variant)
                    rule = (rule & ~0xFFu) | k.variant;
                rule |= k.flag;
                break;
            }
        }
        start = stop + 1;
    }
    return rule;
}

// The Shift_JIS code that `u` has in a sorted (u << 16 | code) list, or 0.
unsigned int searchVendorPart(const std::uint32_t *first, const std::uint32_t *last, unsigned int u)
{
    const std::uint32_t key = std::uint32_t(u) << 16;
    const std::uint32_t *it = std::lower_bound(first, last, key);
    return it != last && (*it >> 16) == u ? (*it & 0xFFFF) : 0;
}

} // namespace

ZnJpUnicodeConv::~ZnJpUnicodeConv() = default;

ZnJpUnicodeConv *ZnJpUnicodeConv::createConverter(int rule)
{
    const ZnByteArray env = zngetenv("UNICODEMAP_JP");
    unsigned int r = static_cast<unsigned int>(rule);
    if (r == 0 && !env.isEmpty())
        r = ruleFromEnvironment(env);
    switch (r & 0xFF) {
    case RuleUnicodeJisx0201:
        return new ZnJpUnicodeConv_Unicode_JISX0201(r);
    case RuleJisx0221Jisx0201:
        return new ZnJpUnicodeConv_JISX0221_JISX0201(r);
    case RuleJisx0221Ascii:
        return new ZnJpUnicodeConv_JISX0221_ASCII(r);
    case RuleSun:
        return new ZnJpUnicodeConv_Sun(r);
    case RuleMicrosoft:
        return new ZnJpUnicodeConv_Microsoft(r);
    default:
        return new ZnJpUnicodeConv_Unicode_ASCII(r);
    }
}

// The vendor rows are searched part by part in cell order, the first cell
// holding the character winning: NEC row 13, then the NEC-selected IBM
// extensions; the IBM extensions apart. The parts have empty cells inside
// them (trail 0x7F, and gaps in row 13), which the search steps over rather
// than taking as the end of the part: every character the rows decode to
// also encodes. The generator lists each part by character, so the search is
// a bisection.
unsigned int ZnJpUnicodeConv::toSjisNecVdc(unsigned int h, unsigned int l) const
{
    if (!(rule & 0x6) || h > 0xFF || l > 0xFF)
        return 0;
    return searchVendorPart(std::begin(ZnJisPrivate::sjisNecVdcFromUnicode),
                            std::end(ZnJisPrivate::sjisNecVdcFromUnicode), (h << 8) | l);
}

unsigned int ZnJpUnicodeConv::toSjisIbmVdc(unsigned int h, unsigned int l) const
{
    if (!(rule & 0x406) || h > 0xFF || l > 0xFF)
        return 0;
    return searchVendorPart(std::begin(ZnJisPrivate::sjisIbmVdcFromUnicode),
                            std::end(ZnJisPrivate::sjisIbmVdcFromUnicode), (h << 8) | l);
}
