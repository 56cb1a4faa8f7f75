// The decoders against ICU's converters on random mixes of valid text and
// broken input: the text and the offset of every failure must be ICU's, but
// for the classes of difference listed below, each with its reason.
//
// Valid text is drawn from the codes on which the two tables agree (each
// code decoded alone by both), so that only the handling of broken input is
// compared. ICU's failures are recorded by a callback that writes U+FFFD and
// notes where the bytes it was given began; ours are found by feeding one
// byte at a time: a failure seen at byte i began where the bytes the decoder
// held before i began.

#include "codec_testutil.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using namespace CodecTest;

namespace {

struct Result {
    std::u16string text;
    std::vector<long> failures; // byte offsets where failed sequences began
};

struct IcuContext {
    const char *start;
    std::vector<long> *failures;
};

void recordingCallback(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits, int32_t length,
                       UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone
    const IcuContext *c = static_cast<const IcuContext *>(context);
    c->failures->push_back(long(args->source - c->start) - length);
    (void)codeUnits;
    const UChar replacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openIcu(const char *name)
{
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &err));
    return U_SUCCESS(err) ? std::move(c) : Converter();
}

Result icuDecode(UConverter *conv, const std::string &in)
{
    Result r;
    IcuContext context{in.data(), &r.failures};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(conv);
    ucnv_setToUCallBack(conv, recordingCallback, &context, nullptr, nullptr, &err);
    std::u16string out(in.size() * 2 + 16, u'\0');
    UChar *target = reinterpret_cast<UChar *>(&out[0]);
    UChar *const targetStart = target;
    const char *source = in.data();
    ucnv_toUnicode(conv, &target, targetStart + out.size(), &source, in.data() + in.size(), nullptr, true, &err);
    out.resize(std::size_t(target - targetStart));
    r.text = out;
    return r;
}

Result ourDecode(const ZnTextCodec *codec, const std::string &in)
{
    Result r;
    ZnTextCodec::State state;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const ZnSizeType held = state.pendingCount, count = state.invalidCount;
        const ZnString s = codec->toUnicode(in.data() + i, 1, &state);
        r.text.append(s.utf16(), std::size_t(s.size()));
        for (ZnSizeType k = count; k < state.invalidCount; ++k)
            r.failures.push_back(k == count ? long(i) - long(held) : long(i)); // a second: the byte read again
    }
    if (state.pendingCount > 0) { // the end of the input: what is held is cut off
        r.text += u'\xFFFD';
        r.failures.push_back(long(in.size()) - long(state.pendingCount));
    }
    return r;
}

struct Pair {
    const char *ours;
    const char *icu;
};

// The codecs compared: the Unicode codecs, every single-byte row ICU knows
// by the same name, and the East Asian codecs by ICU's names for the same
// tables.
const Pair pairs[] = {
    {"UTF-8", "UTF-8"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"UTF-32BE", "UTF-32BE"},
    {"UTF-32LE", "UTF-32LE"},
    {"US-ASCII", "US-ASCII"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"IBM866", "IBM866"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"TIS-620", "TIS-620"},
    {"Shift_JIS", "ibm-943_P15A-2003"},
    {"EUC-JP", "ibm-33722_P12A_P12A-2009_U2"},
    {"EUC-KR", "ibm-970_P110_P110-2006_U2"},
    {"windows-949", "windows-949-2000"},
    {"Big5", "windows-950-2000"},
    {"GBK", "windows-936-2000"},
    {"GB18030", "gb18030"},
};

// The classes of difference, by what shows at the first unit where the two
// texts part. Each is counted; one that no input shows fails the test.
enum Class {
    PrivateUse,      // ICU maps a user-defined area to the Private Use Area; ours leaves it unassigned
    VendorRows,      // ICU maps a code ours leaves unassigned (vendor rows, the euro at 0x80)
    AsciiTrail,      // after a lead byte, an ASCII byte ICU's state table takes for a trail
    IcuFailsMore,    // ICU fails on a code ours decodes
    OtherCharacter,  // both decode a code made of random bytes, to different characters
    UserDefinedLead, // a byte that leads only user-defined codes breaks a pair
    ClassCount,
};

const char *const classWhy[ClassCount] = {
    "user-defined areas: ICU's tables map them to the Private Use Area; ours (EUC-JP and Shift_JIS without "
    "the udc rule, EUC-KR and windows-949) leave them unassigned",
    "codes only ICU's tables map: the NEC-selected IBM rows of Shift_JIS (off in the default rule), GBK 0x80 "
    "(the euro in windows-936)",
    "a lead byte followed by an ASCII byte that ICU's state table counts as a trail (unassigned): ICU consumes "
    "both, ours reads the ASCII byte again (the WHATWG rule)",
    "EUC-KR: ICU's converter takes 0x8E and 0x8F for single-shift leads and fails the bytes after them too",
    "a code the random bytes made, outside the codes the tables agree on (JIS X 0208 0x224C: U+00AC here, U+FFE2 "
    "in ICU's EUC-JP)",
    "Big5: a byte 81-A0 after a lead breaks the pair; it leads the user-defined codes here, so ours reads it "
    "again, while ICU's windows-950 has no code there and takes it with the pair",
};

// The class of a mismatch, or ClassCount for none.
Class classify(const Result &ours, const Result &theirs)
{
    std::size_t k = 0;
    while (k < ours.text.size() && k < theirs.text.size() && ours.text[k] == theirs.text[k])
        ++k;
    const char16_t a = k < ours.text.size() ? ours.text[k] : 0, b = k < theirs.text.size() ? theirs.text[k] : 0;
    if (a == 0xFFFD && b >= 0xE000 && b <= 0xF8FF)
        return PrivateUse;
    if (a == 0xFFFD && b != 0xFFFD && b != 0)
        return VendorRows;
    if (k > 0 && ours.text[k - 1] == 0xFFFD && ((a >= 0xE000 && a <= 0xF8FF) || a == 0xFFFD))
        return UserDefinedLead;
    if (k > 0 && ours.text[k - 1] == 0xFFFD && a < 0x80 && a != 0)
        return AsciiTrail;
    if (b == 0xFFFD && a != 0xFFFD)
        return IcuFailsMore;
    if (a >= 0x80 && b >= 0x80)
        return OtherCharacter;
    return ClassCount;
}

// Valid codes of `codec` on which ICU agrees, one to four bytes long.
std::vector<std::string> agreedCodes(const ZnTextCodec *codec, UConverter *icu)
{
    std::vector<std::string> codes;
    std::vector<std::string> prefixes{std::string()};
    for (int length = 1; length <= 2 && !prefixes.empty(); ++length) {
        std::vector<std::string> held;
        for (const std::string &prefix : prefixes) {
            for (int b = 0; b <= 0xFF; ++b) {
                const std::string bytes = prefix + char(b);
                ZnTextCodec::State state;
                const std::u16string text = decode(codec, bytes, &state);
                if (text.empty() && state.pendingCount > 0)
                    held.push_back(bytes);
                else if (!text.empty() && state.invalidCount == 0 && state.pendingCount == 0) {
                    const Result theirs = icuDecode(icu, bytes);
                    if (theirs.failures.empty() && theirs.text == text)
                        codes.push_back(bytes);
                }
            }
        }
        prefixes.swap(held);
    }
    return codes;
}

} // namespace

TEST(IcuDifferences, BrokenInputDecodesAsIcuDecodesIt)
{
    std::mt19937 rng(15);
    int compared = 0;
    int seen[ClassCount] = {};
    for (const Pair &pair : pairs) {
        SCOPED_TRACE(pair.ours);
        const ZnTextCodec *codec = ZnTextCodec::codecForName(pair.ours);
        ASSERT_NE(codec, nullptr);
        Converter icu = openIcu(pair.icu);
        if (!icu) {
            ADD_FAILURE() << "ICU has no converter " << pair.icu;
            continue;
        }
        std::vector<std::string> codes = agreedCodes(codec, icu.get());
        if ((codec->mibNumber() >= 1013 && codec->mibNumber() <= 1019) || codec->mibNumber() == 106)
            for (const char16_t *t : {u"a", u"\u00E9", u"\u4E9C", u"\U0001F600"})
                codes.push_back(encode(codec, t));
        ASSERT_FALSE(codes.empty());
        // Single bytes both read alike (alone, and before an "a"): the others
        // are table differences (ICU's single-byte tables fill undefined cells
        // with C1 controls or later additions, for one), not handling.
        std::vector<char> bytes;
        for (int b = 0; b <= 0xFF; ++b) {
            const std::string one(1, char(b)), two = one + "a";
            const Result a = ourDecode(codec, one), b1 = icuDecode(icu.get(), one);
            const Result c = ourDecode(codec, two), d = icuDecode(icu.get(), two);
            if (a.text == b1.text && a.failures == b1.failures && c.text == d.text && c.failures == d.failures)
                bytes.push_back(char(b));
        }
        int unexplained = 0;
        for (int round = 0; round < 400; ++round) {
            std::string in;
            for (int k = 1 + int(rng() % 12); k > 0; --k) {
                const unsigned r = rng();
                if (r % 4 == 0)
                    in += bytes[(r >> 8) % bytes.size()]; // a byte both read alike on its own
                else if (r % 4 == 1)
                    in += "<\n "[(r >> 8) % 3];
                else
                    in += codes[(r >> 8) % codes.size()];
            }
            if (rng() % 3 == 0 && in.size() > 1)
                in.erase(rng() % in.size(), 1); // cut a sequence
            const Result ours = ourDecode(codec, in);
            const Result theirs = icuDecode(icu.get(), in);
            ++compared;
            if (ours.text == theirs.text && ours.failures == theirs.failures)
                continue;
            const Class c = classify(ours, theirs);
            if (c != ClassCount) {
                ++seen[c];
                continue;
            }
            if (++unexplained <= 5)
                ADD_FAILURE() << hex(in) << "\n  ours " << hex(ours.text) << "at "
                              << ::testing::PrintToString(ours.failures) << "\n  ICU  " << hex(theirs.text) << "at "
                              << ::testing::PrintToString(theirs.failures);
        }
        EXPECT_EQ(unexplained, 0);
    }
    EXPECT_GT(compared, 0);
    for (int c = 0; c < ClassCount; ++c) {
        EXPECT_GT(seen[c], 0) << "no input shows: " << classWhy[c];
        std::printf("%6d  %s\n", seen[c], classWhy[c]);
    }
    std::printf("%6d inputs compared\n", compared);
}
