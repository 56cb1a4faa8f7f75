// ZnStringRef: null versus empty, the clamping of ranges, trimming, searching,
// prefixes, conversions, number parses, splitting and comparison. Most cases
// use a reference into the middle of a longer string, so that a result that
// forgets the position, or reads past the range, shows.

#include <zntext/stringref.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The referenced text, for messages and comparisons.
std::u16string text(const ZnStringRef &r)
{
    // The length comes from size(), not from a terminator, so a reference that is one unit too
    // long shows its neighbour in the result. The cast relies on ZnChar having the representation
    // of a single char16_t.
    return std::u16string(reinterpret_cast<const char16_t *>(r.unicode()), std::size_t(r.size()));
}

// Positions are counted in the referenced string, not in the reference the result was cut from. A
// null result is still expected to report position 0 and size 0.
struct Range {
    bool null;
    int position;
    int size;
};

// The string pointer is compared just for non-null results, but position and size are checked in
// both cases, so a null reference that keeps a stale range fails. The trace names the table row in
// the failure message.
void expectRange(const ZnStringRef &r, const ZnString *s, Range want, const std::string &trace)
{
    SCOPED_TRACE(trace);
    EXPECT_EQ(r.isNull(), want.null);
    if (!want.null) {
        EXPECT_EQ(r.string(), s);
    }
    EXPECT_EQ(r.position(), want.position);
    EXPECT_EQ(r.size(), want.size);
}

} // namespace

TEST(StringRef, NullAndEmptyAreTold)
{
    const ZnString nullString;
    // The explicit length 0 gives a string that is empty but not null, in contrast to the
    // default-constructed nullString. The checks below depend on that difference.
    const ZnString emptyString(u"", 0);
    const ZnString abc(u"abc");
    const ZnStringRef null;
    const ZnStringRef empty(&abc, 1, 0);
    // This reference points at a string, but the string is null. Its conversion must come out null
    // just like that of the reference with no string at all.
    const ZnStringRef ofNullString(&nullString);

    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.size(), 0);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(null.unicode()[0], ZnChar(u'\0')); // never a null pointer
    EXPECT_EQ(ofNullString.unicode()[0], ZnChar(u'\0'));

    // toString() keeps null and empty apart: a null source gives a null string, while an empty
    // range inside a real string gives an empty, non-null one.
    EXPECT_TRUE(null.toString().isNull());
    EXPECT_TRUE(ofNullString.toString().isNull());
    EXPECT_FALSE(empty.toString().isNull());
    EXPECT_TRUE(empty.toString().isEmpty());

    // A null reference equals the empty strings and the empty references.
    EXPECT_TRUE(null == emptyString);
    // Equality compares content and ignores nullness, so code that must tell null from empty has
    // to ask isNull(). The startsWith() and endsWith() cases further down do make the distinction.
    EXPECT_TRUE(null == nullString);
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(ZnLatin1String("") == null);
    EXPECT_TRUE(null == "");
    EXPECT_FALSE(null == abc);

    // The byte conversions differ on a null reference: toUtf8() and toLocal8Bit() return null
    // arrays, whereas toLatin1() returns one that is empty but not null.
    EXPECT_TRUE(null.toUtf8().isNull());
    EXPECT_TRUE(null.toLocal8Bit().isNull());
    EXPECT_FALSE(null.toLatin1().isNull()); // an empty range converts to an empty array
    EXPECT_TRUE(null.toLatin1().isEmpty());
    EXPECT_FALSE(empty.toUtf8().isNull());
    EXPECT_FALSE(empty.toLocal8Bit().isNull());
    EXPECT_TRUE(null.toUcs4().isEmpty());

    // Trimming or cutting a null reference leaves it null, even when the requested length is
    // positive.
    const ZnStringRef t = null.trimmed();
    EXPECT_TRUE(t.isNull());
    EXPECT_TRUE(null.mid(0).isNull());
    EXPECT_TRUE(null.left(3).isNull());
}

TEST(StringRef, RangesClampAsSpecified)
{
    const ZnString s(u"xxabcyy");
    // The reference starts at unit 2 of s, so an expected position is 2 plus the offset within
    // "abc": mid(1, 1) is "b", at position 3 with size 1.
    const ZnStringRef r(&s, 2, 3); // "abc"
    // A negative start in mid() uses up length before the text begins: mid(-1, 2) spans offsets -1
    // and 0, which leaves one unit at position 2. Empty results differ by method: mid() reports
    // position 0, while left(0) stays at the start, 2, and right(0) at the end, 5. With mid(2,
    // INT_MAX) the plain sum of start and length would exceed the int range, so the length has to
    // be clamped without forming it.
    struct Case {
        const char *what;
        ZnStringRef got;
        Range want;
    } cases[] = {
        {"mid(3): empty, not null, at position 0", r.mid(3), {false, 0, 0}},
        {"mid(4): null", r.mid(4), {true, 0, 0}},
        {"mid(-1, 2): the first unit", r.mid(-1, 2), {false, 2, 1}},
        {"mid(-5, 2): null", r.mid(-5, 2), {true, 0, 0}},
        {"mid(-2, 2): nothing overlaps", r.mid(-2, 2), {true, 0, 0}},
        {"mid(-1): itself", r.mid(-1), {false, 2, 3}},
        {"mid(-1, 10): itself", r.mid(-1, 10), {false, 2, 3}},
        {"mid(INT_MIN, INT_MAX): nothing overlaps", r.mid(INT_MIN, INT_MAX), {true, 0, 0}},
        {"mid(0, 0): empty at position 0", r.mid(0, 0), {false, 0, 0}},
        {"mid(1, 0): empty at position 0", r.mid(1, 0), {false, 0, 0}},
        {"mid(0): itself", r.mid(0), {false, 2, 3}},
        {"mid(0, 3): itself", r.mid(0, 3), {false, 2, 3}},
        {"mid(0, 10): itself", r.mid(0, 10), {false, 2, 3}},
        {"mid(0, 2)", r.mid(0, 2), {false, 2, 2}},
        {"mid(1)", r.mid(1), {false, 3, 2}},
        {"mid(1, 1)", r.mid(1, 1), {false, 3, 1}},
        {"mid(2, INT_MAX): no overflow", r.mid(2, INT_MAX), {false, 4, 1}},
        {"mid(INT_MAX): null", r.mid(INT_MAX), {true, 0, 0}},
        {"left(-1): itself", r.left(-1), {false, 2, 3}},
        {"left(0): empty at the start", r.left(0), {false, 2, 0}},
        {"left(2)", r.left(2), {false, 2, 2}},
        {"left(3): itself", r.left(3), {false, 2, 3}},
        {"right(10): itself", r.right(10), {false, 2, 3}},
        {"right(-1): itself", r.right(-1), {false, 2, 3}},
        {"right(1)", r.right(1), {false, 4, 1}},
        {"right(0): empty at the end", r.right(0), {false, 5, 0}},
    };
    for (const Case &c : cases)
        expectRange(c.got, &s, c.want, c.what);
    // The position and size checks don't read any text, so these two follow the pointer as well
    // and would catch one that disagrees with the position.
    EXPECT_EQ(text(r.mid(-1, 2)), u"a");
    EXPECT_EQ(text(r.right(2)), u"bc");
}

TEST(StringRef, Trimmed)
{
    // The string mixes ASCII blanks, Unicode spaces and control units. The bracket next to each
    // piece is not white space, so trimming that ran outside the piece would bring it into the
    // result.
    const ZnString s(u"[  a b \t]|[   ]|[abc]|[\u00a0\u2003x\u0085]|[\u001cx\u001f]|[\n\v\f\ry\r]");
    // Each case is the text between a pair of brackets.
    std::vector<ZnStringRef> pieces;
    // split() returns references into s, and mid(1, size - 2) removes the brackets from each. For
    // `[abc]` that is size 5 cut to 3 units starting one further on.
    for (const ZnStringRef &part : ZnStringRef(&s).split(ZnChar(u'|')))
        pieces.push_back(part.mid(1, part.size() - 2));
    // The loop indexes cases with the index of the piece, so the two must have equal length and
    // the same order. ASSERT stops the test before a surplus piece could read past the table.
    ASSERT_EQ(pieces.size(), 6u);
    struct Case {
        const char *what;
        std::u16string want;
        int leading; // units dropped at the start
    } cases[] = {
        {"blanks on both sides", u"a b", 2},
        {"all blank: size 0, position kept", u"", 0},
        {"nothing to drop", u"abc", 0},
        {"spaces above U+007F", u"x", 2},
        {"U+001C and U+001F are not white space", u"\u001cx\u001f", 0},
        {"every ASCII white space", u"y", 4},
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const ZnStringRef t = pieces[i].trimmed();
        EXPECT_EQ(text(t), cases[i].want);
        EXPECT_EQ(t.string(), &s);
        // Trimming moves the start by the blanks dropped in front and leaves the string alone. "
        // a b \t" drops 2 units, so its position grows by 2. The all-blank piece expects 0, since
        // its start stays where it was.
        EXPECT_EQ(t.position(), pieces[i].position() + cases[i].leading);
    }
}

TEST(StringRef, ToStringSharesTheWholeString)
{
    const ZnString s(u"shared");
    // A reference that covers the complete string can hand back the string's own storage. A
    // shorter one needs storage of its own, even when it runs to the end of the string, as the
    // tail of 5 units out of 6 does.
    const ZnString whole = ZnStringRef(&s).toString();
    EXPECT_TRUE(whole.isSharedWith(s));
    const ZnString part = ZnStringRef(&s, 1, 3).toString();
    EXPECT_EQ(part, u"har");
    EXPECT_FALSE(part.isSharedWith(s));
    const ZnString tail = ZnStringRef(&s, 1, 5).toString(); // same length as the rest, not the whole
    EXPECT_EQ(tail, u"hared");
    EXPECT_FALSE(tail.isSharedWith(s));
}

TEST(StringRef, AppendTo)
{
    const ZnString ab(u"--ab--");
    const ZnStringRef r(&ab, 2, 2);
    // With no target there is nothing to refer to, so the result is a null reference.
    EXPECT_TRUE(r.appendTo(nullptr).isNull());

    ZnString s(u"xy");
    // The result refers to the target, not to the source: "xy" has length 2, so the appended "ab"
    // is at position 2 with size 2.
    const ZnStringRef appended = r.appendTo(&s);
    EXPECT_EQ(s, u"xyab");
    expectRange(appended, &s, {false, 2, 2}, "the appended part");

    // A reference to the target itself: the units are read before the string grows.
    ZnString self(u"abc");
    // Growing the string may move its storage, which would leave a pointer taken earlier dangling.
    // The source "bc" must therefore arrive intact, giving "abcbc" with the returned part at
    // position 3.
    const ZnStringRef again = ZnStringRef(&self, 1, 2).appendTo(&self);
    EXPECT_EQ(self, u"abcbc");
    EXPECT_EQ(text(again), u"bc");

    ZnString target; // a null string receiving an empty range stays as the core leaves it
    // Even when nothing is appended, the returned reference names the target, so it is not a null
    // reference.
    EXPECT_EQ(ZnStringRef().appendTo(&target).string(), &target);
}

TEST(StringRef, Comparison)
{
    const ZnString s(u"[Apple][apple][apples][Banana]");
    // The offsets count the brackets: "Apple" fills units 1 to 5, and "apple" starts at 8, after
    // `][`. A change to the literal above shifts these numbers.
    const ZnStringRef apple1(&s, 1, 5), apple2(&s, 8, 5), apples(&s, 15, 6), banana(&s, 23, 6);
    EXPECT_FALSE(apple1 == apple2);
    EXPECT_TRUE(apple1.compare(apple2, Zn::CaseInsensitive) == 0);
    EXPECT_LT(apple1.compare(apple2), 0); // 'A' < 'a'
    EXPECT_TRUE(apple2 < apples);
    EXPECT_TRUE(apples > apple2);
    EXPECT_TRUE(apple2 == ZnString(u"apple"));
    EXPECT_TRUE(ZnString(u"apple") == apple2);
    EXPECT_FALSE(apple2 == ZnString(u"appl"));
    EXPECT_TRUE(ZnLatin1String("apple") == apple2);
    EXPECT_TRUE(apple2 == "apple");
    // The first units are equal, so 'a' against 'A' decides: 0x61 is greater than 0x41, and the
    // result is positive.
    EXPECT_GT(banana.compare(ZnLatin1String("BANANA"), Zn::CaseSensitive), 0);
    EXPECT_EQ(banana.compare(ZnLatin1String("BANANA"), Zn::CaseInsensitive), 0);
    // When one side is a prefix of the other, the shorter one sorts first.
    EXPECT_LT(apple2.compare(ZnLatin1String("apples")), 0);
    EXPECT_GT(apples.compare(ZnLatin1String("apple")), 0);
    EXPECT_TRUE(ZnString(u"apple") < apples);

    // Latin-1 above U+007F compares as the widened unit, folded as Unicode folds.
    const ZnString e(u"\u00e9t\u00c9");
    // The Latin-1 byte 0xE9 widens to U+00E9. The third unit of e is the capital U+00C9, so the
    // texts are equal with case folding and differ without it.
    EXPECT_EQ(ZnStringRef(&e).compare(ZnLatin1String("\xe9t\xe9"), Zn::CaseInsensitive), 0);
    EXPECT_NE(ZnStringRef(&e).compare(ZnLatin1String("\xe9t\xe9"), Zn::CaseSensitive), 0);
}

TEST(StringRef, CompareHelperWithUtf8)
{
    const ZnString s(u"\u00e9t\u00e9");
    const ZnChar *d = s.unicode();
    EXPECT_EQ(ZnStringRef::compare_helper(d, 3, static_cast<const char *>(nullptr), 0),
              3); // a null data2 gives length1
    // The first length counts UTF-16 units and the second counts bytes: U+00E9 is one unit but two
    // bytes in UTF-8, and the comparison still gives 0.
    EXPECT_EQ(ZnStringRef::compare_helper(d, 1, "\xc3\xa9", 2), 0);
    // A length of -1 means that data2 ends at its null terminator.
    EXPECT_EQ(ZnStringRef::compare_helper(d, 3, "\xc3\xa9t\xc3\xa9", -1), 0);
    EXPECT_LT(ZnStringRef::compare_helper(d, 2, "\xc3\xa9t\xc3\xa9", -1), 0);
    EXPECT_EQ(ZnStringRef::compare_helper(d, 3, "\xc3\x89T\xc3\x89", -1, Zn::CaseInsensitive), 0);
    // Invalid UTF-8 decodes to U+FFFD, and an incomplete tail is not waited for.
    const ZnString fffd(u"a\ufffd");
    // The byte 0xC3 announces a two-byte sequence, but the given length ends there. It decodes to
    // one U+FFFD, which matches the second unit of fffd.
    EXPECT_EQ(ZnStringRef::compare_helper(fffd.unicode(), 2, "a\xc3", 2), 0);

    // Past 256 bytes the text is decoded on the heap: the result must not change.
    for (int n : {255, 256, 257, 1000}) {
        // The sizes sit on both sides of the 256-byte limit, so the buffer on the stack and the
        // one on the heap are each used, including the lengths next to the switch.
        SCOPED_TRACE(n);
        std::string utf8(std::size_t(n), 'q');
        ZnString wide(ZnSizeType(n), ZnChar(u'q'));
        EXPECT_EQ(ZnStringRef::compare_helper(wide.unicode(), n, utf8.c_str(), n), 0);
        // The texts now differ in their last unit alone. Decoding that stopped early or lost the
        // tail would not report the expected order.
        utf8.back() = 'r';
        EXPECT_LT(ZnStringRef::compare_helper(wide.unicode(), n, utf8.c_str(), -1), 0);
    }
}

TEST(StringRef, CharacterSearch)
{
    const ZnString s(u"<xaxa>");
    const ZnStringRef r(&s, 1, 4); // "xaxa"
    // A negative start counts from the end: -2 in a range of 4 becomes 2, and the search from
    // there finds the 'a' at 3. A start before the range, such as -10, is clamped to 0 and finds
    // the first 'a' at 1. Starting at 4, the size, finds nothing.
    struct Case {
        ZnChar ch;
        int from;
        Zn::CaseSensitivity cs;
        int want;
    } cases[] = {
        {ZnChar(u'A'), -2, Zn::CaseInsensitive, 3},  {ZnChar(u'a'), 4, Zn::CaseSensitive, -1},
        {ZnChar(u'a'), -10, Zn::CaseSensitive, 1},   {ZnChar(u'A'), 0, Zn::CaseSensitive, -1},
        {ZnChar(u'a'), 2, Zn::CaseSensitive, 3},     {ZnChar(u'>'), 0, Zn::CaseSensitive, -1}, // outside the range
        {ZnChar(u'<'), -100, Zn::CaseSensitive, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ch.unicode()) + " from " + std::to_string(c.from));
        EXPECT_EQ(r.indexOf(c.ch, c.from, c.cs), c.want);
    }
    EXPECT_EQ(r.lastIndexOf(ZnChar(u'a')), 3);
    // The backward search begins at index 2, an 'x', and so finds the 'a' at 1 and not the one at
    // 3.
    EXPECT_EQ(r.lastIndexOf(ZnChar(u'A'), 2, Zn::CaseInsensitive), 1);
    EXPECT_EQ(r.lastIndexOf(ZnChar(u'<')), -1);
    EXPECT_EQ(r.count(ZnChar(u'a')), 2);
    EXPECT_EQ(r.count(ZnChar(u'X'), Zn::CaseInsensitive), 2);
    EXPECT_TRUE(r.contains(ZnChar(u'x')));

    // Folding is the simple folding of one unit: the Kelvin sign folds to k,
    // the final sigma and the sigma fold together; sharp s folds to itself.
    const ZnString k(u"\u212a\u03c2\u00df");
    const ZnStringRef kr(&k);
    EXPECT_EQ(kr.indexOf(ZnChar(u'k'), 0, Zn::CaseInsensitive), 0);
    // The capital sigma U+03A3 and the final sigma U+03C2 both fold to U+03C3, so they match
    // although neither is the folded form.
    EXPECT_EQ(kr.indexOf(ZnChar(u'\u03a3'), 0, Zn::CaseInsensitive), 1);
    // Full folding would turn sharp s into "ss". Simple folding keeps one unit for one unit, so a
    // search for 's' must fail, while the capital sharp s U+1E9E does match at the end below.
    EXPECT_EQ(kr.indexOf(ZnChar(u's'), 0, Zn::CaseInsensitive), -1);
    EXPECT_TRUE(kr.startsWith(ZnChar(u'K'), Zn::CaseInsensitive));
    EXPECT_TRUE(kr.endsWith(ZnChar(u'\u1e9e'), Zn::CaseInsensitive));
}

TEST(StringRef, StringSearchStaysInTheRange)
{
    const ZnString s(u"abab|abab");
    // The range cuts through the repeated text: s has "ab" at 0, which begins before the range,
    // and another at 7, which ends after it. Neither may be found.
    const ZnStringRef r(&s, 1, 6); // "bab|ab"
    const ZnString ab(u"ab"), AB(u"AB"), empty(u"", 0);
    EXPECT_EQ(r.indexOf(ab), 1);
    EXPECT_EQ(r.indexOf(ab, 2), 4);
    EXPECT_EQ(r.indexOf(ab, 5), -1); // "ab" at 5 would run past the range
    EXPECT_EQ(r.indexOf(AB, 0, Zn::CaseInsensitive), 1);
    EXPECT_EQ(r.indexOf(ZnLatin1String("b|a")), 2);
    // The argument is itself a reference into s, the "ab" at unit 5. The search goes by its text,
    // so the first occurrence at 1 is returned and not the argument's own place.
    EXPECT_EQ(r.indexOf(ZnStringRef(&s, 5, 2)), 1);
    EXPECT_EQ(r.indexOf("|"), 3);
    EXPECT_EQ(r.lastIndexOf(ab), 4);
    // The start limits where a match may begin, not where it ends: from 3 the "ab" at 4 is out of
    // reach, so 1 is returned. The start of -3 below is 6 - 3 = 3 and gives the same answer.
    EXPECT_EQ(r.lastIndexOf(ab, 3), 1);
    EXPECT_EQ(r.lastIndexOf(ZnLatin1String("ba")), 0);
    EXPECT_EQ(r.lastIndexOf(ZnStringRef(&s, 0, 2), -3), 1);
    // An empty needle is found at the starting point, up to and including the size of the range.
    // One past that, 7 in a range of 6, gives -1.
    EXPECT_EQ(r.indexOf(empty, 6), 6);
    EXPECT_EQ(r.indexOf(empty, 7), -1);

    const ZnString a(u"xaaaay");
    const ZnStringRef aaaa(&a, 1, 4);
    // After a hit the count moves on by one unit, not by the needle's length: "aa" occurs in
    // "aaaa" at 0, 1 and 2.
    EXPECT_EQ(aaaa.count(ZnString(u"aa")), 3); // overlapping
    EXPECT_EQ(aaaa.count(ZnString(u"AA"), Zn::CaseInsensitive), 3);
    EXPECT_EQ(aaaa.count(ZnStringRef(&a, 0, 2)), 0); // "xa" only outside the range
    // The empty string matches before each unit and at the end, so 4 units give 5.
    EXPECT_EQ(aaaa.count(empty), 5);
}

TEST(StringRef, PrefixesAndSuffixes)
{
    const ZnString s(u"[Hello]");
    const ZnStringRef hello(&s, 1, 5);
    const ZnStringRef null;
    const ZnStringRef empty(&s, 3, 0);
    const ZnString nullString, emptyString(u"", 0);

    // Null and empty matter here, unlike in operator==: a null range starts with a null needle but
    // not with an empty one, while an empty range accepts both. The brackets around "Hello" expose
    // a comparison that looks past either end, as with "Hello]".
    struct Case {
        const char *what;
        bool got;
        bool want;
    } cases[] = {
        {"null starts with a null string", null.startsWith(nullString), true},
        {"null does not start with an empty string", null.startsWith(emptyString), false},
        {"null starts with a null reference", null.startsWith(ZnStringRef()), true},
        {"null does not start with an empty reference", null.startsWith(empty), false},
        {"null starts with a null Latin-1 string", null.startsWith(ZnLatin1String()), true},
        {"null ends with a null string", null.endsWith(nullString), true},
        {"empty starts with a null string", empty.startsWith(nullString), true},
        {"empty starts with an empty string", empty.startsWith(emptyString), true},
        {"empty ends with an empty Latin-1 string", empty.endsWith(ZnLatin1String("")), true},
        {"empty does not start with text", empty.startsWith(ZnString(u"H")), false},
        {"no character starts an empty range", empty.startsWith(ZnChar(u'\0')), false},
        {"no character ends a null range", null.endsWith(ZnChar(u'\0')), false},
        {"prefix", hello.startsWith(ZnString(u"Hel")), true},
        {"a prefix reaching outside the range", hello.startsWith(ZnString(u"Hello]")), false},
        {"prefix, ignoring case", hello.startsWith(ZnLatin1String("hEL"), Zn::CaseInsensitive), true},
        {"prefix, case differs", hello.startsWith(ZnLatin1String("hel")), false},
        {"prefix reference", hello.startsWith(ZnStringRef(&s, 1, 2)), true},
        {"suffix", hello.endsWith(ZnString(u"llo")), true},
        {"suffix reaching outside", hello.endsWith(ZnString(u"[Hello")), false},
        {"suffix Latin-1, ignoring case", hello.endsWith(ZnLatin1String("LO"), Zn::CaseInsensitive), true},
        {"suffix reference", hello.endsWith(ZnStringRef(&s, 4, 2)), true},
        {"suffix, not at the end", hello.endsWith(ZnStringRef(&s, 3, 2)), false},
        {"the whole range", hello.startsWith(hello) && hello.endsWith(hello), true},
        {"a non-empty range starts with the empty string", hello.startsWith(emptyString), true},
        {"first character", hello.startsWith(ZnChar(u'H')), true},
        {"first character, ignoring case", hello.startsWith(ZnChar(u'h'), Zn::CaseInsensitive), true},
        {"last character", hello.endsWith(ZnChar(u'o')), true},
        {"last character is inside the range", hello.endsWith(ZnChar(u']')), false},
        {"UTF-8 prefix", hello.startsWith("He"), true},
    };
    // The results were computed while the array was being built, so a crash inside a call happens
    // before any trace is set. The trace serves to name a failed expectation.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(StringRef, RightToLeft)
{
    // The direction comes from the first strong character outside isolates. In the row with U+2067
    // the Hebrew letter is enclosed by the isolate and skipped, so the 'a' after it decides and
    // the result is false.
    struct Case {
        const char16_t *text;
        bool want;
    } cases[] = {
        {u"", false},
        {u"abc", false},
        {u"123 !", false},               // no strong character
        {u"\u05d0\u05d1", true},         // Hebrew
        {u"123 \u0627", true},           // digits are weak; Arabic is AL
        {u"a\u05d0", false},             // the first strong character decides
        {u"\u2067\u05d0\u2069a", false}, // an isolate does not count
        {u"\u2066a\u2069\u05d0", true},  // nor does its content
        {u"\U00010800", true},           // right-to-left beyond the BMP, as a surrogate pair
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(ZnString(c.text).toUtf8().constData()));
        const ZnString s(c.text);
        EXPECT_EQ(ZnStringRef(&s).isRightToLeft(), c.want);
    }
    const ZnString mixed(u"ab\u05d0");
    // In the whole string 'a' would come first and give false. The range begins at the Hebrew
    // letter, so units before it must not be consulted.
    EXPECT_TRUE(ZnStringRef(&mixed, 2, 1).isRightToLeft());
}

TEST(StringRef, ToUcs4)
{
    // A valid pair combines as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): D83D DE00 gives
    // 0x1F600. An unpaired surrogate becomes one U+FFFD, and the unit after it is still decoded by
    // itself, as 0x41 is in the second row.
    struct Case {
        std::u16string units;
        std::vector<char32_t> want;
    } cases[] = {
        {u"\xd83d\xde00\x0041", {0x1f600, 0x41}},
        {u"\xd83d\x0041", {0xfffd, 0x41}},
        {u"\xde00", {0xfffd}},
        {u"\x0041\xd83d", {0x41, 0xfffd}},
        {u"\xd83d\xd83d\xde00", {0xfffd, 0x1f600}}, // the second high surrogate pairs on its own
        {u"\xdbff\xdfff\xe000", {0x10ffff, 0xe000}},
        {u"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.want));
        // Framed by surrogates that must stay outside the range.
        const ZnString s = ZnString(u"\xdc00") + ZnString::fromStdU16String(c.units) + ZnString(u"\xd800");
        // Position 1 skips the leading frame unit, and the size is that of the case's units, which
        // leaves the closing frame unit out as well.
        const ZnList<char32_t> got = ZnStringRef(&s, 1, int(c.units.size())).toUcs4();
        EXPECT_EQ(got.toStdVector(), c.want);
    }
}

TEST(StringRef, Conversions)
{
    const ZnString s(u"<\u00e9\u20ac\U0001f600>");
    // The emoji takes two UTF-16 units, so size 4 covers three characters and stops before '>'. In
    // UTF-8 they take 2 + 3 + 4 = 9 bytes.
    const ZnStringRef r(&s, 1, 4);
    EXPECT_EQ(r.toUtf8(), ZnByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
    EXPECT_EQ(r.left(1).toLatin1(), ZnByteArray("\xe9"));
    EXPECT_EQ(ZnStringRef(&s, 0, 2).toLatin1(), ZnByteArray("<\xe9"));
    EXPECT_EQ(ZnStringRef(&s, 0, 1).toLocal8Bit(), ZnByteArray("<"));
    ZnString debug;
    // Each reference is printed in quotes with a space between them. The null reference prints as
    // a pair of empty quotes, and letters above U+007F are not escaped.
    ZnDebug(&debug) << r.left(2) << ZnStringRef();
    EXPECT_EQ(debug, u"\"\u00e9\u20ac\" \"\"");
    const ZnStringRef empty(&s, 2, 0);
    EXPECT_TRUE(empty.toUtf8().isEmpty());
    EXPECT_FALSE(empty.toUtf8().isNull());
}

TEST(StringRef, NumberParses)
{
    struct Case {
        const char16_t *text;
        const char *what;
        long long value; // the result the parse returns
        bool ok;
    };
    // The parse is a generic parameter, so one loop serves each integer type. Results are widened
    // to long long for the comparison, which is why the unsigned 64-bit maximum is checked
    // separately below.
    auto check = [](const std::vector<Case> &cases, auto parse) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " of " + ZnString(c.text).toStdString());
            // The text sits between digits that must not be read.
            const ZnString s = ZnString(u"9") + ZnString(c.text) + ZnString(u"9");
            // The text starts at 1, and leaving out both nines takes 2 from the length. A parser
            // that overran the range would read "40000" as 400009.
            const ZnStringRef r(&s, 1, int(s.size()) - 2);
            // The flag starts as the opposite of what is expected, so a parse that never writes it
            // fails, on success and on failure alike.
            bool ok = !c.ok;
            EXPECT_EQ(static_cast<long long>(parse(r, &ok)), c.value);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(static_cast<long long>(parse(r, nullptr)), c.value); // ok may be null
        }
    };
    // A value outside the type gives 0 and a false flag; it is neither wrapped nor clamped. 40000
    // exceeds 32767, and for the unsigned types "-1" is refused instead of turning into the
    // maximum.
    check({{u"40000", "toShort", 0, false}, {u"-32768", "toShort", -32768, true}, {u"32767", "toShort", 32767, true}},
          [](const ZnStringRef &r, bool *ok) { return r.toShort(ok); });
    check({{u"40000", "toUShort", 40000, true}, {u"65536", "toUShort", 0, false}, {u"-1", "toUShort", 0, false}},
          [](const ZnStringRef &r, bool *ok) { return r.toUShort(ok); });
    // Blanks around the number are skipped, but a blank between digits makes the parse fail.
    check({{u"4294967296", "toInt", 0, false},
           {u"-2147483648", "toInt", INT_MIN, true},
           {u" 42 ", "toInt", 42, true},
           {u"4 2", "toInt", 0, false},
           {u"", "toInt", 0, false},
           {u"\u0661", "toInt", 0, false}}, // digits outside ASCII are not read
          [](const ZnStringRef &r, bool *ok) { return r.toInt(ok); });
    check({{u"4294967295", "toUInt", 4294967295LL, true},
           {u"4294967296", "toUInt", 0, false},
           {u"-1", "toUInt", 0, false}},
          [](const ZnStringRef &r, bool *ok) { return r.toUInt(ok); });
    check({{u"-9223372036854775808", "toLongLong", LLONG_MIN, true}, {u"9223372036854775808", "toLongLong", 0, false}},
          [](const ZnStringRef &r, bool *ok) { return r.toLongLong(ok); });
    // Base 0 picks the base from the prefix: "0x1F" is hexadecimal 31, and "017" is octal, 1 * 8 +
    // 7 = 15. A prefix with no digits after it is an error.
    check({{u"0x1F", "toLong base 0", 31, true},
           {u"017", "toLong base 0", 15, true},
           {u"-0x10", "toLong base 0", -16, true},
           {u"0x", "toLong base 0", 0, false}},
          [](const ZnStringRef &r, bool *ok) { return r.toLong(ok, 0); });
    check({{u"ff", "toUInt base 16", 255, true}, {u"0xff", "toUInt base 16", 255, true}},
          [](const ZnStringRef &r, bool *ok) { return r.toUInt(ok, 16); });
    // The lambda picks the base by the first character: "zz" is read in base 36, where z is 35,
    // and "12" in base 37, which is outside the supported range and fails although the digits are
    // fine.
    check({{u"zz", "toInt base 36", 35 * 36 + 35, true}, {u"12", "toInt base 37", 0, false}},
          [](const ZnStringRef &r, bool *ok) { return r.toInt(ok, r.at(0) == u'z' ? 36 : 37); });

    const ZnString big(u"18446744073709551615");
    bool ok = false;
    EXPECT_EQ(ZnStringRef(&big).toULongLong(&ok), 18446744073709551615ULL);
    EXPECT_TRUE(ok);
    // The expected value needs an unsigned long of 64 bits.
    EXPECT_EQ(ZnStringRef(&big).toULong(&ok), 18446744073709551615UL);

    const ZnString d(u"[1.5e3][1e39][abc][-0.25]");
    EXPECT_EQ(ZnStringRef(&d, 1, 5).toDouble(&ok), 1500.0);
    EXPECT_TRUE(ok);
    // The largest finite float is about 3.4e38, so 1e39 fails with 0 and not infinity. The same
    // range fits a double and succeeds below.
    EXPECT_EQ(ZnStringRef(&d, 8, 4).toFloat(&ok), 0.0f); // beyond float
    EXPECT_FALSE(ok);
    EXPECT_EQ(ZnStringRef(&d, 8, 4).toDouble(&ok), 1e39);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ZnStringRef(&d, 14, 3).toDouble(&ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ZnStringRef(&d, 19, 5).toFloat(&ok), -0.25f);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ZnStringRef().toInt(&ok), 0);
    EXPECT_FALSE(ok);
}

TEST(StringRef, Split)
{
    // An empty separator matches at each boundary, so "ab" gives an empty part at either end
    // unless those are skipped. Matches don't overlap and are taken from the left: in "b:::c" the
    // first two colons separate, and the third stays in ":c".
    struct Case {
        const char16_t *text;
        const char16_t *sep;
        bool skipEmpty;
        Zn::CaseSensitivity cs;
        std::vector<std::u16string> want;
    } cases[] = {
        {u"a,,b", u",", false, Zn::CaseSensitive, {u"a", u"", u"b"}},
        {u"a,,b", u",", true, Zn::CaseSensitive, {u"a", u"b"}},
        {u"ab", u"", false, Zn::CaseSensitive, {u"", u"a", u"b", u""}},
        {u"ab", u"", true, Zn::CaseSensitive, {u"a", u"b"}},
        {u",a,", u",", false, Zn::CaseSensitive, {u"", u"a", u""}},
        {u",a,", u",", true, Zn::CaseSensitive, {u"a"}},
        {u"", u",", false, Zn::CaseSensitive, {u""}},
        {u"", u",", true, Zn::CaseSensitive, {}},
        {u"aXbxc", u"x", false, Zn::CaseInsensitive, {u"a", u"b", u"c"}},
        {u"aXbxc", u"x", false, Zn::CaseSensitive, {u"aXb", u"c"}},
        {u"a::b:::c", u"::", false, Zn::CaseSensitive, {u"a", u"b", u":c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ZnString(c.text).toStdString() + " at \"" + ZnString(c.sep).toStdString() + "\"");
        // The separator also sits just outside the range, where it must not count.
        const ZnString s = ZnString(c.sep) + ZnString(c.text) + ZnString(c.sep);
        const int sepLength = int(ZnString(c.sep).size());
        // The range leaves out the two framing separators: for ",a," the string is ",,a,,", and
        // the reference starts at 1 with size 3. If a frame were read, extra empty parts would
        // appear. With an empty separator the range is the whole string.
        const ZnStringRef r(&s, sepLength, int(s.size()) - 2 * sepLength);
        const ZnFlags<Zn::SplitBehaviorFlags> behavior = c.skipEmpty ? Zn::SkipEmptyParts : Zn::KeepEmptyParts;
        const ZnList<ZnStringRef> parts = r.split(ZnString(c.sep), behavior, c.cs);
        std::vector<std::u16string> got;
        for (const ZnStringRef &p : parts) {
            got.push_back(text(p));
            // Parts, empty ones included, must refer to the original string. A part that pointed
            // into a temporary would dangle once split() returned.
            EXPECT_EQ(p.string(), &s);
        }
        EXPECT_EQ(got, c.want);
    }

    const ZnString s(u"k=v");
    const ZnList<ZnStringRef> kv = ZnStringRef(&s).split(ZnChar(u'='));
    // ASSERT is needed here because at(1) below requires a second part.
    ASSERT_EQ(kv.size(), 2);
    EXPECT_EQ(kv.at(1).position(), 2);
    EXPECT_EQ(kv.at(1), ZnString(u"v"));
}

TEST(StringRef, EqualRangesHashAlike)
{
    const ZnString s(u"one one");
    // The two ranges hold the same text at different positions, and the seed 7 is the same in each
    // call, so a hash that mixed in the position or the pointer would fail. Equal hashes for the
    // reference and for the ZnString follow the rule that values which compare equal must hash
    // alike.
    EXPECT_EQ(znHash(ZnStringRef(&s, 0, 3), 7), znHash(ZnStringRef(&s, 4, 3), 7));
    EXPECT_EQ(znHash(ZnStringRef(&s, 0, 3), 7), znHash(ZnString(u"one"), 7));
    ZnHash<ZnString, int> h;
    // The table's keys are ZnString, so the range is converted first. The lookup with a separately
    // built "one" then works by content.
    h.insert(ZnStringRef(&s, 4, 3).toString(), 1);
    EXPECT_TRUE(h.contains(ZnString(u"one")));
}
