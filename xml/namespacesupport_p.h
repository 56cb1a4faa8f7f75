// The private record of ZnXmlNamespaceSupport, shared with the reader so that
// it can resolve names without building temporary strings.
#pragma once

#include <zntext/xml.h>

#include <vector>

namespace ZnXmlPrivate {

// Prefix to namespace URI, ordered by prefix in code-unit order; implicitly
// shared, so a saved context costs nothing until one side changes.
using NamespaceMap = ZnMap<ZnString, ZnString>;

// The namespace names that Namespaces in XML fixes for the "xml" prefix and
// for xmlns attributes.
const ZnString &xmlNamespaceUri();
const ZnString &xmlnsNamespaceUri();

} // namespace ZnXmlPrivate

namespace ZnXmlPrivate {

// A run of equal saved contexts: most elements declare nothing, so their
// context is their parent's, and pushing or popping it only counts, without
// touching the map's shared reference count.
struct SavedContext {
    NamespaceMap map;
    int repeats; // the number of saved contexts this entry stands for, at least 1
};

} // namespace ZnXmlPrivate

struct ZnXmlNamespaceSupport::Record {
    // The enclosing contexts, innermost last, with runs of one shared map
    // kept as one entry.
    std::vector<ZnXmlPrivate::SavedContext> saved;
    ZnXmlPrivate::NamespaceMap current; // the bindings in force
};
