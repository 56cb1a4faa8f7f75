// Strict mode's entity constraints: general entity references must name a
// declared entity where every declaration is seen, and markup must begin
// and end in the same entity text.

#include "xml/strict_cases.h"

using namespace ZnXmlTest;

namespace {

const char *const Undeclared = "undeclared entity";
const char *const Crosses = "markup crosses an entity boundary";

const std::string StandaloneDecl = "<?xml version=\"1.0\" standalone=\"yes\"?>";

std::string withEntities(const std::string &declarations, const std::string &root)
{
    return "<!DOCTYPE doc [" + declarations + "]>" + root;
}

} // namespace

TEST(XmlStrictEntities, UndeclaredReferencesAreRefusedWhereEveryDeclarationIsSeen)
{
    expectStrictRefusals({
        {"no document type declaration, content", "<doc>&foo;</doc>", ":1:10: undeclared entity", true},
        {"no document type declaration, attribute value", "<doc a='&foo;'/>", Undeclared, true},
        {"internal subset only; names are case-sensitive", withEntities("<!ENTITY e 'x'>", "<doc>&E;</doc>"),
         Undeclared, true},
        {"reached through an entity's text in an attribute value",
         withEntities("<!ENTITY foo '&bar;'>", "<doc a='&foo;'/>"), Undeclared, true},
        {"default value before the declaration", withEntities("<!ATTLIST doc a CDATA '&e;'><!ENTITY e 'v'>", "<doc/>"),
         Undeclared, true},
        {"standalone, the external subset not read", StandaloneDecl + "<!DOCTYPE doc SYSTEM 'doc.dtd'><doc>&e;</doc>",
         Undeclared, true},
        {"standalone, declared within a parameter entity's text",
         StandaloneDecl + withEntities("<!ENTITY % p '<!ENTITY e \"x\">'>%p;", "<doc>&e;</doc>"), Undeclared, true},
        {"standalone, declared as an external entity within a parameter entity's text",
         StandaloneDecl + withEntities("<!ENTITY % p '<!ENTITY e SYSTEM \"e.ent\">'>%p;", "<doc>&e;</doc>"), Undeclared,
         true},
    });
}

TEST(XmlStrictEntities, UndeclaredReferencesPassWhereDeclarationsMayBeUnseen)
{
    expectStrictAcceptsAsDefault({
        // The predefined entities need no declaration.
        "<doc a='&lt;&amp;&gt;&apos;&quot;'>&lt;&amp;&gt;&apos;&quot;</doc>",
        // An external subset, or a parameter-entity reference, may declare
        // the entity: the reference is skipped.
        "<!DOCTYPE doc SYSTEM 'missing.dtd'><doc a='&e;'>&e;</doc>",
        withEntities("<!ENTITY % p SYSTEM 'missing.ent'>%p;", "<doc a='&e;'>&e;</doc>"),
        withEntities("<!ENTITY % p SYSTEM 'missing.ent'>%p;<!ATTLIST doc a CDATA '&e;'>", "<doc/>"),
        // Declared in time, also after a parameter-entity reference of a
        // standalone document.
        withEntities("<!ENTITY e 'v'><!ATTLIST doc a CDATA '&e;'>", "<doc>&e;</doc>"),
        StandaloneDecl + withEntities("<!ENTITY % p ''>%p;<!ENTITY e 'x'>", "<doc a='&e;'>&e;</doc>"),
    });
}

// A general entity and a parameter entity of one name are two entities: the
// default mode lets the first declaration hide the second.
TEST(XmlStrictEntities, GeneralAndParameterEntitiesOfOneNameAreApart)
{
    const std::string doc = withEntities("<!ENTITY % e 'p'><!ENTITY e 'g'>", "<doc>&e;</doc>");
    const Outcome strict = parseBytes(doc, true);
    ASSERT_TRUE(strict.ok) << strict.error;
    EXPECT_NE(std::find(strict.events.begin(), strict.events.end(), "characters(\"g\")"), strict.events.end());
    const Outcome plain = parseBytes(doc, false);
    ASSERT_TRUE(plain.ok);
    EXPECT_NE(std::find(plain.events.begin(), plain.events.end(), "skippedEntity(\"e\")"), plain.events.end());
}

TEST(XmlStrictEntities, MarkupBeginsAndEndsInTheSameEntity)
{
    expectStrictRefusals({
        {"element opened in the text, closed after it", withEntities("<!ENTITY e '<foo>'>", "<doc>&e;</foo></doc>"),
         ":1:50: markup crosses an entity boundary", true},
        {"end tag in the text closes the element around the reference",
         withEntities("<!ENTITY e '</foo><foo>'>", "<doc><foo>&e;</foo></doc>"), Crosses, true},
        {"element opened in one text, closed in a sibling",
         withEntities("<!ENTITY a '<x>'><!ENTITY b '</x>'>", "<doc>&a;&b;</doc>"), Crosses, true},
        {"element opened in a text, closed in one it refers to",
         withEntities("<!ENTITY a '<x>&b;'><!ENTITY b '</x>'>", "<doc>&a;</doc>"), Crosses, true},
        {"start tag ends after the text", withEntities("<!ENTITY e '<foo'>", "<doc>&e;/></doc>"), Crosses, true},
        {"end tag ends after the text", withEntities("<!ENTITY e '</foo'>", "<doc><foo>&e;></doc>"), Crosses, true},
        {"'<' alone at the end of the text", withEntities("<!ENTITY e '&#60;'>", "<doc>&e;a/></doc>"), Crosses, true},
        {"character reference ends after the text", withEntities("<!ENTITY e '&#38;#9'>", "<doc>&e;7;</doc>"), Crosses,
         true},
        {"'&' alone at the end of the text", withEntities("<!ENTITY e '&#38;'>", "<doc>&e;#97;</doc>"), Crosses, true},
        {"entity reference ends after the text", withEntities("<!ENTITY e '&#38;amp'>", "<doc>&e;;</doc>"), Crosses,
         true},
        {"reference in an attribute value ends after the text",
         withEntities("<!ENTITY e '&#38;#65'>", "<doc a='&e;;'/>"), Crosses, true},
        {"CDATA section", withEntities("<!ENTITY e '&#60;![CDATA['>", "<doc>&e;]]></doc>"), Crosses, true},
        {"comment", withEntities("<!ENTITY e '&#60;!--'>", "<doc>&e;--></doc>"), Crosses, true},
        {"comment opening cut short", withEntities("<!ENTITY e '&#60;!-'>", "<doc>&e;- c --></doc>"), Crosses, true},
        {"processing instruction", withEntities("<!ENTITY e '&#60;?pi '>", "<doc>&e;?></doc>"), Crosses, true},
    });
}

namespace {

const std::vector<std::string> &nestedDocuments()
{
    static const std::vector<std::string> docs = {
        // An element that is the whole text, used twice.
        withEntities("<!ENTITY e \"<a x='1'>t</a>\">", "<doc>&e;&e;</doc>"),
        // References at the very end of texts, one inside an element.
        withEntities("<!ENTITY f 't'><!ENTITY e '<a>&f;</a>&f;'>", "<doc>&e;</doc>"),
        withEntities("<!ENTITY i '<b/>'><!ENTITY o '&i;'>", "<doc>&o;<c>&o;</c></doc>"),
        // Comments, instructions and CDATA sections wholly in the text.
        withEntities("<!ENTITY e '&#60;!--c-->&#60;?p d?>&#60;![CDATA[x&#38;]]>&#60;!---->'>", "<doc>&e;</doc>"),
        // References in the text, and character data across its ends.
        withEntities("<!ENTITY e '&#38;#65;&#38;amp;b'>", "<doc>x&e;y</doc>"),
        withEntities("<!ENTITY e 'a&#38;amp;b&#38;#66;'>", "<doc x='&e;'/>"),
        withEntities("<!ENTITY e ''>", "<doc>&e;<a/>&e;</doc>"),
    };
    return docs;
}

} // namespace

TEST(XmlStrictEntities, MarkupWhollyInEntitiesIsAccepted)
{
    expectStrictAcceptsAsDefault(nestedDocuments());
    // With the entity boundaries reported, text is read one character at a
    // time and entities are closed as their last character is taken.
    for (const std::string &d : nestedDocuments()) {
        SCOPED_TRACE(d);
        auto run = [&](bool strict) {
            ZnXmlSimpleReader reader;
            reader.setFeature(strictFeature(), strict);
            reader.setFeature(ZnString("http://zntext.io/xml/features/report-start-end-entity"), true);
            Recorder r;
            installAll(reader, r);
            ZnXmlInputSource source;
            source.setData(ZnString::fromUtf8(d.data(), ZnSizeType(d.size())));
            const bool ok = reader.parse(&source);
            return Outcome{ok, r.events, r.errorMessage};
        };
        const Outcome strict = run(true);
        EXPECT_TRUE(strict.ok) << strict.error;
        EXPECT_EQ(strict.events, run(false).events);
    }
}

// The instance an element began in is kept across a suspension.
TEST(XmlStrictEntities, NestingIsCheckedInAnIncrementalParse)
{
    const std::string broken = withEntities("<!ENTITY a '<x>'><!ENTITY b '</x>'>", "<doc>&a;<y/>&b;</doc>");
    const std::string sound = nestedDocuments()[1];
    const Outcome whole = parseBytes(sound, true);
    for (ZnSizeType size : {1, 2, 3, 7}) {
        SCOPED_TRACE(size);
        const Outcome refused = parseInSteps(broken, size, true);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.error.find(Crosses), std::string::npos) << refused.error;
        const Outcome accepted = parseInSteps(sound, size, true);
        EXPECT_TRUE(accepted.ok) << accepted.error;
        EXPECT_EQ(accepted.events, whole.events);
    }
}
