// The element walker: start tags with their attributes, content (character
// data, references, CDATA sections, comments, processing instructions, child
// elements) and end tags, with namespace processing. Nested elements are
// walked with the explicit stack `levels` rather than by recursion, so that
// no nesting depth can exhaust the native stack.
// Covered by tests/xml/test_reader.cpp, tests/xml/test_incremental.cpp,
// tests/xml/test_nesting.cpp and tests/xml/test_fastpaths.cpp.

#include "xml/nameclass_p.h"
#include "xml/readerstate_p.h"

#include <algorithm>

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

// Strict mode: character data may not hold "]]>" anywhere, so a ']' right
// after a reference, an instruction, a child element or a comment starts a
// bracket run as it does after text (the rows above let it pass as text).
struct StrictContentTable {
    std::int8_t t[16][10];
    constexpr StrictContentTable() : t()
    {
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 10; ++c)
                t[r][c] = contentTable[r][c];
        for (int r : {CReference, CPi, CPiDone, CElement, CComment, CCommentDone})
            t[r][CInRBracket] = CBracket1;
    }
};
constexpr StrictContentTable strictContentTable;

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

struct ElementClasses {
    std::uint8_t c[128];
    constexpr ElementClasses() : c()
    {
        for (int i = 0; i < 128; ++i)
            c[i] = asciiNameClass[i] == NameClass::Start ? EInNameStart : EInOther;
        c[int(' ')] = c[int('\t')] = c[int('\n')] = c[int('\r')] = EInSpace;
        c[int('>')] = EInGt;
        c[int('/')] = EInSlash;
    }
};
constexpr ElementClasses elementClasses{};

inline int elementInput(char16_t c, bool strict)
{
    if (c < 0x80)
        return elementClasses.c[c];
    return nameClass(c, strict) == NameClass::Start ? EInNameStart : EInOther;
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

namespace {

// Tags with more attributes than this are not remembered.
constexpr ZnSizeType RememberedAttributes = 64;

} // namespace

void ZnXmlSimpleReaderState::clearAttributes(int owner)
{
    ZnList<ZnXmlAttributes::Attribute> &list = attributes.attList;
    if (!list.isEmpty()) {
        // The records go to the memory of their element; the list then
        // holds what that memory held before: records moved out (null
        // strings, whose destruction costs nothing) and any not taken over.
        // A list that a handler still shares is copied by the first change,
        // as clear() would copy it.
        if (attributesOwner >= 0 && list.size() <= RememberedAttributes)
            std::swap(list, tagMemory[std::size_t(attributesOwner)].records);
        if (!list.isEmpty())
            list.remove(0, list.size());
    }
    attributesOwner = owner;
    recycledNext = 0;
    attributeOrdinal = 0;
    if (owner >= 0 && std::size_t(owner) >= tagMemory.size())
        tagMemory.resize(std::size_t(owner) + 1);
}

void ZnXmlSimpleReaderState::appendAttribute(const ZnString &qname, const ZnString &uri, const ZnString &localName,
                                             const char16_t *value, ZnSizeType length, bool blank)
{
    // The record's storage is its own once written (a fresh string, or one
    // rewritten in place), so a value to blank is blanked as it is copied.
    const auto write = [blank](char16_t *dst, const char16_t *src, ZnSizeType n) {
        if (blank)
            copyBlanked(dst, src, n);
        else
            copyUnits(dst, src, n);
    };
    if (attributesOwner >= 0) {
        ZnList<ZnXmlAttributes::Attribute> &memory = tagMemory[std::size_t(attributesOwner)].records;
        if (recycledNext < memory.size()) {
            ZnXmlAttributes::Attribute &a = attributes.attList.emplaceBack(std::move(memory[recycledNext++]));
            // Assigning a string to one that shares its data does nothing.
            a.qname = qname;
            a.uri = uri;
            a.localname = localName;
            a.specified = true;
            // An equal value is kept; another is written into the record's
            // own storage when nobody else holds it.
            if (length == 0) {
                a.value = emptyString();
            } else if (!blank && a.value.size() == length && equalUnits(a.value.utf16(), value, length)) {
                // the same value
            } else if (!a.value.isNull() && a.value.isDetached() && a.value.capacity() >= length) {
                // Nobody else holds the string: it is rewritten in place
                // (its storage is not const, only the accessor is).
                if (a.value.size() != length)
                    a.value.resize(length);
                write(const_cast<char16_t *>(a.value.utf16()), value, length);
            } else if (!blank) {
                a.value = ZnString(reinterpret_cast<const ZnChar *>(value), length);
            } else {
                a.value = ZnString();
                a.value.resize(length);
                write(const_cast<char16_t *>(a.value.utf16()), value, length);
            }
            return;
        }
    }
    if (!blank || length == 0) {
        attributes.attList.emplaceBack(ZnXmlAttributes::Attribute{
            qname, uri, localName,
            length == 0 ? emptyString() : ZnString(reinterpret_cast<const ZnChar *>(value), length)});
        return;
    }
    ZnString v;
    v.resize(length);
    write(const_cast<char16_t *>(v.utf16()), value, length);
    attributes.attList.emplaceBack(ZnXmlAttributes::Attribute{qname, uri, localName, std::move(v)});
}

bool ZnXmlSimpleReaderState::addAttribute()
{
    const bool inView = attributeInView;
    attributeInView = false;
    const char16_t *const p = inView ? viewName : nameBuffer.data();
    const ZnSizeType len = inView ? viewNameLength : nameBuffer.size();
    const char16_t *value = inView ? viewValue : textBuffer.data();
    ZnSizeType valueLength = inView ? viewValueLength : textBuffer.size();
    // The name is most often the one at the same place in the last tag of
    // this element.
    const NameEntry *interned = nullptr;
    TagMemory *memory = attributesOwner >= 0 ? &tagMemory[std::size_t(attributesOwner)] : nullptr;
    const std::size_t ordinal = std::size_t(attributeOrdinal++);
    if (inView && viewEntry) {
        interned = viewEntry;
    } else if (memory && ordinal < memory->names.size() && memory->names[ordinal] &&
               sameName(*memory->names[ordinal], p, len)) {
        interned = memory->names[ordinal];
    } else {
        interned = names.intern(p, len, &scratchName);
        if (memory && ordinal < std::size_t(RememberedAttributes)) {
            if (memory->names.size() <= ordinal)
                memory->names.resize(ordinal + 1, nullptr);
            memory->names[ordinal] = interned;
        }
    }
    const NameEntry &n = interned ? *interned : scratchName;
    // Conforming mode: a value in view with whitespace to blank is blanked
    // as the record is written, unless something reads it first.
    bool blank = inView && viewNeedsBlank;
    if (__builtin_expect(blank, 0) && (tagDecls || strict || n.isXmlns)) {
        textBuffer.clear();
        textBuffer.append(value, valueLength);
        textBuffer.blankWhitespaceFrom(0);
        value = textBuffer.data();
        blank = false;
    }
    if (__builtin_expect(tagDecls != nullptr, 0))
        normaliseByType(n, value, valueLength);
    if (__builtin_expect(strict, 0)) {
        if (ordinal == 0) {
            ++startTags;
            seenAttributes.clear();
            seenNames.clear();
            seenIndex.clear();
            prefixedAttributes.clear();
            declarationAfterPrefixed = false;
        }
        // A name is interned every time or never within a parse: an
        // interned one repeats when its entry has seen this tag already,
        // others are compared among themselves.
        if (interned) {
            if (interned->lastTag == startTags)
                return reportError("duplicate attribute");
            interned->lastTag = startTags;
        } else if (!checkUniqueAttribute(n)) {
            return false;
        }
        if (processNamespaces && n.hasColon) {
            if (!n.qualified)
                return reportError("invalid qualified name");
            // The record of a prefixed attribute is the next one appended.
            if (!n.isXmlns)
                prefixedAttributes.push_back({int(attributes.attList.size()), nullptr});
        }
        if (processNamespaces && n.isXmlns && !checkNamespaceDeclaration(n, value, valueLength))
            return false;
    }
    if (!processNamespaces) {
        appendAttribute(n.name, nullString(), nullString(), value, valueLength, blank);
        return true;
    }
    if (n.isXmlns) {
        const ZnString local = n.hasColon ? n.localName : emptyString();
        const ZnString uri(reinterpret_cast<const ZnChar *>(value), valueLength);
        const ZnString qname = n.name;
        declarePrefix(local, uri);
        noteDeclaredPrefix(local);
        if (reportNamespaceAttributes)
            appendAttribute(qname, xmlnsNamespaceUri(), local, value, valueLength);
        if (contentHnd && !contentHnd->startPrefixMapping(local, uri))
            return handlerStop(contentHnd);
        return true;
    }
    appendAttribute(n.name, resolveUri(n.prefix, n.hasColon, true), n.localName, value, valueLength, blank);
    return true;
}

namespace {

// From this many names on, a tag's names are checked for repeats by hash.
constexpr std::size_t IndexedAttributes = 16;

std::uint32_t unitsHash(const char16_t *p, ZnSizeType n) noexcept
{
    std::uint32_t h = 2166136261u;
    for (ZnSizeType i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

bool sameAttributeName(const ZnXmlSimpleReaderState::SeenAttribute &a,
                       const ZnXmlSimpleReaderState::SeenAttribute &b) noexcept
{
    return a.length == b.length && equalUnits(a.units, b.units, a.length);
}

} // namespace

bool ZnXmlSimpleReaderState::checkUniqueAttribute(const NameEntry &n)
{
    SeenAttribute seen{n.units, n.length, 0};
    if (seenAttributes.size() < IndexedAttributes) {
        for (const SeenAttribute &o : seenAttributes)
            if (sameAttributeName(o, seen))
                return reportError("duplicate attribute");
    } else {
        auto slotOf = [this](const SeenAttribute &a) {
            const std::size_t mask = seenIndex.size() - 1;
            std::size_t i = a.hash & mask;
            while (seenIndex[i] >= 0 && !(seenAttributes[std::size_t(seenIndex[i])].hash == a.hash &&
                                          sameAttributeName(seenAttributes[std::size_t(seenIndex[i])], a)))
                i = (i + 1) & mask;
            return i;
        };
        if ((seenAttributes.size() + 1) * 2 > seenIndex.size()) {
            seenIndex.assign(seenIndex.empty() ? IndexedAttributes * 4 : seenIndex.size() * 2, -1);
            for (std::size_t k = 0; k < seenAttributes.size(); ++k) {
                SeenAttribute &o = seenAttributes[k];
                o.hash = unitsHash(o.units, o.length);
                seenIndex[slotOf(o)] = std::int32_t(k);
            }
        }
        seen.hash = unitsHash(seen.units, seen.length);
        const std::size_t slot = slotOf(seen);
        if (seenIndex[slot] >= 0)
            return reportError("duplicate attribute");
        seenIndex[slot] = std::int32_t(seenAttributes.size());
    }
    seenAttributes.push_back(seen);
    seenNames.push_back(n.name); // keeps the units alive
    return true;
}

bool ZnXmlSimpleReaderState::checkNamespaceDeclaration(const NameEntry &n, const char16_t *value, ZnSizeType length)
{
    const ZnStringView uri(value, length);
    const bool xmlName = uri == ZnStringView(xmlNamespaceUri());
    if (n.hasColon) {
        const ZnStringView p(n.localName);
        if (p == ZnStringView(u"xmlns"))
            return reportError("prefix xmlns declared");
        if (p == ZnStringView(u"xml")) {
            if (!xmlName)
                return reportError("prefix xml bound to another namespace name");
            return true;
        }
        if (length == 0)
            return reportError("empty namespace name for a prefix");
    }
    if (xmlName || uri == ZnStringView(xmlnsNamespaceUri()))
        return reportError("reserved namespace name");
    if (!prefixedAttributes.empty())
        declarationAfterPrefixed = true;
    return true;
}

// Prefixes are resolved once the tag is complete, as its declarations
// apply to the whole tag.
bool ZnXmlSimpleReaderState::checkTagPrefixes(const NameEntry &q)
{
    if (q.hasColon) {
        if (!q.qualified)
            return reportError("invalid qualified name");
        if (resolveUri(q.prefix, true, false).isEmpty())
            return reportError("undeclared namespace prefix");
    }
    if (attributeOrdinal == 0 || prefixedAttributes.empty())
        return true;
    const ZnList<ZnXmlAttributes::Attribute> &list = attributes.attList;
    for (PrefixedAttribute &a : prefixedAttributes) {
        if (a.record >= list.size())
            return reportError("internal error: lost attribute record");
        const ZnXmlAttributes::Attribute &r = list[a.record];
        // A declaration after the attribute may have bound its prefix anew.
        a.uri = declarationAfterPrefixed
                    ? &resolveUri(r.qname.left(r.qname.size() - r.localname.size() - 1), true, true)
                    : &r.uri;
        if (a.uri->isEmpty())
            return reportError("undeclared namespace prefix");
    }
    // Two names with different prefixes may still stand for one.
    const std::size_t count = prefixedAttributes.size();
    auto local = [&](std::size_t i) { return ZnStringView(list[prefixedAttributes[i].record].localname); };
    auto uri = [&](std::size_t i) { return ZnStringView(*prefixedAttributes[i].uri); };
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (local(i) == local(j) && uri(i) == uri(j))
                    return reportError("duplicate attribute");
        return true;
    }
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return local(a) != local(b) ? local(a) < local(b) : uri(a) < uri(b);
    });
    for (std::size_t i = 1; i < count; ++i)
        if (local(order[i]) == local(order[i - 1]) && uri(order[i]) == uri(order[i - 1]))
            return reportError("duplicate attribute");
    return true;
}

bool ZnXmlSimpleReaderState::reportStartTag()
{
    if (tagDecls && !addDefaultedAttributes())
        return false;
    if (strict && processNamespaces && !checkTagNamespaces())
        return false;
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
    // it unbinds nothing, and, while the run of equal contexts goes on, only
    // shortens the run (popContext() without the call).
    if (!r->saved.empty() && r->current.isSharedWith(r->saved.back().map)) {
        if (r->saved.back().repeats > 1)
            --r->saved.back().repeats;
        else
            namespaceSupport.popContext();
        return true;
    }
    namespaceSupport.popContext();
    // Every prefix the element declared ends with it, the empty one and
    // those it bound anew included.
    if (declarationMarks.empty() || declarationMarks.back().depth != openElements.size() + 1)
        return true;
    const std::size_t start = declarationMarks.back().start;
    declarationMarks.pop_back();
    std::vector<ZnString> ended(declaredPrefixes.begin() + std::ptrdiff_t(start), declaredPrefixes.end());
    declaredPrefixes.resize(start);
    if (!contentHnd)
        return true;
    for (const ZnString &p : ended)
        if (!contentHnd->endPrefixMapping(p))
            return handlerStop(contentHnd);
    return true;
}

bool ZnXmlSimpleReaderState::finishEmptyElement()
{
    if (openElements.empty())
        return reportError("tag mismatch");
    if (tagDecls && !addDefaultedAttributes())
        return false;
    if (strict && processNamespaces && !checkTagNamespaces())
        return false;
    if (!contentHnd) {
        openElements.pop_back();
        return !processNamespaces || closeNamespaceScope();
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

const NameEntry *ZnXmlSimpleReaderState::rememberedChildName() const noexcept
{
    // levels.back() is the new child's level; openElements.back() its parent.
    if (openElements.empty() || levels.size() < 2)
        return nullptr;
    const NameEntry *e = openElements.back().entry;
    if (!e)
        return nullptr;
    const TagMemory &parent = tagMemory[std::size_t(e->index)];
    const std::size_t ordinal = std::size_t(levels[levels.size() - 2].children);
    return ordinal < parent.children.size() ? parent.children[ordinal] : nullptr;
}

const NameEntry *ZnXmlSimpleReaderState::rememberedAttributeName() const noexcept
{
    if (attributesOwner < 0)
        return nullptr;
    const TagMemory &memory = tagMemory[std::size_t(attributesOwner)];
    const std::size_t ordinal = std::size_t(attributeOrdinal);
    return ordinal < memory.names.size() ? memory.names[ordinal] : nullptr;
}

void ZnXmlSimpleReaderState::openElement(const char16_t *p, ZnSizeType n, const NameEntry *known)
{
    // The name is most often the one that stood at the same place among the
    // children of the last element of the parent's name.
    TagMemory *parent = nullptr;
    std::size_t ordinal = 0;
    if (!openElements.empty() && levels.size() >= 2) {
        const NameEntry *e = openElements.back().entry;
        if (e) {
            parent = &tagMemory[std::size_t(e->index)];
            ordinal = std::size_t(levels[levels.size() - 2].children++);
        }
    }
    openElements.emplace_back();
    OpenElement &o = openElements.back();
    if (known) {
        o.entry = known;
    } else if (parent && ordinal < parent->children.size() && parent->children[ordinal] &&
               sameName(*parent->children[ordinal], p, n)) {
        o.entry = parent->children[ordinal];
    } else {
        o.entry = names.intern(p, n, &o.own);
        if (parent && ordinal < std::size_t(RememberedAttributes)) {
            if (parent->children.size() <= ordinal)
                parent->children.resize(ordinal + 1, nullptr);
            parent->children[ordinal] = o.entry;
        }
    }
    clearAttributes(o.entry ? o.entry->index : -1);
    if (conforming) {
        // Only declarations that change something are looked at per attribute.
        ++conformingTags;
        tagDecls = attributeDeclsFor(o.name());
        if (tagDecls && !tagDecls->hasDefaults && !tagDecls->hasTokenised)
            tagDecls = nullptr;
    }
    if (processNamespaces) {
        // pushContext() without the call while the run of equal contexts
        // goes on.
        ZnXmlNamespaceSupport::Record *r = namespaceSupport.d;
        if (!r->saved.empty() && r->current.isSharedWith(r->saved.back().map))
            ++r->saved.back().repeats;
        else
            namespaceSupport.pushContext();
    }
}

bool ZnXmlSimpleReaderState::finishEndTag(const char16_t *p, ZnSizeType len, bool known)
{
    if (openElements.empty())
        return reportError("tag mismatch");
    // The end tag's name is compared with the open element's; when they are
    // equal, the open element's strings are the end tag's name. The element
    // is closed whatever follows (handlers cannot see openElements, so it
    // may stay until the handler has been called).
    const NameEntry &n = openElements.back().name();
    if (!known && !sameName(n, p, len)) {
        openElements.pop_back();
        return reportError("tag mismatch");
    }
    if (contentHnd) {
        bool ok;
        if (processNamespaces)
            ok = contentHnd->endElement(resolveUri(n.prefix, n.hasColon, false), n.localName, n.name);
        else
            ok = contentHnd->endElement(nullString(), nullString(), n.name);
        if (!ok) {
            openElements.pop_back();
            return handlerStop(contentHnd);
        }
    }
    openElements.pop_back();
    return !processNamespaces || closeNamespaceScope();
}

// The work after a sub-call of the start/end-tag machine has completed.
bool ZnXmlSimpleReaderState::elementPost(ElementLevel &level, bool inner)
{
    if (!inner)
        return true;
    switch (level.elementState) {
    case ElReadName:
        openElement(nameBuffer.data(), nameBuffer.size());
        return true;
    case ElAttribute:
    case ElAttributeDone:
        level.elementState = ElAttributeDone;
        return addAttribute();
    case ElEndTagName:
        return finishEndTag(nameBuffer.data(), nameBuffer.size());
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

// Strict mode: markup and references in content must begin and end in the
// same entity text. Comments, processing instructions, CDATA sections and
// references hold no references, so one that begins in entity text ends in
// it exactly when that text holds its end: that is looked up once, at the
// start. Tags and elements, which may hold references, compare the instance
// their '<' was read from with the one of their '>'.
namespace {

bool entityHoldsEnd(ZnStringView rest, ZnStringView opening, ZnStringView end)
{
    return rest.size() > opening.size() && rest.indexOf(end, opening.size()) >= 0;
}

} // namespace

// At the '<' of markup in content read from entity text, which is the
// current character.
bool ZnXmlSimpleReaderState::checkMarkupStartInEntity()
{
    const EntityText &top = entityTextStack.back();
    const ZnStringView rest = ZnStringView(top.text).mid(top.position);
    bool crosses;
    if (rest.startsWith(ZnStringView(u"!--")))
        crosses = !entityHoldsEnd(rest, ZnStringView(u"!--"), ZnStringView(u"-->"));
    else if (rest.startsWith(ZnStringView(u"![CDATA[")))
        crosses = !entityHoldsEnd(rest, ZnStringView(u"![CDATA["), ZnStringView(u"]]>"));
    else if (rest.startsWith(ZnStringView(u"?")))
        crosses = !entityHoldsEnd(rest, ZnStringView(u"?"), ZnStringView(u"?>"));
    else // the text ends inside "<!--" or "<![CDATA[", or, for a tag, after '<'
        crosses = rest.isEmpty() || ZnStringView(u"!--").startsWith(rest) || ZnStringView(u"![CDATA[").startsWith(rest);
    return !crosses || reportEntityCrossing();
}

// At the '&' of a reference in content read from entity text.
bool ZnXmlSimpleReaderState::checkReferenceStart()
{
    const EntityText &top = entityTextStack.back();
    return ZnStringView(top.text).indexOf(ZnChar(u';'), top.position) >= 0 || reportEntityCrossing();
}

// checkTagEnd runs at the '>' that ends a start tag, an empty-element tag or
// an end tag: the tag ends in the entity text its '<' was read from, and, for
// an end tag, that is the one the element's start tag began in.
bool ZnXmlSimpleReaderState::reportEntityCrossing()
{
    return reportError("markup crosses an entity boundary");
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
        markupEntity = 0;
    }
    return runElements();
}

// The two machines run turn by turn as the tables say. The commonest turns
// are also chained (goto a state's action) where the next state is certain
// from the character at hand: after text comes '<', after '<' a name or '/',
// after a start tag's '>' text or '<', after an end tag's '>' the parent's
// content. A chain only skips the table look-up and the dispatch of a turn
// that would reach the same state; it is taken only where that turn would
// not stop at the end of the text.
bool ZnXmlSimpleReaderState::runElements()
{
    // The innermost level; handlers cannot reach `levels`, so the pointer
    // changes only where a level is pushed or popped here.
    ElementLevel *level = &levels.back();
    std::int8_t s;
    std::int8_t was = ElStart; // the tag machine's state before its turn
    ZnSizeType nameLength;
    bool matched;
    const NameEntry *expectedName;
    const std::int8_t(*const content)[10] = strict ? strictContentTable.t : contentTable;
    for (;;) {
        if (level->elementState == ElContent && level->contentState != CDone) {
            // ---- the content machine
            if (atEnd())
                return suspendAtEnd(FnElement, 0);
            s = content[level->contentState][cur < 256 ? int(contentClasses.c[cur]) : int(CInOther)];
            level->contentState = s;
            // The states with resume work call contentPost() after their
            // action; the others have none.
            switch (s) {
            case Err:
                return reportError("error occurred while parsing content");
            case CText:
            text:
                if (!textPending) {
                    textPending = true;
                    textBuffer.clear();
                }
                if (reportEntityBoundaries) {
                    textBuffer.append(cur);
                    if (!closeFinishedEntities())
                        return false;
                    advance();
                } else {
                    appendPlain<u'<', u'&', u']'>(textBuffer);
                    // Text goes to Open on '<'.
                    if (cur == u'<') {
                        level->contentState = COpen;
                        goto open;
                    }
                }
                break;
            case CBracket1:
                if (!textPending) {
                    textPending = true;
                    textBuffer.clear();
                }
                [[fallthrough]];
            case CBracket2:
                textBuffer.append(cur);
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
                if (strict && !entityTextStack.empty() && !checkReferenceStart())
                    return false;
                referenceContext = ReferenceContext::Content;
                if (!parseReference())
                    return recordSuspension(FnElement, 0);
                if (!contentPost(*level, true))
                    return false;
                break;
            case COpen:
            open:
                if (textPending && !flushText())
                    return false;
                textPending = false;
                if (strict && !checkMarkupStart())
                    return false;
                advance();
                if (cur == u'/') {
                    // Open goes to Done on '/', where no text is pending;
                    // the tag machine's Content row goes to EndTagSlash,
                    // whose action is an advance, and EndTagSlash to
                    // EndTagName on a name start.
                    level->contentState = CDone;
                    level->elementState = ElEndTagSlash;
                    advance();
                    if (cur < 0x80 && elementClasses.c[cur] == EInNameStart) {
                        level->elementState = ElEndTagName;
                        goto endTagName;
                    }
                } else if (cur < 0x80 && elementClasses.c[cur] == EInNameStart) {
                    // Open goes to Element on a name start, which pushes the
                    // child's level, whose Start row goes to ReadName.
                    level->contentState = CElement;
                    levels.push_back(ElementLevel{ElReadName, CStart});
                    level = &levels.back();
                    if (strict)
                        level->entity = markupEntity;
                    goto readName;
                }
                break;
            case CPi:
            case CPiDone:
                level->contentState = CPi;
                declarationAllowed = false;
                if (!parsePI())
                    return recordSuspension(FnElement, 0);
                if (!contentPost(*level, true))
                    return false;
                break;
            case CElement:
                // The child's start tag: its machine runs from the next turn.
                levels.push_back(ElementLevel{ElStart, CStart});
                level = &levels.back();
                if (strict)
                    level->entity = markupEntity;
                continue;
            case CComment:
            case CCommentDone:
                level->contentState = CComment;
                if (!parseComment())
                    return recordSuspension(FnElement, 0);
                if (!contentPost(*level, true))
                    return false;
                break;
            case CCdataStart:
                setLiteral(u"[CDATA[");
                if (!matchLiteral())
                    return recordSuspension(FnElement, 0);
                if (!contentPost(*level, true))
                    return false;
                break;
            case CCdataText:
                appendPlain<u']', u']', u']'>(textBuffer);
                break;
            case CDone:
                if (!contentPost(*level, true))
                    return false;
                // The content ended at the '/' of "</": the tag machine's
                // Content row takes it to EndTagSlash, whose action is an
                // advance, as the next turn would.
                level->elementState = ElEndTagSlash;
                advance();
                break;
            case CBang:
                advance();
                break;
            default: // CdataBracket1, CdataBracket2, Start (after "]]>")
                advance();
                if (!contentPost(*level, true))
                    return false;
                break;
            }
        } else {
            // ---- the start/end-tag machine
            if (level->elementState == ElDone) {
            done:
                levels.pop_back();
                if (levels.empty())
                    return true;
                level = &levels.back();
                // The parent's content goes on from Element, which goes to
                // Open on '<'.
                if (cur == u'<') {
                    level->contentState = COpen;
                    goto open;
                }
                continue;
            }
            if (atEnd())
                return suspendAtEnd(FnElement, 0);
            was = level->elementState;
            s = elementTable[was][elementInput(cur, strict)];
            level->elementState = s;
            switch (s) {
            case Err:
                return reportError("error occurred while parsing element");
            case ElEndTagName:
            endTagName:
                nameIntoReference = false;
                if (const char16_t *name = takeWindowName(&nameLength, &openElements.back().name(), &matched)) {
                    if (!finishEndTag(name, nameLength, matched))
                        return false;
                } else {
                    if (!parseName())
                        return recordSuspension(FnElement, 0);
                    if (!elementPost(*level, true))
                        return false;
                }
                // Done follows on '>'.
                if (cur == u'>') {
                    level->elementState = ElDone;
                    goto tagClosed;
                }
                break;
            case ElReadName:
            readName:
                nameIntoReference = false;
                expectedName = rememberedChildName();
                if (const char16_t *name = takeWindowName(&nameLength, expectedName, &matched)) {
                    openElement(name, nameLength, matched ? expectedName : nullptr);
                } else {
                    if (!parseName())
                        return recordSuspension(FnElement, 0);
                    if (!elementPost(*level, true))
                        return false;
                }
                goto insideStartTag;
            case ElSpace1:
            case ElSpace2:
            case ElSpace3:
                if (!skipWhitespace())
                    return recordSuspension(FnElement, 0);
                break;
            case ElAttribute:
            case ElAttributeDone:
                if (strict && (was == ElAttribute || was == ElAttributeDone))
                    return reportError("whitespace required between attributes");
                level->elementState = ElAttribute;
                if (!parseAttribute())
                    return recordSuspension(FnElement, 0);
                if (!elementPost(*level, true))
                    return false;
            insideStartTag:
                // The next turns of the start tag, chained while they are
                // the common ones. ReadName and AttributeDone go to Space1
                // and Space3 on whitespace, whose action leaves a character
                // that is no whitespace; these four rows and Attribute's
                // agree on the rest: a name start goes to Attribute, '>' to
                // TagEnd, '/' to EmptyTag. Anything else, and the end of the
                // text, is left to the next turn.
                for (;;) {
                    if (cur == u' ' || cur == u'\t' || cur == u'\n' || cur == u'\r') {
                        level->elementState = level->elementState == ElReadName ? ElSpace1 : ElSpace3;
                        if (!skipWhitespace())
                            return recordSuspension(FnElement, 0);
                    } else if (strict && level->elementState == ElAttributeDone && cur < 0x80 &&
                               elementClasses.c[cur] == EInNameStart) {
                        return reportError("whitespace required between attributes");
                    }
                    if (cur >= 0x80 || elementClasses.c[cur] != EInNameStart)
                        break;
                    level->elementState = ElAttribute;
                    expectedAttribute = rememberedAttributeName();
                    attributeViewAllowed = true;
                    if (!parseAttribute())
                        return recordSuspension(FnElement, 0);
                    if (!elementPost(*level, true))
                        return false;
                }
                if (cur == u'>') {
                    level->elementState = ElTagEnd;
                    goto tagEnd;
                }
                if (cur == u'/') {
                    level->elementState = ElEmptyTag;
                    goto emptyTag;
                }
                break;
            case ElTagEnd:
            tagEnd:
                if (strict && !checkTagEnd(*level))
                    return false;
                if (!reportStartTag())
                    return false;
                advance();
                // TagEnd goes to Content on every character; only the end
                // of the text stops it here, as the next turn would. The
                // content's Start row goes to Open on '<' and to Text on the
                // characters of class other.
                if (!atEnd()) {
                    level->elementState = ElContent;
                    level->contentState = CStart;
                    textPending = false;
                    if (cur == u'<') {
                        level->contentState = COpen;
                        goto open;
                    }
                    if (cur >= 256 || contentClasses.c[cur] == CInOther) {
                        level->contentState = CText;
                        goto text;
                    }
                }
                break;
            case ElContent:
                level->contentState = CStart;
                textPending = false;
                break;
            case ElEmptyTag:
            emptyTag:
                if (!finishEmptyElement())
                    return false;
                advance();
                // Done follows on '>'.
                if (cur == u'>') {
                    level->elementState = ElDone;
                    goto tagClosed;
                }
                break;
            case ElDone:
            tagClosed:
                if (strict && !checkTagEnd(*level))
                    return false;
                advance();
                goto done;
            default: // EndTagSlash
                advance();
                break;
            }
        }
    }
}
