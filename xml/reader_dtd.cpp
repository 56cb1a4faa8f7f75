// The document type declaration: name, external identifier, internal subset
// with its markup declarations, entity and notation declarations.
// Covered by tests/xml/test_dtd.cpp.

#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

constexpr std::int8_t Err = -1;

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

bool ZnXmlSimpleReaderState::reportDtdStart()
{
    if (dtdStartReported || !lexicalHnd)
        return true;
    dtdStartReported = true;
    if (!lexicalHnd->startDTD(doctypeName, scannedPublicId, scannedSystemId))
        return handlerStop(lexicalHnd);
    return true;
}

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
        case Name:
            doctypeName = nameBuffer.value();
            return true;
        case ExternalId:
            documentPublicId = scannedPublicId;
            documentSystemId = scannedSystemId;
            return true;
        case SubsetOpen:
            state = SubsetOpenDone;
            return reportDtdStart();
        default:
            return true;
        }
    };
    if (resuming()) {
        state = popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnDoctypeDecl, state);
        if (!post())
            return false;
    } else {
        dtdStartReported = false;
        scannedPublicId = ZnString();
        scannedSystemId = ZnString();
        state = Start;
    }
    for (;;) {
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
            peReferenceContext = PEReferenceContext::DTD;
            if (!parsePEReference())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Markup:
            if (internalParameterEntities.size() > 2)
                return reportError("DTD parsing exceeded recursion limit of 2.");
            if (!parseMarkupDecl())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case SubsetClose:
            advance();
            if (!skipWhitespace())
                return recordSuspension(FnDoctypeDecl, state);
            break;
        case Done:
            if (lexicalHnd) {
                if (!reportDtdStart())
                    return false;
                if (!lexicalHnd->endDTD())
                    return handlerStop(lexicalHnd);
            }
            advance();
            break;
        default:
            break;
        }
        if (!post())
            return false;
    }
}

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
        case SysAposOpen:
        case SysQuotOpen:
        case PubAposOpen:
        case PubQuotOpen:
            textBuffer.clear();
            advance();
            break;
        case SysAposChar:
            appendRun(textBuffer, [](char16_t u) { return u != u'\'' && u < 0xfffe; });
            break;
        case SysQuotChar:
            appendRun(textBuffer, [](char16_t u) { return u != u'"' && u < 0xfffe; });
            break;
        case PubAposChar:
        case PubQuotChar:
            appendRun(textBuffer, [](char16_t u) { return u != u'\'' && u != u'"' && u < 0xfffe; });
            break;
        case PublicClose:
            advance();
            break;
        case PublicSpace2:
            scannedPublicId = textBuffer.value();
            if (!skipWhitespace())
                return recordSuspension(FnExternalId, state);
            break;
        case PublicOnly:
            if (!publicIdAlone)
                return reportError("unexpected character");
            scannedPublicId = textBuffer.value();
            break;
        case Done:
            scannedSystemId = textBuffer.value();
            advance();
            break;
        default:
            break;
        }
    }
}

bool ZnXmlSimpleReaderState::parseMarkupDecl()
{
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
            return recordSuspension(FnMarkupDecl, state);
        if (inner && !post())
            return false;
    } else {
        state = Start;
    }
    for (;;) {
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
            declarationAllowed = false;
            ok = parsePI();
            break;
        case Comment:
            ok = parseComment();
            break;
        case Attlist:
            ok = parseAttlistDecl();
            break;
        case Element:
            ok = parseElementDecl();
            break;
        case Entity:
            ok = parseEntityDecl();
            break;
        case Notation:
            ok = parseNotationDecl();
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

bool ZnXmlSimpleReaderState::parseEntityDecl()
{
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
        case Name:
        case PeName:
            if (strict && processNamespaces && containsColon(nameBuffer.data(), nameBuffer.size()))
                return reportError("colon in entity name");
            return true;
        default:
            return true;
        }
        const ZnString n = nameBuffer.value();
        if (isEntityDeclared(n))
            return true;
        switch (was) {
        case Value: {
            ZnString message;
            if (checkEntityExpansion(&message))
                return reportError(message);
            const ZnString value = textBuffer.value();
            internalGeneralEntities.insert(n, value);
            if (declHnd && !declHnd->internalEntityDecl(n, value))
                return handlerStop(declHnd);
            return true;
        }
        case NotationName: {
            const ZnString notation = referenceBuffer.value();
            externalGeneralEntities.insert(n, ExternalEntity{scannedPublicId, scannedSystemId, notation});
            if (dtdHnd && !dtdHnd->unparsedEntityDecl(n, scannedPublicId, scannedSystemId, notation))
                return handlerStop(dtdHnd);
            return true;
        }
        case PeValue: {
            const ZnString value = textBuffer.value();
            internalParameterEntities.insert(n, value);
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
        if (!resumeInner(&inner))
            return recordSuspension(FnEntityDecl, state);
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
            setLiteral(u"NTITY");
            ok = matchLiteral();
            break;
        case Space1:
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
            nameIntoReference = true;
            ok = parseName();
            break;
        case Percent:
        case Done:
            advance();
            break;
        case ExternalDone: {
            advance();
            const ZnString n = nameBuffer.value();
            if (!isEntityDeclared(n)) {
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

bool ZnXmlSimpleReaderState::parseEntityValue()
{
    enum : std::int8_t { Start, QuotOpen, QuotChar, QuotPeRef, QuotRef, AposOpen, AposChar, AposPeRef, AposRef, Done };
    enum { InQuot, InApos, InAmp, InPercent, InOther };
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

bool ZnXmlSimpleReaderState::parseNotationDecl()
{
    enum : std::int8_t { Start, Keyword, Space1, Name, Space2, ExternalId, ExternalIdDone, Space3, Done };
    enum { InSpace, InGt, InN, InOther };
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
        state = table[state][input];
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
