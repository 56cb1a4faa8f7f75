// Hostile XML documents: entity expansion bombs, many declarations, deep
// nesting, huge start tags, external entities without a resolver, and
// documents that end inside a character in every Unicode form, whole and
// fed a byte at a time.

#include "hostile/rows.h"
#include "xml/recorder.h"

#include <zntext/xml.h>

#include <functional>

using namespace ZnHostile;

namespace {

const char strictFeature[] = "http://zntext.io/xml/features/strict-well-formedness";

struct Counter : ZnXmlDefaultHandler {
    long elements = 0;
    long long textUnits = 0;
    std::string error;
    bool startElement(const ZnString &, const ZnString &, const ZnString &, const ZnXmlAttributes &) override
    {
        ++elements;
        return true;
    }
    bool characters(const ZnString &text) override
    {
        textUnits += text.size();
        return true;
    }
    bool fatalError(const ZnXmlParseException &e) override
    {
        if (error.empty())
            error = std::to_string(e.lineNumber()) + ":" + std::to_string(e.columnNumber()) + ": " +
                    e.message().toStdString();
        return true;
    }
};

enum class Expect { Refused, Accepted, Either };

struct Parse {
    bool accepted = false;
    bool clean = true; // accepted, or refused with a message
    std::string what;
};

// One parse of the bytes: whole, or from a device that receives `step` bytes
// at a time, the reader resuming after each.
Parse parse(const std::string &bytes, bool strict, std::size_t step = 0)
{
    Counter counter;
    ZnXmlSimpleReader reader;
    reader.setFeature(ZnString(strictFeature), strict);
    reader.setContentHandler(&counter);
    reader.setErrorHandler(&counter);
    reader.setDeclHandler(&counter);
    reader.setLexicalHandler(&counter);
    bool ok;
    if (step == 0) {
        ZnXmlInputSource source;
        source.setData(ZnByteArray(bytes.data(), ZnSizeType(bytes.size())));
        ok = reader.parse(&source);
    } else {
        ok = ZnXmlTest::feedDevice(reader, bytes, step);
    }
    Parse p;
    p.accepted = ok && counter.error.empty();
    p.clean = p.accepted || !counter.error.empty();
    p.what = p.accepted ? "accepted: " + std::to_string(counter.elements) + " elements, " +
                              std::to_string(counter.textUnits) + " characters"
                        : "refused: " + (counter.error.empty() ? std::string("(no message)") : counter.error);
    return p;
}

bool judge(const Parse &p, Expect expect, std::string *verdict)
{
    *verdict = p.what;
    if (!p.clean) {
        *verdict = "refused without a word";
        return false;
    }
    if (expect == Expect::Refused && p.accepted) {
        *verdict = "expected a refusal, " + p.what;
        return false;
    }
    if (expect == Expect::Accepted && !p.accepted) {
        *verdict = "expected acceptance, " + p.what;
        return false;
    }
    return true;
}

Row xmlRow(const char *name, Limits l, bool strict, Expect expect, std::function<std::string()> document,
           std::size_t step = 0)
{
    return Row{name, l, [=](std::string *verdict) { return judge(parse(document(), strict, step), expect, verdict); }};
}

// Ten levels of entities, each ten references to the one below: 10^9 "lol".
std::string billionLaughs(const char *root)
{
    std::string d = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        d += "<!ENTITY lol" + std::to_string(i) + " \"" + repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">";
    return d + "]>" + root;
}

// One entity of n characters referenced n times: n^2 characters.
std::string quadraticBlowup(long n)
{
    return "<!DOCTYPE r [<!ENTITY a \"" + std::string(std::size_t(n), 'a') + "\">]><r>" + repeat("&a;", n) + "</r>";
}

// n declarations; `chained`: each refers to the one before.
std::string declarations(long n, bool chained)
{
    std::string d = "<!DOCTYPE r [<!ENTITY e0 \"v\">";
    for (long i = 1; i < n; ++i)
        d += "<!ENTITY e" + std::to_string(i) + " \"" + (chained ? "&e" + std::to_string(i - 1) + ";" : "v") + "\">";
    return d + "]><r>&e0;&e" + std::to_string(n / 2) + ";</r>";
}

std::string nested(long depth)
{
    return repeat("<a>", depth) + repeat("</a>", depth);
}

std::string attributes(long n, bool sameName)
{
    std::string d = "<r";
    for (long i = 0; i < n; ++i)
        d += sameName ? std::string(" a=''") : " a" + std::to_string(i) + "=''";
    return d + "/>";
}

std::string namespaceDeclarations(long n)
{
    std::string d = "<r";
    for (long i = 0; i < n; ++i)
        d += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "' p" + std::to_string(i) + ":a=''";
    return d + "/>";
}

// ---- documents that end inside a character ------------------------------------

// "<r/>" in an encoding form (with its byte-order mark, UTF-8 without), and
// the ways a last character can be cut short in it.
struct Form {
    const char *name;
    std::string prefix;
    std::vector<std::string> tails;
};

std::string units16(const char16_t *s, bool little)
{
    std::string r;
    for (; *s; ++s) {
        const char hi = char(*s >> 8), lo = char(*s & 0xff);
        r += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return r;
}

std::string units32(const char *s, bool little)
{
    std::string r;
    for (; *s; ++s)
        r += little ? std::string{*s, 0, 0, 0} : std::string{0, 0, 0, *s};
    return r;
}

std::vector<Form> forms()
{
    using namespace std::string_literals;
    return {
        {"Utf8", "<r/>", {"\xf0\x9d\x84", "\xe2\x82", "\xc3"}},
        // Odd byte; lone high surrogate; high surrogate and half its partner.
        {"Utf16LE", "\xff\xfe"s + units16(u"<r/>", true), {"a", "\x34\xd8", "\x34\xd8\x1e"}},
        {"Utf16BE", "\xfe\xff"s + units16(u"<r/>", false), {"\0"s, "\xd8\x34", "\xd8\x34\xdd"}},
        // One, two and three of the four bytes of U+1D11E.
        {"Utf32LE", "\xff\xfe\0\0"s + units32("<r/>", true), {"\x1e", "\x1e\xd1", "\x1e\xd1\x01"}},
        {"Utf32BE", "\0\0\xfe\xff"s + units32("<r/>", false), {"\0"s, "\0\x01"s, "\0\x01\xd1"s}},
    };
}

// A well-formed document in each form (with its mark, and UTF-16 without)
// is accepted whole and from a device that delivers one byte at a time:
// the encoding must not be decided on too few bytes.
Row everyFormFedBytewiseRow()
{
    return Row{"EveryFormFedBytewise", limits(5), [](std::string *verdict) {
                   using namespace std::string_literals;
                   std::vector<std::pair<std::string, std::string>> documents;
                   for (const Form &form : forms())
                       documents.emplace_back(form.name, form.prefix);
                   documents.emplace_back("Utf16LE without a mark", units16(u"<r>a</r>", true));
                   documents.emplace_back("Utf16BE without a mark", units16(u"<r>a</r>", false));
                   documents.emplace_back("Utf8 with a mark", "\xef\xbb\xbf<r>a</r>"s);
                   bool good = true;
                   for (const auto &[name, bytes] : documents) {
                       for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
                           const Parse p = parse(bytes, false, step);
                           if (!p.accepted) {
                               good = false;
                               *verdict += name + (step ? " in pieces of " + std::to_string(step) + " bytes: " : ": ") +
                                           p.what + "; ";
                           }
                       }
                   }
                   if (good)
                       *verdict = "every form accepted in every piece size";
                   return good;
               }};
}

// Strict mode refuses a document whose last character is cut short; the
// default mode treats the cut character as one replacement character, so
// the verdict is the one for the document with U+FFFD there instead. Both
// hold whole and fed a byte at a time.
Row truncatedTailRow(const Form &form, bool strict)
{
    const std::string name = std::string("TruncatedTail") + form.name + (strict ? "Strict" : "Default");
    return Row{name, limits(5), [form, strict](std::string *verdict) {
                   bool good = true;
                   std::string replaced;
                   if (!strict) {
                       // U+FFFD in the form, as the decoder would put it.
                       const std::string name = form.name;
                       if (name == "Utf8")
                           replaced = form.prefix + "\xef\xbf\xbd";
                       else if (name == "Utf16LE")
                           replaced = form.prefix + "\xfd\xff";
                       else if (name == "Utf16BE")
                           replaced = form.prefix + "\xff\xfd";
                       else if (name == "Utf32LE")
                           replaced = form.prefix + std::string("\xfd\xff\0\0", 4);
                       else
                           replaced = form.prefix + std::string("\0\0\xff\xfd", 4);
                   }
                   const Parse reference = strict ? Parse{false, true, "refused"} : parse(replaced, false);
                   for (const std::string &tail : form.tails) {
                       for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
                           const Parse p = parse(form.prefix + tail, strict, step);
                           const bool same = p.accepted == reference.accepted && p.clean;
                           good = good && same;
                           *verdict += std::to_string(tail.size()) + "-byte tail" +
                                       (step ? " fed bytewise: " : " whole: ") + p.what +
                                       (same ? "" : " (expected " + reference.what + ")") + "; ";
                       }
                   }
                   return good;
               }};
}

std::vector<Row> xmlRows()
{
    std::vector<Row> rows = {
        xmlRow("BillionLaughs", limits(5), false, Expect::Refused, [] { return billionLaughs("<lolz>&lol9;</lolz>"); }),
        xmlRow("BillionLaughsStrict", limits(5), true, Expect::Refused,
               [] { return billionLaughs("<lolz>&lol9;</lolz>"); }),
        xmlRow("BillionLaughsInAttribute", limits(5), false, Expect::Refused,
               [] { return billionLaughs("<lolz a='&lol9;'/>"); }),
        xmlRow("QuadraticBlowup", limits(5), false, Expect::Refused, [] { return quadraticBlowup(20000); }),
        xmlRow("QuadraticBlowupStrict", limits(5), true, Expect::Refused, [] { return quadraticBlowup(20000); }),
        xmlRow("HundredThousandEntityDeclarations", limits(5), false, Expect::Accepted,
               [] { return declarations(100000, false); }),
        xmlRow("HundredThousandEntityDeclarationsStrict", limits(5), true, Expect::Accepted,
               [] { return declarations(100000, false); }),
        xmlRow("HundredThousandChainedEntityDeclarations", limits(5), false, Expect::Either,
               [] { return declarations(100000, true); }),
        xmlRow("MillionLevelsOfNesting", limits(10), false, Expect::Accepted, [] { return nested(1000000); }),
        xmlRow("MillionLevelsOfNestingStrict", limits(10), true, Expect::Accepted, [] { return nested(1000000); }),
        xmlRow("MillionAttributes", limits(10), false, Expect::Accepted, [] { return attributes(1000000, false); }),
        xmlRow("MillionAttributesStrict", limits(10), true, Expect::Accepted,
               [] { return attributes(1000000, false); }),
        xmlRow("HundredThousandRepeatedAttributesStrict", limits(5), true, Expect::Refused,
               [] { return attributes(100000, true); }),
        xmlRow("HundredThousandNamespaceDeclarationsStrict", limits(10), true, Expect::Accepted,
               [] { return namespaceDeclarations(100000); }),
        // Nothing is read without an entity resolver: /dev/zero stays unopened.
        xmlRow("ExternalEntityWithoutResolver", limits(5), false, Expect::Either,
               [] { return std::string("<!DOCTYPE r [<!ENTITY z SYSTEM 'file:///dev/zero'>]><r>&z;</r>"); }),
        xmlRow("ExternalSubsetWithoutResolverStrict", limits(5), true, Expect::Either,
               [] { return std::string("<!DOCTYPE r SYSTEM '/dev/zero'><r/>"); }),
        // Resuming after every byte must not rescan what came before.
        xmlRow(
            "LongTextFedBytewise", limits(10), false, Expect::Accepted,
            [] { return "<r>" + std::string(200000, 'a') + "</r>"; }, 1),
    };
    rows.push_back(everyFormFedBytewiseRow());
    for (const Form &form : forms())
        for (bool strict : {false, true})
            rows.push_back(truncatedTailRow(form, strict));
    return rows;
}

class XmlAttacks : public testing::TestWithParam<Row> {};

TEST_P(XmlAttacks, StayWithinBounds)
{
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Hostile, XmlAttacks, testing::ValuesIn(xmlRows()), rowName);

} // namespace
