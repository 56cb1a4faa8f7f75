// ZnXmlNamespaceSupport: the prefix bindings of the open elements as a stack
// of implicitly shared contexts. Covered by tests/xml/test_reader.cpp.

#include "xml/namespacesupport_p.h"

using ZnXmlPrivate::NamespaceMap;

// Built once, on the first call, and shared by reference afterwards.
const ZnString &ZnXmlPrivate::xmlNamespaceUri()
{
    static const ZnString uri(ZnLatin1String("http://www.w3.org/XML/1998/namespace"));
    return uri;
}

const ZnString &ZnXmlPrivate::xmlnsNamespaceUri()
{
    static const ZnString uri(ZnLatin1String("http://www.w3.org/2000/xmlns/"));
    return uri;
}

namespace {

// The caller names the type and owns the result. Binding "xml" here means that a new or reset
// object resolves that prefix without any declaration.
template <typename Record> Record *freshRecord()
{
    auto *r = new Record;
    r->current.insert(ZnString(ZnLatin1String("xml")), ZnXmlPrivate::xmlNamespaceUri());
    return r;
}

// Null and empty URIs compare equal here.
inline bool sameUri(const ZnString &a, const ZnString &b)
{
    return ZnStringView(a).view() == ZnStringView(b).view();
}

} // namespace

ZnXmlNamespaceSupport::ZnXmlNamespaceSupport() : d(freshRecord<Record>()) {}

ZnXmlNamespaceSupport::~ZnXmlNamespaceSupport()
{
    delete d;
}

void ZnXmlNamespaceSupport::setPrefix(const ZnString &prefix, const ZnString &namespaceUri)
{
    // A null prefix means the default namespace, kept under the empty string: processName() looks
    // it up there, and the prefix listings skip it.
    if (prefix.isNull())
        d->current.insert(ZnString(ZnLatin1String("")), namespaceUri);
    else
        d->current.insert(prefix, namespaceUri);
}

ZnString ZnXmlNamespaceSupport::prefix(const ZnString &namespaceUri) const
{
    // The map is walked in prefix order and the first match wins: with "a" and "b" bound to one
    // URI, the answer is "a".
    for (const auto &kv : d->current.toStdMap())
        if (!kv.first.isEmpty() && sameUri(kv.second, namespaceUri))
            return kv.first;
    return ZnString(ZnLatin1String(""));
}

ZnString ZnXmlNamespaceSupport::uri(const ZnString &prefix) const
{
    const ZnString *found = d->current.find(prefix);
    // A null string tells the caller that the prefix is not bound.
    return found ? *found : ZnString();
}

void ZnXmlNamespaceSupport::splitName(const ZnString &qualifiedName, ZnString &prefix, ZnString &localName) const
{
    // Only the first colon splits: "a:b:c" gives "a" and "b:c". Without one, the cut is at the
    // end, so prefix takes the whole name and localName is empty.
    ZnSizeType p = qualifiedName.indexOf(ZnChar(u':'));
    if (p < 0)
        p = qualifiedName.size();
    prefix = qualifiedName.left(p);
    localName = qualifiedName.mid(p + 1);
}

void ZnXmlNamespaceSupport::processName(const ZnString &qualifiedName, bool isAttribute, ZnString &namespaceUri,
                                        ZnString &localName) const
{
    const ZnSizeType p = qualifiedName.indexOf(ZnChar(u':'));
    if (p >= 0) {
        namespaceUri = uri(qualifiedName.left(p));
        localName = qualifiedName.mid(p + 1);
        return;
    }
    namespaceUri = ZnString();
    localName = qualifiedName;
    // An unprefixed attribute is in no namespace; the default one applies to element names only.
    if (!isAttribute) {
        const ZnString *def = d->current.find(ZnString(ZnLatin1String("")));
        if (def)
            namespaceUri = *def;
    }
}

ZnList<ZnString> ZnXmlNamespaceSupport::prefixes() const
{
    ZnList<ZnString> out;
    for (const auto &kv : d->current.toStdMap())
        if (!kv.first.isEmpty())
            out.append(kv.first);
    return out;
}

ZnList<ZnString> ZnXmlNamespaceSupport::prefixes(const ZnString &namespaceUri) const
{
    ZnList<ZnString> out;
    for (const auto &kv : d->current.toStdMap())
        if (!kv.first.isEmpty() && kv.second == namespaceUri)
            out.append(kv.first);
    return out;
}

// Three pushes with no setPrefix() between them leave one entry with repeats 3. A setPrefix() that
// changes the map detaches current, so the next push starts a new entry.
void ZnXmlNamespaceSupport::pushContext()
{
    // A context that still shares the map of the innermost saved one (its
    // element declared nothing) only lengthens that run.
    if (!d->saved.empty() && d->current.isSharedWith(d->saved.back().map))
        ++d->saved.back().repeats;
    else
        d->saved.push_back(ZnXmlPrivate::SavedContext{d->current, 1});
}

void ZnXmlNamespaceSupport::popContext()
{
    // A pop without a matching push drops every binding, "xml" included, until reset().
    if (d->saved.empty()) {
        d->current.clear();
        return;
    }
    ZnXmlPrivate::SavedContext &top = d->saved.back();
    // The last pop of a run can take the map over, since the entry goes away. Earlier ones must
    // leave it in place for the pops still to come, and copy it only if current has changed since.
    if (--top.repeats == 0) {
        d->current = std::move(top.map);
        d->saved.pop_back();
    } else if (!d->current.isSharedWith(top.map)) {
        d->current = top.map;
    }
}

void ZnXmlNamespaceSupport::reset()
{
    // The new record is built before the old one is deleted, so d stays valid if the allocation
    // throws.
    Record *fresh = freshRecord<Record>();
    delete d;
    d = fresh;
}
