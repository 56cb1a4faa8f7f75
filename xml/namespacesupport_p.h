// The private record of ZnXmlNamespaceSupport, shared with the reader so that
// it can resolve names without building temporary strings.
#pragma once

#include <zntext/xml.h>

namespace ZnXmlPrivate {

// Prefix to namespace URI, ordered by prefix in code-unit order; implicitly
// shared, so a saved context costs nothing until one side changes.
using NamespaceMap = ZnMap<ZnString, ZnString>;

// The namespace names that Namespaces in XML fixes for the "xml" prefix and
// for xmlns attributes.
const ZnString &xmlNamespaceUri();
const ZnString &xmlnsNamespaceUri();

} // namespace ZnXmlPrivate

struct ZnXmlNamespaceSupport::Record {
    ZnList<ZnXmlPrivate::NamespaceMap> saved; // enclosing contexts, innermost last
    ZnXmlPrivate::NamespaceMap current;       // the bindings in force
};
