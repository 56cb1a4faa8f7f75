// The element walker: start tags with their attributes, content (character
// data, references, CDATA sections, comments, processing instructions, child
// elements) and end tags, with namespace processing. Nested elements are
// walked with the explicit stack `levels` rather than by recursion, so that
// no nesting depth can exhaust the native stack.
// Covered by tests/xml/test_reader.cpp, tests/xml/test_incremental.cpp and
// tests/xml/test_nesting.cpp.

#include "xml/nameclass_p.h"
#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

constexpr std::int8_t Err = -1;

// States of the start/end-tag machine.
enum : std::int8_t {
    ElStart,
    ElReadName,
    ElSpace1,
    ElTagEnd,
    ElContent,
    ElEndTagSlash,
    ElEndTagName,
    ElSpace2,
    ElEmptyTag,
    ElAttribute,
    ElAttributeDone,
    ElSpace3,
    ElDone
};
enum { EInSpace, EInNameStart, EInGt, EInSlash, EInOther };
constexpr std::int8_t elementTable[12][5] = {
    /* Start         */ {Err, ElReadName, Err, Err, Err},
    /* ReadName      */ {ElSpace1, ElAttribute, ElTagEnd, ElEmptyTag, Err},
    /* Space1        */ {Err, ElAttribute, ElTagEnd, ElEmptyTag, Err},
    /* TagEnd        */ {ElContent, ElContent, ElContent, ElContent, ElContent},
    /* Content       */ {Err, Err, Err, ElEndTagSlash, Err},
    /* EndTagSlash   */ {Err, ElEndTagName, Err, Err, Err},
    /* EndTagName    */ {ElSpace2, Err, ElDone, Err, Err},
    /* Space2        */ {Err, Err, ElDone, Err, Err},
    /* EmptyTag      */ {Err, Err, ElDone, Err, Err},
    /* Attribute     */ {ElSpace3, ElAttribute, ElTagEnd, ElEmptyTag, Err},
    /* AttributeDone */ {ElSpace3, ElAttribute, ElTagEnd, ElEmptyTag, Err},
    /* Space3        */ {Err, ElAttribute, ElTagEnd, ElEmptyTag, Err},
};

// States of the content machine.
enum : std::int8_t {
    CStart,
    CText,
    CBracket1,
    CBracket2,
    CReference,
    COpen,
    CPi,
    CPiDone,
    CElement,
    CBang,
    CComment,
    CCommentDone,
    CCdataStart,
    CCdataText,
    CCdataBracket1,
    CCdataBracket2,
    CDone
};
enum { CInLt, CInGt, CInSlash, CInQuestion, CInBang, CInAmp, CInDash, CInLBracket, CInRBracket, CInOther };
constexpr std::int8_t contentTable[16][10] = {
    //                   '<'    '>'     '/'    '?'    '!'    '&'         '-'    '['          ']'             other
    /* Start         */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CBracket1, CText},
    /* Text          */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CBracket1, CText},
    /* Bracket1      */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CBracket2, CText},
    /* Bracket2      */ {COpen, Err, CText, CText, CText, CReference, CText, CText, CBracket2, CText},
    /* Reference     */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* Open          */ {Err, Err, CDone, CPi, CBang, Err, Err, Err, Err, CElement},
    /* Pi            */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* PiDone        */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* Element       */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* Bang          */ {Err, Err, Err, Err, Err, Err, CComment, CCdataStart, Err, Err},
    /* Comment       */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* CommentDone   */ {COpen, CText, CText, CText, CText, CReference, CText, CText, CText, CText},
    /* CdataStart    */
    {CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataBracket1,
     CCdataText},
    /* CdataText     */
    {CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataBracket1,
     CCdataText},
    /* CdataBracket1 */
    {CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataBracket2,
     CCdataText},
    /* CdataBracket2 */
    {CCdataText, CStart, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataText, CCdataBracket2,
     CCdataText},
};

struct ContentClasses {
    std::uint8_t c[256];
    constexpr ContentClasses() : c()
    {
        for (int i = 0; i < 256; ++i)
            c[i] = CInOther;
        c[int('<')] = CInLt;
        c[int('>')] = CInGt;
        c[int('/')] = CInSlash;
        c[int('?')] = CInQuestion;
        c[int('!')] = CInBang;
        c[int('&')] = CInAmp;
        c[int('-')] = CInDash;
        c[int('[')] = CInLBracket;
        c[int(']')] = CInRBracket;
    }
};
constexpr ContentClasses contentClasses{};

inline int elementInput(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
        return EInSpace;
    case u'>':
        return EInGt;
    case u'/':
        return EInSlash;
    default:
        return nameClass(c) == NameClass::Start ? EInNameStart : EInOther;
    }
}

bool isWhitespaceOnly(ZnStringView s)
{
    for (ZnChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

const ZnString &emptyString()
{
    static const ZnString e(u"", 0);
    return e;
}

const ZnString &nullString()
{
    static const ZnString n;
    return n;
}

} // namespace

const ZnString &ZnXmlSimpleReaderState::resolveUri(const ZnString &prefix, bool hasColon, bool isAttribute)
{
    if (!hasColon && isAttribute)
        return nullString();
    const NamespaceMap &current = namespaceSupport.d->current;
    // The look-ups are remembered for as long as the context in force is the
    // one they were made in; uriContext holds that map, so it cannot change
    // (a change detaches the other holder first) nor be freed.
    if (!uriContextFilled || !current.isSharedWith(uriContext)) {
        uriContext = current;
        uriContextFilled = true;
        defaultUri = uriContext.find(emptyString());
        lastPrefix = ZnString();
        lastPrefixUri = nullptr;
    }
    if (!hasColon)
        return defaultUri ? *defaultUri : nullString();
    if (lastPrefix.isNull() || ZnStringView(lastPrefix) != ZnStringView(prefix)) {
        lastPrefix = prefix.isNull() ? emptyString() : prefix;
        lastPrefixUri = uriContext.find(prefix);
    }
    return lastPrefixUri ? *lastPrefixUri : nullString();
}

bool ZnXmlSimpleReaderState::flushText()
{
    if (!contentHnd || charactersIsDefault)
        return true;
    const ZnString &t = textBuffer.value();
    if (!reportWhitespaceText && isWhitespaceOnly(ZnStringView(t)))
        return true;
    if (!contentHnd->characters(t))
        return handlerStop(contentHnd);
    return true;
}

void ZnXmlSimpleReaderState::clearAttributes()
{
    const ZnSizeType n = attributes.attList.size();
    if (n == 0)
        return;
    // Moving a record out leaves null strings behind, whose destruction
    // costs nothing. A list that a handler still shares is copied by the
    // first change, as clear() would copy it.
    auto begin = attributes.attList.begin();
    for (auto it = attributes.attList.end(); it != begin;) {
        --it;
        if (spareAttributes.size() < 256)
            spareAttributes.push_back(std::move(*it));
    }
    attributes.attList.remove(0, n);
}

void ZnXmlSimpleReaderState::appendAttribute(const ZnString &qname, const ZnString &uri, const ZnString &localName,
                                             const char16_t *value, ZnSizeType length)
{
    ZnXmlAttributes::Attribute a;
    if (!spareAttributes.empty()) {
        a = std::move(spareAttributes.back());
        spareAttributes.pop_back();
    }
    // Assigning a string to one that shares its data does nothing.
    a.qname = qname;
    a.uri = uri;
    a.localname = localName;
    // The value is written into the record's own storage when nobody else
    // holds it; otherwise it gets storage of its own.
    if (length == 0) {
        a.value = emptyString();
    } else if (!a.value.isNull() && a.value.isDetached() && a.value.capacity() >= length) {
        a.value.resize(length);
        std::memcpy(static_cast<void *>(a.value.data()), value, std::size_t(length) * sizeof(char16_t));
    } else {
        a.value = ZnString(reinterpret_cast<const ZnChar *>(value), length);
    }
    attributes.attList.append(std::move(a));
}

bool ZnXmlSimpleReaderState::addAttribute()
{
    const NameEntry *interned = names.intern(nameBuffer.data(), nameBuffer.size(), &scratchName);
    const NameEntry &n = interned ? *interned : scratchName;
    if (!processNamespaces) {
        appendAttribute(n.name, nullString(), nullString(), textBuffer.data(), textBuffer.size());
        return true;
    }
    if (n.isXmlns) {
        const ZnString local = n.hasColon ? n.localName : emptyString();
        const ZnString value(reinterpret_cast<const ZnChar *>(textBuffer.data()), textBuffer.size());
        const ZnString qname = n.name;
        namespaceSupport.setPrefix(local, value);
        if (reportNamespaceAttributes)
            appendAttribute(qname, xmlnsNamespaceUri(), local, textBuffer.data(), textBuffer.size());
        if (contentHnd && !contentHnd->startPrefixMapping(local, value))
            return handlerStop(contentHnd);
        return true;
    }
    appendAttribute(n.name, resolveUri(n.prefix, n.hasColon, true), n.localName, textBuffer.data(), textBuffer.size());
    return true;
}

bool ZnXmlSimpleReaderState::reportStartTag()
{
    if (!contentHnd)
        return true;
    const NameEntry &q = openElements.back().name();
    bool ok;
    if (processNamespaces)
        ok = contentHnd->startElement(resolveUri(q.prefix, q.hasColon, false), q.localName, q.name, attributes);
    else
        ok = contentHnd->startElement(nullString(), nullString(), q.name, attributes);
    return ok || handlerStop(contentHnd);
}

bool ZnXmlSimpleReaderState::closeNamespaceScope()
{
    ZnXmlNamespaceSupport::Record *r = namespaceSupport.d;
    // An element that declared nothing shares its parent's context: popping
    // it unbinds nothing.
    if (!r->saved.empty() && r->current.isSharedWith(r->saved.back().map)) {
        namespaceSupport.popContext();
        return true;
    }
    const ZnList<ZnString> before = namespaceSupport.prefixes();
    namespaceSupport.popContext();
    if (!contentHnd)
        return true;
    for (const ZnString &p : before) {
        if (r->current.contains(p))
            continue;
        if (!contentHnd->endPrefixMapping(p))
            return handlerStop(contentHnd);
    }
    return true;
}

bool ZnXmlSimpleReaderState::finishEmptyElement()
{
    if (openElements.empty())
        return reportError("tag mismatch");
    if (!contentHnd) {
        openElements.pop_back();
        if (processNamespaces)
            namespaceSupport.popContext();
        return true;
    }
    // Handlers cannot reach openElements, so q stays valid until the pop.
    const NameEntry &q = openElements.back().name();
    const ZnString &uri = processNamespaces ? resolveUri(q.prefix, q.hasColon, false) : nullString();
    const ZnString &local = processNamespaces ? q.localName : nullString();
    if (!contentHnd->startElement(uri, local, q.name, attributes))
        return handlerStop(contentHnd);
    const bool ok = contentHnd->endElement(uri, local, q.name);
    openElements.pop_back();
    if (!ok)
        return handlerStop(contentHnd);
    return !processNamespaces || closeNamespaceScope();
}

bool ZnXmlSimpleReaderState::finishEndTag()
{
    if (openElements.empty())
        return reportError("tag mismatch");
    // The end tag's name is compared with the open element's; when they are
    // equal, the open element's strings are the end tag's name.
    const OpenElement open = std::move(openElements.back());
    openElements.pop_back();
    const NameEntry &n = open.name();
    if (!(nameBuffer.view() == ZnStringView(n.name)))
        return reportError("tag mismatch");
    if (contentHnd) {
        bool ok;
        if (processNamespaces)
            ok = contentHnd->endElement(resolveUri(n.prefix, n.hasColon, false), n.localName, n.name);
        else
            ok = contentHnd->endElement(nullString(), nullString(), n.name);
        if (!ok)
            return handlerStop(contentHnd);
    }
    return !processNamespaces || closeNamespaceScope();
}

// The work after a sub-call of the start/end-tag machine has completed.
bool ZnXmlSimpleReaderState::elementPost(ElementLevel &level, bool inner)
{
    if (!inner)
        return true;
    switch (level.elementState) {
    case ElReadName: {
        openElements.emplace_back();
        OpenElement &o = openElements.back();
        o.entry = names.intern(nameBuffer.data(), nameBuffer.size(), &o.own);
        clearAttributes();
        if (processNamespaces)
            namespaceSupport.pushContext();
        return true;
    }
    case ElAttribute:
    case ElAttributeDone:
        level.elementState = ElAttributeDone;
        return addAttribute();
    case ElEndTagName:
        return finishEndTag();
    default:
        return true;
    }
}

// The work after a sub-call of the content machine has completed, and the
// look-ahead checks that also run when it is resumed.
bool ZnXmlSimpleReaderState::contentPost(ElementLevel &level, bool inner)
{
    switch (level.contentState) {
    case CReference:
        if (inner && !textPending)
            textPending = referenceGaveText;
        return true;
    case CPi:
        if (!inner)
            return true;
        level.contentState = CPiDone;
        return reportPI();
    case CComment:
        if (!inner)
            return true;
        level.contentState = CCommentDone;
        return reportComment();
    case CCdataStart:
        textBuffer.clear();
        return true;
    case CCdataBracket1:
        if (cur != u']') {
            if (atEnd())
                return suspendAtEnd(FnElement, 0);
            textBuffer.append(u']');
        }
        return true;
    case CCdataBracket2:
        if (atEnd())
            return suspendAtEnd(FnElement, 0);
        if (cur == u'>') {
            if (lexicalHnd && !lexicalHnd->startCDATA())
                return handlerStop(lexicalHnd);
            if (contentHnd && !charactersIsDefault && !contentHnd->characters(textBuffer.value()))
                return handlerStop(contentHnd);
            if (lexicalHnd && !lexicalHnd->endCDATA())
                return handlerStop(lexicalHnd);
        } else if (cur == u']') {
            textBuffer.append(u']');
        } else {
            textBuffer.append(u']');
            textBuffer.append(u']');
        }
        return true;
    case CDone:
        return !textPending || flushText();
    default:
        return true;
    }
}

bool ZnXmlSimpleReaderState::parseElement()
{
    if (resuming()) {
        popFrame();
        bool inner;
        if (!resumeInner(&inner))
            return recordSuspension(FnElement, 0);
        if (levels.empty())
            return reportError("internal error: no open element to resume");
        ElementLevel &level = levels.back();
        const bool inContent = level.elementState == ElContent && level.contentState != CDone;
        if (!(inContent ? contentPost(level, inner) : elementPost(level, inner)))
            return false;
    } else {
        levels.clear();
        levels.push_back(ElementLevel{ElStart, CStart});
    }
    return runElements();
}

bool ZnXmlSimpleReaderState::runElements()
{
    for (;;) {
        ElementLevel &level = levels.back();
        if (level.elementState == ElContent && level.contentState != CDone) {
            // ---- the content machine
            if (atEnd())
                return suspendAtEnd(FnElement, 0);
            const char16_t c = cur;
            std::int8_t s = contentTable[level.contentState][c < 256 ? int(contentClasses.c[c]) : int(CInOther)];
            level.contentState = s;
            switch (s) {
            case Err:
                return reportError("error occurred while parsing content");
            case CText:
                if (!textPending) {
                    textPending = true;
                    textBuffer.clear();
                }
                if (reportEntityBoundaries) {
                    textBuffer.append(c);
                    if (!closeFinishedEntities())
                        return false;
                    advance();
                } else {
                    appendPlain<u'<', u'&', u']'>(textBuffer);
                }
                break;
            case CBracket1:
                if (!textPending) {
                    textPending = true;
                    textBuffer.clear();
                }
                [[fallthrough]];
            case CBracket2:
                textBuffer.append(c);
                if (reportEntityBoundaries && !closeFinishedEntities())
                    return false;
                advance();
                break;
            case CReference:
                if (textPending && reportEntityBoundaries) {
                    if (!flushText())
                        return false;
                    textBuffer.clear();
                } else if (!textPending) {
                    // No text is pending: what the buffer holds is left over
                    // from an attribute value, an instruction or an entity
                    // declaration, and must not prefix the reference's text.
                    textBuffer.clear();
                }
                referenceContext = ReferenceContext::Content;
                if (!parseReference())
                    return recordSuspension(FnElement, 0);
                break;
            case COpen:
                if (textPending && !flushText())
                    return false;
                textPending = false;
                advance();
                break;
            case CPi:
            case CPiDone:
                level.contentState = CPi;
                declarationAllowed = false;
                if (!parsePI())
                    return recordSuspension(FnElement, 0);
                break;
            case CElement:
                // The child's start tag: its machine runs from the next turn.
                levels.push_back(ElementLevel{ElStart, CStart});
                continue;
            case CComment:
            case CCommentDone:
                level.contentState = CComment;
                if (!parseComment())
                    return recordSuspension(FnElement, 0);
                break;
            case CCdataStart:
                setLiteral(u"[CDATA[");
                if (!matchLiteral())
                    return recordSuspension(FnElement, 0);
                break;
            case CCdataText:
                appendPlain<u']', u']', u']'>(textBuffer);
                break;
            case CDone:
                break;
            default: // Bang, CdataBracket1, CdataBracket2, Start (after "]]>")
                advance();
                break;
            }
            if (!contentPost(levels.back(), true))
                return false;
        } else {
            // ---- the start/end-tag machine
            if (level.elementState == ElDone) {
                levels.pop_back();
                if (levels.empty())
                    return true;
                continue;
            }
            if (atEnd())
                return suspendAtEnd(FnElement, 0);
            const std::int8_t s = elementTable[level.elementState][elementInput(cur)];
            level.elementState = s;
            switch (s) {
            case Err:
                return reportError("error occurred while parsing element");
            case ElReadName:
            case ElEndTagName:
                nameIntoReference = false;
                if (!parseName())
                    return recordSuspension(FnElement, 0);
                break;
            case ElSpace1:
            case ElSpace2:
            case ElSpace3:
                if (!skipWhitespace())
                    return recordSuspension(FnElement, 0);
                break;
            case ElAttribute:
            case ElAttributeDone:
                level.elementState = ElAttribute;
                if (!parseAttribute())
                    return recordSuspension(FnElement, 0);
                break;
            case ElTagEnd:
                if (!reportStartTag())
                    return false;
                advance();
                break;
            case ElContent:
                level.contentState = CStart;
                textPending = false;
                break;
            case ElEmptyTag:
                if (!finishEmptyElement())
                    return false;
                advance();
                break;
            default: // EndTagSlash, Done
                advance();
                break;
            }
            if (!elementPost(levels.back(), true))
                return false;
        }
    }
}
