// Text between Python and zntext: str <-> ZnString (UTF-16), and the index
// maps that turn UTF-16 unit offsets into Python's code-point offsets.
#pragma once

#include <zntext/core.h>

#include <pybind11/pybind11.h>

#include <vector>

namespace ZnPython {

namespace py = pybind11;

// A Python str from UTF-16 text: built in place in the narrowest kind that
// holds it (Latin-1, UCS-2, UCS-4); lone surrogates pass through as is.
py::str toPython(const char16_t *units, ZnSizeType size);
inline py::str toPython(const ZnString &text) { return toPython(text.utf16(), text.size()); }

// UTF-16 text from a Python str (characters above U+FFFF become pairs).
ZnString fromPython(py::handle text);

// Converts ascending UTF-16 offsets of one text into code-point offsets
// (equal unless the text holds surrogate pairs), walking forward only.
class CodePointIndex {
public:
    explicit CodePointIndex(const ZnString &text) : units(text.utf16()), size(text.size()) {}
    ZnSizeType operator()(ZnSizeType unitOffset);
    // And back: the UTF-16 offset of a code-point offset (any order).
    static ZnSizeType unitOffset(py::handle text, ZnSizeType codePointOffset);

private:
    const char16_t *units;
    ZnSizeType size;
    ZnSizeType unit = 0;
    ZnSizeType codePoint = 0;
};

} // namespace ZnPython
