// The JSON document tree: text in and out, key order, copy on write, errors
// and deep trees.

#include <zntext/binaryjson.h>
#include <zntext/core.h>

#include "corelib/json_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Feeds text to the JSON reader and compares the resulting tree, its written form, and the
// reported error code and offset with fixed expectations. Text cases go through parse, which
// passes the string's bytes with an explicit length so that embedded zero bytes reach the parser,
// and often come back through compact. Other cases build arrays and objects in code to check
// sharing, fallback values and very deep nesting. The tests share no state, so they can run in any
// order.
ZnJsonDocument parse(const std::string &text, ZnJsonParseError *error = nullptr)
{
    return ZnJsonDocument::fromJson(ZnByteArrayView(text.data(), ZnSizeType(text.size())), error);
}

std::string compact(const ZnJsonDocument &doc)
{
    return doc.toJson(ZnJsonDocument::Compact).toStdString();
}

} // namespace

TEST(JsonDocument, ParsesEveryTypeAndOrdersKeysByUtf16Units)
{
    // U+1F600 is D83D DE00 in UTF-16, so it sorts before U+FFFF although its
    // code point is larger; "B" sorts before "a"; the later "x" wins.
    ZnJsonDocument doc = parse(u8R"({"x": 1, "a": [true, false, null, 2.5, "s"], "B": {}, "\uffff": 0,
                                     "😀": -1e300, "x": "last"})");
    ASSERT_TRUE(doc.isObject());
    ZnJsonObject o = doc.object();
    ZnList<ZnString> keys = o.keys();
    // The text has six members, but "x" occurs twice and counts once.
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(keys.at(0), ZnString("B"));
    EXPECT_EQ(keys.at(1), ZnString("a"));
    EXPECT_EQ(keys.at(2), ZnString("x"));
    EXPECT_EQ(keys.at(3), ZnString(u"\U0001F600"));
    EXPECT_EQ(keys.at(4), ZnString(u"\uffff"));
    EXPECT_EQ(o.value("x").toString(), ZnString("last"));
    ZnJsonArray a = o.value("a").toArray();
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a.at(0).type(), ZnJsonValue::Bool);
    EXPECT_TRUE(a.at(0).toBool());
    // The default passed here is the opposite of the stored false, so a wrongly used fallback
    // would show.
    EXPECT_FALSE(a.at(1).toBool(true));
    EXPECT_TRUE(a.at(2).isNull());
    EXPECT_EQ(a.at(3).toDouble(), 2.5);
    EXPECT_EQ(a.at(4).toString(), ZnString("s"));
    // Index 5 is one past the end. Reading there gives Undefined, which is distinct from the real
    // null stored at index 2.
    EXPECT_TRUE(a.at(5).isUndefined());
    EXPECT_TRUE(o.value("missing").isUndefined());
    EXPECT_TRUE(doc.object()["B"].isObject());
    EXPECT_EQ(o.value(u"\U0001F600").toDouble(), -1e300);
    // Type numbers are part of the binary format.
    EXPECT_EQ(int(ZnJsonValue::Undefined), 0x80);
    EXPECT_EQ(int(ZnJsonValue::Object), 5);
}

TEST(JsonDocument, WritesCompactAndIndentedText)
{
    // "k" is given before "e", yet the expected text has "e" first: members are written in key
    // order, not in the order of insertion.
    ZnJsonObject inner{{"k", ZnJsonArray{1, 2}}, {"e", ZnJsonArray()}};
    ZnJsonDocument doc(ZnJsonObject{{"b", inner}, {"a", "t\"\\\n\x01/"}, {"c", ZnJsonObject()}});
    EXPECT_EQ(compact(doc), R"({"a":"t\"\\\n\u0001/","b":{"e":[],"k":[1,2]},"c":{}})");
    // Each level indents by four spaces, empty containers stay on one line, and the indented form
    // ends with a newline that the compact form lacks.
    EXPECT_EQ(doc.toJson().toStdString(), "{\n"
                                          "    \"a\": \"t\\\"\\\\\\n\\u0001/\",\n"
                                          "    \"b\": {\n"
                                          "        \"e\": [],\n"
                                          "        \"k\": [\n"
                                          "            1,\n"
                                          "            2\n"
                                          "        ]\n"
                                          "    },\n"
                                          "    \"c\": {}\n"
                                          "}\n");
    EXPECT_EQ(ZnJsonDocument().toJson(ZnJsonDocument::Compact).toStdString(), "[]");
}

TEST(JsonDocument, NumbersAndStringsSurviveTextRoundTrips)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the array already stores
    // 9007199254740992. The last two entries are the lowest finite double and the smallest
    // positive one.
    const double numbers[] = {
        0.0, -0.0, 5, -3, 0.1, 1.0 / 3, 1e21, 1e-7, 67108864, 9007199254740993.0, -1.7976931348623157e308, 5e-324};
    ZnJsonArray a;
    for (double d : numbers)
        a.append(d);
    a.append(ZnString(u"é\u20ac\U0001F600\u0000end"));
    ZnJsonDocument doc(a);
    ZnJsonDocument back = parse(compact(doc));
    ASSERT_EQ(back, doc);
    // 0.0 and -0.0 compare equal, so the equality check above cannot notice a lost sign; element 1
    // is the -0.0.
    EXPECT_TRUE(std::signbit(back.array().at(1).toDouble()));

    // JSON has no spelling for these: they are written as null, and a lone
    // surrogate as U+FFFD.
    ZnJsonArray odd{std::numeric_limits<double>::infinity(), std::nan(""),
                    ZnString(u"a\xD800"
                             "b")};
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    EXPECT_EQ(compact(ZnJsonDocument(odd)), "[null,null,\"a\xEF\xBF\xBD"
                                            "b\"]");
}

// Regression: a long fraction of zeros before the digits used to make the
// number conversion read outside its power table (found by fuzzing).
TEST(JsonDocument, ExtremeNumbersConvertWithoutReadingOutOfBounds)
{
    struct Case {
        std::string text;
        double value;
    };
    // Values too small for a double become zero and keep their sign. In the fifth case 300 zeros
    // and the exponent -300 cancel to exactly 1. 9007199254740993 lies halfway between two doubles
    // and goes to the even one, 9007199254740992.
    const Case cases[] = {
        {"[0." + std::string(700, '0') + "14347245390662984590]", 0.0},
        {"[123.456e-789]", 0.0},
        {"[-1e-400]", -0.0},
        {"[4.9406564584124654e-324]", 4.9406564584124654e-324},
        {"[1" + std::string(300, '0') + "e-300]", 1.0},
        {"[1.7976931348623157e308]", 1.7976931348623157e308},
        {"[0.1]", 0.1},
        {"[9007199254740993]", 9007199254740992.0},
    };
    for (const Case &c : cases) {
        // One text is over 700 characters long, so the trace shows just the start.
        SCOPED_TRACE(c.text.substr(0, 40));
        ZnJsonDocument doc = parse(c.text);
        ASSERT_FALSE(doc.isNull());
        EXPECT_EQ(doc.array().at(0).toDouble(), c.value);
        EXPECT_EQ(std::signbit(doc.array().at(0).toDouble()), std::signbit(c.value));
    }
    ZnJsonParseError error;
    // 9e308 is above the largest double, about 1.8e308. Overflow is an error, unlike the underflow
    // cases above, and the offset is that of the number's first digit.
    EXPECT_TRUE(parse("[1, 9e308]", &error).isNull());
    EXPECT_EQ(error.error, ZnJsonParseError::IllegalNumber);
    EXPECT_EQ(error.offset, 4);
}

// The fast parser's numbers are the checked parser's to the bit: simdjson's
// own doubles go wrong on long mantissas and its integers lose "-0".
TEST(JsonDocument, BothParsersReadNumbersAlike)
{
    // Refused: numbers the checked parser refuses though simdjson reads
    // them, which the fast parser gives up (found by fuzzing: "[-0e0866000]").
    struct Case {
        std::string text;
        bool refused;
    };
    const Case cases[] = {
        {"[-0]", false},
        {"[-0.0, 0, 0.0, -0e5, 0E-2]", false},
        {"[0." + std::string(321, '0') + "1e310]", false},
        {"[0." + std::string(700, '0') + "14347245390662984590]", false},
        {"[1" + std::string(300, '0') + "e-300]", false},
        {"[123456789012345678901234567890, 18446744073709551615, 18446744073709551616]", false},
        {"[-9223372036854775808, -9223372036854775809, 9007199254740993]", false},
        {"[2.2250738585072011e-308, 4.9406564584124654e-324, 1e-400, -1e-400]", false},
        {"[1.7976931348623157e308, 0.1, 3.14159265358979323846264338327950288]", false},
        {"{\"a\": [1.5, -2.25e-3, 7E+2], \"b\": -0, \"c\": {\"d\": 89.00000000000000000000000001}}", false},
        {"[-0e0866000]", true},
        {"[0e400]", true},
        {"[0.0E+310 ]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const ZnByteArrayView view(c.text.data(), ZnSizeType(c.text.size()));
        ZnJsonParseError error;
        const ZnJsonDocument checked = ZnJsonPrivate::parseChecked(view, &error);
        ASSERT_EQ(checked.isNull(), c.refused);
        ZnJsonDocument fast;
        const bool taken = ZnJsonPrivate::parseFast(view, &fast); // simdjson refuses integers past 64 bits
        if (c.refused) {
            EXPECT_EQ(error.error, ZnJsonParseError::IllegalNumber);
            EXPECT_FALSE(taken);
        } else if (taken) {
            EXPECT_EQ(ZnBinaryJson::toBinaryData(fast), ZnBinaryJson::toBinaryData(checked));
        }
        EXPECT_EQ(ZnBinaryJson::toBinaryData(parse(c.text)), ZnBinaryJson::toBinaryData(checked));
    }
    ZnJsonDocument fast;
    ASSERT_TRUE(ZnJsonPrivate::parseFast(ZnByteArrayView("[-0]", 4), &fast));
    EXPECT_TRUE(std::signbit(fast.array().at(0).toDouble()));
}

// Generated number texts of every shape (long integers and fractions, runs
// of zeros, exponents of up to five digits): where the fast parser takes one
// the checked parser takes it too, with the same bits.
TEST(JsonDocument, BothParsersAgreeOnGeneratedNumbers)
{
    std::mt19937 random(7);
    auto digits = [&](unsigned k) {
        std::string s;
        for (unsigned i = 0; i < k; ++i)
            s += char('0' + random() % 10);
        return s;
    };
    int taken = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string number = random() % 2 ? "-" : "";
        std::string integer =
            random() % 5 == 0 ? "0" : digits(random() % 4 == 0 ? 1 + random() % 25 : 1 + random() % 3);
        if (integer.size() > 1 && integer[0] == '0')
            integer[0] = '1';
        number += integer;
        if (random() % 2)
            number += "." + std::string(random() % 4 == 0 ? 1 + random() % 20 : 0, '0') +
                      digits(random() % 3 == 0 ? 1 + random() % 30 : 1 + random() % 6);
        if (random() % 2) {
            number += random() % 2 ? "e" : "E";
            number += std::string(random() % 3 == 0 ? "+" : (random() % 2 ? "-" : ""));
            number += (random() % 4 == 0 ? "0" : "") + digits(1 + random() % 4);
        }
        const std::string text = "[" + number + (random() % 3 == 0 ? " ]" : "]");
        SCOPED_TRACE(text);
        const ZnByteArrayView view(text.data(), ZnSizeType(text.size()));
        ZnJsonDocument fast;
        if (!ZnJsonPrivate::parseFast(view, &fast))
            continue;
        ++taken;
        const ZnJsonDocument checked = ZnJsonPrivate::parseChecked(view, nullptr);
        ASSERT_FALSE(checked.isNull());
        ASSERT_EQ(ZnBinaryJson::toBinaryData(fast), ZnBinaryJson::toBinaryData(checked));
    }
    EXPECT_GT(taken, 15000);
}

// ASCII strings skip the UTF-8 decoder 16 bytes at a time; one byte past
// ASCII anywhere must still send the string through it.
TEST(JsonDocument, StringsReadAlikeWhereverTheirFirstNonAsciiByteIs)
{
    for (int length : {0, 1, 15, 16, 17, 33}) {
        for (int at : {-1, 0, 15, 16, length - 1}) {
            if (at >= length)
                continue;
            std::string s(std::size_t(length), 'q');
            if (at >= 0)
                s.replace(std::size_t(at), 1, "\xC3\xA9"); // U+00E9
            SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
            const ZnString expected = ZnString::fromUtf8(s.data(), ZnSizeType(s.size()));
            const ZnJsonDocument doc = parse("{\"" + s + "\": [\"" + s + "\"]}");
            ASSERT_TRUE(doc.isObject());
            EXPECT_EQ(doc.object().keys(), ZnList<ZnString>{expected});
            EXPECT_EQ(doc.object().value(expected).toArray().at(0).toString(), expected);
        }
    }
}

// Objects of one shape repeat their keys; the sorting of one must not leak
// into the next with other keys, other counts or a repeated key.
TEST(JsonDocument, ObjectsOfRepeatedShapesSortAlike)
{
    const std::string text = R"([{"b":1,"a":2},{"b":3,"a":4},{"b":5,"a":6,"a":7},{"b":8,"c":9},)"
                             R"({"b":10,"a":11},{"a":12,"b":13},{"b":14,"b":15},{"b":16,"a":17}])";
    const ZnJsonArray expected{
        ZnJsonObject{{"a", 2}, {"b", 1}}, ZnJsonObject{{"a", 4}, {"b", 3}},   ZnJsonObject{{"a", 7}, {"b", 5}},
        ZnJsonObject{{"b", 8}, {"c", 9}}, ZnJsonObject{{"a", 11}, {"b", 10}}, ZnJsonObject{{"a", 12}, {"b", 13}},
        ZnJsonObject{{"b", 15}},          ZnJsonObject{{"a", 17}, {"b", 16}},
    };
    const ZnJsonDocument doc = parse(text);
    EXPECT_EQ(doc, ZnJsonDocument(expected));
    EXPECT_EQ(ZnJsonPrivate::parseChecked(ZnByteArrayView(text.data(), ZnSizeType(text.size())), nullptr), doc);
}

TEST(JsonDocument, RefusesBadTextWithOffsetAndReason)
{
    struct Case {
        std::string text;
        ZnJsonParseError::ParseError error;
        ZnSizeType offset;
    };
    // Offsets count bytes from 0 and point at the offending byte after any whitespace: in {"a" 1}
    // the missing colon is noticed at the 1, offset 5. In [01] the 0 is a complete number, so the
    // 1 at offset 2 is an unexpected follower. The case with \0 needs its explicit length, or the
    // std::string would end at the zero byte.
    const Case cases[] = {
        {"", ZnJsonParseError::EmptyDocument, 0},
        {"  ", ZnJsonParseError::EmptyDocument, 2},
        {"[1,]", ZnJsonParseError::IllegalValue, 3},
        {"[1 2]", ZnJsonParseError::UnterminatedArray, 3},
        {"{\"a\" 1}", ZnJsonParseError::MissingNameSeparator, 5},
        {"{1:2}", ZnJsonParseError::MissingName, 1},
        {"{\"a\":1 \"b\":2}", ZnJsonParseError::UnterminatedObject, 7},
        {"[\"a\\x\"]", ZnJsonParseError::IllegalEscapeSequence, 3},
        {"[\"\\ud800\"]", ZnJsonParseError::IllegalSurrogate, 2},
        {"[\"\xff\"]", ZnJsonParseError::IllegalUTF8String, 2},
        {"[\"abc", ZnJsonParseError::UnterminatedString, 5},
        {"[1e400]", ZnJsonParseError::IllegalNumber, 1},
        {"[01]", ZnJsonParseError::UnterminatedArray, 2},
        {"[1] [2]", ZnJsonParseError::GarbageAtEnd, 4},
        {std::string("[1]\0[2]", 7), ZnJsonParseError::GarbageAtEnd, 3},
        {" \"scalar\"", ZnJsonParseError::NotAContainer, 1},
        {"3", ZnJsonParseError::NotAContainer, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ZnJsonParseError error;
        ZnJsonDocument doc = parse(c.text, &error);
        EXPECT_TRUE(doc.isNull());
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_FALSE(error.errorString().isEmpty());
    }
    ZnJsonParseError ok;
    EXPECT_FALSE(parse("\xEF\xBB\xBF[1]", &ok).isNull()); // a byte-order mark is skipped
    EXPECT_EQ(ok.error, ZnJsonParseError::NoError);
}

TEST(JsonDocument, RefusesNestingPastTheLimitWithoutCrashing)
{
    const int limit = ZnJsonDocument::MaximumDepth;
    ZnJsonParseError error;
    EXPECT_FALSE(parse(std::string(limit, '[') + std::string(limit, ']'), &error).isNull());
    EXPECT_TRUE(parse(std::string(limit + 1, '[') + std::string(limit + 1, ']'), &error).isNull());
    EXPECT_EQ(error.error, ZnJsonParseError::DeepNesting);
    EXPECT_EQ(error.offset, limit); // the bracket that opens one level too many
    // A hostile text far past the limit.
    EXPECT_TRUE(parse(std::string(1 << 20, '['), &error).isNull());
    // The text also lacks its closing brackets, so this code shows that parsing stopped at the
    // limit and did not run on to report an unterminated array.
    EXPECT_EQ(error.error, ZnJsonParseError::DeepNesting);
}

TEST(JsonDocument, CopiesShareUntilOneChanges)
{
    ZnJsonArray inner{1, 2};
    ZnJsonObject o{{"inner", inner}};
    ZnJsonObject copy = o;
    EXPECT_TRUE(copy.isSharedWith(o));
    // The insertion gives copy its own data; o keeps its single member.
    copy.insert("added", true);
    EXPECT_FALSE(copy.isSharedWith(o));
    EXPECT_EQ(o.size(), 1);
    EXPECT_EQ(copy.size(), 2);

    // Changing a member taken out of a container leaves the container alone.
    ZnJsonArray taken = o.value("inner").toArray();
    // Storing the array in an object and taking it out again still shares the data of inner, so
    // the append below has to detach first.
    EXPECT_TRUE(taken.isSharedWith(inner));
    taken.append(3);
    EXPECT_EQ(o.value("inner").toArray().size(), 2);
    EXPECT_EQ(inner.size(), 2);

    // Appending an array's own member to itself.
    ZnJsonArray self{ZnString("x")};
    self.append(self.at(0));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    EXPECT_EQ(self, (ZnJsonArray{"x", "x"}));

    ZnJsonObject edit{{"a", 1}, {"b", 2}, {"c", 3}};
    edit.remove(u"b");
    EXPECT_EQ(edit.take(u"c").toInt(), 3);
    // Taking a key that is absent yields Undefined and leaves the object unchanged.
    EXPECT_TRUE(edit.take(u"zz").isUndefined());
    EXPECT_EQ(edit, (ZnJsonObject{{"a", 1}}));
}

TEST(JsonDocument, AccessorsFallBackOnOtherTypes)
{
    ZnJsonValue d(2.5), i(-7), big(1e19), s("text");
    // 2.5 is not a whole number, so toInt returns the default instead of truncating to 2.
    EXPECT_EQ(d.toInt(9), 9);
    EXPECT_EQ(i.toInt(), -7);
    // 1e19 is whole but exceeds the 64-bit maximum of about 9.22e18, so the default comes back.
    EXPECT_EQ(big.toInteger(4), 4);
    EXPECT_EQ(ZnJsonValue(-9007199254740992.0).toInteger(), -9007199254740992LL);
    EXPECT_TRUE(s.toString("d") == ZnString("text"));
    EXPECT_TRUE(d.toString().isNull());
    EXPECT_EQ(s.toDouble(1.5), 1.5);
    // Indexing a value that is not a container gives Undefined, by position as well as by key.
    EXPECT_TRUE(s[0].isUndefined());
    EXPECT_TRUE(s["k"].isUndefined());
    EXPECT_NE(ZnJsonValue(ZnJsonValue::Null), ZnJsonValue(ZnJsonValue::Undefined));
    // A number and a boolean differ by type, although C++ itself would treat 1 and true as equal.
    EXPECT_NE(ZnJsonValue(1), ZnJsonValue(true));
}

// Regression guard for recursive teardown: a tree a million levels deep,
// built by hand, is compared, printed and destroyed with constant stack.
TEST(JsonDocument, HandBuiltDeepTreesNeverRecurse)
{
    const int depth = 1000000;
    // Each round makes the array so far the sole element of a new one, so the result has depth + 1
    // arrays, the innermost empty.
    auto build = [depth] {
        ZnJsonArray a;
        for (int i = 0; i < depth; ++i)
            a = ZnJsonArray{ZnJsonValue(std::move(a))};
        return a;
    };
    // Two separate builds, so x and y are not copies of one another and equality cannot be settled
    // by shared data at the top.
    ZnJsonArray x = build(), y = build();
    EXPECT_EQ(x, y);
    ZnByteArray text = ZnJsonDocument(x).toJson(ZnJsonDocument::Compact);
    // 1000001 arrays with two brackets each give 2000002 bytes, with no spaces or newline. Both
    // trees are destroyed when the test body ends.
    EXPECT_EQ(text.size(), 2 * (depth + 1));
    EXPECT_EQ(text.left(3), ZnByteArray("[[["));
}
