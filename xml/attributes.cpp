// ZnXmlAttributes: the attribute list of one start tag. Covered by
// tests/xml/test_reader.cpp.

#include <zntext/xml.h>

// Holds attributes in the order they were appended and finds them by position, by qualified name,
// or by namespace URI and local name. Name lookups scan from the front through index(), so the
// first of two equal names wins, and -1 stands for no match. The value() overloads pass that
// result on unchecked, relying on the bounds test of the by-index form to turn -1 into a null
// string.
ZnXmlAttributes::ZnXmlAttributes() = default;
ZnXmlAttributes::~ZnXmlAttributes() = default;

int ZnXmlAttributes::index(const ZnString &qualifiedName) const
{
    const ZnStringView name(qualifiedName);
    for (int i = 0; i < length(); ++i)
        if (ZnStringView(attList.at(i).qname) == name)
            return i;
    return -1;
}

int ZnXmlAttributes::index(ZnLatin1String qualifiedName) const
{
    const ZnSizeType n = qualifiedName.size();
    for (int i = 0; i < length(); ++i) {
        const ZnString &q = attList.at(i).qname;
        if (q.size() != n)
            continue;
        // Comparing unit by unit avoids building a ZnString from the Latin-1 name. The lengths are
        // equal by now, which keeps both reads in range.
        const ZnChar *u = q.unicode();
        ZnSizeType k = 0;
        while (k < n && u[k] == qualifiedName.at(k))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The prefix plays no part: a:x and b:x match alike when both carry the same URI.
int ZnXmlAttributes::index(const ZnString &namespaceUri, const ZnString &localPart) const
{
    for (int i = 0; i < length(); ++i) {
        const Attribute &a = attList.at(i);
        if (a.uri == namespaceUri && a.localname == localPart)
            return i;
    }
    return -1;
}

// The by-index accessors check the bounds: an index outside the list gives a
// null string instead of reading past the list.
ZnString ZnXmlAttributes::localName(int index) const
{
    return index >= 0 && index < length() ? attList.at(index).localname : ZnString();
}

ZnString ZnXmlAttributes::qName(int index) const
{
    return index >= 0 && index < length() ? attList.at(index).qname : ZnString();
}

ZnString ZnXmlAttributes::uri(int index) const
{
    return index >= 0 && index < length() ? attList.at(index).uri : ZnString();
}

// The three type() overloads ignore their arguments, so unlike the other accessors they answer
// "CDATA" even for an index or name that is not in the list.
ZnString ZnXmlAttributes::type(int) const
{
    return ZnString(ZnLatin1String("CDATA"));
}

ZnString ZnXmlAttributes::type(const ZnString &) const
{
    return ZnString(ZnLatin1String("CDATA"));
}

ZnString ZnXmlAttributes::type(const ZnString &, const ZnString &) const
{
    return ZnString(ZnLatin1String("CDATA"));
}

ZnString ZnXmlAttributes::value(int index) const
{
    return index >= 0 && index < length() ? attList.at(index).value : ZnString();
}

// To learn whether the attribute is present at all, test index() for -1 instead of judging by the
// returned string.
ZnString ZnXmlAttributes::value(const ZnString &qualifiedName) const
{
    return value(index(qualifiedName));
}

ZnString ZnXmlAttributes::value(ZnLatin1String qualifiedName) const
{
    return value(index(qualifiedName));
}

ZnString ZnXmlAttributes::value(const ZnString &namespaceUri, const ZnString &localName) const
{
    return value(index(namespaceUri, localName));
}

void ZnXmlAttributes::clear()
{
    // An unshared list keeps its storage, so that a reader reusing one list
    // for every start tag does not allocate per tag.
    if (!attList.isEmpty())
        attList.remove(0, attList.size());
}

void ZnXmlAttributes::append(const ZnString &qualifiedName, const ZnString &namespaceUri, const ZnString &localPart,
                             const ZnString &value)
{
    // The values go in by position and must follow the order of Attribute's fields. No value is
    // passed for specified, and duplicates are not looked for.
    attList.append(Attribute{qualifiedName, namespaceUri, localPart, value});
}

// False also covers an index outside the list.
bool ZnXmlAttributes::isSpecified(int index) const
{
    return index >= 0 && index < length() && attList.at(index).specified;
}
