// Content detection (include/zntext/codecdetector.h): the structural pass
// over every byte, the statistical pass over the first bytes, and the
// ranking. Covered by tests/codecs/test_contentdetection.cpp.
//
// Every score is a cost in eighths of a bit, the same unit as the models':
// a candidate's cost is what the bytes cost when read in its codec (plus a
// small prior that orders codecs which read them about equally well), and
// confidences come from the differences between costs.

#include <zntext/codecdetector.h>

#include "codecs/detectmodels.h"
#include "codecs/detectstructure.h"

#include <zntext/core/char.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int maxSingleByte = 40;
constexpr int maxPairs = 512;
constexpr int maxCjk = 10;
constexpr int casePenalty = 24;     // a capital right after a small letter
constexpr int rareInFloor = 96;     // into a character outside the language's frequent ones
constexpr int rareOutFloor = 48;    // and out of it
constexpr int c1Penalty = 255;      // a C1 control where a text would have a letter
constexpr int mixPenalty = 64;      // a Latin letter touching a letter of another script
constexpr int minorityPenalty = 32; // a letter of another script amid mostly Latin letters
constexpr int zeroPenalty = 64;     // a NUL in a byte-oriented text
constexpr double temperature = 2;   // bits of cost difference per halving of the odds
constexpr double minimumCoverage = 0.97;
constexpr ZnSizeType pruneInterval = 4096;
constexpr ZnSizeType pruneMargin = 8 * 256; // 256 bits: odds no later text makes up

struct SingleByteCodec {
    ZnTextCodec *codec;
    int prior;
    char16_t units[128];
    bool undefined[128];
    std::uint8_t script[256]; // 1 for a Latin letter, 2 for a letter of another script
};

struct LanguagePair {
    int codec; // index into the single-byte codecs
    const ZnAlphabeticModel *model;
    std::uint8_t cls[256]; // class, | 0x80 for a capital, | 0x40 for a small letter
};

struct CjkCandidate {
    ZnTextCodec *codec;
    int machine;
    const ZnCjkModel *model;
    int prior;
    int family; // candidates of one family read their common bytes alike
};

// The codecs a detection may name, with their priors (eighths of a bit).
struct Catalogue {
    ZnTextCodec *ascii = nullptr;
    ZnTextCodec *utf8 = nullptr;
    ZnTextCodec *utf16le = nullptr, *utf16be = nullptr, *utf32le = nullptr, *utf32be = nullptr;
    int singleCount = 0;
    SingleByteCodec single[maxSingleByte];
    int pairCount = 0;
    std::vector<LanguagePair> pairs;
    int cjkCount = 0;
    CjkCandidate cjk[maxCjk];

    Catalogue()
    {
        ascii = ZnTextCodec::codecForMib(3);
        utf8 = ZnTextCodec::codecForMib(106);
        utf16be = ZnTextCodec::codecForMib(1013);
        utf16le = ZnTextCodec::codecForMib(1014);
        utf32be = ZnTextCodec::codecForMib(1018);
        utf32le = ZnTextCodec::codecForMib(1019);
        static const struct {
            const char *name;
            int prior;
        } singles[] = {
            {"windows-1252", 0}, {"ISO-8859-1", 2},   {"ISO-8859-15", 6},  {"windows-1250", 0}, {"ISO-8859-2", 2},
            {"windows-1251", 0}, {"KOI8-R", 4},       {"KOI8-U", 6},       {"ISO-8859-5", 8},   {"IBM866", 8},
            {"windows-1253", 0}, {"ISO-8859-7", 2},   {"windows-1254", 0}, {"ISO-8859-9", 2},   {"windows-1255", 0},
            {"ISO-8859-8", 2},   {"windows-1256", 0}, {"ISO-8859-6", 4},   {"windows-1257", 0}, {"ISO-8859-13", 2},
            {"ISO-8859-4", 8},   {"TIS-620", 0},      {"IBM874", 2},       {"windows-1258", 4}, {"IBM850", 16},
            {"macintosh", 16},   {"ISO-8859-3", 16},  {"ISO-8859-10", 16}, {"ISO-8859-14", 16}, {"ISO-8859-16", 16},
        };
        for (const auto &s : singles) {
            ZnTextCodec *codec = ZnTextCodec::codecForName(s.name);
            if (!codec || singleCount == maxSingleByte)
                continue;
            SingleByteCodec &c = single[singleCount++];
            c.codec = codec;
            c.prior = s.prior;
            for (int b = 0; b < 128; ++b) {
                const char byte = char(0x80 + b);
                ZnTextCodec::State state;
                const ZnString text = codec->toUnicode(&byte, 1, &state);
                c.undefined[b] = state.invalidCount != 0 || text.size() != 1;
                c.units[b] = c.undefined[b] ? char16_t(0xFFFD) : text.at(0).unicode();
            }
            for (int b = 0; b < 256; ++b) {
                const char16_t u = b < 0x80 ? char16_t(b) : c.units[b - 0x80];
                c.script[b] = !ZnChar::isLetter(u) ? 0 : u < 0x250 || (u >= 0x1E00 && u < 0x1F00) ? 1 : 2;
            }
        }
        for (int m = 0; m < znAlphabeticModelCount; ++m)
            for (int c = 0; c < singleCount; ++c)
                addPair(c, &znAlphabeticModels[m]);
        pairCount = int(pairs.size());

        // GBK reads every GB2312 text alike and more, so it goes first: a
        // stream decoded with it does not break on a later GBK character.
        static const struct {
            const char *name;
            int machine;
            const char *language;
            int prior;
            int family;
        } cjks[] = {
            {"Shift_JIS", ZnMachineShiftJis, "ja", 0, 0},    {"EUC-JP", ZnMachineEucJp, "ja", 0, 1},
            {"ISO-2022-JP", ZnMachineIso2022Jp, "ja", 0, 2}, {"GB2312", ZnMachineGb2312, "zh-Hans", 1, 3},
            {"GBK", ZnMachineGbk, "zh-Hans", 0, 3},          {"GB18030", ZnMachineGb18030, "zh-Hans", 2, 3},
            {"Big5", ZnMachineBig5, "zh-Hant", 0, 4},        {"Big5-HKSCS", ZnMachineBig5Hkscs, "zh-Hant", 1, 4},
            {"EUC-KR", ZnMachineEucKr, "ko", 0, 5},          {"windows-949", ZnMachineCp949, "ko", 1, 5},
        };
        for (const auto &s : cjks) {
            ZnTextCodec *codec = ZnTextCodec::codecForName(s.name);
            const ZnCjkModel *model = nullptr;
            for (int m = 0; m < znCjkModelCount; ++m)
                if (std::strcmp(znCjkModels[m].language, s.language) == 0)
                    model = &znCjkModels[m];
            if (codec && model && cjkCount < maxCjk)
                cjk[cjkCount++] = {codec, s.machine, model, s.prior, s.family};
        }
    }

    // A language goes with a codec when the codec holds nearly all of the
    // language's frequent characters.
    void addPair(int codecIndex, const ZnAlphabeticModel *model)
    {
        if (int(pairs.size()) == maxPairs)
            return;
        const SingleByteCodec &codec = single[codecIndex];
        LanguagePair pair;
        pair.codec = codecIndex;
        pair.model = model;
        for (int b = 0; b < 256; ++b) {
            const char16_t u = b < 0x80 ? char16_t(b) : codec.units[b - 0x80];
            const char16_t folded = ZnChar(u).toLower().unicode();
            int cls = u >= 0x80             ? znModelRareClass
                      : ZnChar::isLetter(u) ? znModelAsciiLetterClass
                                            : znModelAsciiOtherClass;
            for (int i = 0; i < znModelTopCharacters; ++i)
                if (model->characters[i] == folded && folded != 0) {
                    cls = i;
                    break;
                }
            if (ZnChar::isUpper(u) && ZnChar::isLetter(u))
                cls |= 0x80;
            else if (ZnChar::isLower(u))
                cls |= 0x40;
            pair.cls[b] = std::uint8_t(cls);
        }
        double total = 0;
        double covered = 0;
        for (int i = 0; i < znModelTopCharacters; ++i) {
            const char16_t ch = model->characters[i];
            if (!ch)
                continue;
            const double p = std::exp2(-model->unigramCost[i] / 8.0);
            total += p;
            bool found = ch < 0x80;
            for (int b = 0; b < 128 && !found; ++b)
                found = ZnChar(codec.units[b]).toLower().unicode() == ch;
            if (found)
                covered += p;
        }
        if (total > 0 && covered >= minimumCoverage * total)
            pairs.push_back(pair);
    }
};

const Catalogue &catalogue()
{
    static const Catalogue c;
    return c;
}

std::uint32_t byteSwapped(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Ideographs, kana, Hangul, CJK punctuation and full-width forms.
bool isEastAsianUnit(std::uint16_t u)
{
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool isValidScalar(std::uint32_t v)
{
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// The UTF-16 check of one byte order: surrogates paired, NUL units counted.
struct Utf16Check {
    bool alive = true;
    bool pendingHigh = false;
    ZnSizeType nulUnits = 0;

    void unit(std::uint16_t u)
    {
        if (u == 0)
            ++nulUnits;
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        if (pendingHigh != low)
            alive = false;
        pendingHigh = high;
    }
};

} // namespace

struct ZnTextCodecDetector::Private {
    const Catalogue &cat = catalogue();
    const ZnByteMachine *machines = znByteMachines();

    ZnSizeType fed = 0;
    unsigned char head[4] = {};
    std::uint8_t machineState[ZnMachineCount] = {};
    std::uint8_t alive[ZnMachineCount] = {};
    int aliveCount = 0;
    bool unicodeAlive = true;
    ZnSizeType utf8Sequences = 0;
    ZnSizeType highBytes = 0;
    ZnSizeType escapes = 0;
    ZnSizeType zeros[4] = {};
    std::uint32_t window = 0;
    Utf16Check utf16le, utf16be;
    bool utf32leAlive = true, utf32beAlive = true;
    ZnSizeType utf32Units = 0;

    // The statistical pass.
    unsigned char previous = ' ';
    std::uint8_t seenHigh[16] = {}; // the high byte values met, one bit each
    bool singleDead[maxSingleByte] = {};
    ZnSizeType singleC1[maxSingleByte] = {};
    ZnSizeType singleMixed[maxSingleByte] = {};
    ZnSizeType singleOtherScript[maxSingleByte] = {}; // letters of a script other than Latin
    ZnSizeType asciiLetters = 0;
    std::vector<ZnSizeType> pairCost; // -1 once the pair is dropped
    std::vector<std::uint16_t> livePairs;
    ZnSizeType cjkCost[maxCjk] = {};
    bool cjkDead[maxCjk] = {};
    std::unique_ptr<ZnTextDecoder> cjkDecoder[maxCjk];
    // UTF-16 without NULs (no ASCII at all) is believed only for East Asian
    // text: its units' cost under each CJK model, per byte order.
    ZnSizeType utf16CjkCost[2][4] = {};
    ZnSizeType utf16OtherUnits[2] = {};
    ZnSizeType windowZeros[2] = {}; // at even and odd offsets

    Private() { reset(); }

    void reset()
    {
        fed = 0;
        std::fill(std::begin(head), std::end(head), 0);
        std::fill(std::begin(machineState), std::end(machineState), 0);
        utf8Sequences = highBytes = escapes = 0;
        std::fill(std::begin(zeros), std::end(zeros), 0);
        window = 0;
        utf16le = utf16be = Utf16Check();
        utf32leAlive = utf32beAlive = true;
        utf32Units = 0;
        rebuildAlive();
        previous = ' ';
        for (auto &order : utf16CjkCost)
            std::fill(std::begin(order), std::end(order), 0);
        utf16OtherUnits[0] = utf16OtherUnits[1] = 0;
        windowZeros[0] = windowZeros[1] = 0;
        std::fill(std::begin(seenHigh), std::end(seenHigh), 0);
        std::fill(std::begin(singleDead), std::end(singleDead), false);
        std::fill(std::begin(singleC1), std::end(singleC1), 0);
        std::fill(std::begin(singleMixed), std::end(singleMixed), 0);
        std::fill(std::begin(singleOtherScript), std::end(singleOtherScript), 0);
        asciiLetters = 0;
        pairCost.assign(std::size_t(cat.pairCount), 0);
        livePairs.resize(std::size_t(cat.pairCount));
        for (int k = 0; k < cat.pairCount; ++k)
            livePairs[std::size_t(k)] = std::uint16_t(k);
        std::fill(std::begin(cjkCost), std::end(cjkCost), 0);
        std::fill(std::begin(cjkDead), std::end(cjkDead), false);
        for (int i = 0; i < cat.cjkCount; ++i)
            cjkDecoder[i].reset(new ZnTextDecoder(cat.cjk[i].codec));
    }

    void feed(const unsigned char *p, ZnSizeType n)
    {
        for (ZnSizeType i = 0; i < n && fed + i < 4; ++i)
            head[fed + i] = p[i];
        if (fed < ZnTextCodecDetector::statisticsLimit) {
            const ZnSizeType inWindow = std::min(n, ZnTextCodecDetector::statisticsLimit - fed);
            statistics(p, inWindow);
            // UTF-16 must show itself within the window: by NULs on one
            // side, or by East Asian units only. Past it the bytes of other
            // text no longer pay for its checks.
            if (fed + inWindow == ZnTextCodecDetector::statisticsLimit) {
                if (windowZeros[1] == 0 && utf16OtherUnits[0] != 0)
                    utf16le.alive = false;
                if (windowZeros[0] == 0 && utf16OtherUnits[1] != 0)
                    utf16be.alive = false;
                rebuildAlive();
            }
        }
        structure(p, n);
    }

    bool machinesBetweenCharacters() const
    {
        for (int k = 0; k < ZnMachineCount; ++k)
            if (machineState[k] != 0 && machineState[k] != ZnByteMachine::dead)
                return false;
        return !utf16le.pendingHigh && !utf16be.pendingHigh;
    }

    // Only machines still alive are stepped; once none is and no Unicode
    // form is left either, the bytes are only counted.
    void rebuildAlive()
    {
        aliveCount = 0;
        for (int k = 0; k < ZnMachineCount; ++k)
            if (machineState[k] != ZnByteMachine::dead)
                alive[aliveCount++] = std::uint8_t(k);
        unicodeAlive = utf16le.alive || utf16be.alive || utf32leAlive || utf32beAlive;
    }

    void count(const unsigned char *p, ZnSizeType n)
    {
        ZnSizeType high = 0, nul = 0, esc = 0;
        for (ZnSizeType i = 0; i < n; ++i) {
            high += p[i] >> 7;
            nul += p[i] == 0;
            esc += p[i] == 0x1B;
        }
        highBytes += high;
        zeros[0] += nul; // their positions matter to UTF-16 and UTF-32 only
        escapes += esc;
        fed += n;
    }

    // The common end state: one multi-byte codec left, stepped in a tight loop.
    void runOne(const unsigned char *p, ZnSizeType n)
    {
        const int k = alive[0];
        const ZnByteMachine &machine = machines[k];
        unsigned state = machineState[k] * 256u;
        ZnSizeType high = 0, nul = 0, esc = 0, leads = 0;
        for (ZnSizeType i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            state = machine.scaled[state + b];
            high += b >> 7;
            nul += b == 0;
            esc += b == 0x1B;
            leads += b >= 0xC2; // counts only while UTF-8 lives, and then all are leads
        }
        machineState[k] = std::uint8_t(state / 256);
        highBytes += high;
        zeros[0] += nul;
        escapes += esc;
        if (k == ZnMachineUtf8)
            utf8Sequences += leads;
        fed += n;
        rebuildAlive();
    }

    void structure(const unsigned char *p, ZnSizeType n)
    {
        ZnSizeType i = 0;
        while (i < n) {
            if (aliveCount == 0 && !unicodeAlive) {
                count(p + i, n - i);
                return;
            }
            if (aliveCount == 1 && !unicodeAlive) {
                runOne(p + i, n - i);
                return;
            }
            // Printable ASCII eight bytes at a time, from an even offset so
            // the UTF-16 units stay within the word: no machine moves, and
            // the bytes end UTF-32 (no unit can be that large).
            if ((fed & 1) == 0 && n - i >= 8 && machinesBetweenCharacters()) {
                ZnSizeType j = i;
                while (n - j >= 8 && znIsPrintableAsciiWord(p + j))
                    j += 8;
                if (j > i) {
                    utf32leAlive = utf32beAlive = false;
                    rebuildAlive();
                    window = std::uint32_t(p[j - 4]) << 24 | std::uint32_t(p[j - 3]) << 16 |
                             std::uint32_t(p[j - 2]) << 8 | p[j - 1];
                    fed += j - i;
                    i = j;
                    continue;
                }
            }
            step(p[i++]);
        }
    }

    void step(unsigned char b)
    {
        if (b >= 0x80)
            ++highBytes;
        else if (b == 0)
            ++zeros[fed & 3];
        else if (b == 0x1B)
            ++escapes;
        bool died = false;
        for (int a = 0; a < aliveCount; ++a) {
            const int k = alive[a];
            machineState[k] = machines[k].next[machineState[k]][b];
            died = died || machineState[k] == ZnByteMachine::dead;
        }
        if (b >= 0xC2 && machineState[ZnMachineUtf8] != ZnByteMachine::dead)
            ++utf8Sequences;
        window = window << 8 | b;
        if (unicodeAlive) {
            if (fed & 1) {
                utf16be.unit(std::uint16_t(window));
                utf16le.unit(std::uint16_t((window & 0xFF) << 8 | (window >> 8 & 0xFF)));
            }
            if ((fed & 3) == 3) {
                ++utf32Units;
                utf32beAlive = utf32beAlive && isValidScalar(window);
                utf32leAlive = utf32leAlive && isValidScalar(byteSwapped(window));
            }
            died = died || !(utf16le.alive && utf16be.alive && utf32leAlive && utf32beAlive);
        }
        ++fed;
        if (died)
            rebuildAlive();
    }

    // At every pruning point the pairs of language and codec that have
    // fallen far behind the best one are dropped, and so are the machines of
    // the multi-byte codecs whose decoders found the bytes invalid.
    void prune()
    {
        ZnSizeType best = -1;
        for (std::uint16_t k : livePairs)
            if (!singleDead[cat.pairs[k].codec] && (best < 0 || pairCost[k] < best))
                best = pairCost[k];
        std::size_t kept = 0;
        for (std::uint16_t k : livePairs) {
            if (singleDead[cat.pairs[k].codec] || pairCost[k] > best + pruneMargin)
                pairCost[k] = -1;
            else
                livePairs[kept++] = k;
        }
        livePairs.resize(kept);
        for (int c = 0; c < cat.cjkCount; ++c)
            if (!cjkDead[c] && machineState[cat.cjk[c].machine] != ZnByteMachine::dead &&
                cat.cjk[c].machine != ZnMachineIso2022Jp && (best < 0 || cjkCost[c] < best))
                best = cjkCost[c];
        for (int c = 0; c < cat.cjkCount; ++c) {
            // ISO-2022-JP's characters are made of ASCII bytes, which the
            // single-byte readings do not pay for: it is never compared.
            if (!cjkDead[c] && best >= 0 && cjkCost[c] > best + pruneMargin && cat.cjk[c].machine != ZnMachineIso2022Jp)
                cjkDead[c] = true;
            if (cjkDead[c])
                machineState[cat.cjk[c].machine] = ZnByteMachine::dead;
        }
        rebuildAlive();
    }

    // Pruning points: 256, 512, 1024, 2048 bytes, then every 4 KiB; most
    // readings are hopeless within the first few hundred bytes.
    static ZnSizeType nextPruneOffset(ZnSizeType offset)
    {
        if (offset >= pruneInterval)
            return (offset / pruneInterval + 1) * pruneInterval;
        ZnSizeType next = 256;
        while (next <= offset)
            next *= 2;
        return next;
    }

    void statistics(const unsigned char *p, ZnSizeType n)
    {
        for (ZnSizeType at = 0; at < n;) {
            const ZnSizeType next = nextPruneOffset(fed + at);
            const ZnSizeType segment = std::min(n - at, next - (fed + at));
            score(p + at, segment, at);
            at += segment;
            if (fed + at == next)
                prune();
        }
    }

    void score(const unsigned char *p, ZnSizeType n, ZnSizeType offset)
    {
        const ZnSizeType start = fed + offset;
        for (ZnSizeType i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (b >= 0x80) {
                seenHigh[(b - 0x80) >> 3] |= std::uint8_t(1u << (b & 7));
                for (int c = 0; c < cat.singleCount; ++c) {
                    const char16_t u = cat.single[c].units[b - 0x80];
                    singleDead[c] = singleDead[c] || cat.single[c].undefined[b - 0x80];
                    singleOtherScript[c] += cat.single[c].script[b] == 2;
                    if (u >= 0x80 && u <= 0x9F)
                        ++singleC1[c];
                }
            }
            asciiLetters += unsigned((b | 0x20) - 'a') < 26;
            if ((b | previous) & 0x80) {
                for (int c = 0; c < cat.singleCount; ++c)
                    singleMixed[c] += cat.single[c].script[previous] + cat.single[c].script[b] == 3;
                for (std::uint16_t k : livePairs) {
                    const LanguagePair &pair = cat.pairs[k];
                    const std::uint8_t from = pair.cls[previous];
                    const std::uint8_t to = pair.cls[b];
                    // Every model pays the same least price for a character it
                    // does not know: a wrong decoding lands there in any language.
                    int cost = pair.model->bigramCost[from & 63][to & 63];
                    if ((to & 63) == znModelRareClass)
                        cost = std::max(cost, rareInFloor);
                    if ((from & 63) == znModelRareClass)
                        cost = std::max(cost, rareOutFloor);
                    pairCost[k] += cost + ((from & 0x40) && (to & 0x80) ? casePenalty : 0);
                }
            }
            if (b == 0)
                ++windowZeros[(start + i) & 1];
            if ((start + i) & 1) {
                const std::uint16_t units[2] = {std::uint16_t(b << 8 | previous), std::uint16_t(previous << 8 | b)};
                for (int order = 0; order < 2; ++order) {
                    if (!isEastAsianUnit(units[order])) {
                        ++utf16OtherUnits[order];
                        continue;
                    }
                    for (int m = 0; m < znCjkModelCount && m < 4; ++m)
                        utf16CjkCost[order][m] += ZnSizeType(znCjkCost(znCjkModels[m], units[order]));
                }
            }
            previous = b;
        }
        // The multi-byte candidates read the bytes with their own decoders,
        // a bounded piece at a time.
        for (int c = 0; c < cat.cjkCount; ++c) {
            for (ZnSizeType at = 0; at < n && !cjkDead[c]; at += 4096) {
                const int piece = int(std::min<ZnSizeType>(4096, n - at));
                const ZnString text = cjkDecoder[c]->toUnicode(reinterpret_cast<const char *>(p + at), piece);
                if (cjkDecoder[c]->invalidCount() != 0) {
                    cjkDead[c] = true;
                    break;
                }
                for (ZnSizeType u = 0; u < text.size(); ++u) {
                    const char16_t unit = text.at(u).unicode();
                    if (unit >= 0x80)
                        cjkCost[c] += znCjkCost(*cat.cjk[c].model, unit);
                }
            }
        }
    }

    // A byte-order mark decides. UTF-16 and UTF-32 are named by the codecs
    // that read the order from the mark and leave the mark out of the text.
    ZnTextCodec *markedCodec() const
    {
        ZnTextCodec *marked = ZnTextCodec::codecForUtfText(
            ZnByteArray(reinterpret_cast<const char *>(head), std::min<ZnSizeType>(fed, 4)), nullptr);
        if (!marked)
            return nullptr;
        const int mib = marked->mibNumber();
        ZnTextCodec *reading = mib == 1013 || mib == 1014   ? ZnTextCodec::codecForMib(1015)
                               : mib == 1018 || mib == 1019 ? ZnTextCodec::codecForMib(1017)
                                                            : nullptr;
        return reading ? reading : marked;
    }

    // A reading whose letters are nearly all Latin but for a few of another
    // script (Italian "è" read as Cyrillic "и") pays for each of those.
    double minority(int c) const
    {
        const ZnSizeType other = singleOtherScript[c];
        return other * 4 < asciiLetters ? double(other) * minorityPenalty : 0;
    }

    struct Scored {
        ZnTextCodec *codec;
        double cost;
        int group; // candidates of one group read the bytes seen alike
    };

    std::vector<Scored> scored() const
    {
        std::vector<Scored> out;
        if (fed == 0)
            return out;
        if (ZnTextCodec *marked = markedCodec()) {
            out.push_back({marked, 0, 0});
            return out;
        }
        const ZnSizeType zeroCount = zeros[0] + zeros[1] + zeros[2] + zeros[3];
        int group = 1;
        // UTF-32 needs two whole units at least, and UTF-16 its NULs on one
        // side: plain short text is neither.
        if (utf32leAlive && utf32Units >= 2 && cat.utf32le)
            out.push_back({cat.utf32le, 2, group++});
        if (utf32beAlive && utf32Units >= 2 && cat.utf32be)
            out.push_back({cat.utf32be, 2, group++});
        const ZnSizeType oddZeros = zeros[1] + zeros[3], evenZeros = zeros[0] + zeros[2];
        if (utf16le.alive && oddZeros > 0 && evenZeros * 4 <= oddZeros && cat.utf16le)
            out.push_back({cat.utf16le, 4 + 16.0 * double(utf16le.nulUnits), group++});
        if (utf16be.alive && evenZeros > 0 && oddZeros * 4 <= evenZeros && cat.utf16be)
            out.push_back({cat.utf16be, 4 + 16.0 * double(utf16be.nulUnits), group++});
        if (zeroCount == 0 && fed >= 4) {
            ZnTextCodec *forms[2] = {cat.utf16le, cat.utf16be};
            const Utf16Check *checks[2] = {&utf16le, &utf16be};
            for (int order = 0; order < 2; ++order) {
                if (!forms[order] || !checks[order]->alive || utf16OtherUnits[order] != 0)
                    continue;
                ZnSizeType best = -1;
                for (int m = 0; m < znCjkModelCount && m < 4; ++m)
                    if (best < 0 || utf16CjkCost[order][m] < best)
                        best = utf16CjkCost[order][m];
                out.push_back({forms[order], double(best) + 8, group++});
            }
        }
        if (highBytes == 0) {
            if (out.empty()) {
                int iso2022 = -1;
                for (int c = 0; c < cat.cjkCount; ++c)
                    if (cat.cjk[c].machine == ZnMachineIso2022Jp)
                        iso2022 = c;
                if (escapes > 0 && iso2022 >= 0 && machineState[ZnMachineIso2022Jp] != ZnByteMachine::dead &&
                    !cjkDead[iso2022])
                    out.push_back({cat.cjk[iso2022].codec, 0, group++});
                else if (cat.ascii)
                    out.push_back({cat.ascii, 0, group++});
            }
            return out;
        }
        const double zeroCost = double(zeroCount) * zeroPenalty;
        if (machineState[ZnMachineUtf8] != ZnByteMachine::dead && utf8Sequences > 0 && cat.utf8)
            out.push_back({cat.utf8, double(highBytes) / 4 + zeroCost, group++});
        for (int c = 0; c < cat.cjkCount; ++c) {
            const CjkCandidate &cand = cat.cjk[c];
            if (cjkDead[c] || machineState[cand.machine] == ZnByteMachine::dead)
                continue;
            out.push_back({cand.codec, double(cjkCost[c] + cand.prior) + zeroCost, 100 + cand.family});
        }
        double best[maxSingleByte];
        std::fill(std::begin(best), std::end(best), -1.0);
        for (int k = 0; k < cat.pairCount; ++k) {
            const int c = cat.pairs[std::size_t(k)].codec;
            if (pairCost[std::size_t(k)] < 0)
                continue;
            const double cost = double(pairCost[std::size_t(k)]);
            if (best[c] < 0 || cost < best[c])
                best[c] = cost;
        }
        const int firstSingleGroup = 1000;
        for (int c = 0; c < cat.singleCount; ++c) {
            if (singleDead[c] || best[c] < 0)
                continue;
            // Codecs that read every byte seen alike share a group.
            int sameAs = c;
            for (int o = 0; o < c && sameAs == c; ++o) {
                bool alike = true;
                for (int b = 0; b < 128 && alike; ++b)
                    if (seenHigh[b >> 3] & (1u << (b & 7)))
                        alike = cat.single[o].units[b] == cat.single[c].units[b];
                if (alike)
                    sameAs = o;
            }
            out.push_back({cat.single[c].codec,
                           best[c] + cat.single[c].prior + double(singleC1[c]) * c1Penalty +
                               double(singleMixed[c]) * mixPenalty + minority(c) + zeroCost,
                           firstSingleGroup + sameAs});
        }
        return out;
    }

    ZnList<ZnCodecCandidate> candidates(int maximum) const
    {
        std::vector<Scored> all = scored();
        ZnList<ZnCodecCandidate> result;
        if (all.empty() || maximum <= 0)
            return result;
        std::stable_sort(all.begin(), all.end(), [](const Scored &a, const Scored &b) { return a.cost < b.cost; });
        // Each reading of the bytes counts once, by its cheapest codec: a
        // wrong reading that many codecs share gains nothing from their number.
        const double bestCost = all.front().cost;
        std::vector<bool> taken(all.size(), false);
        std::vector<std::size_t> representatives;
        double total = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (taken[i])
                continue;
            for (std::size_t j = i; j < all.size(); ++j)
                if (all[j].group == all[i].group)
                    taken[j] = true;
            representatives.push_back(i);
            total += std::exp2(-(all[i].cost - bestCost) / 8 / temperature);
        }
        for (std::size_t i : representatives) {
            if (result.size() >= maximum)
                break;
            ZnCodecCandidate candidate;
            candidate.codec = all[i].codec;
            const double weight = std::exp2(-(all[i].cost - bestCost) / 8 / temperature);
            candidate.confidence = std::min(1.0, std::max(0.0, weight / total));
            result.append(candidate);
        }
        return result;
    }
};

ZnTextCodecDetector::ZnTextCodecDetector() : d(new Private) {}

ZnTextCodecDetector::~ZnTextCodecDetector() = default;

void ZnTextCodecDetector::feed(const char *data, ZnSizeType size)
{
    if (data && size > 0)
        d->feed(reinterpret_cast<const unsigned char *>(data), size);
}

void ZnTextCodecDetector::reset()
{
    d->reset();
}

ZnSizeType ZnTextCodecDetector::bytesFed() const
{
    return d->fed;
}

bool ZnTextCodecDetector::isSure() const
{
    if (d->fed >= statisticsLimit)
        return true;
    const ZnList<ZnCodecCandidate> best = candidates(1);
    if (best.isEmpty())
        return false;
    if (d->fed >= 4 && d->markedCodec())
        return true;
    const ZnSizeType evidence = d->highBytes + d->zeros[0] + d->zeros[1] + d->zeros[2] + d->zeros[3];
    return evidence >= 64 && best.first().confidence >= 0.99;
}

ZnList<ZnCodecCandidate> ZnTextCodecDetector::candidates(int maximum) const
{
    return d->candidates(maximum);
}

ZnTextCodec *ZnTextCodecDetector::codec(ZnTextCodec *defaultCodec) const
{
    const ZnList<ZnCodecCandidate> best = candidates(1);
    return best.isEmpty() ? defaultCodec : best.first().codec;
}

ZnTextDecoder *ZnTextCodecDetector::makeDecoder(ZnTextCodec *defaultCodec, ZnTextCodec::ConversionFlags flags) const
{
    ZnTextCodec *chosen = codec(defaultCodec);
    return chosen ? new ZnTextDecoder(chosen, flags) : nullptr;
}

ZnList<ZnCodecCandidate> ZnTextCodec::codecsForContent(const char *data, ZnSizeType size, int maximum)
{
    ZnTextCodecDetector detector;
    detector.feed(data, size);
    return detector.candidates(maximum);
}

ZnList<ZnCodecCandidate> ZnTextCodec::codecsForContent(const ZnByteArray &ba, int maximum)
{
    return codecsForContent(ba.constData(), ba.size(), maximum);
}

ZnTextCodec *ZnTextCodec::codecForContent(const char *data, ZnSizeType size, ZnTextCodec *defaultCodec)
{
    ZnTextCodecDetector detector;
    detector.feed(data, size);
    return detector.codec(defaultCodec);
}
