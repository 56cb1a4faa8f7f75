// Strict mode on declarations and literals: public identifiers, the values of
// the XML declaration, text declarations of external entities, content
// models, notation declarations, and internal subsets with many parameter
// entities.

#include "xml/strict_cases.h"

#include <algorithm>
#include <chrono>

using namespace ZnXmlTest;

namespace {

// Checks which markup declarations strict parsing refuses and which it accepts, mostly side by
// side with the default mode. Small builders wrap one declaration into a complete document or
// supply the text of an external entity, and tables of such documents go to the shared refusal and
// acceptance helpers. Where the two modes differ in a way those helpers do not cover, a test calls
// parseBytes itself and compares the outcome's ok flag, error and events. Several inputs are
// parsed again in steps of one, because parser state must survive between pieces. The tests share
// nothing but constant strings, so their order does not matter.
const std::string doctypeR = "<!DOCTYPE r [";

// A document whose internal subset holds the declaration.
std::string inSubset(const std::string &declaration)
{
    // The prefix is 13 characters long, so the declaration starts at column 14. Changing the
    // prefix shifts the columns expected in the tables below.
    return doctypeR + declaration + "]><r/>";
}

// A document that refers to the external entity e.ent in its content.
const std::string usesEntity = "<!DOCTYPE r [<!ENTITY e SYSTEM 'e.ent'>]><r>&e;</r>";

StrictOptions entityFile(const std::string &text)
{
    StrictOptions o;
    // The key must equal the system identifier in usesEntity, since that document names its entity
    // 'e.ent'.
    o.files["e.ent"] = text;
    return o;
}

// Matches by prefix, so a caller may leave off the end of an event. An event shorter than the
// prefix does not match, and an empty event list gives false.
bool hasEvent(const Outcome &o, const std::string &prefix)
{
    return std::any_of(o.events.begin(), o.events.end(),
                       [&](const std::string &e) { return e.compare(0, prefix.size(), prefix) == 0; });
}

} // namespace

TEST(XmlStrictDeclarations, PublicIdentifiersHoldOnlyPubidChars)
{
    // The column in the first case is that of the offending character itself: "<!DOCTYPE r PUBLIC
    // " takes 19 columns, the quote is 20, 'a' is 21 and '[' is 22.
    expectStrictRefusals({
        {"'[' in the document's public identifier", "<!DOCTYPE r PUBLIC 'a[b' 'r.dtd'><r/>",
         ":1:22: invalid public identifier", true},
        {"'{' in an entity's public identifier", inSubset("<!ENTITY e PUBLIC \"x{y\" 'e.ent'>"),
         "invalid public identifier", true},
        {"a tab in a notation's public identifier", inSubset("<!NOTATION n PUBLIC 'a\tb'>"),
         "invalid public identifier", true},
        {"a reference is not recognised there", inSubset("<!NOTATION n PUBLIC 'a&amp;b'>"), "invalid public identifier",
         true},
        {"'<' and '>'", inSubset("<!ENTITY e PUBLIC '<x>' 'e.ent'>"), "invalid public identifier", true},
        {"a character beyond ASCII", inSubset("<!ENTITY e PUBLIC 'caf\xc3\xa9' 'e.ent'>"), "invalid public identifier",
         true},
    });
    // Every PubidChar but the apostrophe, which ends this literal.
    expectStrictAcceptsAsDefault({
        inSubset("<!NOTATION n PUBLIC '-//A B//DTD x()+,./:=?;!*#@$_%\r\nZz09//EN'>"),
        "<!DOCTYPE r PUBLIC '' 'r.dtd'><r/>",
    });
}

TEST(XmlStrictDeclarations, ApostropheInDoubleQuotedPublicLiteral)
{
    // One document for each place a public identifier can stand: the document type declaration, a
    // notation and an entity. The double quotes matter, as an apostrophe would end a single-quoted
    // literal.
    const std::vector<std::string> documents = {
        "<!DOCTYPE r PUBLIC \"-//A//DTD it's//EN\" 'r.dtd'><r/>",
        inSubset("<!NOTATION n PUBLIC \"'\">"),
        inSubset("<!ENTITY e PUBLIC \"a'b\" 'e.ent'>"),
    };
    for (const std::string &d : documents) {
        SCOPED_TRACE(d);
        const Outcome strict = parseBytes(d, true);
        EXPECT_TRUE(strict.ok) << strict.error;
        // Steps of one split the literal around the apostrophe, so the kind of quote that opened
        // it has to be remembered between pieces.
        EXPECT_TRUE(parseInSteps(d, 1, true).ok);
        // The default mode keeps refusing it.
        const Outcome plain = parseBytes(d, false);
        EXPECT_FALSE(plain.ok);
        EXPECT_NE(plain.error.find("unexpected character"), std::string::npos) << plain.error;
    }
    const Outcome o = parseBytes(documents[0], true);
    // The apostrophe must also reach the handler unchanged, not merely be tolerated by the parser.
    EXPECT_TRUE(hasEvent(o, "startDTD(\"r\",\"-//A//DTD it's//EN\",\"r.dtd\")")) << o.events.size();
}

TEST(XmlStrictDeclarations, XmlDeclarationValues)
{
    // These columns lie just past the closing quote, unlike those for public identifiers, which
    // point at the bad character. In "<?xml version='1.0 '?>" the literal fills columns 15 to 20,
    // so the error is at 21; for encoding='a/b' the closing quote is at 34 and the error at 35.
    expectStrictRefusals({
        {"a space after the version", "<?xml version='1.0 '?><r/>", ":1:21: invalid version number", true},
        {"version without a minor number", "<?xml version='1.'?><r/>", "invalid version number", true},
        {"version other than 1.x", "<?xml version='2.0'?><r/>", "invalid version number", true},
        {"a letter in the version", "<?xml version='1.0a'?><r/>", "invalid version number", true},
        {"a space before the encoding name", "<?xml version='1.0' encoding=' utf-8'?><r/>", "invalid encoding name",
         true},
        {"an encoding name starting with a digit", "<?xml version='1.0' encoding='8-UTF'?><r/>",
         "invalid encoding name", true},
        {"'/' in the encoding name", "<?xml version='1.0' encoding='a/b'?><r/>", ":1:35: invalid encoding name", true},
        {"':' in the encoding name", "<?xml version='1.0' encoding=\"utf:8\"?><r/>", "invalid encoding name", true},
        // The values are literals, so references in them are not replaced.
        {"a reference in the version", "<?xml version='&#49;.0'?><r/>", "invalid version number", true},
        {"a reference in the encoding name", "<?xml version='1.0' encoding='UTF&#45;8'?><r/>", "invalid encoding name",
         true},
        {"a reference in the standalone value", "<?xml version='1.0' standalone='&#121;es'?><r/>",
         "wrong value for standalone declaration", true},
        // A well-formed name the reader does not know (the default mode reads on in UTF-8).
        {"an unknown encoding", "<?xml version='1.0' encoding='x.y_z-9'?><r/>", ":1:39: unknown encoding", true},
    });
    expectStrictAcceptsAsDefault({
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>",
        "<?xml version=\"1.10\" encoding=\"ISO-8859-1\"?><r/>",
        "<?xml version='1.0' encoding='latin1'?><r/>",
    });
}

TEST(XmlStrictDeclarations, TextDeclarationsOfExternalEntities)
{
    const char *const malformed = "error in the text declaration of an external entity";
    // The document is the same for each row, so a row holds the entity's text instead. The last
    // member is false where the default mode is not expected to accept the text either.
    const struct {
        const char *constraint;
        std::string entity;
        const char *message;
        bool defaultAccepts;
    } cases[] = {
        {"no encoding declaration", "<?xml version='1.0'?>x", malformed, true},
        {"a version that is no VersionNum", "<?xml version='1' encoding='UTF-8'?>x", malformed, true},
        {"no digit after the point", "<?xml version='1.' encoding='UTF-8'?>x", malformed, true},
        {"no space before the encoding", "<?xml version='1.0'encoding='UTF-8'?>x", malformed, true},
        {"version 1.1", "<?xml version='1.1' encoding='UTF-8'?>x", "external entity of version 1.1 not supported",
         true},
        {"encoding before version", "<?xml encoding='UTF-8' version='1.0'?>x", malformed, false},
        {"a standalone declaration", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>x", malformed, false},
        {"no end", "<?xml version='1.0' encoding='UTF-8'", malformed, false},
        {"an unknown encoding", "<?xml encoding='x.y_z-9'?>x", "unknown encoding", true},
    };
    // One call per row, because the options passed to a call hold a single text for e.ent.
    for (const auto &c : cases)
        expectStrictRefusals({{c.constraint, usesEntity, c.message, c.defaultAccepts}}, entityFile(c.entity));

    // The text of an external parameter entity is checked the same way.
    StrictOptions pe;
    // The entity e is declared after the faulty text declaration and used in the content, so the
    // document has no other error than the missing encoding.
    pe.files["p.ent"] = "<?xml version='1.0'?><!ENTITY e 'x'>";
    expectStrictRefusals({{"no encoding declaration in a parameter entity",
                           "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'>%p;]><r>&e;</r>", malformed, true}},
                         pe);

    // Version '1.10' passes here although '1.1' is refused above: the two are different strings,
    // not equal numbers. The list holds plain literals, so each is converted to a std::string by
    // the loop variable.
    for (const std::string entity : {
             "<?xml encoding='UTF-8'?>x",
             "<?xml version='1.10' encoding='UTF-8'?>x",
             "<?xml version=\"1.0\" encoding='utf-8' ?>x",
             "<?xml\n\tversion = '1.0'\r\n encoding = \"UTF-8\"\n?>x",
             // Instructions whose target starts with "xml" are no declaration.
             "<?xml-stylesheet href='a'?>x",
             "x",
         }) {
        SCOPED_TRACE(entity);
        expectStrictAcceptsAsDefault({usesEntity}, entityFile(entity));
    }
}

TEST(XmlStrictDeclarations, ContentModelGroupsDoNotMixSeparators)
{
    // The error falls on the first separator that differs from the group's earlier one. With 13
    // columns of prefix, "(a,b|c)" opens at column 26, ',' is at 28 and '|' at 30.
    expectStrictRefusals({
        {"'|' after ','", inSubset("<!ELEMENT r (a,b|c)>"), ":1:30: mixed separators in content model", true},
        {"',' after '|'", inSubset("<!ELEMENT r (a|b,c)>"), "mixed separators in content model", true},
        {"in a nested group", inSubset("<!ELEMENT r (a,(b|c,d))>"), "mixed separators in content model", true},
        // The inner group's '|' is its own; the outer group then mixes.
        {"after a nested group", inSubset("<!ELEMENT r ((a|b),c|d)>"), "mixed separators in content model", true},
        {"after a group with an occurrence", inSubset("<!ELEMENT r (a, (b) | c)?>"),
         "mixed separators in content model", true},
    });
    expectStrictAcceptsAsDefault({
        inSubset("<!ELEMENT r ((a|b),c,(d|e)*)>"),
        inSubset("<!ELEMENT r ((a,b)|(c,d)|e)+>"),
        inSubset("<!ELEMENT r (a , b , c)>"),
        inSubset("<!ELEMENT r (#PCDATA|a|b)*>"),
    });
    // The group remembers its separator across pieces of input.
    EXPECT_EQ(parseInSteps(inSubset("<!ELEMENT r ((a|b),c|d)>"), 1, true).error,
              "1:34: mixed separators in content model");
    // Returning from (a|b) and then from (c,d) must restore the outer group's ',' each time, or
    // this valid model would be refused.
    EXPECT_TRUE(parseInSteps(inSubset("<!ELEMENT r ((a|b),(c,d),e)>"), 1, true).ok);
}

TEST(XmlStrictDeclarations, NotationDeclarationsNeedAnExternalIdentifier)
{
    // In the first case the name n is at column 25, so the error is reported at the '>' in column
    // 26, where the identifier should have begun.
    expectStrictRefusals({
        {"no external identifier", inSubset("<!NOTATION n>"),
         ":1:26: external identifier expected in notation declaration", true},
        {"only a space", inSubset("<!NOTATION n >"), "external identifier expected in notation declaration", true},
    });
    expectStrictAcceptsAsDefault({
        inSubset("<!NOTATION n PUBLIC 'p'>"),
        inSubset("<!NOTATION n SYSTEM 's' >"),
        inSubset("<!NOTATION n PUBLIC 'p' 's'>"),
    });
    // The space before '>' arrives as a piece of its own here, and the declaration must still be
    // refused.
    EXPECT_FALSE(parseInSteps(inSubset("<!NOTATION n >"), 1, true).ok);
}

// The default mode stops reading markup declarations once more than two
// internal parameter entities are declared; strict mode reads them all.
TEST(XmlStrictDeclarations, ManyParameterEntitiesInTheInternalSubset)
{
    // The entities a, b and c are never referred to and serve to raise the count past two. The
    // general entity e exists only through the expansion of %d;, so a parser that stops early
    // cannot resolve &e; in the content.
    const std::string d = "<!DOCTYPE r [<!ENTITY % a 'x'><!ENTITY % b 'y'><!ENTITY % c 'z'>"
                          "<!ENTITY % d '<!ENTITY e \"t\">'>%d;<!ELEMENT r ANY>]><r>&e;</r>";
    const Outcome strict = parseBytes(d, true);
    EXPECT_TRUE(strict.ok) << strict.error;
    // Shows that the declaration inside d's replacement text was really read; the next check shows
    // that its value then reached the content.
    EXPECT_TRUE(hasEvent(strict, "internalEntityDecl(\"e\",\"t\")"));
    EXPECT_TRUE(hasEvent(strict, "characters(\"t\")"));
    EXPECT_EQ(parseInSteps(d, 1, true).events, strict.events);
    const Outcome plain = parseBytes(d, false);
    EXPECT_FALSE(plain.ok);
    EXPECT_NE(plain.error.find("DTD parsing exceeded recursion limit of 2."), std::string::npos) << plain.error;
}

// Parameter entities whose replacement texts refer to the one before ten
// times each ("&#37;" turns into '%' when the value is read), referred to
// between declarations: well-formed, but the expansion is bounded.
TEST(XmlStrictDeclarations, ParameterEntityLaughsStayBounded)
{
    // Each level multiplies by ten: l1 expands to 10 comments, l2 to 100 and l12 to 10^12. At 8
    // characters a comment, a full expansion would be 8 * 10^12 characters.
    std::string d = "<!DOCTYPE r [<!ENTITY % l0 '<!--x-->'>";
    for (int i = 1; i <= 12; ++i) {
        d += "<!ENTITY % l" + std::to_string(i) + " '";
        // A bare '%' would be a parameter-entity reference inside a declaration, which XML forbids
        // in the internal subset. The character reference delays it until the entity is expanded.
        for (int k = 0; k < 10; ++k)
            d += "&#37;l" + std::to_string(i - 1) + ";";
        d += "'>";
    }
    d += "%l12;]><r/>";
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = parseBytes(d, true);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(o.ok);
    // Either limit may stop the expansion first, so both messages count as a pass; an unrelated
    // syntax error does not.
    EXPECT_TRUE(o.error.find("entity references expand to too much text") != std::string::npos ||
                o.error.find("recursive entities") != std::string::npos)
        << o.error;
    EXPECT_LT(elapsed, std::chrono::seconds(10)); // about 4M characters read, even in a debug build
}
