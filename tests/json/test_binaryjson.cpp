// Binary JSON blocks: exact encodings, builders, the size and depth limits,
// and validation of corrupted, truncated and hostile blocks.

#include <zntext/binaryjson.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ZnBinaryJsonPrivate;

namespace {

// Collects the warnings logged while it lives.
class WarningLog {
public:
    // Remembers the handler it replaces and clears what an earlier log collected. The list is
    // shared by all instances, so a second WarningLog created while one is alive would empty the
    // first one's entries.
    WarningLog()
    {
        previous = znInstallMessageHandler(&handler);
        entries().clear();
    }
    ~WarningLog() { znInstallMessageHandler(previous); }
    // The message handler is a plain function without an object to refer to, so the list has to be
    // static.
    static std::vector<std::string> &entries()
    {
        static std::vector<std::string> log;
        return log;
    }

private:
    static void handler(ZnMsgType, const ZnMessageLogContext &context, const ZnString &message)
    {
        // Puts the category in front, which is why expected texts begin with "default: ".
        entries().push_back(std::string(context.category) + ": " + message.toStdString());
    }
    ZnMessageHandler previous;
};

// Reads the block as little-endian words so that tests can compare it with a list of numbers. One
// to three bytes after the last full word are ignored.
std::vector<std::uint32_t> words(const ZnByteArray &block)
{
    std::vector<std::uint32_t> w(std::size_t(block.size()) / 4);
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = load32(block.constData() + 4 * i);
    return w;
}

// The letters have the byte values 7a, 62, 6a and 73; read as a little-endian word the first
// letter ends up lowest.
constexpr std::uint32_t TagWord = 0x736a627a; // "zbjs"

// A copy of a block in an allocation of exactly its size, so that the
// address sanitizer reports any read past the end.
struct ExactCopy {
    explicit ExactCopy(const ZnByteArray &b) : ExactCopy(b.constData(), std::size_t(b.size())) {}
    // new char[] returns memory aligned for larger types too, which fromRawData() needs as it
    // refuses data not aligned to 4 bytes. A size of 0 still allocates one byte, and memcpy then
    // copies nothing.
    ExactCopy(const char *p, std::size_t n) : data(new char[n ? n : 1]), size(n) { std::memcpy(data.get(), p, n); }
    ZnJsonDocument read(ZnBinaryJson::DataValidation v = ZnBinaryJson::ValidateData) const
    {
        return ZnBinaryJson::fromRawData(data.get(), int(size), v);
    }
    std::unique_ptr<char[]> data;
    std::size_t size;
};

ZnByteArray block(const ZnJsonDocument &doc)
{
    return ZnBinaryJson::toBinaryData(doc);
}
ZnByteArray block(const ZnJsonArray &a)
{
    return block(ZnJsonDocument(a));
}
ZnByteArray block(const ZnJsonObject &o)
{
    return block(ZnJsonDocument(o));
}

// Returns a string with an explicit length, so zero bytes survive. The range is not checked: pos +
// n must lie within the block.
std::string bytesAt(const ZnByteArray &b, ZnSizeType pos, ZnSizeType n)
{
    return std::string(b.constData() + pos, std::size_t(n));
}

// Depth 1 is the empty array and each round wraps the result once more, so 3 gives [[[]]]. The
// explicit ZnJsonValue makes the old array the single element of the new one.
ZnJsonArray nestedArrays(int depth)
{
    ZnJsonArray a;
    for (int i = 1; i < depth; ++i)
        a = ZnJsonArray{ZnJsonValue(std::move(a))};
    return a;
}

} // namespace

TEST(BinaryJson, WritesTheReferenceBlocksByteForByte)
{
    ZnByteArray array = block(ZnJsonArray{true, 5, "a"});
    // After tag and version comes the base: size 28 = 12 for the base + 4 for the string + 12 for
    // the table; 6 = 3 elements << 1, with the low bit clear for an array; table offset 16. Then
    // the string: length 1 and 'a'. The slots are true, 5 << 5 | 0xA = 0xAA, and a reference to
    // the string at offset 12: 12 << 5 | 0xB = 0x18B. Offsets count from the base, not from the
    // start of the block.
    EXPECT_EQ(words(array), (std::vector<std::uint32_t>{TagWord, 1, 28, 6, 16, 0x00610001, 0x21, 0xAA, 0x18B}));
    EXPECT_EQ(array.size(), 36);

    ZnJsonDocument object(ZnJsonObject{{"b", 1}, {"a", "x"}});
    ZnByteArray o = block(object);
    // The low bit in 5 = 2 << 1 | 1 marks an object. Its table holds entry offsets, 12 and 24, not
    // values. The entry for "a" comes first although "b" was listed first: value word 0x29B = 20
    // << 5 | 0x1B, the key at 16, the text "x" at 20. The entry for "b" holds 1 in its word: 1 <<
    // 5 | 0x1A = 0x3A.
    EXPECT_EQ(words(o), (std::vector<std::uint32_t>{TagWord, 1, 40, 5, 32, 0x29B, 0x00610001, 0x00780001, 0x3A,
                                                    0x00620001, 12, 24}));
    EXPECT_EQ(ZnBinaryJson::fromBinaryData(o), object);
    EXPECT_EQ(ZnBinaryJson::fromBinaryData(array), ZnJsonDocument(ZnJsonArray{true, 5, "a"}));

    int size = -1;
    const char *raw = ZnBinaryJson::toRawData(object, &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(std::memcmp(raw, o.constData(), 48), 0);
    // toRawData() hands over memory the caller must release with free(), not delete. The cast is
    // needed because free() takes a non-const pointer.
    std::free(const_cast<char *>(raw));
}

TEST(BinaryJson, EncodesEachValueByTheRules)
{
    // Gives the eight bytes of a double with the lowest first. Shifting the bits instead of
    // copying memory makes the expectation the same on any host.
    auto le64 = [](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        std::string s(8, '\0');
        for (int i = 0; i < 8; ++i)
            s[std::size_t(i)] = char(bits >> (8 * i));
        return s;
    };
    // Each value is stored as the only element of an array, so its slot is the last word of the
    // block and its payload, if it has one, starts right after the base.
    struct Case {
        const char *name;
        ZnJsonValue value;
        std::uint32_t word;    // the table slot
        std::uint32_t storage; // payload bytes at offset 12
        std::string prefix;    // the payload's first bytes
    };
    // A word keeps the type in its low 3 bits, flags in the next 2 and a 27-bit field above. For
    // numbers, flag 8 says that the field is the integer itself: -3 << 5 | 0xA = 0xFFFFFFAA.
    // Integers up to 67108863 = 2^26 - 1 either way fit; 67108864, zero and fractions take an
    // 8-byte payload. For strings the same flag means Latin-1.
    const std::uint32_t P = 12 << 5; // payload offset field
    const Case cases[] = {
        {"true", true, 0x21, 0, ""},
        {"false", false, 0x01, 0, ""},
        {"null", ZnJsonValue(), 0x00, 0, ""},
        {"undefined stored as null", ZnJsonValue(ZnJsonValue::Undefined), 0x00, 0, ""},
        {"5", 5, 0xAA, 0, ""},
        {"-3", -3, 0xFFFFFFAA, 0, ""},
        {"1", 1, 0x2A, 0, ""},
        {"67108863", 67108863, 0x7FFFFFEA, 0, ""},
        {"-67108863", -67108863, 0x8000002A, 0, ""},
        {"67108864", 67108864, 2 | P, 8, le64(67108864)},
        {"-67108864", -67108864, 2 | P, 8, le64(-67108864)},
        {"1.5", 1.5, 2 | P, 8, le64(1.5)},
        {"0", 0.0, 2 | P, 8, le64(0.0)},
        {"-0", -0.0, 2 | P, 8, le64(-0.0)},
        {"0.5", 0.5, 2 | P, 8, le64(0.5)},
        {"2^53", 9007199254740992.0, 2 | P, 8, le64(9007199254740992.0)},
        {"inf", INFINITY, 2 | P, 8, le64(INFINITY)},
        {"empty string", "", 0xB | P, 4, std::string(4, '\0')},
        {"a", "a", 0xB | P, 4,
         std::string("\x01\x00"
                     "a\x00",
                     4)},
        {"abc", "abc", 0xB | P, 8,
         std::string("\x03\x00"
                     "abc\x00\x00\x00",
                     8)},
        {"e acute", ZnString(u"\u00e9"), 0xB | P, 4, std::string("\x01\x00\xE9\x00", 4)},
        {"U+0100 in 3", ZnString(u"a\u0100b"), 3 | P, 12,
         std::string("\x03\0\0\0"
                     "a\0\0\x01"
                     "b\0\0\0",
                     12)},
        {"U+0100 in 2", ZnString(u"\u0100b"), 3 | P, 8,
         std::string("\x02\0\0\0\0\x01"
                     "b\0",
                     8)},
        {"32767 Latin-1", ZnString(32767, ZnChar(u'a')), 0xB | P, 32772,
         std::string("\xFF\x7F"
                     "aa",
                     4)},
        {"32768 as UTF-16", ZnString(32768, ZnChar(u'a')), 3 | P, 65540,
         std::string("\0\x80\0\0"
                     "a\0",
                     6)},
        {"40000 as UTF-16", ZnString(40000, ZnChar(u'a')), 3 | P, 80004,
         std::string("\x40\x9C\0\0"
                     "a\0",
                     6)},
        {"empty array", ZnJsonArray(), 4 | P, 12, std::string("\x0C\0\0\0\0\0\0\0\0\0\0\0", 12)},
        {"empty object", ZnJsonObject(), 5 | P, 12, std::string("\x0C\0\0\0\x01\0\0\0\0\0\0\0", 12)},
        {"[2]", ZnJsonArray{2}, 4 | P, 16, std::string("\x10\0\0\0\x02\0\0\0\x0C\0\0\0\x4A\0\0\0", 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZnByteArray b = block(ZnJsonArray{c.value});
        // Header 8, base 12, payload, one slot of 4. Payloads are padded to a multiple of 4: "abc"
        // needs 2 bytes of length and 3 of text, rounded up to 8, so its block has 32 bytes.
        ASSERT_EQ(b.size(), 8 + 12 + ZnSizeType(c.storage) + 4);
        std::vector<std::uint32_t> w = words(b);
        EXPECT_EQ(w[2], 12 + c.storage + 4); // size
        EXPECT_EQ(w[3], 2u);                 // array of one
        EXPECT_EQ(w[4], 12 + c.storage);     // table offset
        EXPECT_EQ(w.back(), c.word);
        // The payload at offset 12 from the base is at 20 in the block, after the 8 bytes of tag
        // and version.
        EXPECT_EQ(bytesAt(b, 20, ZnSizeType(c.prefix.size())), c.prefix);
        // The format has no undefined, so what was written as null also reads back as null.
        ZnJsonValue expected = c.value.isUndefined() ? ZnJsonValue() : c.value;
        ZnJsonDocument back = ZnBinaryJson::fromBinaryData(b);
        EXPECT_EQ(back.array().at(0), expected);
        if (c.value.isDouble()) {
            // 0.0 == -0.0 holds, so the comparison above would not notice a lost sign.
            EXPECT_EQ(std::signbit(back.array().at(0).toDouble()), std::signbit(c.value.toDouble()));
        }
    }
    // NaN takes a payload and keeps its bits.
    ZnByteArray nan = block(ZnJsonArray{std::nan("")});
    // Kept out of the table because NaN is unequal to itself and the round-trip comparison would
    // fail.
    EXPECT_EQ(words(nan).back(), 2 | P);
    EXPECT_TRUE(std::isnan(ZnBinaryJson::fromBinaryData(nan).array().at(0).toDouble()));
}

TEST(BinaryJson, StringsAndKeysTakeLatin1ExactlyWhenEveryUnitFits)
{
    // Lengths around the 8- and 16-unit steps of the conversions, with one
    // unit above U+00FF (or U+00FF itself, which fits) at the edges.
    for (int length : {1, 7, 8, 9, 15, 16, 17, 31, 33}) {
        for (int at : {-1, 0, 7, 8, length - 1}) {
            if (at >= length)
                continue;
            for (char16_t odd : {char16_t(0x100), char16_t(0xFF)}) {
                ZnString s(length, ZnChar(u'a' + char16_t(length % 26)));
                if (at >= 0)
                    s[at] = ZnChar(odd);
                SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at) + " " + std::to_string(odd));
                const bool latin1 = at < 0 || odd <= 0xFF;
                ZnJsonObject o;
                o.insert(s, s);
                const ZnByteArray b = block(o);
                const Value w(load32(b.constData() + 20));
                EXPECT_EQ(w.isCompressed(), latin1);
                EXPECT_EQ(w.isLatin1Key(), latin1);
                const ZnJsonDocument back = ZnBinaryJson::fromBinaryData(b);
                EXPECT_EQ(back.object(), o);
                EXPECT_EQ(ZnBinaryJsonObject::buildFrom(o).valueAt(0).toString(), s);
            }
        }
    }
}

TEST(BinaryJson, EncodesKeysAndOrdersThemAsUtf16)
{
    // In an object the value word also tells how the key is stored: 0x31 is true with flag 0x10
    // for a Latin-1 key, 0x21 is true with a UTF-16 key. Latin-1 keys have a 16-bit length and
    // UTF-16 keys a 32-bit one, so 32768 units no longer go the short way, even though 'k' is
    // Latin-1.
    struct Case {
        const char *name;
        ZnString key;
        std::uint32_t word; // the entry's value word for the value true
        std::string storage;
    };
    const Case cases[] = {
        {"k", "k", 0x31, std::string("\x01\0k\0", 4)},
        {"empty", ZnString(""), 0x31, std::string(4, '\0')},
        {"abcd", "abcd", 0x31,
         std::string("\x04\0"
                     "abcd\0\0",
                     8)},
        {"U+0100", ZnString(u"\u0100"), 0x21, std::string("\x01\0\0\0\0\x01\0\0", 8)},
        {"32768 units", ZnString(32768, ZnChar(u'k')), 0x21, std::string("\0\x80\0\0k\0", 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZnJsonObject o;
        o.insert(c.key, true);
        ZnByteArray b = block(o);
        // The entry starts at 20 in the block, right after the base, and its key follows the
        // 4-byte value word at 24.
        EXPECT_EQ(load32(b.constData() + 20), c.word);
        EXPECT_EQ(bytesAt(b, 24, ZnSizeType(c.storage.size())), c.storage);
        EXPECT_EQ(ZnBinaryJson::fromBinaryData(b).object(), o);
    }

    // Insertion order does not matter; UTF-16 order puts "B" before "a" and
    // U+1F600 (D83D DE00) before U+FFFF; Latin-1 keys compare as their text.
    const char16_t *inserted[] = {u"\uffff", u"a", u"\U0001F600", u"B", u"\u00e9", u"\u0100", u"aa", u""};
    // The order compares 16-bit units, and a key that is the beginning of another comes first, so
    // "" leads and "a" stands before "aa".
    const char16_t *expected[] = {u"", u"B", u"a", u"aa", u"\u00e9", u"\u0100", u"\U0001F600", u"\uffff"};
    ZnJsonObject o;
    for (const char16_t *k : inserted)
        o.insert(ZnString(k), ZnString(k));
    ZnByteArray b = block(o);
    const Base *top = reinterpret_cast<const Base *>(b.constData() + 8);
    // Must hold before the loop, which reads eight slots without checking.
    ASSERT_EQ(top->length(), 8u);
    std::uint32_t previousEntry = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(entryKey(top, top->slot(i)), ZnString(expected[i]));
        // The first comparison passes with 0 because entries start behind the 12-byte base.
        EXPECT_GT(top->slot(i), previousEntry); // entries laid out in table order
        previousEntry = top->slot(i);
    }
    EXPECT_EQ(ZnBinaryJson::fromBinaryData(b).object(), o);
}

TEST(BinaryJson, NullAndEmptyDocumentsGiveNoBlock)
{
    const ZnJsonDocument docs[] = {ZnJsonDocument(), ZnJsonDocument(ZnJsonObject()), ZnJsonDocument(ZnJsonArray())};
    for (const ZnJsonDocument &doc : docs) {
        // Set to -1 so that the check for 0 proves the function writes the size even when it
        // returns null.
        int size = -1;
        EXPECT_EQ(ZnBinaryJson::toRawData(doc, &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(ZnBinaryJson::toBinaryData(doc).isEmpty());
        // An empty top-level object or array is lost on the way: no bytes are written, and no
        // bytes read back as a null document. Nested empty containers do keep a 12-byte base of
        // their own.
        EXPECT_TRUE(ZnBinaryJson::fromBinaryData(ZnBinaryJson::toBinaryData(doc)).isNull());
    }
}

TEST(BinaryJson, EncodingSaysWhyThereIsNoBlock)
{
    // 64 Mi units above U+00FF take 128 MiB as UTF-16: past the size limit,
    // refused before any of it is copied.
    const ZnJsonArray tooLarge{ZnString(64 << 20, ZnChar(u'\u0100'))};
    struct Case {
        const char *name;
        ZnJsonDocument document;
        ZnBinaryJson::EncodingResult result;
        const char *warning; // null for none
    };
    const Case cases[] = {
        {"null", ZnJsonDocument(), ZnBinaryJson::NothingToEncode, nullptr},
        {"empty object", ZnJsonDocument(ZnJsonObject()), ZnBinaryJson::NothingToEncode, nullptr},
        {"one value", ZnJsonDocument(ZnJsonArray{1}), ZnBinaryJson::Encoded, nullptr},
        {"too deep", ZnJsonDocument(nestedArrays(ZnJsonDocument::MaximumDepth + 1)), ZnBinaryJson::NestedTooDeeply,
         "default: ZnBinaryJson: Document nested too deeply to store in data structure"},
        {"too large", ZnJsonDocument(tooLarge), ZnBinaryJson::TooLarge,
         "default: ZnBinaryJson: Document too large to store in data structure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WarningLog log;
        ZnBinaryJson::EncodingResult result = ZnBinaryJson::Encoded;
        const ZnByteArray b = ZnBinaryJson::toBinaryData(c.document, &result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(b.isEmpty(), c.result != ZnBinaryJson::Encoded);
        EXPECT_EQ(log.entries(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

TEST(BinaryJson, HeaderChecksOfTheTwoReaders)
{
    ZnByteArray good = block(ZnJsonArray{1, "two"});
    WarningLog log;

    // Misaligned data: a warning and a null document; short data: no warning.
    std::vector<std::uint32_t> storage(std::size_t(good.size()) / 4 + 1);
    // The storage is a vector of 32-bit words, so its start is aligned to 4 bytes, and the spare
    // word leaves room for the copy that starts one byte later.
    char *aligned = reinterpret_cast<char *>(storage.data());
    std::memcpy(aligned + 1, good.constData(), std::size_t(good.size()));
    EXPECT_TRUE(ZnBinaryJson::fromRawData(aligned + 1, int(good.size())).isNull());
    // An assertion, since the next line indexes the first entry.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0], "default: ZnJsonDocument::fromRawData: data has to have 4 byte alignment");
    std::memcpy(aligned, good.constData(), std::size_t(good.size()));
    EXPECT_FALSE(ZnBinaryJson::fromRawData(aligned, int(good.size())).isNull());
    // 19 bytes is one short of the smallest block, 8 bytes of tag and version plus 12 of base.
    EXPECT_TRUE(ZnBinaryJson::fromRawData(aligned, 19).isNull());
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(good.left(19), ZnBinaryJson::SkipValidation).isNull());
    EXPECT_EQ(log.entries().size(), 1u);

    // fromRawData with SkipValidation checks neither tag nor version ...
    aligned[0] = 'Z';
    // Tag and version are now both wrong in the same buffer. Skipping validation accepts it; the
    // default rejects it.
    store32(aligned + 4, 2);
    EXPECT_FALSE(ZnBinaryJson::fromRawData(aligned, int(good.size()), ZnBinaryJson::SkipValidation).isNull());
    EXPECT_TRUE(ZnBinaryJson::fromRawData(aligned, int(good.size())).isNull());
    // ... while fromBinaryData checks tag, version and size even then.
    ZnByteArray v2 = good;
    // Each fault goes into its own copy of the good block, so every rejection has a single cause.
    store32(v2.data() + 4, 2);
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(v2, ZnBinaryJson::SkipValidation).isNull());
    ZnByteArray tag = good;
    tag.data()[3] = 'x';
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(tag, ZnBinaryJson::SkipValidation).isNull());
    ZnByteArray big = good;
    // good.size() - 8 is what really follows the header; one more claims a byte that is not there.
    store32(big.data() + 8, std::uint32_t(good.size() - 8 + 1));
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(big, ZnBinaryJson::SkipValidation).isNull());
    // Adding the 8 header bytes to this size in 32 bits would wrap around to 7 and look small
    // enough, so the comparison must not overflow.
    store32(big.data() + 8, 0xFFFFFFFFu);
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(big, ZnBinaryJson::SkipValidation).isNull());
    // Trailing bytes beyond the block are allowed.
    EXPECT_FALSE(ZnBinaryJson::fromBinaryData(good + ZnByteArray("tail")).isNull());
    // Any validation value but 1 validates.
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(tag, ZnBinaryJson::DataValidation(7)).isNull());
}

TEST(BinaryJson, ValidationRejectsCorruptedBlocks)
{
    // Keys in table order: "a", "b", "d", "k\u0100".
    ZnJsonObject inner{{"c", ZnJsonValue()}};
    // Built to contain each kind of payload that validation follows: Latin-1 and UTF-16 strings,
    // doubles, a nested array with an object inside, and keys in both encodings.
    ZnJsonDocument doc(ZnJsonObject{{"a", "x"},
                                    {"b", ZnJsonArray{1.5, "yz", inner, ZnString(u"\u0100\u0101")}},
                                    {"d", 2.5},
                                    {ZnString(u"k\u0100"), true}});
    const ZnByteArray good = block(doc);
    // The untouched block has to pass first, or the rejections below would prove nothing.
    ASSERT_EQ(ZnBinaryJson::fromBinaryData(good), doc);

    // Offsets of the pieces, found through the block itself.
    auto top = [](ZnByteArray &b) { return reinterpret_cast<Base *>(b.data() + 8); };
    // Slots hold offsets from the base, so 8 is added to get a position in the whole block.
    auto entry = [&](ZnByteArray &b, std::uint32_t i) { return 8 + top(b)->slot(i); }; // block offset
    auto word = [&](ZnByteArray &b, std::uint32_t i) { return Value(load32(b.constData() + entry(b, i))); };
    // "b" is entry 1 in key order, and the field of its value word is the offset of the array's
    // base from the top base.
    auto arrayAt = [&](ZnByteArray &b) { return 8 + word(b, 1).field(); }; // the base of "b"
    // Gives the position in the block of the array's slot i. In an array the slot is the value
    // word itself, while in an object it is the offset of an entry.
    auto arraySlot = [&](ZnByteArray &b, std::uint32_t i) {
        const Base *a = reinterpret_cast<const Base *>(b.constData() + arrayAt(b));
        return arrayAt(b) + a->tableOffset() + 4 * i;
    };
    auto set32 = [](ZnByteArray &b, std::uint32_t pos, std::uint32_t v) { store32(b.data() + pos, v); };
    // Replaces the 27-bit field and keeps type and flags in the low five bits: field 8 turns 0x29B
    // into 0x11B, still a Latin-1 string but now pointing into the base.
    auto setField = [&](ZnByteArray &b, std::uint32_t pos, std::uint32_t field) {
        set32(b, pos, (load32(b.constData() + pos) & 0x1F) | (field << 5));
    };
    // The cast only satisfies the helper's parameter; good is read, not changed. The offset also
    // holds for the copies, as they start out equal to it.
    const std::uint32_t topTable = top(const_cast<ZnByteArray &>(good))->tableOffset();

    struct Corruption {
        const char *name;
        std::function<void(ZnByteArray &)> apply;
    };
    // Many values sit right at a limit or are meant to overflow a careless sum: an entry offset of
    // 0xFFFFFFFE plus the 4 bytes of its value word wraps to 2 in 32 bits. The order of the keys
    // matters too, because the functions address entries by index.
    const Corruption corruptions[] = {
        {"tag", [&](ZnByteArray &b) { b.data()[0] = 'Z'; }},
        {"version", [&](ZnByteArray &b) { set32(b, 4, 2); }},
        {"top size past the data", [&](ZnByteArray &b) { set32(b, 8, std::uint32_t(b.size() - 8 + 4)); }},
        {"top size below the table", [&](ZnByteArray &b) { set32(b, 8, topTable + 4); }},
        {"top length past the table", [&](ZnByteArray &b) { set32(b, 12, (5u << 1) | 1); }},
        {"top length huge", [&](ZnByteArray &b) { set32(b, 12, 0xFFFFFFFFu); }},
        {"top table offset huge", [&](ZnByteArray &b) { set32(b, 16, 0xFFFFFFF0u); }},
        {"entry at the table", [&](ZnByteArray &b) { set32(b, 8 + topTable, topTable - 4); }},
        {"entry offset wraps", [&](ZnByteArray &b) { set32(b, 8 + topTable, 0xFFFFFFFEu); }},
        {"Latin-1 key too long", [&](ZnByteArray &b) { store16(b.data() + entry(b, 0) + 4, 0xFFFF); }},
        {"UTF-16 key too long", [&](ZnByteArray &b) { set32(b, entry(b, 3) + 4, 0x7FFFFFFF); }},
        {"keys out of order",
         [&](ZnByteArray &b) {
             // Both slots are read before either is written. The entries stay intact, so the wrong
             // order is the only fault.
             std::uint32_t s0 = top(b)->slot(0), s1 = top(b)->slot(1);
             top(b)->setSlot(0, s1);
             top(b)->setSlot(1, s0);
         }},
        {"string offset in the base", [&](ZnByteArray &b) { setField(b, entry(b, 0), 8); }},
        {"string offset at the table", [&](ZnByteArray &b) { setField(b, entry(b, 0), topTable - 3); }},
        {"Latin-1 string too long", [&](ZnByteArray &b) { store16(b.data() + 8 + word(b, 0).field(), 0x7FFF); }},
        {"UTF-16 string too long",
         [&](ZnByteArray &b) { set32(b, arrayAt(b) + (load32(b.constData() + arraySlot(b, 3)) >> 5), 0x80000000u); }},
        {"double payload past the table", [&](ZnByteArray &b) { setField(b, entry(b, 2), topTable - 3); }},
        {"double offset zero", [&](ZnByteArray &b) { setField(b, entry(b, 2), 0); }},
        {"type 6", [&](ZnByteArray &b) { set32(b, entry(b, 3), (load32(b.constData() + entry(b, 3)) & ~7u) | 6); }},
        {"type 7 in an array", [&](ZnByteArray &b) { set32(b, arraySlot(b, 0), 7); }},
        {"nested size past its room", [&](ZnByteArray &b) { set32(b, arrayAt(b), 0x10000); }},
        {"nested offset at the table", [&](ZnByteArray &b) { setField(b, entry(b, 1), topTable - 4); }},
        {"nested offset in the base", [&](ZnByteArray &b) { setField(b, entry(b, 1), 4); }},
        {"nested length huge", [&](ZnByteArray &b) { set32(b, arrayAt(b) + 4, 0xFFFFFFFEu); }},
        {"nested object's key past its table",
         [&](ZnByteArray &b) {
             // Slot 2 of the array is the object; its offset counts from the array's base, not
             // from the top one. The key length is 4 bytes into the object's first entry, after
             // the value word, and 200 runs far past the object's table.
             std::uint32_t innerBase = arrayAt(b) + (load32(b.constData() + arraySlot(b, 2)) >> 5);
             std::uint32_t e = innerBase + reinterpret_cast<const Base *>(b.constData() + innerBase)->slot(0);
             store16(b.data() + e + 4, 200);
         }},
    };
    for (const Corruption &c : corruptions) {
        SCOPED_TRACE(c.name);
        ZnByteArray bad = good;
        c.apply(bad);
        // Guards against a corruption that happens to write the value already there.
        ASSERT_NE(bad, good);
        EXPECT_TRUE(ExactCopy(bad).read().isNull());
        EXPECT_TRUE(ZnBinaryJson::fromBinaryData(bad).isNull());
    }

    // Every truncation fails, and none is read past its end.
    for (ZnSizeType n = 0; n < good.size(); ++n)
        EXPECT_TRUE(ExactCopy(good.constData(), std::size_t(n)).read().isNull()) << n;
    // The complete block in an allocation of the same kind is accepted, so the truncations failed
    // for their missing bytes and not because of the copying.
    EXPECT_EQ(ExactCopy(good).read(), doc);
}

TEST(BinaryJson, ValidationNeverReadsAContainerBaseThatDoesNotFit)
{
    // [[]]: the nested base is moved to the last 4 bytes before the table,
    // so a reader that trusted it would read 8 bytes past the block.
    ZnByteArray b = block(ZnJsonArray{ZnJsonValue(ZnJsonArray())});
    ASSERT_EQ(words(b), (std::vector<std::uint32_t>{TagWord, 1, 28, 2, 24, 12, 0, 0, 4 | (12 << 5)}));
    store32(b.data() + 32, 4 | (20 << 5));
    EXPECT_TRUE(ExactCopy(b).read().isNull());
}

TEST(BinaryJson, ValidationRefusesSlotsThatShareAPieceOfTheBlock)
{
    // Slots pointing at one child would make a reader visit it once per
    // slot: 40 levels of two slots each mean 2^40 visits from 820 bytes.
    struct Attack {
        const char *name;
        std::vector<char> block;
    };
    auto header = [](std::vector<char> &b, std::size_t n) {
        b.assign(n, '\0');
        std::memcpy(b.data(), "zbjs", 4);
        store32(b.data() + 4, 1);
    };
    std::vector<Attack> attacks;
    // Level k at 8 + 12k: its child at offset 12, then `slots` slots naming it.
    auto nested = [&](std::uint32_t levels, std::uint32_t slots) {
        std::vector<char> b;
        const std::uint32_t step = 12 + 4 * slots;
        header(b, 8 + 12 + step * std::size_t(levels));
        for (std::uint32_t k = 0; k < levels; ++k) {
            char *base = b.data() + 8 + 12 * std::size_t(k);
            const std::uint32_t size = 12 + step * (levels - k);
            store32(base, size);
            store32(base + 4, slots << 1);
            store32(base + 8, size - 4 * slots);
            for (std::uint32_t i = 0; i < slots; ++i)
                store32(base + size - 4 * slots + 4 * i, 4 | (12 << 5));
        }
        store32(b.data() + 8 + 12 * std::size_t(levels), 12);
        return b;
    };
    attacks.push_back(Attack{"two slots per level share the child, 40 levels deep", nested(40, 2)});
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(ZnByteArray(nested(40, 1).data(), 8 + 12 + 16 * 40)).isArray());
    {
        // 100,000 slots of an array naming one Latin-1 string of 30,000 bytes.
        const std::uint32_t slots = 100000, length = 30000, storage = latin1Storage(length);
        Attack a{"array slots share one long string", {}};
        header(a.block, 8 + 12 + storage + 4 * std::size_t(slots));
        char *base = a.block.data() + 8;
        store32(base, 12 + storage + 4 * slots);
        store32(base + 4, slots << 1);
        store32(base + 8, 12 + storage);
        store16(base + 12, std::uint16_t(length));
        std::memset(base + 14, 'a', length);
        for (std::uint32_t i = 0; i < slots; ++i)
            store32(base + 12 + storage + 4 * i, 0xB | (12 << 5));
        attacks.push_back(std::move(a));
    }
    {
        // An object whose slots all name one entry with a long key: equal
        // neighbours pass the order check, so each would be compared whole.
        const std::uint32_t slots = 100000, length = 30000, storage = 4 + latin1Storage(length);
        Attack a{"object slots share one entry", {}};
        header(a.block, 8 + 12 + storage + 4 * std::size_t(slots));
        char *base = a.block.data() + 8;
        store32(base, 12 + storage + 4 * slots);
        store32(base + 4, (slots << 1) | 1);
        store32(base + 8, 12 + storage);
        store32(base + 12, 0x11 | (1 << 5)); // true, Latin-1 key
        store16(base + 16, std::uint16_t(length));
        std::memset(base + 18, 'k', length);
        for (std::uint32_t i = 0; i < slots; ++i)
            store32(base + 12 + storage + 4 * i, 12);
        attacks.push_back(std::move(a));
    }
    for (const Attack &a : attacks) {
        SCOPED_TRACE(a.name);
        const ZnByteArray b(a.block.data(), ZnSizeType(a.block.size()));
        EXPECT_FALSE(validate(b.constData(), std::uint64_t(b.size())));
        EXPECT_TRUE(ExactCopy(b).read().isNull());
        EXPECT_TRUE(ZnBinaryJson::fromBinaryData(b).isNull());
        if (a.block.size() < 1000)
            continue;
        // The same layout with one slot naming the piece is a good block.
        ZnByteArray single = b;
        Base *top = reinterpret_cast<Base *>(single.data() + 8);
        const std::uint32_t length = top->length();
        top->setLength(1, top->isObject());
        top->setSize(top->size() - 4 * (length - 1));
        EXPECT_TRUE(validate(single.constData(), 8 + std::uint64_t(top->size())));
    }
}

TEST(BinaryJson, EqualNeighbouringKeysPassAndTheLaterWins)
{
    ZnByteArray b = block(ZnJsonObject{{"a", 1}, {"b", 2}});
    // Each entry takes 8 bytes, 4 for the value word and 4 for the key, so the second starts at 12
    // + 8 = 20. Its letter follows the word and the 2-byte key length, hence + 6.
    ASSERT_EQ(bytesAt(b, 8 + 20 + 6, 1), "b");
    b.data()[8 + 20 + 6] = 'a';
    ZnJsonDocument doc = ZnBinaryJson::fromBinaryData(b);
    // The order check lets equal neighbours through, unlike swapped ones, and reading inserts them
    // in turn, so 2 replaces 1.
    EXPECT_EQ(doc, ZnJsonDocument(ZnJsonObject{{"a", 2}}));
}

TEST(BinaryJson, DoublePayloadFourBytesBeforeTheTablePasses)
{
    // Validation looks at 4 of the 8 bytes; the other 4 are the table slot.
    ZnByteArray b = block(ZnJsonArray{1.5});
    std::vector<std::uint32_t> w = words(b);
    ASSERT_EQ(w[4], 20u);
    // The payload moves from offset 12 to 16 and now covers 16 to 24: half of the old payload and
    // the slot at 20. That is still inside the container of 24 bytes, so nothing is read past the
    // exact copy.
    store32(b.data() + 28, 2 | (16 << 5));
    ZnJsonDocument doc = ExactCopy(b).read();
    ASSERT_FALSE(doc.isNull());
    // Only the type is checked, as the number is now put together from half of 1.5 and the slot's
    // own word.
    EXPECT_TRUE(doc.array().at(0).isDouble());
}

TEST(BinaryJson, InsertReplacesAndCompactsAfterManyReplacements)
{
    ZnBinaryJsonObject o;
    EXPECT_TRUE(o.insert("k", ZnBinaryJsonValue(1.0)));
    EXPECT_TRUE(o.insert("other", ZnBinaryJsonValue(ZnString("v"))));
    // The key keeps its place in the table. The replaced entry is counted by replacedCount() until
    // compaction resets the count.
    EXPECT_TRUE(o.insert("k", ZnBinaryJsonValue(ZnString("new"))));
    EXPECT_EQ(o.size(), 2);
    EXPECT_EQ(o.replacedCount(), 1u);
    EXPECT_EQ(o.keyAt(0), ZnString("k"));
    EXPECT_EQ(o.valueAt(0).toString(), ZnString("new"));

    // The 33rd replacement (at least half of the two members) compacts.
    for (int i = 0; i < 31; ++i)
        o.insert("k", ZnBinaryJsonValue(double(i)));
    EXPECT_EQ(o.replacedCount(), 32u);
    o.insert("k", ZnBinaryJsonValue(ZnString("last")));
    EXPECT_EQ(o.replacedCount(), 0u);
    // After compaction the allocation is exactly the 8 header bytes plus the container, with no
    // spare room left.
    EXPECT_EQ(o.data()->alloc, 8 + o.base()->size());
    int size = 0;
    // takeBlock() passes the ownership on: the caller frees the memory, and the builder is left
    // with nothing, so a second call returns null and sets the size to 0.
    char *raw = o.takeBlock(&size);
    ASSERT_NE(raw, nullptr);
    ZnJsonDocument doc = ZnBinaryJson::fromRawData(raw, size);
    // Freed before the comparison, so the document must not depend on the raw buffer.
    std::free(raw);
    EXPECT_EQ(doc, ZnJsonDocument(ZnJsonObject{{"k", "last"}, {"other", "v"}}));
    EXPECT_EQ(o.takeBlock(&size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(BinaryJson, ValuesKeepTheBlockTheyWereMadeFrom)
{
    ZnBinaryJsonArray a;
    a.append(ZnBinaryJsonValue(1.5));
    ZnBinaryJsonValue snapshot(a);
    // The snapshot and the array share one record. A count of 2 is what makes the next append copy
    // instead of writing in place.
    EXPECT_EQ(snapshot.data()->ref.load(), 2);
    a.append(ZnBinaryJsonValue(ZnString("more"))); // shared: the array copies its block
    EXPECT_NE(a.data(), snapshot.data());
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(snapshot.base()->length(), 1u);
    // Reads an element through its record, the container's base and the raw slot word. The base
    // matters because payload offsets count from it.
    EXPECT_EQ(ZnBinaryJsonValue(snapshot.data(), snapshot.base(), Value(snapshot.base()->slot(0))).toDouble(), 1.5);

    // detach() gives the value a block of exactly its container.
    ZnBinaryJsonValue copy = snapshot;
    copy.detach();
    EXPECT_NE(copy.data(), snapshot.data());
    EXPECT_EQ(copy.data()->alloc, 8 + copy.base()->size());
    EXPECT_EQ(copy.data()->ref.load(), 1);

    // A value read from a block shares the block's record.
    ZnBinaryJsonArray outer;
    // The array's content is copied into the block of outer, so nested below refers to that block
    // and not to a's.
    outer.append(ZnBinaryJsonValue(a));
    ZnBinaryJsonValue nested = outer.valueAt(0);
    EXPECT_EQ(nested.type(), ZnJsonValue::Array);
    EXPECT_EQ(nested.data(), outer.data());
    EXPECT_EQ(nested.base()->length(), 2u);
    // Takes the nested base, not the outer one: the offset in slot 1 is relative to the array that
    // holds it.
    EXPECT_EQ(ZnBinaryJsonValue(nested.data(), nested.base(), Value(nested.base()->slot(1))).toString(),
              ZnString("more"));
}

TEST(BinaryJson, SizeLimitWarningsDropTheMemberAndBuildingGoesOn)
{
    // A stand-in container whose size field claims the limit; the writers
    // refuse it before they would copy a byte of it.
    alignas(4) char fakeHuge[32] = {}, fakeLarge[32] = {};
    // The value words below are arrays at offset 12, so the claimed size is written there. The
    // record is null and the buffers stay owned by this function.
    store32(fakeHuge + 12, MaxSize);
    store32(fakeLarge + 12, MaxSize - 10);
    const ZnBinaryJsonValue huge(nullptr, reinterpret_cast<Base *>(fakeHuge), Value(4 | (12 << 5)));
    const ZnBinaryJsonValue large(nullptr, reinterpret_cast<Base *>(fakeLarge), Value(4 | (12 << 5)));
    ASSERT_EQ(large.type(), ZnJsonValue::Array);

    WarningLog log;
    ZnBinaryJsonArray first;
    // The first append to an empty builder takes a path of its own: it has to refuse the value
    // without creating a record, and it logs a message of its own.
    EXPECT_FALSE(first.append(huge)); // no record yet
    EXPECT_EQ(first.data(), nullptr);
    ZnBinaryJsonArray second;
    EXPECT_TRUE(second.append(ZnBinaryJsonValue(true)));
    // Fits the limit by itself, as MaxSize - 10, but not together with what the array already
    // holds. The refusal leaves the array usable, so the next append succeeds and the size ends at
    // 2.
    EXPECT_FALSE(second.append(large)); // growing past the limit
    EXPECT_TRUE(second.append(ZnBinaryJsonValue(false)));
    EXPECT_EQ(second.size(), 2);

    alignas(4) char room[16] = {};
    store32(room, MaxSize - 16);
    // 134217711 + 16 = 134217727, which already counts as too large because it reaches MaxSize.
    // The return value 0 signals failure, and the size field must stay as it was.
    EXPECT_EQ(makeRoom(reinterpret_cast<Base *>(room), 16, 0, 1, false), 0u);
    EXPECT_EQ(load32(room), MaxSize - 16); // untouched

    // One warning for each refusal, in the order they were made. Only makeRoom() reached directly
    // or through a growing array uses the "ZnJson" text, and the numbers are the current size, the
    // request and the limit.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{
                                 "default: ZnBinaryJson: Document too large to store in data structure",
                                 "default: ZnJson: Document too large to store in data structure",
                                 "default: ZnJson: Document too large to store in data structure 134217711 16 "
                                 "134217727",
                             }));
}

TEST(BinaryJson, NestingIsBoundedInWritingValidationAndReading)
{
    const int limit = ZnJsonDocument::MaximumDepth;
    ZnJsonDocument deepest(nestedArrays(limit));
    ZnByteArray b = block(deepest);
    // The deepest permitted nesting must still give a block; one level more gives none and logs a
    // warning.
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(ZnBinaryJson::fromBinaryData(b), deepest);

    WarningLog log;
    EXPECT_TRUE(block(nestedArrays(limit + 1)).isEmpty());
    EXPECT_EQ(log.entries(),
              std::vector<std::string>{"default: ZnBinaryJson: Document nested too deeply to store in data structure"});

    // A 64 MB block of arrays nested four million deep, written by hand:
    // level k's base sits at 8 + 12k and holds level k + 1 at offset 12.
    const std::uint32_t depth = (64u << 20) / 16;
    // Each level costs 16 bytes, 12 for its base and 4 for its slot, and the innermost array is a
    // bare base. The vector supplies zeros and the 4-byte alignment that fromRawData() requires.
    std::vector<std::uint32_t> words(2 + (12 + 16 * std::size_t(depth)) / 4);
    char *p = reinterpret_cast<char *>(words.data());
    std::memcpy(p, "zbjs", 4);
    store32(p + 4, 1);
    for (std::uint32_t k = 0; k < depth; ++k) {
        char *base = p + 8 + 12 * std::size_t(k);
        // Level k encloses all deeper ones, so its size shrinks by 16 per level. Its table is its
        // last word, at size - 4, behind everything it contains.
        const std::uint32_t size = 12 + 16 * (depth - k);
        store32(base, size);
        store32(base + 4, 1 << 1);
        store32(base + 8, size - 4);
        store32(base + size - 4, 4 | (12 << 5));
    }
    store32(p + 8 + 12 * std::size_t(depth), 12); // the innermost, empty array
    const int total = int(words.size() * 4);
    ZnByteArray big(p, total);
    EXPECT_TRUE(ZnBinaryJson::fromRawData(p, total).isNull());
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(big).isNull());
    // The depth limit has to hold without validation too, because building the document descends
    // through the same levels.
    EXPECT_TRUE(ZnBinaryJson::fromRawData(p, total, ZnBinaryJson::SkipValidation).isNull());
    EXPECT_TRUE(ZnBinaryJson::fromBinaryData(big, ZnBinaryJson::SkipValidation).isNull());

    // The same shape cut to the limit reads back.
    const std::uint32_t cut = depth - std::uint32_t(limit) + 1; // the level that becomes the top
    // Room for the header and limit levels: limit - 1 arrays of one element around an empty one.
    std::vector<char> small(8 + 12 + 16 * std::size_t(limit - 1));
    std::memcpy(small.data(), p, 8);
    std::memcpy(small.data() + 8, p + 8 + 12 * std::size_t(cut), small.size() - 8);
    // The copied tails of the tables moved with their levels: rebuild them.
    for (int k = 0; k < limit - 1; ++k) {
        char *base = small.data() + 8 + 12 * std::size_t(k);
        // Same layout as above with limit - 1 in the place of depth, so level 0 fills everything
        // after the 8-byte header.
        const std::uint32_t size = 12 + 16 * std::uint32_t(limit - 1 - k);
        store32(base, size);
        store32(base + 4, 1 << 1);
        store32(base + 8, size - 4);
        store32(base + size - 4, 4 | (12 << 5));
    }
    store32(small.data() + 8 + 12 * std::size_t(limit - 1), 12);
    // An empty array has length 0 and table offset 0, as the inner array of the [[]] block above.
    store32(small.data() + 8 + 12 * std::size_t(limit - 1) + 4, 0);
    store32(small.data() + 8 + 12 * std::size_t(limit - 1) + 8, 0);
    // Equal to the document the library wrote itself, so the rejections above were due to the
    // depth and not to the handmade layout.
    EXPECT_EQ(ZnBinaryJson::fromBinaryData(ZnByteArray(small.data(), ZnSizeType(small.size()))), deepest);
}
