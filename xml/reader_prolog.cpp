// The parse functions for the prolog, processing instructions, comments, the
// items after the root element, names and name tokens, and attributes.
// Covered by tests/xml/test_reader.cpp, tests/xml/test_incremental.cpp and
// tests/xml/test_fastpaths.cpp.

#include "xml/declarationvalues_p.h"
#include "xml/nameclass_p.h"
#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

// Marks the table entries with no valid transition. It is negative, so it can never serve as a row
// index: each state machine below returns with an error before its next lookup.
constexpr std::int8_t Err = -1;

// Exactly the four whitespace characters of XML 1.0. Other Unicode spaces, such as U+00A0, do not
// count, so they are not skipped between markup.
inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The lengths are compared first, so a prefix never matches ("xm" against "xml" is false) and the
// loop only reads positions that exist in both strings.
bool equalsAscii(ZnStringView s, const char *ascii)
{
    const std::size_t n = std::strlen(ascii);
    if (std::size_t(s.size()) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (s.at(ZnSizeType(i)).unicode() != char16_t(ascii[i]))
            return false;
    return true;
}

} // namespace

// ---- whitespace and keywords ----------------------------------------------------------

bool ZnXmlSimpleReaderState::skipWhitespace()
{
    for (;;) {
        // cur has already been taken from the window and inPtr points to the unit after it, so a
        // run is measured from inPtr. After the rest of the run is taken, advance() loads the
        // first character beyond it, possibly from a new window, which is why the test is
        // repeated.
        while (isSpace(cur)) {
            // The rest of the run in the window is taken at once.
            if (inPtr < inEnd && isSpace(*inPtr))
                takeUnits(inPtr, scanSpaces(inPtr + 1, inEnd));
            advance();
        }
        // A reference inside a declaration of external text stands where
        // whitespace may: its text, which starts with a space, is read on.
        if (cur != u'%' || !peInMarkup)
            break;
        if (!expandPEReferenceInMarkup())
            return false;
    }
    // At the end of the document the caller meets the end itself, as in a
    // whole parse; only a source that ran dry suspends here.
    if (!atEnd() || !incremental || cur == ZnXmlInputSource::EndOfDocument)
        return true;
    // The run may go on in the next piece of input, so reaching the end of the source does not
    // finish it. The recorded state is 0 because the loop keeps nothing between calls: skipping
    // simply goes on from the new cur.
    return suspendAtEnd(FnSkipWhitespace, 0);
}

// Must be called before matchLiteral(). Only the pointer is stored, so the characters have to stay
// alive until the match has finished, including across suspensions. The length is kept in eight
// bits, which limits a literal to 255 units.
void ZnXmlSimpleReaderState::setLiteral(const char16_t *literal)
{
    literalToMatch = literal;
    literalLength = std::uint8_t(std::char_traits<char16_t>::length(literal));
}

// The state is the number of characters matched so far. If the literal is "DOCTYPE" and the source
// runs dry after "DOC", 3 is recorded, and the resumed call goes on by comparing
// literalToMatch[3]. The literal must therefore not be replaced while a match is suspended. An
// empty literal matches at once and consumes nothing.
bool ZnXmlSimpleReaderState::matchLiteral()
{
    int state = resuming() ? popFrame() : 0;
    while (state != literalLength) {
        if (atEnd())
            return suspendAtEnd(FnMatchLiteral, state);
        if (cur != literalToMatch[state])
            return reportError("unexpected character");
        ++state;
        advance();
    }
    return true;
}

// ---- reporting what parsePI and parseComment collected -----------------------------------

bool ZnXmlSimpleReaderState::reportPI()
{
    // Without a content handler the instruction is dropped and parsing goes on. The target and the
    // data are taken from the two shared buffers, so this has to run before another name or value
    // is parsed into them.
    if (contentHnd && !contentHnd->processingInstruction(nameBuffer.value(), textBuffer.value()))
        return handlerStop(contentHnd);
    return true;
}

bool ZnXmlSimpleReaderState::reportComment()
{
    // The text is still in textBuffer from parseComment(), so nothing that writes to that buffer
    // may run in between.
    if (lexicalHnd && !lexicalHnd->comment(textBuffer.value()))
        return handlerStop(lexicalHnd);
    return true;
}

// ---- prolog --------------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::parseProlog()
{
    // "<?xml ...?> <!--a--><r>" runs Open, Pi, PiDone, Space, Open, Bang, Comment, CommentDone,
    // Open, RootStart. The '<' and '!' are consumed here, so parsePI() starts at '?',
    // parseComment() at the first '-' and parseDoctypeDecl() at 'D'. On success the '<' of the
    // root element is gone and cur is the character after it. RootStart has no table row because
    // the loop returns before looking one up.
    enum : std::int8_t { Start, Space, Open, Bang, Doctype, Comment, CommentDone, Pi, PiDone, RootStart };
    enum { InSpace, InLt, InQuestion, InBang, InD, InDash, InOther };
    static constexpr std::int8_t table[9][7] = {
        /* Start       */ {Space, Open, Err, Err, Err, Err, Err},
        /* Space       */ {Err, Open, Err, Err, Err, Err, Err},
        /* Open        */ {Err, Err, Pi, Bang, RootStart, Err, RootStart},
        /* Bang        */ {Err, Err, Err, Err, Doctype, Comment, Err},
        /* Doctype     */ {Space, Open, Err, Err, Err, Err, Err},
        /* Comment     */ {Space, Open, Err, Err, Err, Err, Err},
        /* CommentDone */ {Space, Open, Err, Err, Err, Err, Err},
        /* Pi          */ {Space, Open, Err, Err, Err, Err, Err},
        /* PiDone      */ {Space, Open, Err, Err, Err, Err, Err},
    };
    int state;
    // The work after a sub-call has completed.
    auto post = [&]() -> bool {
        switch (state) {
        case Doctype:
            // The table lets a second declaration through, since Doctype leads back to Open and
            // Bang. It is caught here, after it has been parsed in full.
            if (doctypeSeen)
                return reportError("more than one document type definition");
            doctypeSeen = true;
            return true;
        case Comment:
            // The state moves on before the report, so a later suspension at the top of the loop
            // records a comment that has already been delivered.
            state = CommentDone;
            return reportComment();
        case Pi:
            state = PiDone;
            if (contentHnd) {
                // For the XML declaration the two buffers hold only its last attribute, so the
                // data is rebuilt from the declared values. Version 1.0, encoding UTF-8 and
                // standalone yes give "version='1.0' encoding='UTF-8' standalone='yes'", whatever
                // quotes and spacing the document used.
                if (xmlDeclarationPossible && !declaredVersion.isEmpty()) {
                    ZnString data = ZnString(ZnLatin1String("version='")) + declaredVersion + ZnString(u"'");
                    if (!declaredEncoding.isEmpty())
                        data += ZnString(ZnLatin1String(" encoding='")) + declaredEncoding + ZnString(u"'");
                    if (declaredStandalone == Standalone::Yes)
                        data += ZnLatin1String(" standalone='yes'");
                    else if (declaredStandalone == Standalone::No)
                        data += ZnLatin1String(" standalone='no'");
                    if (!contentHnd->processingInstruction(ZnString(ZnLatin1String("xml")), data)) {
                        xmlDeclarationPossible = false;
                        return handlerStop(contentHnd);
                    }
                } else if (!contentHnd->processingInstruction(nameBuffer.value(), textBuffer.value())) {
                    xmlDeclarationPossible = false;
                    return handlerStop(contentHnd);
                }
            }
            // Only the first instruction can be the declaration. With the flag down, parsePI()
            // refuses a later "<?xml" as an invalid target.
            xmlDeclarationPossible = false;
            return true;
        default:
            return true;
        }
    };
    // The frame holds the state this function was in, and resumeInner() first lets the interrupted
    // sub-call go on. If that stops again, the same state is recorded again. If it completes, the
    // work that normally follows the call is done by post(), so a comment split over two pieces of
    // input is still reported once, when its end has been read.
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnProlog, state);
        if (inner && !post())
            return false;
    } else {
        // The flags are set only on a fresh start. A resumed call has to keep them, or a second
        // document type declaration after a suspension would go unnoticed.
        state = Start;
        xmlDeclarationPossible = true;
        doctypeSeen = false;
    }
    for (;;) {
        // Tested before atEnd(), because the prolog is complete as soon as the root's '<' and the
        // character after it have been seen. That character is not checked here: "<1" also gives
        // RootStart, and rejecting it is left to the code that parses the element.
        if (state == RootStart)
            return true;
        if (atEnd())
            return suspendAtEnd(FnProlog, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'<':
            input = InLt;
            break;
        case u'?':
            input = InQuestion;
            break;
        case u'!':
            input = InBang;
            break;
        case u'D':
            input = InD;
            break;
        case u'-':
            input = InDash;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("error occurred while parsing element");
        case Space:
            // The declaration has to be the very first thing in the document, so even one leading
            // space rules it out. Open leaves the flag alone, since the '<' may still belong to
            // "<?xml".
            xmlDeclarationPossible = false;
            if (!skipWhitespace())
                return recordSuspension(FnProlog, state);
            break;
        case Open:
            advance();
            break;
        case Bang:
            xmlDeclarationPossible = false;
            advance();
            break;
        case Doctype:
            if (!parseDoctypeDecl())
                return recordSuspension(FnProlog, state);
            break;
        case Comment:
        case CommentDone:
            state = Comment;
            if (!parseComment())
                return recordSuspension(FnProlog, state);
            break;
        case Pi:
        case PiDone:
            state = Pi;
            // parsePI() consults this member once it has read the target, possibly after a
            // suspension, so it has to be set before the call and then left alone.
            declarationAllowed = xmlDeclarationPossible;
            if (!parsePI())
                return recordSuspension(FnProlog, state);
            break;
        default:
            break;
        }
        if (!post())
            return false;
    }
}

// ---- items after the root element ---------------------------------------------------------

bool ZnXmlSimpleReaderState::parseMisc()
{
    // Each call handles one item: a whitespace run, a processing instruction or a comment. For
    // "\n<!--x-->" the first call returns after the newline and the second after the comment. The
    // order of the enumerators matters: the table has rows for the first three states only, and
    // everything from Space on ends the call.
    enum : std::int8_t { Start, Open, Bang, Space, Pi, Comment };
    enum { InSpace, InLt, InQuestion, InBang, InOther };
    static constexpr std::int8_t table[3][5] = {
        /* Start */ {Space, Open, Err, Err, Err},
        /* Open  */ {Err, Err, Pi, Bang, Err},
        /* Bang  */ {Err, Err, Err, Err, Comment},
    };
    int state;
    auto post = [&]() -> bool {
        if (state == Pi)
            return reportPI();
        if (state == Comment)
            return reportComment();
        return true;
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnMisc, state);
        if (inner && !post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        // Also ends a resumed call whose sub-call has just completed, after post() has reported
        // the result.
        if (state >= Space)
            return true;
        if (atEnd())
            return suspendAtEnd(FnMisc, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'<':
            input = InLt;
            break;
        case u'?':
            input = InQuestion;
            break;
        case u'!':
            input = InBang;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Open:
        case Bang:
            advance();
            break;
        case Space:
            if (!skipWhitespace())
                return recordSuspension(FnMisc, state);
            break;
        case Pi:
            // After the root element "xml" is not a valid target in any mix of cases, so the
            // declaration is ruled out before the target is read.
            declarationAllowed = false;
            if (!parsePI())
                return recordSuspension(FnMisc, state);
            break;
        case Comment:
            if (!parseComment())
                return recordSuspension(FnMisc, state);
            break;
        default:
            break;
        }
        if (!post())
            return false;
    }
}

// ---- processing instructions and the XML declaration ------------------------------------

bool ZnXmlSimpleReaderState::parsePI()
{
    // "?xml version='1.0' encoding='UTF-8'?>" runs Question, Target, XmlDecl, DeclSpace1, Version,
    // DeclSpace2, EncOrStandalone, DeclQuestion, Done. An ordinary instruction goes from Target to
    // PiTarget, and "?a?>" then reaches Done through DataQuestion with empty data. The Target row
    // holds only errors because post() replaces that state before the next lookup.
    enum : std::int8_t {
        Start,
        Question,
        Target,
        XmlDecl,
        DeclSpace1,
        PiTarget,
        PiSpace,
        Version,
        DeclSpace2,
        EncOrStandalone,
        DeclSpace3,
        Standalone,
        DeclSpace4,
        DeclQuestion,
        Data,
        DataQuestion,
        Done
    };
    enum { InSpace, InNameStart, InGt, InQuestion, InOther };
    static constexpr std::int8_t table[16][5] = {
        /* Start           */ {Err, Err, Err, Question, Err},
        /* Question        */ {Err, Target, Err, Err, Err},
        /* Target          */ {Err, Err, Err, Err, Err},
        /* XmlDecl         */ {DeclSpace1, Err, Err, Err, Err},
        /* DeclSpace1      */ {Err, Version, Err, Err, Err},
        /* PiTarget        */ {PiSpace, Err, Err, DataQuestion, Err},
        /* PiSpace         */ {Data, Data, Data, DataQuestion, Data},
        /* Version         */ {DeclSpace2, Err, Err, DeclQuestion, Err},
        /* DeclSpace2      */ {Err, EncOrStandalone, Err, DeclQuestion, Err},
        /* EncOrStandalone */ {DeclSpace3, Err, Err, DeclQuestion, Err},
        /* DeclSpace3      */ {Err, Standalone, Err, DeclQuestion, Err},
        /* Standalone      */ {DeclSpace4, Err, Err, DeclQuestion, Err},
        /* DeclSpace4      */ {Err, Err, Err, DeclQuestion, Err},
        /* DeclQuestion    */ {Err, Err, Done, Err, Err},
        /* Data            */ {Data, Data, Data, DataQuestion, Data},
        /* DataQuestion    */ {Data, Data, Done, DataQuestion, Data},
    };
    int state;
    auto standaloneValue = [&]() -> bool {
        const ZnStringView v = textBuffer.view();
        // Checked before the text is compared, so in strict mode "&#121;es" is refused although it
        // spells "yes".
        if (strict && referenceGaveText)
            return reportError("wrong value for standalone declaration");
        if (equalsAscii(v, "yes"))
            declaredStandalone = Standalone::Yes;
        else if (equalsAscii(v, "no"))
            declaredStandalone = Standalone::No;
        else
            return reportError("wrong value for standalone declaration");
        return true;
    };
    // inner: a sub-call has just completed (false: resumed after a suspension
    // of this function's own loop, where only the look-ahead check repeats).
    auto post = [&](bool inner) -> bool {
        switch (state) {
        case Target: {
            if (!inner)
                return true;
            const ZnStringView t = nameBuffer.view();
            // Setting bit 0x20 folds ASCII case: 'X' is 0x58 and becomes 0x78, which is 'x', and
            // no other unit than these two gives that result. "XML" or "Xml" is thus always
            // refused, and "xml" is accepted only where a declaration may stand. Longer targets
            // such as "xml-stylesheet" are ordinary ones.
            const bool xmlAnyCase = t.size() == 3 && (t.at(0).unicode() | 0x20) == u'x' &&
                                    (t.at(1).unicode() | 0x20) == u'm' && (t.at(2).unicode() | 0x20) == u'l';
            if (xmlAnyCase) {
                if (declarationAllowed && equalsAscii(t, "xml"))
                    state = XmlDecl;
                else
                    return reportError("invalid name for processing instruction");
            } else {
                if (strict && processNamespaces && containsColon(t.utf16(), t.size()))
                    return reportError("colon in processing instruction target");
                // The data states only append, so the buffer has to be emptied here. Otherwise an
                // instruction without data would report text left over from earlier parsing.
                textBuffer.clear();
                state = PiTarget;
            }
            return true;
        }
        case Version:
            if (!inner)
                return true;
            if (!equalsAscii(nameBuffer.view(), "version"))
                return reportError("version expected while reading the XML declaration");
            // Kept in a member of its own because the next attribute of the declaration overwrites
            // textBuffer. Outside strict mode the value is accepted as it stands.
            declaredVersion = textBuffer.value();
            if (strict && (referenceGaveText || !isVersionNum(textBuffer.view())))
                return reportError("invalid version number");
            return true;
        case EncOrStandalone:
            if (!inner)
                return true;
            // The encoding may be left out, so standalone can come directly after the version. If
            // it does, an encoding that follows is refused by the Standalone state, which accepts
            // no other name.
            if (equalsAscii(nameBuffer.view(), "standalone"))
                return standaloneValue();
            if (equalsAscii(nameBuffer.view(), "encoding")) {
                declaredEncoding = textBuffer.value();
                if (strict && (referenceGaveText || !isEncName(textBuffer.view())))
                    return reportError("invalid encoding name");
                if (strict && !ZnTextCodec::codecForName(declaredEncoding.toLatin1()))
                    return reportError("unknown encoding");
                return true;
            }
            return reportError(
                "encoding declaration or standalone declaration expected while reading the XML declaration");
        case Standalone:
            if (!inner)
                return true;
            if (!equalsAscii(nameBuffer.view(), "standalone"))
                return reportError("standalone declaration expected while reading the XML declaration");
            return standaloneValue();
        case DataQuestion:
            if (atEnd())
                return suspendAtEnd(FnPI, DataQuestion);
            if (cur != u'>')
                textBuffer.append(u'?');
            return true;
        default:
            return true;
        }
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnPI, state);
        if (!post(inner))
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnPI, state);
        int input;
        const char16_t c = cur;
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            input = InSpace;
        else if (c == u'>')
            input = InGt;
        else if (c == u'?')
            input = InQuestion;
        else if (nameClass(c, strict) == NameClass::Start)
            input = InNameStart;
        else
            input = InOther;
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Question:
        case DeclQuestion:
        case Done:
            advance();
            break;
        case Target:
            // parseName() chooses its buffer by this shared flag, and post() looks for the target
            // in nameBuffer.
            nameIntoReference = false;
            if (!parseName())
                return recordSuspension(FnPI, state);
            break;
        case DeclSpace1:
        case PiSpace:
        case DeclSpace2:
        case DeclSpace3:
        case DeclSpace4:
            if (!skipWhitespace())
                return recordSuspension(FnPI, state);
            break;
        case Version:
        case EncOrStandalone:
            // The values are literals: a reference in one makes it invalid.
            if (strict)
                referenceGaveText = false;
            // post() reads the name and the value from the two buffers, so this call relies on
            // attributeViewAllowed being down. parseAttribute() lowers it on every call.
            if (!parseAttribute())
                return recordSuspension(FnPI, state);
            break;
        case Standalone:
            // Reached with a value already set when standalone came directly after the version. A
            // second attribute is then refused before it is read.
            if (declaredStandalone != ZnXmlPrivate::Standalone::Unspecified)
                return reportError("unexpected character");
            if (strict)
                referenceGaveText = false;
            if (!parseAttribute())
                return recordSuspension(FnPI, state);
            break;
        case Data:
            // The run has a single stop character, so all three template arguments are the same.
            // cur is never '?' here, because the table sends that to DataQuestion.
            appendPlain<u'?', u'?', u'?'>(textBuffer);
            break;
        case DataQuestion:
            advance();
            break;
        default:
            break;
        }
        if (!post(true))
            return false;
    }
}

// ---- comments ------------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::parseComment()
{
    // Entered at the first '-' after "<!". For "--a-b-->" the states are Dash1, Dash2, Text,
    // TextDash, Text, TextDash, DashDash, Done, and the text is "a-b". After DashDash only '>' is
    // allowed, so "--" inside a comment and an ending of "--->" are errors. "<!-->" does not close
    // anything: Dash2 takes the '>' as text.
    enum : std::int8_t { Start, Dash1, Dash2, Text, TextDash, DashDash, Done };
    enum { InDash, InGt, InOther };
    static constexpr std::int8_t table[6][3] = {
        /* Start    */ {Dash1, Err, Err},
        /* Dash1    */ {Dash2, Err, Err},
        /* Dash2    */ {TextDash, Text, Text},
        /* Text     */ {TextDash, Text, Text},
        /* TextDash */ {DashDash, Text, Text},
        /* DashDash */ {Err, Done, Err},
    };
    int state;
    // Both look-ahead checks also run on resumption.
    auto post = [&]() {
        // A single dash belongs to the text only if no second one follows, so it is appended once
        // the next character is known. At the end of the source nothing is appended, and the check
        // after resumption adds the dash at most once. Repeating the clear() for Dash2 does no
        // harm, as no text has been collected by then.
        if (state == Dash2)
            textBuffer.clear();
        else if (state == TextDash && cur != u'-' && !atEnd())
            textBuffer.append(u'-');
    };
    if (resuming()) {
        state = popFrame();
        post();
    } else {
        state = Start;
    }
    for (;;) {
        // Tested before atEnd(), so a comment whose '>' is the last character of the source is
        // complete and does not suspend.
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnComment, state);
        const int input = cur == u'-' ? InDash : (cur == u'>' ? InGt : InOther);
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("error occurred while parsing comment");
        case Text:
            appendPlain<u'-', u'-', u'-'>(textBuffer);
            break;
        default: // Dash1, Dash2, TextDash, DashDash, Done
            advance();
            break;
        }
        post();
    }
}

// ---- names and name tokens -----------------------------------------------------------------

bool ZnXmlSimpleReaderState::parseName()
{
    enum : std::int8_t { Start, First, More, Done };
    static constexpr std::int8_t table[3][3] = {
        /* Start */ {First, Err, Err},
        /* First */ {More, More, Done},
        /* More  */ {More, More, Done},
    };
    // Chosen anew on each entry, including a resumed one, so the flag must keep its value while a
    // name is suspended.
    CharBuffer &target = nameIntoReference ? referenceBuffer : nameBuffer;
    int state;
    if (resuming()) {
        state = popFrame();
    } else {
        // Fast path: an ASCII name that ends inside the window, before a
        // character that is certainly no name character, is taken at once;
        // the table below would go First, More..., Done over it with the
        // same result. Anything else is left to the table.
        if (cur < 0x80 && asciiNameClass[cur] == NameClass::Start) {
            const char16_t *const end = scanAsciiName(inPtr, inEnd);
            // Both conditions are needed to be sure that the name ends here. A name that touches
            // the end of the window may go on in the next one, and a unit from 0x80 up may be a
            // name character. With "ab>" the name is "ab" and cur becomes '>', while "abé" goes to
            // the table.
            if (end < inEnd && *end < 0x80) {
                target.clear();
                appendCurrentAndRun(target, end);
                if (end > inPtr)
                    takeUnits(inPtr, end);
                advance();
                return true;
            }
        }
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnName, state);
        // The class itself is the column index, so the table depends on the numeric values of
        // NameClass: Start has to be 0 and Not has to be 2. Done does not advance, which leaves
        // the character after the name in cur for the caller.
        state = table[state][int(nameClass(cur, strict))];
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case First:
            // Cleared with the first character and not on entry, so a name resumed in the middle
            // keeps what it has collected.
            target.clear();
            target.append(cur);
            advance();
            break;
        case More:
            if (strict)
                appendRun(target, [](char16_t c) { return nameClass(c, true) != NameClass::Not; });
            else
                appendRun(target, [](char16_t c) {
                    // Units 0xFFFE and 0xFFFF end the run without being classified.
                    return c < 0x80 ? asciiNameClass[c] != NameClass::Not
                                    : c < 0xfffe && nameClass(c) != NameClass::Not;
                });
            break;
        default:
            break;
        }
    }
}

// Unlike parseName(), accepts any name character in first place, so "1a" is a valid token here but
// not a valid name. One character is enough, and none at all is an error. The result goes to
// nameBuffer whatever nameIntoReference says.
bool ZnXmlSimpleReaderState::parseNmtoken()
{
    enum : std::int8_t { Start, First, More, Done };
    static constexpr std::int8_t table[3][2] = {
        /* Start */ {First, Err},
        /* First */ {More, Done},
        /* More  */ {More, Done},
    };
    int state = resuming() ? popFrame() : Start;
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnNmtoken, state);
        state = table[state][nameClass(cur, strict) == NameClass::Not ? 1 : 0];
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case First:
            nameBuffer.clear();
            nameBuffer.append(cur);
            advance();
            break;
        case More:
            nameBuffer.append(cur);
            advance();
            break;
        default:
            break;
        }
    }
}

// ---- attributes ----------------------------------------------------------------------------

bool ZnXmlSimpleReaderState::parseAttribute()
{
    // The column InOther includes whitespace, so Name leads to Space for any unexpected character.
    // In "a!='1'" the '!' gives Space, skipWhitespace() finds nothing to skip, and the second
    // lookup of '!' reports the error.
    enum : std::int8_t { Start, Name, Space, Equals, Value };
    enum { InNameStart, InEquals, InQuot, InApos, InOther };
    static constexpr std::int8_t table[4][5] = {
        /* Start  */ {Name, Err, Err, Err, Err},
        /* Name   */ {Err, Equals, Err, Err, Space},
        /* Space  */ {Err, Equals, Err, Err, Err},
        /* Equals */ {Err, Err, Value, Value, Err},
    };
    // The name the element machine expects here, and whether it reads the
    // attribute in place; both hold for this call only.
    const NameEntry *const expected = expectedAttribute;
    // Taken and cleared before any return, so neither hint can leak into the next attribute. With
    // attributeInView lowered as well, a result reached through the tables or a resumed call is
    // always looked for in the buffers.
    expectedAttribute = nullptr;
    const bool allowView = attributeViewAllowed;
    attributeViewAllowed = false;
    attributeInView = false;
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        // No work follows a sub-call in this function, so inner is not consulted: the loop goes on
        // with the next lookup from the recorded state.
        if (!resumeInner(&inner))
            return recordSuspension(FnAttribute, state);
    } else {
        // Fast path: name = "value" with an ASCII name and a value without
        // references, all inside the window, is taken in one pass; the
        // tables of this function, parseName and parseAttValue would reach
        // the same buffers, position and locator over it. Whatever else
        // (a reference, '<', the window's end, a name that goes on past
        // ASCII) is left to the tables, which start afresh.
        const char16_t *const matchedEnd = matchWindowName(expected);
        const char16_t *nameEnd = matchedEnd;
        // Without a match for the expected name, any ASCII name will do. The scan starts at inPtr
        // because cur, the first character, has been checked already.
        if (!nameEnd && cur < 0x80 && asciiNameClass[cur] == NameClass::Start && inPtr < inEnd)
            nameEnd = scanAsciiName(inPtr, inEnd);
        if (nameEnd) {
            const char16_t *const end = inEnd;
            const char16_t *p = nameEnd;
            while (p < end && isSpace(*p))
                ++p;
            // A name that continues with a non-ASCII character fails here, since the scan stopped
            // at that character and it is neither whitespace nor '='.
            if (p < end && *p == u'=') {
                ++p;
                while (p < end && isSpace(*p))
                    ++p;
                if (p < end && (*p == u'"' || *p == u'\'')) {
                    const char16_t quote = *p;
                    const char16_t *const value = p + 1;
                    // Conforming mode also learns in the same pass whether
                    // the value holds whitespace that becomes spaces.
                    bool blank = false;
                    const char16_t *valueEnd;
                    if (__builtin_expect(conforming, 0))
                        valueEnd =
                            quote == u'"' ? scanValue<u'"'>(value, end, &blank) : scanValue<u'\''>(value, end, &blank);
                    else
                        valueEnd = quote == u'"' ? scanPlain<u'"', u'&', u'<'>(value, end)
                                                 : scanPlain<u'\'', u'&', u'<'>(value, end);
                    // Any other outcome means the window ended or the value needs the tables. So
                    // far only local pointers have moved, so the tables can start from the same
                    // cur and inPtr.
                    if (valueEnd < end && *valueEnd == quote) {
                        nameIntoReference = false;
                        // The view starts at inPtr - 1, so the unit there has to be the one in
                        // cur. With cur at the 'i' of id="x", the name is 2 units from inPtr - 1
                        // and the value is 1 unit.
                        if (allowView && valueEnd + 1 < end && inPtr[-1] == cur) {
                            // The element machine reads the name and the
                            // value in place: the advance below stays inside
                            // the window, which therefore stays unchanged
                            // until addAttribute() has read them.
                            attributeInView = true;
                            // The window is not modified, so whitespace in the value is still as
                            // written. This flag tells the reader of the view that it must become
                            // spaces, which the copying branch does at once.
                            viewNeedsBlank = blank;
                            viewEntry = expected && nameEnd == matchedEnd ? expected : nullptr;
                            viewName = inPtr - 1;
                            viewNameLength = nameEnd - viewName;
                            viewValue = value;
                            viewValueLength = valueEnd - value;
                        } else {
                            // Leaves the same result as parseName() and parseAttValue() would, so
                            // callers that read the buffers need not know which path was taken.
                            nameBuffer.clear();
                            appendCurrentAndRun(nameBuffer, nameEnd);
                            textBuffer.clear();
                            textBuffer.append(value, valueEnd - value);
                            if (blank)
                                textBuffer.blankWhitespaceFrom(0);
                        }
                        takeUnits(inPtr, valueEnd + 1);
                        advance();
                        return true;
                    }
                }
            }
        }
        state = Start;
    }
    for (;;) {
        if (state == Value)
            return true;
        if (atEnd())
            return suspendAtEnd(FnAttribute, state);
        int input;
        const char16_t c = cur;
        if (c == u'=')
            input = InEquals;
        else if (c == u'"')
            input = InQuot;
        else if (c == u'\'')
            input = InApos;
        else if (nameClass(c, strict) == NameClass::Start)
            input = InNameStart;
        else
            input = InOther;
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Name:
            nameIntoReference = false;
            if (!parseName())
                return recordSuspension(FnAttribute, state);
            break;
        case Space:
            if (!skipWhitespace())
                return recordSuspension(FnAttribute, state);
            break;
        case Equals:
            advance();
            // cur is the '=' until the advance above, and whitespace may follow it. If the skip
            // suspends, the recorded Equals state is still right afterwards, because the next
            // lookup expects the opening quote.
            if (!skipWhitespace())
                return recordSuspension(FnAttribute, state);
            break;
        case Value:
            if (!parseAttValue())
                return recordSuspension(FnAttribute, state);
            break;
        default:
            break;
        }
    }
}

bool ZnXmlSimpleReaderState::parseAttValue()
{
    // The opening quote selects the Dq or the Sq half of the table, and the other quote is then
    // plain text. The value "a&lt;'b" in double quotes runs DqOpen, DqChar, DqRef, DqChar, Done,
    // where the second DqChar takes 'b with its apostrophe in one run. A '<' is an error in both
    // halves.
    enum : std::int8_t { Start, DqOpen, DqRef, DqChar, SqOpen, SqRef, SqChar, Done };
    enum { InQuot, InApos, InAmp, InLt, InOther };
    static constexpr std::int8_t table[7][5] = {
        /* Start  */ {DqOpen, SqOpen, Err, Err, Err},
        /* DqOpen */ {Done, DqChar, DqRef, Err, DqChar},
        /* DqRef  */ {Done, DqChar, DqRef, Err, DqChar},
        /* DqChar */ {Done, DqChar, DqRef, Err, DqChar},
        /* SqOpen */ {SqChar, Done, SqRef, Err, SqChar},
        /* SqRef  */ {SqChar, Done, SqRef, Err, SqChar},
        /* SqChar */ {SqChar, Done, SqRef, Err, SqChar},
    };
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnAttValue, state);
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnAttValue, state);
        int input;
        switch (cur) {
        case u'"':
            input = InQuot;
            break;
        case u'\'':
            input = InApos;
            break;
        case u'&':
            input = InAmp;
            break;
        case u'<':
            input = InLt;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case DqOpen:
        case SqOpen:
            // Cleared only at the opening quote. Text runs and references then add to the same
            // buffer, also across suspensions.
            textBuffer.clear();
            advance();
            break;
        case DqChar:
        case SqChar: {
            // Marks where this run starts, so that blanking spares what is already there. With
            // a&#9;b, a tab and c, the referenced tab is at index 1 and from is 2 for the second
            // run. The written tab at index 3 becomes a space and the one at index 1 stays.
            const ZnSizeType from = textBuffer.size();
            if (state == DqChar)
                appendPlain<u'"', u'&', u'<'>(textBuffer);
            else
                appendPlain<u'\'', u'&', u'<'>(textBuffer);
            // Whitespace characters as written (or in entity text) become
            // spaces; those of character references stay.
            if (conforming)
                textBuffer.blankWhitespaceFrom(from);
            break;
        }
        case DqRef:
        case SqRef:
            // Set before every call, since the context is a shared member that parseReference()
            // takes no argument for.
            referenceContext = ReferenceContext::AttributeValue;
            if (!parseReference())
                return recordSuspension(FnAttValue, state);
            break;
        case Done:
            // Consumes the closing quote, so the caller continues with the character after the
            // value. The loop then returns before it tests atEnd().
            advance();
            break;
        default:
            break;
        }
    }
}
