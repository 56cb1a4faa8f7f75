// Strict mode: attributes and namespaces. An attribute name appears once
// per tag (also when the tag memory has seen the element before, and once
// prefixes are resolved), attributes are separated by whitespace, and with
// namespace processing names are well-formed qualified names whose prefixes
// are declared and reserved prefixes and names are used as fixed.

#include "xml/strict_cases.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ZnXmlTest;

namespace {

// Gives count attributes with distinct names and empty values, numbered from 0: manyAttributes(2)
// yields ` a0="" a1=""`. The leading blank lets the result follow an element name directly.
std::string manyAttributes(int count, const char *prefix = "a")
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " " + std::string(prefix) + std::to_string(i) + "=\"\"";
    return s;
}

TEST(XmlStrictAttributes, RepeatedNamesAreRefused)
{
    const std::string longName(100, 'n'); // too long to be interned
    // Each case gives a label, the document, the expected end of the error report and whether the
    // default mode accepts the document. A repeat is reported at the end of the tag, not at the
    // second name: in the first case column 15 is the '>'. In the case with many attributes the
    // names run from a0 to a2999, so the extra a2999 repeats the very last one.
    expectStrictRefusals({
        {"repeat in a start tag", "<a x='1' x='2'></a>", ":1:15: duplicate attribute", true},
        {"repeat in an empty-element tag", "<a x='1' y='2' x='3'/>", "duplicate attribute", true},
        // The tag memory knows x, y from the first tag; each later tag
        // breaks the shape at another place.
        {"repeat of a remembered name", "<r><a x='1' y='2'/><a x='1' x='2'/></r>", "duplicate attribute", true},
        {"repeat at a remembered place", "<r><a x='1' y='2'/><a y='1' y='2'/></r>", "duplicate attribute", true},
        {"repeat past the remembered ones", "<r><a x='' y=''/><a x='' y='' x=''/></r>", "duplicate attribute", true},
        {"repeat of a long name", "<a " + longName + "='' " + longName + "=''/>", "duplicate attribute", true},
        {"repeat among many", "<a" + manyAttributes(3000) + " a2999=''/>", "duplicate attribute", true},
        {"repeated declaration", "<a xmlns:p='u' xmlns:p='u'/>", "duplicate attribute", true},
        {"repeated default declaration", "<a xmlns='u' xmlns='v'/>", "duplicate attribute", true},
    });
    StrictOptions plain;
    // Names are now compared as written. The prefix p is not declared, but that is no fault in
    // this mode, so the repeat is what gets reported.
    plain.namespaces = false;
    expectStrictRefusals({{"repeat without namespaces", "<a p:x='' p:x=''/>", "duplicate attribute", true}}, plain);
}

TEST(XmlStrictAttributes, NamesEqualOnceResolvedAreRefused)
{
    std::string many = "<a";
    // Step 7 adds xmlns:p7='u7' p7:x=''. The refused case below then binds q to u7 as well, so q:x
    // resolves to the same name as p7:x among twenty otherwise distinct ones.
    for (int i = 0; i < 20; ++i)
        many += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "' p" + std::to_string(i) + ":x=''";
    // Names are compared as namespace plus local name once the whole tag is read, since a
    // declaration may follow its use. In the rebound case p:x is written while p still means u,
    // but the same tag then binds p to v, which makes it equal to q:x.
    expectStrictRefusals({
        {"two prefixes, one name", "<a xmlns:p='u' xmlns:q='u' p:x='' q:x=''/>", ":1:41: duplicate attribute", true},
        {"declared after use", "<a p:x='' q:x='' xmlns:p='u' xmlns:q='u'></a>", "duplicate attribute", true},
        {"equal after a reference", "<a xmlns:p='u~' xmlns:q='u&#x7e;' p:x='' q:x=''/>", "duplicate attribute", true},
        {"rebound in the tag", "<r xmlns:p='u' xmlns:q='v'><a p:x='' xmlns:p='v' q:x=''/></r>", "duplicate attribute",
         true},
        {"among many", many + " xmlns:q='u7' q:x=''/>", "duplicate attribute", true},
    });
    // The counterparts: an attribute without a prefix is in no namespace and so differs from p:x,
    // and rebinding p from u to v separates p:x from q:x. The last document varies the order and
    // number of remembered attributes without a repeat.
    expectStrictAcceptsAsDefault({
        "<a xmlns:p='u' xmlns:q='v' p:x='' q:x='' x=''/>",
        "<r xmlns:p='u' xmlns:q='u'><a p:x='' xmlns:p='v' q:x=''/></r>",
        "<a xml:lang='en' lang='en'/>",
        many + "/>",
        "<a" + manyAttributes(3000) + "/>",
        "<r><a x='' y=''/><a x='' y=''/><a y='' x=''/><a x='' y='' z=''/><a x=''/></r>",
    });
}

TEST(XmlStrictAttributes, TagMemoryFilledWithoutStrictModeIsNotTrusted)
{
    // The tag memory outlives a parse; what a default-mode parse leaves in it
    // must not let a repeat pass in a strict one.
    ZnXmlSimpleReader reader;
    Recorder r;
    reader.setContentHandler(&r);
    reader.setErrorHandler(&r);
    // Even positions are parsed in the default mode and odd ones in strict mode, on one reader.
    // The third document lets the default mode see the repeated x just before the fourth asks
    // strict mode about the same tag.
    const char *const docs[] = {"<a x='1' y='2'/>", "<a x='1' y='2'/>", "<a x='1' x='2'/>", "<a x='1' x='2'/>"};
    for (int i = 0; i < 4; ++i) {
        const bool strict = i % 2 == 1;
        reader.setFeature(strictFeature(), strict);
        ZnXmlInputSource source;
        source.setData(ZnByteArray(docs[i], ZnSizeType(std::strlen(docs[i]))));
        // Only the last parse may fail: the default mode accepts the repeat, strict mode must not.
        EXPECT_EQ(reader.parse(&source), i != 3) << docs[i];
    }
}

TEST(XmlStrictAttributes, AttributesAreSeparatedByWhitespace)
{
    // The fault is reported at the first character of the name that follows the quote, here the d
    // at column 9.
    expectStrictRefusals({
        {"start tag", "<a b='c'd='e'></a>", ":1:9: whitespace required between attributes", true},
        {"empty-element tag", "<a b=\"c\"d=\"e\"/>", "whitespace required between attributes", true},
        {"a name outside ASCII", "<a b='c'\xc3\xa9='e'/>", "whitespace required between attributes", true},
    });
    // Tab, line feed and carriage return separate attributes as well as a blank does.
    expectStrictAcceptsAsDefault({"<a b='c'\td='e'\n\rf='g'/>", "<a b='c' \xc3\xa9='e'/>"});
}

TEST(XmlStrictAttributes, QualifiedNamesAndDeclarationsFollowTheNamespaceRules)
{
    // Prefix faults are reported once the tag is complete, so in <p:a/> the position is the '/' at
    // column 5, not the prefix. A declaration reaches only its element and the content of that
    // element, which is why the one on a sibling does not help p:a.
    expectStrictRefusals({
        {"two colons in an element name", "<a:b:c xmlns:a='u'/>", "invalid qualified name", true},
        {"empty local part", "<a: xmlns:a='u'/>", "invalid qualified name", true},
        {"empty prefix", "<:a/>", "invalid qualified name", true},
        {"two colons in an attribute name", "<a xmlns:p='u' p:b:c=''/>", "invalid qualified name", true},
        {"empty local part of an attribute", "<a :b=''/>", "invalid qualified name", true},
        {"empty declared prefix", "<a xmlns:='u'/>", "invalid qualified name", true},
        {"undeclared element prefix", "<p:a/>", ":1:5: undeclared namespace prefix", true},
        {"undeclared attribute prefix", "<a p:x=''/>", "undeclared namespace prefix", true},
        {"prefix declared by a sibling", "<r><a xmlns:p='u'/><p:a/></r>", "undeclared namespace prefix", true},
        {"element with the prefix xmlns", "<xmlns:a/>", "undeclared namespace prefix", true},
        {"prefix unbound", "<p:a xmlns:p='u'><p:b xmlns:p=''/></p:a>", "empty namespace name for a prefix", true},
        {"xml bound elsewhere", "<a xmlns:xml='u'/>", "prefix xml bound to another namespace name", true},
        {"xmlns declared", "<a xmlns:xmlns='http://www.w3.org/2000/xmlns/'/>", "prefix xmlns declared", true},
        {"xml namespace for another prefix", "<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
         "reserved namespace name", true},
        {"xml namespace as default", "<a xmlns='http://www.w3.org/XML/1998/namespace'/>", "reserved namespace name",
         true},
        {"xmlns namespace for a prefix", "<a xmlns:p='http://www.w3.org/2000/xmlns/'/>", "reserved namespace name",
         true},
        {"xmlns namespace as default", "<a xmlns='http://www.w3.org/2000/xmlns/'/>", "reserved namespace name", true},
        {"colon in a target", "<?a:b x?><a/>", "colon in processing instruction target", true},
        {"colon in an entity name", "<!DOCTYPE a [<!ENTITY a:b 'x'>]><a/>", "colon in entity name", true},
        {"colon in a parameter entity name", "<!DOCTYPE a [<!ENTITY % a:b 'x'>]><a/>", "colon in entity name", true},
        {"colon in a notation name", "<!DOCTYPE a [<!NOTATION a:b SYSTEM 'n'>]><a/>", "colon in notation name", true},
    });
    // An empty value is refused for a prefix but accepted for the default namespace, where it
    // takes the default away. The prefix xml may be declared if it keeps its fixed namespace, and
    // xmlns without a colon is an ordinary element name.
    expectStrictAcceptsAsDefault({
        "<p:a xmlns:p='u'><p:b p:x=''/></p:a>",
        "<p:a xmlns:p='u' xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:space='preserve'/>",
        "<a xmlns='u'><b xmlns=''/></a>",
        "<p:a p:x='' xmlns:p='u'/>",
        "<xmlns/>",
        "<!DOCTYPE a [<!ENTITY ab 'x'><!NOTATION n SYSTEM 'n'>]><?ab x?><a/>",
    });
    // Without namespace processing, colons are ordinary name characters.
    StrictOptions plain;
    plain.namespaces = false;
    expectStrictAcceptsAsDefault(
        {"<a:b:c p:='' :q='' xmlns:p=''/>", "<!DOCTYPE a [<!ENTITY a:b 'x'><!NOTATION a:n SYSTEM 'n'>]><?a:b?><a/>"},
        plain);
}

// Fed one unit at a time, the checks find the same faults at the same places.
TEST(XmlStrictAttributes, PiecemealParsesFindTheSameFaults)
{
    // The last document is sound, so the comparison also covers a parse that strict mode accepts.
    const std::vector<std::string> docs = {
        "<a x='1' x='2'/>",
        "<r><a x='' y=''/><a y='' y=''/></r>",
        "<a b='c'd='e'/>",
        "<a p:x='' q:x='' xmlns:p='u' xmlns:q='u'/>",
        "<p:a/>",
        "<a xmlns:p=''/>",
        "<!DOCTYPE a [<!ENTITY a:b 'x'>]><a/>",
        "<?a:b?><a/>",
        "<a xmlns:p='u' p:x='' y=''/>",
    };
    for (const std::string &d : docs) {
        SCOPED_TRACE(d);
        // Whole outcomes are compared, so events and error text have to agree as well as the
        // verdict.
        EXPECT_EQ(parseInSteps(d, 1, true), parseBytes(d, true));
    }
}

TEST(XmlStrictAttributes, LessThanFromAnEntityInAValueIsRefused)
{
    // The default mode already refuses it where the entity's text is read.
    expectStrictRefusals({
        {"direct", "<!DOCTYPE a [<!ENTITY e '&#60;'>]><a b='&e;'/>", "unexpected character", false},
        {"nested", "<!DOCTYPE a [<!ENTITY f '&#60;'><!ENTITY e 'x&f;'>]><a b='&e;'/>", "unexpected character", false},
    });
    // The reference &#38; is resolved when the entity is declared, which leaves &#60; as its text.
    // In the value that is a character reference and yields '<' as data. With '&#60;' the entity's
    // text would be a bare '<', which is refused.
    expectStrictAcceptsAsDefault({"<!DOCTYPE a [<!ENTITY e '&#38;#60;'>]><a b='&e;'/>"});
}

} // namespace
