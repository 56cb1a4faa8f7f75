// Hostile bytes for every registered codec: long runs of invalid bytes, the
// same fed one byte per call, ISO-2022 escape storms, inputs past the 32-bit
// size range, and texts whose last character is cut short in every Unicode
// form and in the multi-byte codecs.

#include "hostile/rows.h"

#include <zntext/codecs.h>

#include <functional>
#include <memory>

using namespace ZnHostile;

namespace {

// No codec makes more than four units of one byte (the Indic codecs make up
// to three); anything beyond is an amplification.
constexpr ZnSizeType MaxUnitsPerByte = 4;

// `s` over and over, until the string holds at least `bytes` bytes.
std::string fill(const std::string &s, std::size_t bytes)
{
    std::string r;
    r.reserve(bytes + s.size());
    while (r.size() < bytes)
        r += s;
    return r;
}

ZnString decodeInPieces(const ZnTextCodec *codec, const std::string &bytes, std::size_t piece)
{
    ZnTextDecoder decoder(codec);
    ZnString text;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        text += decoder.toUnicode(bytes.data() + at, int(std::min(piece, bytes.size() - at)));
    return text;
}

// Decodes the bytes with the codec in one piece and in pieces of `piece`
// bytes; both must stay within MaxUnitsPerByte, and agree up to what the
// pieces still hold back at the end.
bool decodeBounded(const ZnTextCodec *codec, const std::string &bytes, std::size_t piece, std::string *problems)
{
    const ZnString whole = codec->toUnicode(bytes.data(), int(bytes.size()));
    const ZnString pieces = decodeInPieces(codec, bytes, piece);
    const std::string name = codec->codecName().toStdString();
    bool good = true;
    if (whole.size() > MaxUnitsPerByte * ZnSizeType(bytes.size()) + 16) {
        *problems +=
            name + ": " + std::to_string(whole.size()) + " units of " + std::to_string(bytes.size()) + " bytes; ";
        good = false;
    }
    if (pieces.size() > whole.size() || ZnStringView(whole).left(pieces.size()) != ZnStringView(pieces)) {
        *problems += name + ": pieces of " + std::to_string(piece) + " bytes decode otherwise; ";
        good = false;
    }
    return good;
}

// Every registered codec on the same hostile bytes.
Row everyCodecRow(const char *name, double cpu, std::function<std::string()> make, std::size_t piece)
{
    return Row{name, limits(cpu), [make, piece](std::string *verdict) {
                   const std::string bytes = make();
                   const ZnList<int> mibs = ZnTextCodec::availableMibs();
                   bool good = true;
                   for (int mib : mibs)
                       good = decodeBounded(ZnTextCodec::codecForMib(mib), bytes, piece, verdict) && good;
                   if (good)
                       *verdict = std::to_string(mibs.size()) + " codecs, bounded and consistent";
                   return good;
               }};
}

Row iso2022Row(const char *name, std::string unit, std::size_t bytes)
{
    return Row{name, limits(5), [unit, bytes](std::string *verdict) {
                   const ZnTextCodec *codec = ZnTextCodec::codecForName("ISO-2022-JP");
                   const std::string storm = fill(unit, bytes);
                   // Pieces of one byte over the first 64 KiB, of 4 KiB over the whole.
                   const bool good = decodeBounded(codec, storm.substr(0, 65536), 1, verdict) &&
                                     decodeBounded(codec, storm, 4096, verdict);
                   if (good)
                       *verdict = "bounded and consistent";
                   return good;
               }};
}

// An encoder switching character sets at every character writes an escape
// sequence each time: at most a few bytes per character.
Row encoderSwitchRow()
{
    return Row{"Iso2022JpEncoderSwitchingAtEveryCharacter", limits(5), [](std::string *verdict) {
                   const ZnTextCodec *codec = ZnTextCodec::codecForName("ISO-2022-JP");
                   const ZnSizeType n = 1 << 20;
                   ZnString text;
                   text.reserve(n);
                   for (ZnSizeType i = 0; i < n; ++i)
                       text.append(ZnChar(i % 2 ? u'\u4e00' : u'a'));
                   const ZnByteArray bytes = codec->fromUnicode(text);
                   *verdict = std::to_string(bytes.size()) + " bytes for " + std::to_string(n) + " characters";
                   return bytes.size() <= 8 * n;
               }};
}

// The header promises that inputs of 2^31 bytes or more are refused with an
// empty result. The bytes are a fresh mapping nobody writes: address space,
// no memory.
Row oversizeInputRow()
{
    return Row{"InputOfTwoToTheThirtyOneBytes", limits(10, 3072), [](std::string *verdict) {
                   const ZnByteArray bytes = ZnByteArray::uninitialized(ZnSizeType(1) << 31);
                   bool good = true;
                   for (const char *name : {"UTF-8", "UTF-16", "ISO-8859-1", "Shift_JIS"}) {
                       const ZnString text = ZnTextCodec::codecForName(name)->toUnicode(bytes);
                       *verdict += std::string(name) + ": " + std::to_string(text.size()) + " units; ";
                       good = good && text.isEmpty();
                   }
                   return good;
               }};
}

// A text whose last character is cut short: a conversion without a state
// keeps the text before it and replaces the cut character; a decoder keeps
// the text and holds the cut bytes back, waiting for the rest. The Unicode
// forms also count the replacement in a state marked OneShot.
struct Tail {
    const char *codec;
    std::string text; // "ab" in the codec, a byte-order mark first where it has one
    std::string cut;  // a character cut short
    bool unicode;     // a Unicode encoding form
};

std::vector<Tail> tails()
{
    using namespace std::string_literals;
    return {
        {"UTF-8", "ab", "\xf0\x9d\x84", true},
        {"UTF-8", "ab", "\xe2\x82", true},
        {"UTF-16", "\xfe\xff\0a\0b"s, "\0"s, true},
        {"UTF-16", "\xfe\xff\0a\0b"s, "\xd8\x34", true},
        {"UTF-16", "\xfe\xff\0a\0b"s, "\xd8\x34\xdd", true},
        {"UTF-16LE", "a\0b\0"s, "\x34", true},
        {"UTF-16LE", "a\0b\0"s, "\x34\xd8", true},
        {"UTF-16BE", "\0a\0b"s, "\xd8\x34\xdd", true},
        {"UTF-32", "\0\0\xfe\xff\0\0\0a\0\0\0b"s, "\0\x01\xd1"s, true},
        {"UTF-32LE", "a\0\0\0b\0\0\0"s, "\x1e\xd1", true},
        {"UTF-32BE", "\0\0\0a\0\0\0b"s, "\0"s, true},
        {"GB18030", "ab", "\x81\x30\x81", false},
        {"GBK", "ab", "\x81", false},
        {"Shift_JIS", "ab", "\x82", false},
        {"EUC-JP", "ab", "\x8f\xb0", false},
        {"EUC-KR", "ab", "\xb0", false},
        {"Big5", "ab", "\xa4", false},
        {"ISO-2022-JP", "ab", "\x1b$B\x30", false},
    };
}

Row truncatedTailRow()
{
    return Row{"TruncatedTails", limits(5), [](std::string *verdict) {
                   bool good = true;
                   for (const Tail &t : tails()) {
                       const ZnTextCodec *codec = ZnTextCodec::codecForName(t.codec);
                       const std::string bytes = t.text + t.cut;
                       const ZnString whole = codec->toUnicode(bytes.data(), int(bytes.size()));
                       ZnTextCodec::State oneShot(ZnTextCodec::OneShot);
                       const ZnString counted = codec->toUnicode(bytes.data(), int(bytes.size()), &oneShot);
                       ZnTextDecoder decoder(codec);
                       const ZnString pieces = decoder.toUnicode(bytes.data(), int(bytes.size()));
                       const bool wholeRight = whole.startsWith(ZnString("ab")) && whole.size() > 2 &&
                                               whole.at(whole.size() - 1) == ZnChar(u'\ufffd');
                       const bool countedRight = !t.unicode || (counted == whole && oneShot.invalidCount > 0);
                       const bool piecesRight = pieces == ZnString("ab") && decoder.needsMoreData();
                       if (!wholeRight || !countedRight || !piecesRight) {
                           good = false;
                           *verdict += std::string(t.codec) + " cut after " + std::to_string(t.cut.size()) +
                                       " bytes: one shot gives " + std::to_string(whole.size()) + " units, " +
                                       std::to_string(oneShot.invalidCount) + " counted, a decoder " +
                                       std::to_string(pieces.size()) + " units" +
                                       (decoder.needsMoreData() ? " and waits" : " and does not wait") + "; ";
                       }
                   }
                   if (good)
                       *verdict = std::to_string(tails().size()) + " cut characters replaced, or held back";
                   return good;
               }};
}

// Bytes of each run of invalid bytes.
constexpr std::size_t size = 1 << 18;

std::vector<Row> codecRows()
{
    return {
        everyCodecRow(
            "EveryCodecOnInvalidBytes", 5, [] { return std::string(size, '\xff'); }, 4096),
        everyCodecRow(
            "EveryCodecOnHighBytes", 5,
            [] {
                std::string s;
                for (std::size_t i = 0; i < size; ++i)
                    s += char(0x80 + i % 128);
                return s;
            },
            4096),
        everyCodecRow(
            "EveryCodecOnLeadBytesBeforeNewlines", 5, [] { return fill("\x81\n\x8e\n\x8f\n", size); }, 4096),
        everyCodecRow(
            "EveryCodecFedBytewise", 5, [] { return fill("\xff\x81\x8f\xa1\x1b$\x0e\xfe", 1 << 14); }, 1),
        iso2022Row("Iso2022JpCharacterSetSwitches", "\x1b$B", 1 << 20),
        iso2022Row("Iso2022JpSwitchesBackAndForth", "\x1b$B\x1b(B", 1 << 20),
        iso2022Row("Iso2022JpLoneEscapes", "\x1b", 1 << 20),
        iso2022Row("Iso2022JpTruncatedEscapes", "\x1b$", 1 << 20),
        iso2022Row("Iso2022JpShiftsAndHalfCharacters", "\x0e\x0f\x1b$(D\x30", 1 << 20),
        encoderSwitchRow(),
        oversizeInputRow(),
        truncatedTailRow(),
    };
}

class CodecAttacks : public testing::TestWithParam<Row> {};

TEST_P(CodecAttacks, StayWithinBounds)
{
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hostile, CodecAttacks, testing::ValuesIn(codecRows()), rowName);

} // namespace
