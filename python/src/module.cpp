// The zntext extension module (imported as zntext._zntext; the package
// zntext re-exports it with its Python-side helpers).

#include "bindings.h"

#include <zntext/codecs.h>

PYBIND11_MODULE(_zntext, m)
{
    m.doc() = "zntext: text codecs, regular expressions, an XML reader and binary JSON blocks";
    ZnPython::bindCodecs(m);
    ZnPython::bindRegExp(m);
    ZnPython::bindXml(m);
    ZnPython::bindBinaryJson(m);
}
