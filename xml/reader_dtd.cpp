// The document type declaration: name, external identifier, internal subset
// with its markup declarations, entity and notation declarations; in strict
// mode also the external subset, conditional sections, and the texts of
// parameter entities referenced between declarations, each read whole.
// Covered by tests/xml/test_dtd.cpp and tests/xml/test_strict_dtd.cpp.

#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

// No state table has a row for this value, so a switch must return on Err before the loop indexes
// the table again.
constexpr std::int8_t Err = -1;

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// PubidChar: space, CR, LF, ASCII letters and digits, and -'()+,./:=?;!*#@$_%
inline bool isPubidChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    // strchr also finds the terminating zero, so a zero unit is ruled out first. The bound keeps
    // the conversion to char from folding other units onto ASCII: 0x0120 would become 0x20 and
    // pass as a space.
    return c != 0 && c < 0x80 && std::strchr(" \r\n-'()+,./:=?;!*#@$_%", int(c)) != nullptr;
}

} // namespace

bool ZnXmlSimpleReaderState::reportDtdStart()
{
    // Without a lexical handler this succeeds and leaves the flag alone. Callers read false as a
    // stop asked for by the handler.
    if (dtdStartReported || !lexicalHnd)
        return true;
    // Both '[' and the final '>' lead here; the flag, set ahead of the call, keeps startDTD to one
    // report per declaration.
    dtdStartReported = true;
    if (!lexicalHnd->startDTD(doctypeName, scannedPublicId, scannedSystemId))
        return handlerStop(lexicalHnd);
    return true;
}

// Entered with cur on the 'D' of DOCTYPE and left with cur after the closing '>'. The state names
// the step last taken; the class of cur picks the next one from the table. When data runs out, the
// state goes on the resume stack and the next call carries on from it. For '<!DOCTYPE a [ ]>' the
// path is Keyword, Space1, Name, Space2, SubsetOpen, SubsetOpenDone, SubsetClose, Done.
bool ZnXmlSimpleReaderState::parseDoctypeDecl()
{
    enum : std::int8_t {
        Start,
        Keyword,
        Space1,
        Name,
        Space2,
        ExternalId,
        Space3,
        SubsetOpen,
        SubsetOpenDone,
        PeRef,
        Markup,
        Space4,
        SubsetClose,
        Done
    };
    enum { InSpace, InD, InPS, InLBracket, InRBracket, InPercent, InGt, InOther };
    // Rows follow the order of the state enumerators and columns that of the input classes, so a
    // change to either enum must be made here too. Done has no row because the loop returns before
    // looking it up.
    static constexpr std::int8_t table[13][8] = {
        /* Start          */ {Err, Keyword, Err, Err, Err, Err, Err, Err},
        /* Keyword        */ {Space1, Err, Err, Err, Err, Err, Err, Err},
        /* Space1         */ {Err, Name, Name, Err, Err, Err, Err, Name},
        /* Name           */ {Space2, Err, ExternalId, SubsetOpen, Err, Err, Done, Err},
        /* Space2         */ {Err, Err, ExternalId, SubsetOpen, Err, Err, Done, Err},
        /* ExternalId     */ {Space3, Err, Err, SubsetOpen, Err, Err, Done, Err},
        /* Space3         */ {Err, Err, Err, SubsetOpen, Err, Err, Done, Err},
        /* SubsetOpen     */ {Err, Err, Err, Err, SubsetClose, PeRef, Err, Markup},
        /* SubsetOpenDone */ {Err, Err, Err, Err, SubsetClose, PeRef, Err, Markup},
        /* PeRef          */ {Space4, Err, Err, Err, SubsetClose, PeRef, Err, Markup},
        /* Markup         */ {Space4, Err, Err, Err, SubsetClose, PeRef, Err, Markup},
        /* Space4         */ {Err, Err, Err, Err, SubsetClose, PeRef, Err, Markup},
        /* SubsetClose    */ {Err, Err, Err, Err, Err, Err, Done, Err},
    };
    int state;
    // Each of these also runs on resumption; all are idempotent.
    auto post = [&]() -> bool {
        switch (state) {
        // Taken over now, because the names of entities and notations declared in the subset go
        // through the same nameBuffer.
        case Name:
            doctypeName = nameBuffer.value();
            return true;
        // Entity and notation declarations in the subset overwrite the scanned identifiers, while
        // the external subset is loaded only at the final '>'. The document's own pair is
        // therefore put aside here.
        case ExternalId:
            documentPublicId = scannedPublicId;
            documentSystemId = scannedSystemId;
            externalSubsetNamed = true;
            return true;
        // Moving to the twin state makes the step safe to repeat: a later resumption finds
        // SubsetOpenDone, which has the same table row but no action. The report has to come
        // before the first declaration, as it passes on the scanned identifiers that declarations
        // overwrite.
        case SubsetOpen:
            state = SubsetOpenDone;
            return reportDtdStart();
        case PeRef:
            // Strict mode: the entity's text, pushed between declarations,
            // is read here whole, and the subset goes on after the reference.
            if (!declSepPending)
                return true;
            // Cleared before the text is read, so that a resumption in state PeRef does not read
            // it again. parseSubsetDecls turns running out of data into an error, so a false
            // result needs no suspension record.
            declSepPending = false;
            if (!parseSubsetDecls())
                return false;
            // parseSubsetDecls returns with cur still on the end marker of the text it removed;
            // this step fetches the character after the reference.
            advance();
            return true;
        default:
            return true;
        }
    };
    // An inner function records its frame before its caller does, so frames come off outermost
    // first: this function takes its own state, then resumeInner continues the call that was cut
    // short.
    if (resuming()) {
        state = popFrame();
        bool inner;
        // The value of inner is not consulted here, since post may run again without harm. On
        // failure the same state is recorded again for the next attempt.
        if (!resumeInner(&inner))
            return recordSuspension(FnDoctypeDecl, state);
        if (!post())
            return false;
    } else {
        // The identifiers are cleared because '<!DOCTYPE a>' never reaches parseExternalId, and
        // startDTD would otherwise be given values left from earlier parsing.
        dtdStartReported = false;
        scannedPublicId = ZnString();
        scannedSystemId = ZnString();
        declSepPending = false;
        peInMarkup = false;
        state = Start;
    }
    for (;;) {
        // Tested ahead of atEnd, so a finished declaration returns at once even when its '>' was
        // the last character available.
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnDoctypeDecl, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'D':
            input = InD;
            break;
        // These letters begin PUBLIC and SYSTEM after the name, but may just as well begin the
        // name itself, which is why the Space1 row sends this class to Name.
        case u'P':
        case u'S':
            input = InPS;
            break;
        case u'[':
            input = InLBracket;
            break;
        case u']':
            input = InRBracket;
            break;
        case u'%':
            input = InPercent;
            break;
        case u'>':
            input = InGt;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("error occurred while parsing document type definition");
        case Keyword:
            setLiteral(u"DOCTYPE");
            if (!matchLiteral())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Space1:
        case Space2:
        case Space3:
        case Space4:
            if (!skipWhitespace())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Name:
            nameIntoReference = false;
            if (!parseName())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case ExternalId:
            // A document type needs a system literal after a public one, so PUBLIC with a single
            // literal is refused by parseExternalId.
            publicIdAlone = false;
            if (!parseExternalId())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case SubsetOpen:
            advance();
            if (!skipWhitespace())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case PeRef:
            parameterReferenceSeen = true;
            peReferenceContext = PEReferenceContext::DTD;
            if (!parsePEReference())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Markup:
            // Strict mode reads every declaration: the entity text stack's
            // depth limit and the expansion budget bound what references do.
            if (!strict && internalParameterEntities.size() > 2)
                return reportError("DTD parsing exceeded recursion limit of 2.");
            if (!parseMarkupDecl())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case SubsetClose:
            // Whitespace after ']' is taken in the same step, which leaves '>' as the one input
            // the SubsetClose row accepts.
            advance();
            if (!skipWhitespace())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Done:
            // The external subset is read after the internal one, so for an entity declared in
            // both the internal declaration comes first and is the one kept. It is also read
            // before endDTD, so its declarations are reported inside the DTD.
            if (strict && externalSubsetNamed && entityRes) {
                if (!reportDtdStart() || !parseExternalSubset())
                    return false;
            }
            // Covers a declaration without '[', where startDTD has not gone out yet; otherwise the
            // flag makes this call do nothing.
            if (lexicalHnd) {
                if (!reportDtdStart())
                    return false;
                if (!lexicalHnd->endDTD())
                    return handlerStop(lexicalHnd);
            }
            // Right in both cases: if no external text was read, cur is still the '>'; if one was,
            // cur is that text's end marker, and the next character is the one after '>'.
            advance();
            break;
        default:
            break;
        }
        if (!post())
            return false;
    }
}

// Reads SYSTEM with one literal or PUBLIC with one or two, and leaves the results in
// scannedSystemId and scannedPublicId, both null at the start. After a system literal cur stands
// behind the closing quote. When PUBLIC has one literal, cur stays on the character that showed no
// second one follows, for the caller to judge.
bool ZnXmlSimpleReaderState::parseExternalId()
{
    enum : std::int8_t {
        Start,
        SystemKeyword,
        SystemSpace,
        SysAposOpen,
        SysAposChar,
        SysQuotOpen,
        SysQuotChar,
        PublicKeyword,
        PublicSpace,
        PubAposOpen,
        PubAposChar,
        PubQuotOpen,
        PubQuotChar,
        PublicClose,
        PublicSpace2,
        PublicOnly,
        Done
    };
    enum { InApos, InQuot, InS, InP, InSpace, InOther };
    // For 'PUBLIC "a" "b"' the path is PublicKeyword, PublicSpace, PubQuotOpen, PubQuotChar,
    // PublicClose, PublicSpace2, SysQuotOpen, SysQuotChar, Done. An empty literal goes from its
    // Open state straight to the closing one. The two final states, PublicOnly and Done, have no
    // row.
    static constexpr std::int8_t table[15][6] = {
        /* Start         */ {Err, Err, SystemKeyword, PublicKeyword, Err, Err},
        /* SystemKeyword */ {Err, Err, Err, Err, SystemSpace, Err},
        /* SystemSpace   */ {SysAposOpen, SysQuotOpen, Err, Err, Err, Err},
        /* SysAposOpen   */ {Done, SysAposChar, SysAposChar, SysAposChar, SysAposChar, SysAposChar},
        /* SysAposChar   */ {Done, SysAposChar, SysAposChar, SysAposChar, SysAposChar, SysAposChar},
        /* SysQuotOpen   */ {SysQuotChar, Done, SysQuotChar, SysQuotChar, SysQuotChar, SysQuotChar},
        /* SysQuotChar   */ {SysQuotChar, Done, SysQuotChar, SysQuotChar, SysQuotChar, SysQuotChar},
        /* PublicKeyword */ {Err, Err, Err, Err, PublicSpace, Err},
        /* PublicSpace   */ {PubAposOpen, PubQuotOpen, Err, Err, Err, Err},
        /* PubAposOpen   */ {PublicClose, Err, PubAposChar, PubAposChar, PubAposChar, PubAposChar},
        /* PubAposChar   */ {PublicClose, Err, PubAposChar, PubAposChar, PubAposChar, PubAposChar},
        /* PubQuotOpen   */ {Err, PublicClose, PubQuotChar, PubQuotChar, PubQuotChar, PubQuotChar},
        /* PubQuotChar   */ {Err, PublicClose, PubQuotChar, PubQuotChar, PubQuotChar, PubQuotChar},
        /* PublicClose   */ {PublicOnly, PublicOnly, PublicOnly, PublicOnly, PublicSpace2, PublicOnly},
        /* PublicSpace2  */ {SysAposOpen, SysQuotOpen, PublicOnly, PublicOnly, PublicOnly, PublicOnly},
    };
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnExternalId, state);
    } else {
        scannedSystemId = ZnString();
        scannedPublicId = ZnString();
        state = Start;
    }
    for (;;) {
        if (state == Done || state == PublicOnly)
            return true;
        // This also applies after a closed public literal: whether a system literal follows cannot
        // be known until another character arrives.
        if (atEnd())
            return suspendAtEnd(FnExternalId, state);
        int input;
        const char16_t c = cur;
        if (c == u'\'')
            input = InApos;
        else if (c == u'"')
            input = InQuot;
        else if (c == u'S')
            input = InS;
        else if (c == u'P')
            input = InP;
        else if (isSpace(c))
            input = InSpace;
        else
            input = InOther;
        // An apostrophe is a PubidChar, so a double-quoted public literal may hold one.
        if (input == InApos && strict && (state == PubQuotOpen || state == PubQuotChar))
            state = PubQuotChar;
        else
            state = table[state][input];
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case SystemKeyword:
            setLiteral(u"SYSTEM");
            if (!matchLiteral())
                return recordSuspension(FnExternalId, state);
            break;
        case PublicKeyword:
            setLiteral(u"PUBLIC");
            if (!matchLiteral())
                return recordSuspension(FnExternalId, state);
            break;
        case SystemSpace:
        case PublicSpace:
            if (!skipWhitespace())
                return recordSuspension(FnExternalId, state);
            break;
        // The buffer is emptied at the opening quote, so an empty literal yields an empty value
        // and not the text of an earlier one.
        case SysAposOpen:
        case SysQuotOpen:
        case PubAposOpen:
        case PubQuotOpen:
            textBuffer.clear();
            advance();
            break;
        case SysAposChar:
            // The run also ends at 0xfffe and 0xffff. What stopped it becomes cur, and the next
            // round classifies it; for the closing quote that means Done.
            appendRun(textBuffer, [](char16_t u) { return u != u'\'' && u < 0xfffe; });
            break;
        case SysQuotChar:
            appendRun(textBuffer, [](char16_t u) { return u != u'"' && u < 0xfffe; });
            break;
        case PubAposChar:
        case PubQuotChar:
            // The predicates below merely end a run at a character that is not allowed. It then
            // comes back as cur in the next round, where this test turns it into an error.
            if (strict) {
                if (!isPubidChar(cur))
                    return reportError("invalid public identifier");
                // '"' is no PubidChar, so only the apostrophe needs a test of its own.
                if (state == PubAposChar)
                    appendRun(textBuffer, [](char16_t u) { return u != u'\'' && isPubidChar(u); });
                else
                    appendRun(textBuffer, [](char16_t u) { return isPubidChar(u); });
                break;
            }
            // Outside strict mode either quote ends the run, and the table accepts only the one
            // that opened the literal: "it's" in double quotes is an error here, while strict mode
            // takes it.
            appendRun(textBuffer, [](char16_t u) { return u != u'\'' && u != u'"' && u < 0xfffe; });
            break;
        case PublicClose:
            advance();
            break;
        case PublicSpace2:
            // Must be saved before the system literal, whose opening quote clears the buffer that
            // both literals share.
            scannedPublicId = publicIdValue();
            if (!skipWhitespace())
                return recordSuspension(FnExternalId, state);
            break;
        // Reached from PublicClose when something other than whitespace follows, or from
        // PublicSpace2 when no quote does. The character is not taken, so a caller that allows
        // this form still sees, say, the '>' that ends its declaration.
        case PublicOnly:
            if (!publicIdAlone)
                return reportError("unexpected character");
            scannedPublicId = publicIdValue();
            break;
        case Done:
            scannedSystemId = textBuffer.copy();
            advance();
            break;
        default:
            break;
        }
    }
}

// Entered with cur on '<'. Just enough characters are taken to tell the declarations apart, then
// the matching function reads the rest including the end. For '<!ENTITY' the path is Open, Bang,
// BangE, Entity, and parseEntityDecl starts on the 'N', because the 'E' was already needed to
// choose between ELEMENT and ENTITY.
bool ZnXmlSimpleReaderState::parseMarkupDecl()
{
    // The order carries meaning: Pi and later states are final and have no table row, and Attlist
    // and later ones are the declarations in which parameter entity references may be recognised.
    // New states must respect both groups.
    enum : std::int8_t { Start, Open, Bang, BangE, Pi, Comment, Attlist, Element, Entity, Notation };
    enum { InLt, InQuestion, InBang, InDash, InA, InE, InL, InN, InOther };
    static constexpr std::int8_t table[4][9] = {
        /* Start */ {Open, Err, Err, Err, Err, Err, Err, Err, Err},
        /* Open  */ {Err, Pi, Bang, Err, Err, Err, Err, Err, Err},
        /* Bang  */ {Err, Err, Err, Comment, Attlist, BangE, Err, Notation, Err},
        /* BangE */ {Err, Err, Err, Err, Err, Err, Element, Entity, Err},
    };
    int state;
    auto post = [&]() -> bool {
        // Instructions and comments are reported here, once their text is complete, whether it was
        // read in one go or over several resumptions. The other declarations report from within
        // their own functions.
        if (state == Pi)
            return reportPI();
        if (state == Comment)
            return reportComment();
        return true;
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        // The flag does not outlive a suspension, as it is cleared whenever a declaration function
        // returns. It is set again here for a resumed declaration, but not for an instruction or a
        // comment, where '%' is ordinary text.
        peInMarkup = strict && state >= Attlist;
        const bool resumed = resumeInner(&inner);
        peInMarkup = false;
        if (!resumed)
            return recordSuspension(FnMarkupDecl, state);
        if (inner && !post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        // The function that was called has already read through to the end of the construct, so
        // nothing is left to take here.
        if (state >= Pi)
            return true;
        if (atEnd())
            return suspendAtEnd(FnMarkupDecl, state);
        int input;
        switch (cur) {
        case u'<':
            input = InLt;
            break;
        case u'?':
            input = InQuestion;
            break;
        case u'!':
            input = InBang;
            break;
        case u'-':
            input = InDash;
            break;
        case u'A':
            input = InA;
            break;
        case u'E':
            input = InE;
            break;
        case u'L':
            input = InL;
            break;
        case u'N':
            input = InN;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        bool ok = true;
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case Open:
        case Bang:
        case BangE:
            advance();
            break;
        case Pi:
            // An XML declaration has no place between markup declarations.
            declarationAllowed = false;
            ok = parsePI();
            break;
        case Comment:
            ok = parseComment();
            break;
        case Attlist:
            // Set for the length of the call only, and cleared on failure too, so that a later
            // comment or instruction does not run with it; the resumption code above restores it.
            peInMarkup = strict;
            ok = parseAttlistDecl();
            peInMarkup = false;
            break;
        case Element:
            peInMarkup = strict;
            ok = parseElementDecl();
            peInMarkup = false;
            break;
        case Entity:
            peInMarkup = strict;
            ok = parseEntityDecl();
            peInMarkup = false;
            break;
        case Notation:
            peInMarkup = strict;
            ok = parseNotationDecl();
            peInMarkup = false;
            break;
        default:
            break;
        }
        if (!ok)
            return recordSuspension(FnMarkupDecl, state);
        if (!post())
            return false;
    }
}

// Reads general and parameter entity declarations from the 'N' of ENTITY through the '>'. A '%'
// after the keyword selects the second half of the states: '% p "v">' goes through Percent,
// PeSpace1, PeName, PeSpace2, PeValue, PeValueDone, Done. The name waits in nameBuffer until the
// value or identifier is complete, and then the entity is stored and reported.
bool ZnXmlSimpleReaderState::parseEntityDecl()
{
    // The states ending in Done right after a sub-call's state mark that its action has been
    // carried out. The post step sets them; the table never leads to them. Each pair has equal
    // rows, so parsing goes on alike, but a suspension after the action cannot cause it to run
    // twice.
    enum : std::int8_t {
        Start,
        Keyword,
        Space1,
        Name,
        Space2,
        Value,
        ValueDone,
        ExternalId,
        Space3,
        Ndata,
        Space4,
        NotationName,
        NotationNameDone,
        Percent,
        PeSpace1,
        PeName,
        PeSpace2,
        PeValue,
        PeValueDone,
        PeExternalId,
        PeExternalIdDone,
        SpaceEnd,
        Done,
        ExternalDone
    };
    enum { InSpace, InPercent, InQuote, InGt, InN, InOther };
    // In Space2 a quote means a literal value and most other characters are left to
    // parseExternalId, which refuses what does not begin an identifier. In Space1 and Space4 the
    // letter 'N' must lead to a name, since it is special only where ENTITY or NDATA may begin.
    static constexpr std::int8_t table[22][6] = {
        /* Start            */ {Err, Err, Err, Err, Keyword, Err},
        /* Keyword          */ {Space1, Err, Err, Err, Err, Err},
        /* Space1           */ {Err, Percent, Err, Err, Name, Name},
        /* Name             */ {Space2, Err, Err, Err, Err, Err},
        /* Space2           */ {Err, Err, Value, Err, Err, ExternalId},
        /* Value            */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* ValueDone        */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* ExternalId       */ {Space3, Err, Err, ExternalDone, Err, Err},
        /* Space3           */ {Err, Err, Err, ExternalDone, Ndata, Err},
        /* Ndata            */ {Space4, Err, Err, Err, Err, Err},
        /* Space4           */ {Err, Err, Err, Err, NotationName, NotationName},
        /* NotationName     */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* NotationNameDone */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* Percent          */ {PeSpace1, Err, Err, Err, Err, Err},
        /* PeSpace1         */ {Err, Err, Err, Err, PeName, PeName},
        /* PeName           */ {PeSpace2, Err, Err, Err, Err, Err},
        /* PeSpace2         */ {Err, Err, PeValue, Err, Err, PeExternalId},
        /* PeValue          */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* PeValueDone      */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* PeExternalId     */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* PeExternalIdDone */ {SpaceEnd, Err, Err, Done, Err, Err},
        /* SpaceEnd         */ {Err, Err, Err, Done, Err, Err},
    };
    int state;
    // The declaration actions, once each, when the sub-call completes.
    auto post = [&]() -> bool {
        const int was = state;
        switch (was) {
        case Value:
            state = ValueDone;
            break;
        case NotationName:
            state = NotationNameDone;
            break;
        case PeValue:
            state = PeValueDone;
            break;
        case PeExternalId:
            state = PeExternalIdDone;
            break;
        // With namespace processing, entity names may not contain colons. The name is tested as
        // soon as it is complete, before anything is stored under it.
        case Name:
        case PeName:
            if (strict && processNamespaces && containsColon(nameBuffer.data(), nameBuffer.size()))
                return reportError("colon in entity name");
            return true;
        default:
            return true;
        }
        const ZnString n = nameBuffer.copy(); // kept in the maps
        // General and parameter entities are separate sets of names, so '%a;' and '&a;' may both
        // be declared; this flag picks the set to search.
        const bool general = was == Value || was == NotationName;
        // The first declaration of a name is binding. A repeated one is still parsed to its end,
        // but is neither stored nor reported, and is no error.
        if (entityAlreadyDeclared(n, !general))
            return true;
        // Reached only for a declaration that takes effect, so a repeat in external text does not
        // mark an entity that the internal subset declared first.
        if (strict && general && (withinParameterText() || withinExternalText()))
            entitiesDeclaredOutside.insert(n, true);
        switch (was) {
        case Value: {
            ZnString message;
            // A true result is the failure case and supplies the message. The check comes before
            // this entity is stored; the entity itself is added to unmeasuredEntities below.
            if (checkEntityExpansion(&message))
                return reportError(message);
            const ZnString value = textBuffer.copy();
            internalGeneralEntities.insert(n, value);
            unmeasuredEntities.push_back(n);
            if (declHnd && !declHnd->internalEntityDecl(n, value))
                return handlerStop(declHnd);
            return true;
        }
        case NotationName: {
            // The notation name was directed into referenceBuffer, because nameBuffer still holds
            // the name of the entity.
            const ZnString notation = referenceBuffer.copy();
            externalGeneralEntities.insert(n, ExternalEntity{scannedPublicId, scannedSystemId, notation});
            if (dtdHnd && !dtdHnd->unparsedEntityDecl(n, scannedPublicId, scannedSystemId, notation))
                return handlerStop(dtdHnd);
            return true;
        }
        case PeValue: {
            const ZnString value = textBuffer.copy();
            internalParameterEntities.insert(n, value);
            // The '%' in front lets the handler tell a parameter entity from a general one with
            // the same name.
            if (declHnd && !declHnd->internalEntityDecl(ZnString(u"%") + n, value))
                return handlerStop(declHnd);
            return true;
        }
        default: { // PeExternalId
            externalParameterEntities.insert(n, ExternalParameterEntity{scannedPublicId, scannedSystemId});
            if (declHnd && !declHnd->externalEntityDecl(ZnString(u"%") + n, scannedPublicId, scannedSystemId))
                return handlerStop(declHnd);
            return true;
        }
        }
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        // The flag must be off again if the interrupted step was the whitespace after the keyword,
        // where '%' declares a parameter entity. It is put back before the result is looked at, so
        // the remaining steps run with the caller's setting.
        const bool references = peInMarkup;
        if (state == Space1)
            peInMarkup = false;
        const bool resumed = resumeInner(&inner);
        peInMarkup = references;
        if (!resumed)
            return recordSuspension(FnEntityDecl, state);
        // If the data ended between two steps, no sub-call was finished and the action belonging
        // to the state has already run; inner keeps it from running again.
        if (inner && !post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done || state == ExternalDone)
            return true;
        if (atEnd())
            return suspendAtEnd(FnEntityDecl, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'%':
            input = InPercent;
            break;
        case u'"':
        case u'\'':
            input = InQuote;
            break;
        case u'>':
            input = InGt;
            break;
        case u'N':
            input = InN;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        bool ok = true;
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case Keyword:
            // The leading 'E' was taken by parseMarkupDecl.
            setLiteral(u"NTITY");
            ok = matchLiteral();
            break;
        case Space1: {
            // A '%' after the keyword declares a parameter entity.
            const bool references = peInMarkup;
            peInMarkup = false;
            ok = skipWhitespace();
            // Put back rather than left off, because the whitespace further on in the declaration
            // may hold references.
            peInMarkup = references;
            break;
        }
        case Space2:
        case Space3:
        case Space4:
        case PeSpace1:
        case PeSpace2:
        case SpaceEnd:
            ok = skipWhitespace();
            break;
        case Name:
        case PeName:
            nameIntoReference = false;
            ok = parseName();
            break;
        case Value:
        case ValueDone:
            state = Value;
            ok = parseEntityValue();
            break;
        case PeValue:
        case PeValueDone:
            state = PeValue;
            ok = parseEntityValue();
            break;
        case ExternalId:
            publicIdAlone = false;
            ok = parseExternalId();
            break;
        case PeExternalId:
        case PeExternalIdDone:
            state = PeExternalId;
            publicIdAlone = false;
            ok = parseExternalId();
            break;
        case Ndata:
            setLiteral(u"NDATA");
            ok = matchLiteral();
            break;
        case NotationName:
        case NotationNameDone:
            state = NotationName;
            // Keeps the entity name in nameBuffer intact; parseName writes the notation name to
            // referenceBuffer instead.
            nameIntoReference = true;
            ok = parseName();
            break;
        case Percent:
        case Done:
            advance();
            break;
        // An external general entity is settled only at '>', because NDATA may still follow the
        // identifier: 'SYSTEM "a">' ends here as a parsed entity, while 'SYSTEM "a" NDATA gif>'
        // goes through NotationName and is stored as an unparsed one. No sub-call is involved, so
        // the action is done in place and not in post.
        case ExternalDone: {
            // Taken at the '>', which may be the last character of the text.
            const bool outside = strict && (withinParameterText() || withinExternalText());
            advance();
            const ZnString n = nameBuffer.value();
            if (!entityAlreadyDeclared(n, false)) {
                if (outside)
                    entitiesDeclaredOutside.insert(n, true);
                // The null notation is what distinguishes a parsed entity from an unparsed one in
                // this map.
                externalGeneralEntities.insert(n, ExternalEntity{scannedPublicId, scannedSystemId, ZnString()});
                if (declHnd && !declHnd->externalEntityDecl(n, scannedPublicId, scannedSystemId))
                    return handlerStop(declHnd);
            }
            break;
        }
        default:
            break;
        }
        if (!ok)
            return recordSuspension(FnEntityDecl, state);
        if (!post())
            return false;
    }
}

// Collects the literal in textBuffer without its quotes and leaves cur behind the closing one.
// Storing the value is up to parseEntityDecl, which must do so before another literal clears the
// buffer.
bool ZnXmlSimpleReaderState::parseEntityValue()
{
    enum : std::int8_t { Start, QuotOpen, QuotChar, QuotPeRef, QuotRef, AposOpen, AposChar, AposPeRef, AposRef, Done };
    enum { InQuot, InApos, InAmp, InPercent, InOther };
    // The rows form two mirrored halves, one for each opening quote, so the other kind of quote is
    // plain text: "a'b" between double quotes goes through QuotOpen and QuotChar to Done and gives
    // a'b.
    static constexpr std::int8_t table[9][5] = {
        /* Start     */ {QuotOpen, AposOpen, Err, Err, Err},
        /* QuotOpen  */ {Done, QuotChar, QuotRef, QuotPeRef, QuotChar},
        /* QuotChar  */ {Done, QuotChar, QuotRef, QuotPeRef, QuotChar},
        /* QuotPeRef */ {Done, QuotChar, QuotRef, QuotPeRef, QuotChar},
        /* QuotRef   */ {Done, QuotChar, QuotRef, QuotPeRef, QuotChar},
        /* AposOpen  */ {AposChar, Done, AposRef, AposPeRef, AposChar},
        /* AposChar  */ {AposChar, Done, AposRef, AposPeRef, AposChar},
        /* AposPeRef */ {AposChar, Done, AposRef, AposPeRef, AposChar},
        /* AposRef   */ {AposChar, Done, AposRef, AposPeRef, AposChar},
    };
    int state;
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnEntityValue, state);
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnEntityValue, state);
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
        case u'%':
            input = InPercent;
            break;
        default:
            input = InOther;
            break;
        }
        state = table[state][input];
        switch (state) {
        case Err:
            return reportError("letter is expected");
        case QuotOpen:
        case AposOpen:
            textBuffer.clear();
            advance();
            break;
        case QuotChar:
        case AposChar:
            textBuffer.append(cur);
            advance();
            break;
        case QuotPeRef:
        case AposPeRef:
            // XML allows references inside markup declarations in external text only. The test
            // looks at where the text being read comes from, so a declaration read from an
            // external parameter entity may use them even if the internal subset refers to that
            // entity.
            if (strict && !withinExternalText())
                return reportError("parameter entity reference in a markup declaration of the internal subset");
            peReferenceContext = PEReferenceContext::EntityValue;
            if (!parsePEReference())
                return recordSuspension(FnEntityValue, state);
            break;
        case QuotRef:
        case AposRef:
            referenceContext = ReferenceContext::EntityValue;
            if (!parseReference())
                return recordSuspension(FnEntityValue, state);
            break;
        case Done:
            advance();
            break;
        default:
            break;
        }
    }
}

// Entered with cur on the 'N' of NOTATION. The declaration is reported when its identifier is
// complete, before the '>' has been seen. Nothing is stored here, so a name declared twice is
// reported twice.
bool ZnXmlSimpleReaderState::parseNotationDecl()
{
    enum : std::int8_t { Start, Keyword, Space1, Name, Space2, ExternalId, ExternalIdDone, Space3, Done };
    enum { InSpace, InGt, InN, InOther };
    // Name and Space2 may lead to Done without an identifier. Strict mode refuses that in the
    // loop; otherwise '<!NOTATION n>' is accepted and no handler is told of it.
    static constexpr std::int8_t table[8][4] = {
        /* Start          */ {Err, Err, Keyword, Err},
        /* Keyword        */ {Space1, Err, Err, Err},
        /* Space1         */ {Err, Err, Name, Name},
        /* Name           */ {Space2, Done, Err, Err},
        /* Space2         */ {Err, Done, ExternalId, ExternalId},
        /* ExternalId     */ {Space3, Done, Err, Err},
        /* ExternalIdDone */ {Space3, Done, Err, Err},
        /* Space3         */ {Err, Done, Err, Err},
    };
    int state;
    auto post = [&]() -> bool {
        if (state == Name && strict && processNamespaces && containsColon(nameBuffer.data(), nameBuffer.size()))
            return reportError("colon in notation name");
        if (state != ExternalId)
            return true;
        // The state changes before the handler is called, so a suspension between here and the '>'
        // does not report the notation again.
        state = ExternalIdDone;
        if (dtdHnd && !dtdHnd->notationDecl(nameBuffer.value(), scannedPublicId, scannedSystemId))
            return handlerStop(dtdHnd);
        return true;
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnNotationDecl, state);
        if (inner && !post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
        if (state == Done)
            return true;
        if (atEnd())
            return suspendAtEnd(FnNotationDecl, state);
        int input;
        switch (cur) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
            input = InSpace;
            break;
        case u'>':
            input = InGt;
            break;
        case u'N':
            input = InN;
            break;
        default:
            input = InOther;
            break;
        }
        // Held apart from state because the strict check needs both the step being left and the
        // one being entered.
        const int next = table[state][input];
        if (next == Done && strict && (state == Name || state == Space2))
            return reportError("external identifier expected in notation declaration");
        state = next;
        bool ok = true;
        switch (state) {
        case Err:
            return reportError("unexpected character");
        case Keyword:
            setLiteral(u"NOTATION");
            ok = matchLiteral();
            break;
        case Space1:
        case Space2:
        case Space3:
            ok = skipWhitespace();
            break;
        case Name:
            nameIntoReference = false;
            ok = parseName();
            break;
        case ExternalId:
        case ExternalIdDone:
            state = ExternalId;
            // A notation, unlike an entity, may have a public identifier alone. For 'PUBLIC "x" >'
            // parseExternalId has also taken the space by the time it returns, so the '>' leads
            // directly from here to Done.
            publicIdAlone = true;
            ok = parseExternalId();
            break;
        case Done:
            advance();
            break;
        default:
            break;
        }
        if (!ok)
            return recordSuspension(FnNotationDecl, state);
        if (!post())
            return false;
    }
}

// ---- strict mode: the external subset and conditional sections ------------------------------------

bool ZnXmlSimpleReaderState::parseExternalSubset()
{
    ZnString text;
    bool stopped = false;
    // If nothing was loaded, stopped decides: when it is set, parsing ends; when not, the document
    // goes on without its external subset and cur has not moved.
    if (!loadExternalEntity(documentPublicId, documentSystemId, &text, &stopped))
        return !stopped;
    // The text is read whole from the entity text stack; its end marker
    // keeps it from running into the document, so what it leaves open fails.
    text.append(ZnChar(ZnXmlInputSource::EndOfDocument));
    // The name by which SAX lexical handlers know the external subset.
    const ZnString name(u"[dtd]");
    entityTextStack.push_back(EntityText{name, text, 0, false, true});
    // Empties the current input window, so that the advance() below reads from the text just
    // pushed. That call replaces the '>' in cur with the text's first character, where
    // parseSubsetDecls expects to start.
    inEnd = inPtr;
    sourceCharacters += text.size(); // read as the document's own text is
    if (reportEntityBoundaries && lexicalHnd && !lexicalHnd->startEntity(name))
        return handlerStop(lexicalHnd);
    advance();
    if (!parseSubsetDecls())
        return false;
    if (reportEntityBoundaries && lexicalHnd && !lexicalHnd->endEntity(name))
        return handlerStop(lexicalHnd);
    return true;
}

// extSubsetDecl: markup declarations, conditional sections, references
// between declarations and whitespace, read from the text on top of the
// entity text stack up to its end marker, which is taken (the caller reads
// on). The texts of references between declarations and INCLUDE sections
// nest in subsetLevels, not natively; IGNORE sections are counted through.
// All of it is entity text, so it never waits for more of the source.
bool ZnXmlSimpleReaderState::parseSubsetDecls()
{
    // The text must already be on the entity text stack with cur as its first character. A level
    // stands for a text being read or, with include set, for an open INCLUDE section within it.
    // Because the list is cleared here, nested texts must be handled by the loop and not by
    // calling this function again.
    subsetLevels.clear();
    subsetLevels.push_back(SubsetLevel{entityTextStack.size(), false});
    // Whether the text cur was read from goes on with these units.
    auto followedBy = [this](const char16_t *units, ZnSizeType n) {
        // The position is that of the unit after cur. Only the top text is examined, so a
        // delimiter such as '<![' has to lie within one text and cannot be pieced together across
        // a reference's end.
        const EntityText &t = entityTextStack.back();
        if (t.text.size() - t.position < n)
            return false;
        for (ZnSizeType i = 0; i < n; ++i)
            if (t.text.utf16()[t.position + i] != units[i])
                return false;
        return true;
    };
    // A parse function stopped: only an error or a handler's stop may end
    // the subset, never the end of the data.
    auto stop = [this](std::size_t frames) {
        // A failure that has already been reported is passed on unchanged.
        if (failed)
            return false;
        // The functions that gave up have recorded frames for a resumption that will not happen.
        // Cutting the stack back to its size before the step keeps a later call from resuming into
        // them.
        resumeStack.resize(frames);
        return reportError("unexpected end of file");
    };
    for (;;) {
        while (isSpace(cur))
            advance();
        const SubsetLevel level = subsetLevels.back();
        // The character alone does not prove the end, as the same unit could occur inside the
        // text. It counts only when the level's own text is on top of the stack and has been read
        // to its last unit.
        if (cur == ZnXmlInputSource::EndOfDocument && entityTextStack.size() == level.entityDepth &&
            entityTextStack.back().position == entityTextStack.back().text.size()) {
            // A section must close in the text that opened it: if its level is still on top when
            // that text ends, the ']]>' is missing.
            if (level.include)
                return reportError("conditional section not closed");
            // Text and level go together. With the external subset at depth 1 and a reference's
            // text at depth 2, the end of the latter returns to depth 1, and the advance() below
            // fetches what follows the reference. At the outermost level cur is left on the marker
            // for the caller to step over.
            entityTextStack.pop_back();
            subsetLevels.pop_back();
            if (subsetLevels.empty())
                return true;
            advance();
            continue;
        }
        const std::size_t frames = resumeStack.size();
        if (cur == u'%') {
            peReferenceContext = PEReferenceContext::DTD;
            // Cleared first so that a true value afterwards can only come from this reference. If
            // it stays false, no text was pushed for reading as declarations, and the loop goes on
            // at the same level.
            declSepPending = false;
            if (!parsePEReference())
                return stop(frames);
            if (declSepPending) {
                declSepPending = false;
                subsetLevels.push_back(SubsetLevel{entityTextStack.size(), false});
            }
            continue;
        }
        // Only the topmost level counts, so the text of a reference cannot close a section opened
        // outside it. Elsewhere a ']' falls through to parseMarkupDecl, which refuses it.
        if (cur == u']' && level.include) {
            if (!followedBy(u"]>", 2))
                return reportError("invalid end of conditional section");
            advance();
            advance();
            advance();
            subsetLevels.pop_back();
            continue;
        }
        if (cur != u'<' || !followedBy(u"![", 2)) {
            // Declarations, comments and instructions; anything else is refused there.
            if (!parseMarkupDecl())
                return stop(frames);
            continue;
        }
        // '<![' S? ('INCLUDE' | 'IGNORE') S? '[', the keyword maybe from a reference.
        if (!withinExternalText())
            return reportError("conditional section in the internal subset");
        advance();
        advance();
        advance();
        // On for the whitespace before and after the keyword, so '<![%draft;[' can take its
        // keyword from an entity. It is cleared before the outcome is tested, so that a failure
        // does not leave it set.
        peInMarkup = true;
        bool ok = skipWhitespace();
        // INCLUDE has seven letters and IGNORE six. The eighth place lets a longer word differ:
        // INCLUDES fills all eight and is refused, where seven places would have cut it down to a
        // match.
        char16_t keyword[8];
        int length = 0;
        while (ok && length < 8 && ((cur >= u'A' && cur <= u'Z') || (cur >= u'a' && cur <= u'z'))) {
            keyword[length++] = cur;
            advance();
        }
        ok = ok && skipWhitespace();
        peInMarkup = false;
        if (!ok)
            return stop(frames);
        const ZnStringView word(keyword, length);
        const bool include = word == ZnStringView(u"INCLUDE");
        if (!include && word != ZnStringView(u"IGNORE"))
            return reportError("invalid conditional section keyword");
        if (cur != u'[')
            return reportError("'[' expected in conditional section");
        advance();
        if (include) {
            // An INCLUDE section shares the depth of the text around it. Its contents are read by
            // this same loop as ordinary declarations until ']]>' removes the level.
            subsetLevels.push_back(SubsetLevel{level.entityDepth, true});
            continue;
        }
        // ignoreSectContents: sections opened inside close inside; nothing
        // else is recognised, references neither.
        long long depth = 1;
        // These hold the two characters before cur, so delimiters are found without looking ahead.
        // For 'a <![ b ]]> c ]]>' the depth goes from 1 to 2, back to 1, then to 0. In ']]]>' the
        // pair slides along, and the last three characters still match.
        char16_t before = 0, last = 0;
        while (depth > 0) {
            if (atEnd())
                return reportError("conditional section not closed");
            char16_t c = cur;
            if (before == u'<' && last == u'!' && c == u'[') {
                ++depth;
                c = 0;
            } else if (before == u']' && last == u']' && c == u'>') {
                --depth;
                c = 0;
            }
            before = last;
            last = c;
            // Also runs for the '>' that brings the depth to 0, so the outer loop goes on with the
            // character after the section.
            advance();
        }
    }
}
