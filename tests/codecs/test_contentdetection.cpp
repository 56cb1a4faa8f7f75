// Content-based codec detection: the answers per family on short texts that
// trip detectors (close pairs, a few high bytes in ASCII), the answers'
// invariants, the incremental detector against the one-shot call, and the
// committed models against their generator.

#include <zntext/codecdetector.h>
#include <zntext/codecs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both macros have to be string literals set by the build. CommittedModelsAreCurrent is the one
// user of these paths: it runs the generator in the first and points it at the corpora under the
// second.
const std::string sourceDir = ZN_SOURCE_DIR;
const std::string sharedDir = ZN_SHARED_DIR;

// The check is an EXPECT because gtest's ASSERT macros work only in functions returning void. An
// unknown name is therefore recorded as a failure and null still goes back to the caller.
ZnTextCodec *codec(const char *name)
{
    ZnTextCodec *c = ZnTextCodec::codecForName(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The text in `codecName`, made with the project's own encoder.
ZnByteArray encoded(const char *codecName, const char *utf8)
{
    // Every character of a sample must exist in its codec: a substituted one would make the
    // comparison in expectReadsAlike fail even when the right codec was found.
    return codec(codecName)->fromUnicode(ZnString::fromUtf8(utf8));
}

// Used for failure messages: candidates in list order with six decimals, such as "KOI8-R 0.900000;
// ". An empty list gives an empty string.
std::string describe(const ZnList<ZnCodecCandidate> &candidates)
{
    std::string out;
    for (const ZnCodecCandidate &c : candidates)
        out += c.codec->codecName().toStdString() + " " + std::to_string(c.confidence) + "; ";
    return out;
}

// Right when the answer reads the bytes as the encoding they were made in.
void expectReadsAlike(const ZnByteArray &bytes, const char *truth, const char *utf8)
{
    const ZnList<ZnCodecCandidate> candidates = ZnTextCodec::codecsForContent(bytes);
    // Keeps first() away from an empty list. The ASSERT leaves this helper only, so the calling
    // loop goes on to its next sample.
    ASSERT_FALSE(candidates.isEmpty()) << truth;
    const ZnTextCodec *answer = candidates.first().codec;
    // Compares the text, not the codec's name, because close codecs can share all bytes of a
    // sample. The German ISO-8859-1 line has the same bytes in windows-1252, so either answer
    // passes.
    EXPECT_TRUE(answer->toUnicode(bytes) == ZnString::fromUtf8(utf8))
        << truth << " taken for " << answer->codecName().toStdString() << ": " << describe(candidates);
}

// The text is a UTF-8 literal; `codec` names the encoding it is converted to before detection.
struct Sample {
    const char *codec;
    const char *text;
};

// Short texts in the pairs that share most of their cells.
const Sample familySamples[] = {
    {"windows-1252", "Le cœur a ses raisons que la raison ne connaît point — Pascal."},
    {"ISO-8859-15", "Le prix est de 15 € pour l'œuvre complète."},
    {"ISO-8859-1", "Die Straße führt über die Brücke nach Köln."},
    {"windows-1250", "Zażółć gęślą jaźń, ślimak źle śpi."},
    {"ISO-8859-2", "Zażółć gęślą jaźń, ślimak źle śpi."},
    {"windows-1250", "Příliš žluťoučký kůň úpěl ďábelské ódy."},
    {"ISO-8859-2", "Příliš žluťoučký kůň úpěl ďábelské ódy."},
    {"windows-1251", "Съешь же ещё этих мягких французских булок."},
    {"KOI8-R", "Съешь же ещё этих мягких французских булок."},
    {"ISO-8859-5", "Съешь же ещё этих мягких французских булок."},
    {"IBM866", "Съешь же ещё этих мягких французских булок."},
    {"KOI8-U", "Щастям б'єш жук їх глицю в фон й ґедзь пріч."},
    {"windows-1253", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία."},
    {"ISO-8859-7", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία."},
    {"windows-1254", "Pijamalı hasta yağız şoföre çabucak güvendi."},
    {"windows-1255", "דג סקרן שט בים מאוכזב ולפתע מצא חברה."},
    {"windows-1256", "نص حكيم له سر قاطع وذو شأن عظيم مكتوب على ثوب أخضر."},
    {"Shift_JIS", "こんにちは、世界。"},
    {"EUC-JP", "こんにちは、世界。"},
    {"ISO-2022-JP", "こんにちは、世界。"},
    {"Shift_JIS", "日本語の文章"},
    {"EUC-JP", "日本語の文章"},
    {"GBK", "我们的中文文本。"},
    {"GB18030", "这是一个测试"},
    {"Big5", "這是一個測試，繁體中文。"},
    {"EUC-KR", "안녕하세요, 세계."},
    {"windows-949", "한국어 문장입니다."},
    {"UTF-8", "naïve"},
    {"UTF-8", "日本語"},
    {"UTF-16LE", "Plain text without a mark."},
    {"UTF-16BE", "Plain text without a mark."},
    {"UTF-16LE", "中文文本，没有标记。"},
    {"UTF-32LE", "Text in UTF-32."},
    {"UTF-32BE", "Text in UTF-32."},
};

TEST(ContentDetection, ShortTextsOfEachFamilyReadAsWritten)
{
    // IncrementalMatchesOneShotAtEveryBlockSize walks the same table and feeds each row once per
    // possible block size, so long rows make that test slow.
    for (const Sample &s : familySamples)
        expectReadsAlike(encoded(s.codec, s.text), s.codec, s.text);
}

// Mostly ASCII with a handful of high bytes: the usual case of Western text.
TEST(ContentDetection, AsciiWithAFewHighBytes)
{
    // The first two rows hold the same sentence, so only the bytes of "é" tell them apart: 0xE9 in
    // windows-1252, 0xC3 0xA9 in UTF-8.
    const Sample samples[] = {
        {"windows-1252", "The meeting at the café is at noon; please bring the slides and the report."},
        {"UTF-8", "The meeting at the café is at noon; please bring the slides and the report."},
        {"windows-1251", "The file was saved as Отчёт.txt by the editor."},
        {"windows-1250", "See the notes by Dvořák in the appendix of the second edition."},
        {"windows-1252", "He said “yes” and left."}, // the quotes are in 0x80-0x9F
        // "è" alone reads as the Cyrillic word "и" in windows-1251.
        {"ISO-8859-1", "Il file è vuoto e non è leggibile: l'immagine è corrotta, la copia è persa."},
    };
    for (const Sample &s : samples)
        expectReadsAlike(encoded(s.codec, s.text), s.codec, s.text);
}

TEST(ContentDetection, AsciiMarksAndEmptyInput)
{
    const ZnList<ZnCodecCandidate> ascii = ZnTextCodec::codecsForContent(ZnByteArray("just ASCII text\n"));
    ASSERT_EQ(ascii.size(), 1);
    EXPECT_EQ(ascii.first().codec->mibNumber(), 3);
    EXPECT_EQ(ascii.first().confidence, 1.0);

    // Empty input has no candidates, so codecForContent hands back its fallback, which may be
    // null. Null data is accepted with size 0. The last check uses input that has bytes but a
    // limit of 0 candidates.
    EXPECT_TRUE(ZnTextCodec::codecsForContent(ZnByteArray()).isEmpty());
    ZnTextCodec *fallback = codec("ISO-8859-1");
    EXPECT_EQ(ZnTextCodec::codecForContent("", 0, fallback), fallback);
    EXPECT_EQ(ZnTextCodec::codecForContent(nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(ZnTextCodec::codecsForContent(ZnByteArray("x"), 0).isEmpty());

    // A mark decides, whatever follows it; UTF-16 and UTF-32 are named by the
    // codecs that take the byte order from the mark and drop it.
    const struct {
        // The size is given because most rows contain zero bytes, at which a C string would end.
        // Literals are split after a mark where the next letter is a hex digit, since "\xBFab"
        // would be read as one escape.
        const char *bytes;
        int size;
        int mib;
        const char *text;
    } marks[] = {{"\xEF\xBB\xBF"
                  "ab",
                  5, 106,
                  "\xEF\xBB\xBF"
                  "ab"},
                 {"\xFF\xFE"
                  "a\0",
                  4, 1015, "a"},
                 {"\xFE\xFF\0a", 4, 1015, "a"},
                 {"\xFF\xFE\0\0a\0\0\0", 8, 1017, "a"},
                 {"\0\0\xFE\xFF\0\0\0a", 8, 1017, "a"}};
    for (const auto &m : marks) {
        const ZnList<ZnCodecCandidate> found = ZnTextCodec::codecsForContent(m.bytes, m.size);
        ASSERT_EQ(found.size(), 1) << m.mib;
        // The UTF-32 little-endian mark FF FE 00 00 starts with the UTF-16 mark FF FE, so the
        // longer one has to win: the fourth row must give 1017, not 1015.
        EXPECT_EQ(found.first().codec->mibNumber(), m.mib);
        EXPECT_EQ(found.first().confidence, 1.0);
        EXPECT_TRUE(found.first().codec->toUnicode(ZnByteArray(m.bytes, m.size)) == ZnString::fromUtf8(m.text))
            << m.mib;
    }
}

// Short input is never UTF-32, and ill-formed bytes rule their codec out.
TEST(ContentDetection, StructureRulesCodecsOut)
{
    // The two inputs with 0x41 and three zeros are exactly "A" in UTF-32, little- and big-endian,
    // yet four bytes are too few for that answer.
    const ZnByteArray shortInputs[] = {ZnByteArray("Hi!\n"),         ZnByteArray("abcdefgh"),
                                       ZnByteArray("\x41\0\0\0", 4), ZnByteArray("\0\0\0\x41", 4),
                                       ZnByteArray("\xE9t\xE9", 3),  ZnByteArray("\x82\xA0\x82\xA2", 4)};
    // A limit of 100 looks at the weak candidates too, not just the leading ones. The division
    // tests a group of numbers at once: 1016 to 1019 all give 254, which covers the UTF-32 codecs
    // 1017 to 1019.
    for (const ZnByteArray &bytes : shortInputs)
        for (const ZnCodecCandidate &c : ZnTextCodec::codecsForContent(bytes, 100))
            EXPECT_NE(c.codec->mibNumber() / 4, 1017 / 4) << describe(ZnTextCodec::codecsForContent(bytes, 100));

    // Each row breaks the named codec's structure. 0xFF never occurs in UTF-8, 0xC3 needs a
    // continuation byte but gets "x", and the windows-1251 "Пр" is 0xCF 0xF0, a two-byte UTF-8
    // lead followed by another lead.
    const struct {
        ZnByteArray bytes;
        const char *ruledOut;
    } cases[] = {
        {encoded("UTF-8", "naïve café") + ZnByteArray("\xFF"), "UTF-8"},
        {encoded("UTF-8", "日本語") + ZnByteArray("\xC3", 1) + ZnByteArray("x"), "UTF-8"},
        {encoded("Shift_JIS", "日本語の文章"), "EUC-JP"}, // lead bytes 0x93 0x96: no EUC-JP
        {encoded("windows-1251", "Привет, мир"), "UTF-8"},
        {encoded("EUC-KR", "안녕하세요") + ZnByteArray("\x80"), "EUC-KR"},
    };
    for (const auto &c : cases)
        for (const ZnCodecCandidate &found : ZnTextCodec::codecsForContent(c.bytes, 100))
            EXPECT_NE(found.codec->codecName(), ZnByteArray(c.ruledOut))
                << describe(ZnTextCodec::codecsForContent(c.bytes, 100));
}

// Order, codec pointers and confidences must all agree. Confidences are compared without
// tolerance, so the detector has to reach the very same doubles however its input was cut. The
// size check comes first because at(i) is used on both lists.
void expectSameCandidates(const ZnList<ZnCodecCandidate> &a, const ZnList<ZnCodecCandidate> &b, const char *what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (ZnSizeType i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a.at(i).codec, b.at(i).codec) << what;
        EXPECT_EQ(a.at(i).confidence, b.at(i).confidence) << what;
    }
}

// The confidences behave as shares of one whole: each lies in 0 to 1 and together they do not
// exceed 1. The sum may be smaller, and 1e-9 allows for rounding in the addition.
void expectValidConfidences(const ZnList<ZnCodecCandidate> &candidates)
{
    double sum = 0;
    for (const ZnCodecCandidate &c : candidates) {
        EXPECT_GE(c.confidence, 0.0);
        EXPECT_LE(c.confidence, 1.0);
        sum += c.confidence;
    }
    EXPECT_LE(sum, 1.0 + 1e-9);
}

// The answer depends on the bytes only, never on where the blocks were cut.
TEST(ContentDetection, IncrementalMatchesOneShotAtEveryBlockSize)
{
    for (const Sample &s : familySamples) {
        const ZnByteArray bytes = encoded(s.codec, s.text);
        const ZnList<ZnCodecCandidate> whole = ZnTextCodec::codecsForContent(bytes, 10);
        expectValidConfidences(whole);
        // Block 1 cuts inside every multi-byte character, and the largest block is the whole
        // input. The last block may be short: 10 bytes in blocks of 4 are fed as 4, 4 and 2.
        for (ZnSizeType block = 1; block <= bytes.size(); ++block) {
            ZnTextCodecDetector detector;
            for (ZnSizeType at = 0; at < bytes.size(); at += block)
                detector.feed(bytes.constData() + at, std::min(block, bytes.size() - at));
            EXPECT_EQ(detector.bytesFed(), bytes.size());
            // The limit must be the same 10 as in the one-shot call, since the list sizes are
            // compared.
            expectSameCandidates(detector.candidates(10), whole, s.codec);
        }
    }
}

// Past the statistical window only the structure is looked at; the cut
// falls at the same byte whatever the blocks.
TEST(ContentDetection, LongInputAcrossTheStatisticalWindow)
{
    // ISO-2022-JP adds what EUC-JP lacks: a character set chosen by an escape sequence, which the
    // detector has to remember from one block to the next.
    for (const char *name : {"EUC-JP", "ISO-2022-JP"}) {
        ZnByteArray bytes;
        const ZnByteArray line = encoded(name, "日本語の文章です。テキストの検出。\n");
        while (bytes.size() < ZnTextCodecDetector::statisticsLimit + 5000)
            bytes += line;
        const ZnList<ZnCodecCandidate> whole = ZnTextCodec::codecsForContent(bytes, 10);
        ASSERT_FALSE(whole.isEmpty());
        EXPECT_EQ(whole.first().codec->codecName(), ZnByteArray(name));
        // 1 and 7 cut inside characters and escape sequences; 65535 and 65537 lie one byte either
        // side of 65536, where an off-by-one at a large block would show.
        for (ZnSizeType block :
             {ZnSizeType(1), ZnSizeType(7), ZnSizeType(4096), ZnSizeType(65535), ZnSizeType(65537)}) {
            ZnTextCodecDetector detector;
            for (ZnSizeType at = 0; at < bytes.size(); at += block)
                detector.feed(bytes.constData() + at, std::min(block, bytes.size() - at));
            expectSameCandidates(detector.candidates(10), whole, name);
        }
        // A broken sequence after the window still rules the codec out.
        ZnTextCodecDetector detector;
        detector.feed(bytes);
        // 0xA4 opens a two-byte EUC-JP code that "!" (0x21) cannot finish, and ISO-2022-JP is a
        // seven-bit encoding, so the pair breaks both.
        detector.feed("\xA4!", 2);
        EXPECT_NE(detector.codec()->codecName(), ZnByteArray(name));
    }
}

// The detector is sure within a few kilobytes of real text, not after a
// handful of bytes; its decoder reads the stream from the first byte.
TEST(ContentDetection, SureWithinAFewKilobytesAndDecodesFromTheStart)
{
    const char *text = "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    const ZnByteArray piece = encoded("KOI8-R", text);
    ZnTextCodecDetector detector;
    // Six bytes are "Съешь" and a space, as KOI8-R has one byte per letter.
    detector.feed(piece.constData(), 6);
    EXPECT_FALSE(detector.isSure());
    ZnByteArray fed = piece.left(6);
    // `fed` mirrors what the detector was given. The 8192 bound ends the loop if it never becomes
    // sure. A piece is 58 bytes, so the limit of 4096 below allows 70 of them after the first six:
    // 6 + 70 * 58 = 4066.
    while (!detector.isSure() && fed.size() < 8192) {
        detector.feed(piece);
        fed += piece;
    }
    EXPECT_TRUE(detector.isSure());
    EXPECT_LT(fed.size(), 4096);
    // The caller owns the decoder. It is given all of `fed`, because the first word went into the
    // detector before there was an answer.
    std::unique_ptr<ZnTextDecoder> decoder(detector.makeDecoder());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->codec()->codecName(), ZnByteArray("KOI8-R"));
    EXPECT_TRUE(decoder->toUnicode(fed).startsWith(ZnString::fromUtf8("Съешь")));

    ZnTextCodecDetector empty;
    EXPECT_EQ(empty.makeDecoder(), nullptr);
    EXPECT_FALSE(empty.isSure());
    // After reset() the detector must look like one that was never fed.
    detector.reset();
    EXPECT_EQ(detector.bytesFed(), 0);
    EXPECT_TRUE(detector.candidates().isEmpty());
}

TEST(ContentDetection, RandomBytesKeepTheInvariants)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 299, so empty input is covered as well: the loop below then feeds
        // nothing, and both lists must still agree.
        std::string bytes(std::size_t(random() % 300), '\0');
        for (char &c : bytes)
            c = char(random() % 4 == 0 ? random() % 128 : random());
        const ZnList<ZnCodecCandidate> whole =
            ZnTextCodec::codecsForContent(bytes.data(), ZnSizeType(bytes.size()), 10);
        expectValidConfidences(whole);
        ZnTextCodecDetector detector;
        for (std::size_t at = 0; at < bytes.size(); at += 13)
            detector.feed(bytes.data() + at, ZnSizeType(std::min<std::size_t>(13, bytes.size() - at)));
        expectSameCandidates(detector.candidates(10), whole, "random");
    }
}

// The committed models are exactly what the generator makes from its
// pinned sources (it exits 77 when one of them is not on this machine).
TEST(ContentDetection, CommittedModelsAreCurrent)
{
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/zntext-detectmodels-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The generator's path is relative, hence the cd first. The quotes keep paths with spaces
    // whole.
    const std::string command = "cd '" + sourceDir + "' && python3 gen/detectmodels.py --udhr '" + sharedDir +
                                "/corpora/udhr' --out '" + dir + "' 2> /dev/null";
    // This is a wait status, not the exit code, so the 77 has to be taken out with WEXITSTATUS
    // after WIFEXITED.
    const int status = std::system(command.c_str());
    // Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an
    // empty string.
    auto slurp = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Read and clean up before the skip and the assertion below, which both leave the test and
    // would leave the directory behind. rmdir needs it empty, so the file goes first.
    const std::string fresh = slurp(std::string(dir) + "/detectmodels.inc");
    std::remove((std::string(dir) + "/detectmodels.inc").c_str());
    rmdir(dir);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the model sources are not on this machine";
    ASSERT_EQ(status, 0) << command;
    const std::string committed = slurp(sourceDir + "/codecs/tables/detectmodels.inc");
    // Without this, two unreadable files would compare equal as empty strings. The comparison
    // after it uses EXPECT_TRUE so that a mismatch does not print both files.
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == committed) << "codecs/tables/detectmodels.inc is stale: rerun gen/detectmodels.py";
}

} // namespace
