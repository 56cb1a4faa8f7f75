// Conversions between Python's str and ZnString (see pystring.h).

#include "pystring.h"

#include <cstring>

namespace ZnPython {

namespace {

// Both halves are needed: a high surrogate at the end of the text, or one with no low surrogate
// behind it, counts as a plain unit. The length test has to come before the read of units[i + 1].
bool startsPair(const char16_t *units, ZnSizeType i, ZnSizeType size)
{
    return ZnChar::isHighSurrogate(units[i]) && i + 1 < size && ZnChar::isLowSurrogate(units[i + 1]);
}

} // namespace

py::str toPython(const char16_t *units, ZnSizeType size)
{
    // One branch-free pass (vectorised) for the widest unit and whether any
    // surrogate occurs; pairs are counted only then.
    unsigned widest = 0, surrogates = 0;
    for (ZnSizeType i = 0; i < size; ++i) {
        // ORing is enough here, since the result reaches 0x100 exactly when some unit does.
        widest |= units[i];
        surrogates |= (units[i] & 0xf800) == 0xd800;
    }
    ZnSizeType pairs = 0;
    for (ZnSizeType i = 0; surrogates && i < size; ++i) {
        if (startsPair(units, i, size)) {
            ++pairs;
            ++i;
        }
    }
    const Py_UCS4 maximum = pairs ? 0x10ffff : widest < 0x100 ? 0xff : 0xffff;
    // Each pair shrinks to one character: the units D83D DE00 0041 have size 3 and hold one pair,
    // so the string gets length 2.
    PyObject *object = PyUnicode_New(Py_ssize_t(size - pairs), maximum);
    if (!object)
        throw py::error_already_set();
    if (maximum == 0xff) {
        Py_UCS1 *out = PyUnicode_1BYTE_DATA(object);
        for (ZnSizeType i = 0; i < size; ++i)
            out[i] = Py_UCS1(units[i]);
    } else if (maximum == 0xffff) {
        std::memcpy(PyUnicode_2BYTE_DATA(object), units, std::size_t(size) * 2);
    } else {
        Py_UCS4 *out = PyUnicode_4BYTE_DATA(object);
        for (ZnSizeType i = 0; i < size; ++i) {
            // This is the same test as in the counting pass, so the loop writes exactly size -
            // pairs characters.
            if (startsPair(units, i, size)) {
                *out++ = ZnChar::surrogateToUcs4(units[i], units[i + 1]);
                ++i;
            } else {
                *out++ = units[i];
            }
        }
    }
    // PyUnicode_New gave a new reference, which the py::str takes over without another increment.
    return py::reinterpret_steal<py::str>(object);
}

ZnString fromPython(py::handle text)
{
    PyObject *object = text.ptr();
    if (!PyUnicode_Check(object))
        throw py::type_error("expected str, got " + std::string(Py_TYPE(object)->tp_name));
    const Py_ssize_t length = PyUnicode_GET_LENGTH(object);
    switch (PyUnicode_KIND(object)) {
    case PyUnicode_1BYTE_KIND: {
        return ZnString::fromLatin1(reinterpret_cast<const char *>(PyUnicode_1BYTE_DATA(object)), length);
    }
    case PyUnicode_2BYTE_KIND:
        return ZnString::fromUtf16(reinterpret_cast<const char16_t *>(PyUnicode_2BYTE_DATA(object)), length);
    default: {
        const Py_UCS4 *in = PyUnicode_4BYTE_DATA(object);
        ZnSizeType pairs = 0;
        for (Py_ssize_t i = 0; i < length; ++i)
            pairs += in[i] > 0xffff;
        // The loop below has to fill the whole buffer, so the size is counted first: "A" and one
        // character above U+FFFF have length 2 and need 2 + 1 = 3 units.
        ZnString out = ZnString::uninitialized(ZnSizeType(length) + pairs);
        char16_t *units = reinterpret_cast<char16_t *>(out.data());
        for (Py_ssize_t i = 0; i < length; ++i) {
            if (ZnChar::requiresSurrogates(in[i])) {
                *units++ = ZnChar::highSurrogate(in[i]);
                *units++ = ZnChar::lowSurrogate(in[i]);
            } else {
                *units++ = char16_t(in[i]);
            }
        }
        return out;
    }
    }
}

// An offset inside a pair gives the position after that pair, and one past the end gives the
// number of characters in the text.
ZnSizeType CodePointIndex::operator()(ZnSizeType unitOffset)
{
    // An offset behind the point already reached starts the walk again from zero, so the result
    // stays right but costs a new pass.
    if (unitOffset < unit) {
        unit = 0;
        codePoint = 0;
    }
    for (; unit < unitOffset && unit < size; ++unit, ++codePoint) {
        if (startsPair(units, unit, size))
            ++unit;
    }
    return codePoint;
}

ZnSizeType CodePointIndex::unitOffset(py::handle text, ZnSizeType codePointOffset)
{
    PyObject *object = text.ptr();
    // The narrower kinds hold no character above U+FFFF, so the offset is the same in both
    // countings.
    if (PyUnicode_KIND(object) != PyUnicode_4BYTE_KIND)
        return codePointOffset;
    const Py_UCS4 *in = PyUnicode_4BYTE_DATA(object);
    const ZnSizeType length = PyUnicode_GET_LENGTH(object);
    ZnSizeType units = 0;
    for (ZnSizeType i = 0; i < codePointOffset && i < length; ++i)
        units += in[i] > 0xffff ? 2 : 1;
    return units;
}

} // namespace ZnPython
