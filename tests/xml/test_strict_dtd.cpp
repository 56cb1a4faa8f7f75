// Strict mode and the document type definition: the external subset read
// through the resolver, conditional sections, parameter-entity references
// inside declarations of external text and between declarations.

#include "xml/strict_cases.h"

#include <algorithm>

using namespace ZnXmlTest;

namespace {

// Builds a whole document around an external subset. The name goes between single quotes, so it
// must hold no apostrophe, and it has to match a key of StrictOptions::files. With "a.dtd" and "X"
// the result is <!DOCTYPE doc SYSTEM 'a.dtd' [X]><doc/>.
std::string withSubset(const std::string &file, const std::string &internal = "")
{
    // With no internal text the brackets are left out too, so the document has no internal subset
    // at all rather than an empty one.
    return "<!DOCTYPE doc SYSTEM '" + file + "'" + (internal.empty() ? "" : " [" + internal + "]") + "><doc/>";
}

// Compares whole events, so the expected string must carry each argument exactly as recorded; a
// prefix such as "comment(" finds nothing.
bool has(const Outcome &o, const std::string &event)
{
    return std::find(o.events.begin(), o.events.end(), event) != o.events.end();
}

// Each file holds one mistake, and each case names its file through withSubset. The message is
// what strict mode must report; the closing true says that the default mode accepts the same
// document, because it does not read the file.
TEST(XmlStrictDtd, ExternalSubsetIsCheckedAndCompleteOnItsOwn)
{
    StrictOptions options;
    // Several texts depend on how they are expanded or counted. In unbalanced.dtd the inner "<!["
    // raises the depth to two, and the single "]]>" brings it back only to one. In stray-close.dtd
    // the first "]]>" already ends the section, so the second stands between declarations. In
    // comment.dtd "&#60;" becomes '<' when the value is read, so the replacement text of e is
    // "<!--", a comment that has to end within that same text. In recursive.dtd "&#37;" becomes
    // '%' the same way, which makes the text of e "%e;".
    options.files = {
        {"close.dtd", "<![ INCLUDE [ <!ELEMENT doc ANY> ]>"},
        {"ignore-open.dtd", "<!ELEMENT doc ANY> <![ IGNORE ["},
        {"include-open.dtd", "<!ELEMENT doc ANY> <![INCLUDE["},
        {"no-bracket.dtd", "<![INCLUDE <!ELEMENT doc ANY> ]]>"},
        {"lower.dtd", "<![include[ <!ELEMENT doc ANY> ]]>"},
        {"pe-keyword.dtd", "<!ENTITY % k 'IGNORE'> <![%k;[ ]]>"},
        {"spaced-close.dtd", "<![INCLUDE[ <!ELEMENT doc ANY> ] ]>"},
        {"unbalanced.dtd", "<![IGNORE[ <![ inner ]]>"},
        {"stray-close.dtd", "<![IGNORE[ x ]]>]]>"},
        {"doctype.dtd", "<!DOCTYPE doc [ <!ELEMENT doc ANY> ]>"},
        {"percent.dtd", "<!ENTITY e '100%'>"},
        {"amp.dtd", "<!ENTITY % e 'a&'>"},
        {"comment.dtd", "<!ENTITY % e '&#60;!--'> %e; -->"},
        {"half-decl.dtd", "<!ENTITY % e '<!ELEMENT doc '> %e;ANY>"},
        {"cut.dtd", "<!ELEMENT doc ANY"},
        {"late-textdecl.dtd", "<!ELEMENT doc ANY>\n<?xml version='1.0' encoding='UTF-8'?>"},
        {"general-ref.dtd", "<!ENTITY g 'x'> &g;"},
        {"recursive.dtd", "<!ENTITY % e '&#37;e;'> %e;"},
    };
    // In the pe-keyword.dtd case the internal subset declares k as 'CDATA' first, and the first
    // declaration of an entity is the binding one. The file's own 'IGNORE' therefore has no effect
    // and the keyword read is CDATA.
    expectStrictRefusals(
        {
            {"conditional section ended by ]>", withSubset("close.dtd"), "invalid end of conditional section", true},
            {"IGNORE section never closed", withSubset("ignore-open.dtd"), "conditional section not closed", true},
            {"INCLUDE section never closed", withSubset("include-open.dtd"), "conditional section not closed", true},
            {"no [ after the keyword", withSubset("no-bracket.dtd"), "'[' expected in conditional section", true},
            {"keywords are case-sensitive", withSubset("lower.dtd"), "invalid conditional section keyword", true},
            {"keyword from a reference, the internal subset's", withSubset("pe-keyword.dtd", "<!ENTITY % k 'CDATA'>"),
             "invalid conditional section keyword", true},
            {"INCLUDE ended by ] ]>", withSubset("spaced-close.dtd"), "invalid end of conditional section", true},
            {"unbalanced <![ in an IGNORE section", withSubset("unbalanced.dtd"), "conditional section not closed",
             true},
            {"]]> after an IGNORE section", withSubset("stray-close.dtd"), "letter is expected", true},
            {"document type declaration in the subset", withSubset("doctype.dtd"), "letter is expected", true},
            {"% that starts no reference in an entity value", withSubset("percent.dtd"), "letter is expected", true},
            {"& that starts no reference in an entity value", withSubset("amp.dtd"), "letter is expected", true},
            {"comment opened in a parameter entity", withSubset("comment.dtd"), "unexpected end of file", true},
            {"declaration begun in a parameter entity", withSubset("half-decl.dtd"), "unexpected end of file", true},
            {"declaration cut off at the subset's end", withSubset("cut.dtd"), "unexpected end of file", true},
            {"text declaration after a declaration", withSubset("late-textdecl.dtd"),
             "invalid name for processing instruction", true},
            {"general entity reference between declarations", withSubset("general-ref.dtd"), "letter is expected",
             true},
            {"parameter entity that refers to itself", withSubset("recursive.dtd"), "recursive entities", true},
        },
        options);
}

// The same constructs are judged by where their text comes from: a conditional section, or a
// reference within a declaration, is refused in internal text although external text may hold it.
TEST(XmlStrictDtd, InternalSubsetRules)
{
    StrictOptions options;
    // Not named by the refusal cases below; it serves the separate parse after them, which reads
    // it as an external parameter entity.
    options.files = {{"cond.ent", "<![INCLUDE[ <!ELEMENT doc ANY> ]]>"}};
    // The last three cases end in false because the default mode refuses them as well. In the two
    // cases where the entity's text is '<!ELEMENT doc ' or ']', the reference itself stands in a
    // permitted place; what fails is the replacement text, which must consist of complete
    // declarations on its own.
    expectStrictRefusals(
        {
            {"reference in a general entity value", "<!DOCTYPE doc [<!ENTITY % e ''><!ENTITY g '%e;'>]><doc/>",
             "parameter entity reference in a markup declaration of the internal subset", true},
            {"reference in a parameter entity value", "<!DOCTYPE doc [<!ENTITY % e ''><!ENTITY % f \"%e;\">]><doc/>",
             "parameter entity reference in a markup declaration of the internal subset", true},
            {"reference between declarations holds half of one",
             "<!DOCTYPE doc [<!ENTITY % e '<!ELEMENT doc '> %e;ANY>]><doc/>", "unexpected end of file", true},
            {"reference between declarations closes the subset", "<!DOCTYPE doc [<!ENTITY % e ']'> %e;>\n<doc/>",
             "letter is expected", true},
            {"conditional section in internal text", "<!DOCTYPE doc [<!ENTITY % e '<![INCLUDE[]]>'> %e;]><doc/>",
             "conditional section in the internal subset", false},
            {"reference inside a declaration of the internal subset",
             "<!DOCTYPE doc [<!ENTITY % m 'ANY'><!ELEMENT doc %m;>]><doc/>",
             "parameter entity reference in a markup declaration of the internal subset", false},
            {"reference after a keyword of the internal subset",
             "<!DOCTYPE doc [<!ENTITY % t 'CDATA'><!ATTLIST doc a%t;#IMPLIED>]><doc/>",
             "parameter entity reference in a markup declaration of the internal subset", false},
        },
        options);
    // An external parameter entity is external text, wherever it is referenced.
    const Outcome o = parseBytes("<!DOCTYPE doc [<!ENTITY % e SYSTEM 'cond.ent'> %e;]><doc/>", true, options);
    // Nearly the same section is refused above when it comes from an entity value written in the
    // internal subset.
    EXPECT_TRUE(o.ok) << o.error;
    // The second document refers to an empty entity twice in a row, and gives g a '%' through a
    // character reference. That does not count as the start of a parameter entity reference,
    // unlike a bare '%' in the value.
    expectStrictAcceptsAsDefault({
        "<!DOCTYPE doc [<!ENTITY % e '<!ELEMENT doc ANY><!ENTITY g \"x\">'> %e; ]><doc>&g;</doc>",
        "<!DOCTYPE doc [<!ENTITY % e ''>%e;%e;<!ENTITY g '&#37;'>]><doc>&g;</doc>",
    });
}

// What the external subset declares is reported as the internal subset's
// declarations are, the internal subset's first; references in its
// declarations stand for their texts between spaces.
TEST(XmlStrictDtd, ExternalSubsetDeclarationsAndReferences)
{
    // The declarations are written so that they parse only if references are padded:
    // "<!ATTLIST%name;a %type;%value;>" has no space of its own after ATTLIST or before the
    // default value. Inside an entity value no spaces are added, so h becomes "h from doc". In the
    // INCLUDE section the first "]]>" closes "<![ a", the second the IGNORE section and the third
    // the INCLUDE section. The undeclared %nothing; does no harm because ignored text is not
    // searched for references.
    StrictOptions options;
    options.files = {
        {"doc.dtd", "<?xml version='1.0' encoding='UTF-8'?>\n"
                    "<!ENTITY % name 'doc'>\n"
                    "<!ENTITY % model '(#PCDATA|b)*'>\n"
                    "<!ENTITY % type 'CDATA'>\n"
                    "<!ENTITY % value \"'v'\">\n"
                    "<!ENTITY % atts 'c %type; #IMPLIED'>\n"
                    "<!ELEMENT %name; %model;>\n"
                    "<!ELEMENT b (%name;|b)*>\n"
                    "<!ATTLIST%name;a %type;%value;>\n"
                    "<!ATTLIST doc %atts;>\n"
                    "<!ATTLIST b e (x|%name;) #IMPLIED>\n"
                    "<!ENTITY g 'external'>\n"
                    "<!ENTITY h 'h from %name;'>\n"
                    "<!ENTITY % on 'INCLUDE'>\n"
                    "<![%on;[ <!ENTITY i 'included'> <![ IGNORE [ <![ a ]]> <!ENTITY i 'ignored'> ]]> ]]>\n"
                    "<![IGNORE[ %nothing; <!ENTITY j 'ignored'> ]]>\n"
                    "<!ENTITY % ext SYSTEM 'more.ent'>\n"
                    "%ext;\n"
                    "<!NOTATION n SYSTEM 'n'>\n"
                    "<!-- end -->\n"},
        {"more.ent", "<?xml encoding='UTF-8'?><!ENTITY k \"more\">"},
    };
    // g is declared in both subsets, so the text of &g; shows which one won. The four references
    // together give the single characters event expected below: "internal", "h from doc",
    // "included", "more".
    const std::string doc = "<!DOCTYPE doc SYSTEM 'doc.dtd' [<!ENTITY g 'internal'>]><doc>&g;&h;&i;&k;</doc>";
    const Outcome strict = parseBytes(doc, true, options);
    // Stops the test here on failure, since the checks that follow would only repeat the same
    // error through missing events.
    ASSERT_TRUE(strict.ok) << strict.error;
    for (const char *e : {
             "internalEntityDecl(\"g\",\"internal\")",
             "internalEntityDecl(\"h\",\"h from doc\")",
             "internalEntityDecl(\"i\",\"included\")",
             "internalEntityDecl(\"k\",\"more\")",
             "externalEntityDecl(\"%ext\",null,\"more.ent\")",
             "attributeDecl(\"doc\",\"a\",\"\",\"\",\"\")",
             "attributeDecl(\"doc\",\"c\",\"\",\"\",\"\")",
             "attributeDecl(\"b\",\"e\",\"\",\"\",\"\")",
             "notationDecl(\"n\",null,\"n\")",
             "comment(\" end \")",
             "characters(\"internalh from docincludedmore\")",
         })
        EXPECT_TRUE(has(strict, e)) << e;
    EXPECT_FALSE(has(strict, "internalEntityDecl(\"g\",\"external\")"));
    EXPECT_FALSE(has(strict, "internalEntityDecl(\"i\",\"ignored\")"));
    // j has no other declaration, so its absence shows that the section was skipped. The second i
    // would also be dropped as a duplicate of the included one.
    EXPECT_FALSE(has(strict, "internalEntityDecl(\"j\",\"ignored\")"));
    // The declarations come before the end of the DTD.
    const auto at = [&](const std::string &e) { return std::find(strict.events.begin(), strict.events.end(), e); };
    // Compares positions in the recorded list. The comment is the last thing in doc.dtd, so if it
    // precedes endDTD, the file was read to its end before the DTD was reported closed.
    EXPECT_LT(at("comment(\" end \")"), at("endDTD"));
    // The default mode reads no external subset.
    const Outcome plain = parseBytes(doc, false, options);
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_FALSE(has(plain, "internalEntityDecl(\"h\",\"h from doc\")"));
    // h is declared only in the unread file. The default mode reports the reference as skipped and
    // still accepts the document.
    EXPECT_TRUE(has(plain, "skippedEntity(\"h\")"));

    // Without a resolver nothing is read.
    ZnXmlSimpleReader reader;
    // The reader is driven directly here, with strict mode on and no entity resolver set, so there
    // is nothing to supply the text of doc.dtd.
    reader.setFeature(strictFeature(), true);
    Recorder r;
    // The reader is given the recorder's address, so r has to stay alive until parse returns. It
    // is registered for content and for declarations only.
    reader.setContentHandler(&r);
    reader.setDeclHandler(&r);
    ZnXmlInputSource source;
    source.setData(ZnByteArray(doc.data(), ZnSizeType(doc.size())));
    EXPECT_TRUE(reader.parse(&source));
    // Wraps the recorded events in a temporary Outcome so that has() can search them.
    EXPECT_TRUE(has({true, r.events, ""}, "skippedEntity(\"h\")"));
}

// The subset's text is whole in memory, so a parse in pieces reads it as
// one parse does, wherever the document is cut.
TEST(XmlStrictDtd, IncrementalParseReadsTheSubsetAsAWholeParse)
{
    // One subset is accepted and one is refused, so the comparison below covers the error text as
    // well as the events.
    const std::map<std::string, std::string> files = {
        {"doc.dtd", "<!ENTITY % m '(#PCDATA)'><![INCLUDE[<!ELEMENT doc %m;>]]><!ENTITY g 'x'>"},
        {"bad.dtd", "<!ELEMENT doc ANY><![INCLUDE["},
    };
    for (const std::string doc :
         {"<!DOCTYPE doc SYSTEM 'doc.dtd' [<!ENTITY % e '<!ENTITY f \"y\">'> %e; ]><doc>&g;&f;</doc>",
          "<!DOCTYPE doc SYSTEM 'bad.dtd'><doc/>"}) {
        const StrictOptions options{true, files};
        const Outcome whole = parseBytes(doc, true, options);
        // Both ends are included: a cut at 0 makes the first piece empty, and a cut at the full
        // size makes the second one empty.
        for (ZnSizeType cut = 0; cut <= ZnSizeType(doc.size()); ++cut) {
            SCOPED_TRACE(doc + " cut at " + std::to_string(cut));
            const Outcome pieces = parseInPieces(doc, {cut}, true, options);
            EXPECT_EQ(pieces.ok, whole.ok);
            EXPECT_EQ(pieces.events, whole.events);
            // Error strings carry line and column, so this also requires the position to be
            // independent of the cut.
            EXPECT_EQ(pieces.error, whole.error);
        }
    }
}

// Nesting is walked with explicit stacks: deep sections cost memory, not
// native stack, and references nest only so deep.
TEST(XmlStrictDtd, HostileNesting)
{
    // Large enough that one native call per open section would risk exhausting the stack. The
    // INCLUDE text alone comes to 1.1 million characters, 11 for each section.
    const int n = 100000;
    std::string include, ignore;
    for (int i = 0; i < n; ++i) {
        include += "<![INCLUDE[";
        // Within an IGNORE section a bare "<![" counts as an opening, so no keyword is needed.
        ignore += "<![";
    }
    std::string closes;
    for (int i = 0; i < n; ++i)
        closes += "]]>";
    // ignored.dtd opens n + 1 sections, counting the outer IGNORE, hence the extra "]]>" after the
    // n closes. In closed.dtd the element declaration sits at depth n and must still be read.
    StrictOptions options;
    options.files = {
        {"include.dtd", include},
        {"ignore.dtd", "<![IGNORE[" + ignore},
        {"closed.dtd", include + "<!ELEMENT doc ANY>" + closes},
        {"ignored.dtd", "<![IGNORE[" + ignore + closes + "]]>"},
    };
    // A chain of references between declarations, each to the next.
    std::string chain;
    // The text of e0 is "%e1;", that of e1 is "%e2;", and so on up to e999. Each name differs, so
    // this chain has to be stopped by the depth limit and not by the check for recursive entities.
    for (int i = 0; i < 1000; ++i)
        chain += "<!ENTITY % e" + std::to_string(i) + " '&#37;e" + std::to_string(i + 1) + ";'>";
    options.files["chain.dtd"] = chain + "%e0;";
    expectStrictRefusals(
        {
            {"INCLUDE sections never closed", withSubset("include.dtd"), "conditional section not closed", true},
            {"IGNORE section with sections never closed", withSubset("ignore.dtd"), "conditional section not closed",
             true},
            {"references nested too deeply", withSubset("chain.dtd"), "parameter entities nested too deeply", true},
        },
        options);
    // The counterpart of the refusals above: the same depth is accepted once each section is
    // closed, so depth of sections alone is no error.
    for (const char *file : {"closed.dtd", "ignored.dtd"}) {
        const Outcome o = parseBytes(withSubset(file), true, options);
        EXPECT_TRUE(o.ok) << file << ": " << o.error;
    }
}

} // namespace
