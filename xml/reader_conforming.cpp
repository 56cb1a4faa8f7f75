// The conforming feature's attribute work: the attribute-list declarations
// read, values normalised by their declared type, and the attributes the
// declarations default added after the specified ones, namespace
// declarations among them taken into namespace processing. (Line ends are
// normalised as the text comes: xml/inputsource.cpp and advanceSlow;
// whitespace characters in values become spaces as they are read:
// parseAttValue and parseAttribute.)

#include "xml/readerstate_p.h"

using namespace ZnXmlPrivate;

namespace {

// Leading and trailing spaces dropped and runs of spaces made one, into out.
void collapseSpaces(const char16_t *value, ZnSizeType length, CharBuffer &out)
{
    // Example: "  a  b " becomes "a b". A space is written only when a later non-space character
    // needs it, so trailing spaces never reach out.
    out.clear();
    bool pendingSpace = false;
    for (ZnSizeType i = 0; i < length; ++i) {
        if (value[i] == u' ') {
            // While out is still empty the space is a leading one and is forgotten.
            pendingSpace = out.size() > 0;
            continue;
        }
        if (pendingSpace)
            out.append(u' ');
        pendingSpace = false;
        out.append(value[i]);
    }
}

// True exactly when collapseSpaces would change the value, so callers can keep the original and
// avoid a copy.
bool needsCollapse(const char16_t *value, ZnSizeType length)
{
    // Must come first: the next test reads value[length - 1].
    if (length == 0)
        return false;
    if (value[0] == u' ' || value[length - 1] == u' ')
        return true;
    for (ZnSizeType i = 1; i < length; ++i)
        if (value[i] == u' ' && value[i - 1] == u' ')
            return true;
    return false;
}

} // namespace

ZnString ZnXmlSimpleReaderState::publicIdValue()
{
    if (!conforming)
        return textBuffer.value();
    // Runs of whitespace become one space, none at either end (XML 1.0, 4.2.2).
    textBuffer.blankWhitespaceFrom(0);
    // Only u' ' is tested and collapsed, so the blanking above has to come first for tabs and line
    // ends to count.
    if (!needsCollapse(textBuffer.data(), textBuffer.size()))
        return textBuffer.value();
    collapseSpaces(textBuffer.data(), textBuffer.size(), normalisedValue);
    return ZnString(normalisedValue.view());
}

// Files the declaration held in the attlist* fields under its element, creating the element's
// record on its first declaration.
void ZnXmlSimpleReaderState::recordAttributeDecl()
{
    if (!conforming || attlistsIgnored)
        return;
    const int *at = declaredAttributesIndex.find(attlistElementName);
    if (!at) {
        // The index holds positions rather than pointers. The size before the append is the new
        // record's position.
        declaredAttributesIndex.insert(attlistElementName, int(declaredAttributes.size()));
        declaredAttributes.emplace_back();
        declaredAttributes.back().element = attlistElementName;
        at = declaredAttributesIndex.find(attlistElementName);
        attributeDeclsByEntry.clear(); // an element without declarations may have them now
    }
    DeclaredAttributes &e = declaredAttributes[std::size_t(*at)];
    if (e.index.contains(attlistAttributeName))
        return; // the first declaration binds
    DeclaredAttribute a;
    a.name = attlistAttributeName;
    a.tokenised = attlistTokenised;
    a.hasDefault = attlistHasDefault;
    if (a.hasDefault) {
        const ZnStringView v(attlistDefault);
        // The default is normalised once, here, so addDefaultedAttributes can append a.value as it
        // stands.
        if (a.tokenised && needsCollapse(v.utf16(), v.size())) {
            collapseSpaces(v.utf16(), v.size(), normalisedValue);
            a.value = ZnString(normalisedValue.view());
        } else {
            a.value = attlistDefault.isNull() ? ZnString(u"", 0) : attlistDefault;
        }
    }
    e.index.insert(a.name, int(e.attributes.size()));
    // The cache may hold -1 for the name just declared, which would hide the declaration from
    // normaliseByType.
    e.byEntry.clear();
    // When both flags are false, openElement drops tagDecls and the tag's attributes skip the
    // declaration work.
    e.hasDefaults = e.hasDefaults || a.hasDefault;
    e.hasTokenised = e.hasTokenised || a.tokenised;
    e.attributes.push_back(a);
}

// Finds an element's declarations, or null if it has none. In the cache, -2 means not looked up
// yet, -1 no declarations, and 0 or more a position in declaredAttributes.
DeclaredAttributes *ZnXmlSimpleReaderState::attributeDeclsFor(const NameEntry &element)
{
    if (declaredAttributes.empty())
        return nullptr;
    // A name without an entry number has no cache slot and is looked up by its text each time.
    if (element.index < 0) {
        const int *at = declaredAttributesIndex.find(element.name);
        return at ? &declaredAttributes[std::size_t(*at)] : nullptr;
    }
    const std::size_t i = std::size_t(element.index);
    if (attributeDeclsByEntry.size() <= i)
        attributeDeclsByEntry.resize(i + 1, -2);
    if (attributeDeclsByEntry[i] == -2) {
        const int *at = declaredAttributesIndex.find(element.name);
        attributeDeclsByEntry[i] = at ? *at : -1;
    }
    const int at = attributeDeclsByEntry[i];
    return at >= 0 ? &declaredAttributes[std::size_t(at)] : nullptr;
}

// Needs tagDecls set. When the value changes, value and length are redirected to normalisedValue,
// so the caller must use them before that buffer is written again.
void ZnXmlSimpleReaderState::normaliseByType(const NameEntry &n, const char16_t *&value, ZnSizeType &length)
{
    // Interned names find their declaration by the entry's number.
    int at = -1;
    std::vector<int> &byEntry = tagDecls->byEntry;
    if (n.index >= 0 && std::size_t(n.index) < byEntry.size() && byEntry[std::size_t(n.index)] != -2) {
        at = byEntry[std::size_t(n.index)];
    } else {
        const int *found = tagDecls->index.find(n.name);
        at = found ? *found : -1;
        if (n.index >= 0) {
            if (byEntry.size() <= std::size_t(n.index))
                byEntry.resize(std::size_t(n.index) + 1, -2);
            byEntry[std::size_t(n.index)] = at;
        }
    }
    if (at < 0)
        return;
    const DeclaredAttribute &a = tagDecls->attributes[std::size_t(at)];
    // Marks the attribute as specified in this tag, before the early return so that types that are
    // not tokenised count too. openElement raises conformingTags for each tag, so old marks need
    // no clearing.
    a.lastTag = conformingTags;
    if (!a.tokenised || !needsCollapse(value, length))
        return;
    collapseSpaces(value, length, normalisedValue);
    value = normalisedValue.data();
    length = normalisedValue.size();
}

// Runs before the strict namespace checks and startElement, so both see the defaulted attributes
// and their bindings.
bool ZnXmlSimpleReaderState::addDefaultedAttributes()
{
    if (!tagDecls || !tagDecls->hasDefaults)
        return true;
    DeclaredAttributes *const decls = tagDecls;
    tagDecls = nullptr; // once per tag
    // Records below this position were specified in the tag; those from it on are defaulted.
    const int firstDefaulted = int(attributes.attList.size());
    bool declared = false;
    // Namespace declarations first, so that the other defaults (and the
    // specified attributes, resolved again below) see their bindings.
    for (int pass = 0; pass < 2; ++pass) {
        for (const DeclaredAttribute &a : decls->attributes) {
            if (!a.hasDefault || a.lastTag == conformingTags)
                continue;
            NameEntry spare;
            const NameEntry *interned = names.intern(a.name.utf16(), a.name.size(), &spare);
            const NameEntry &n = interned ? *interned : spare;
            const bool isDeclaration = processNamespaces && n.isXmlns;
            // Pass 0 takes the namespace declarations and pass 1 the rest. Without namespace
            // processing isDeclaration is false throughout, so pass 1 adds everything.
            if (isDeclaration != (pass == 0))
                continue;
            const char16_t *const value = a.value.utf16();
            const ZnSizeType length = a.value.size();
            if (isDeclaration) {
                const ZnString local = n.hasColon ? n.localName : ZnString(u"", 0);
                declarePrefix(local, a.value);
                noteDeclaredPrefix(local);
                declared = true;
                if (reportNamespaceAttributes)
                    appendAttribute(n.name, xmlnsNamespaceUri(), local, value, length);
                if (contentHnd && !contentHnd->startPrefixMapping(local, a.value))
                    return handlerStop(contentHnd);
            } else if (processNamespaces) {
                // An unprefixed attribute gets a null URI here, whatever default namespace is in
                // force.
                const ZnString uri = resolveUri(n.prefix, n.hasColon, true);
                appendAttribute(n.name, uri, n.localName, value, length);
            } else {
                appendAttribute(n.name, ZnString(), ZnString(), value, length);
            }
        }
    }
    ZnList<ZnXmlAttributes::Attribute> &list = attributes.attList;
    // appendAttribute marks the records it reuses as specified, so the flag is cleared after the
    // appends.
    for (int i = firstDefaulted; i < list.size(); ++i)
        list[i].specified = false;
    if (declared) {
        // A defaulted declaration binds the tag's prefixes too.
        for (int i = 0; i < firstDefaulted; ++i) {
            ZnXmlAttributes::Attribute &r = list[i];
            // Example: "a:b" has 3 units against 1 for "b", so it is prefixed. A plain "xmlns" has
            // an empty local name and passes too, but the URI test skips it.
            const bool prefixed = r.localname.size() < r.qname.size();
            if (!prefixed || ZnStringView(r.uri) == ZnStringView(xmlnsNamespaceUri()))
                continue;
            // Example: for "ab:cd", 5 - 2 - 1 leaves the 2 units "ab"; the extra 1 is the colon.
            const ZnString prefix = r.qname.left(r.qname.size() - r.localname.size() - 1);
            r.uri = resolveUri(prefix, true, true);
        }
    }
    return true;
}
