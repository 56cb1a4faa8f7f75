// Binary JSON blocks for Python: dumps(obj) -> bytes, loads(bytes) -> obj,
// validate(bytes). Python objects map to the JSON tree as the json module
// maps them (dict, list, str, int, float, bool, None); integers that a
// double cannot hold exactly are refused rather than rounded.

#include "bindings.h"
#include "pystring.h"

#include <zntext/binaryjson.h>

#include <cmath>
#include <string>

namespace ZnPython {

namespace {

// Integers of this magnitude or less are exact as doubles.
constexpr long long exactIntegerLimit = 1LL << 53;

// Declared ahead because the converters recurse into each other: a list or dict converts its
// members through toJson, which calls back for nested containers. The depth passed along is that
// of the value being converted, with the top-level container at 1.
ZnJsonValue toJson(py::handle object, int depth);

ZnJsonArray toJsonArray(py::handle sequence, int depth)
{
    ZnJsonArray array;
    for (py::handle item : sequence)
        array.append(toJson(item, depth + 1));
    return array;
}

ZnJsonObject toJsonObject(py::handle mapping, int depth)
{
    ZnJsonObject object;
    // The caller has already done PyDict_Check, so the handle is only retyped as a dict, with no
    // conversion or copy.
    for (auto [key, value] : py::reinterpret_borrow<py::dict>(mapping)) {
        // Other key types raise TypeError instead of being turned into text, so {1: "a"} is
        // refused and does not become {"1": "a"}.
        if (!PyUnicode_Check(key.ptr()))
            throw py::type_error("keys must be str, not " + std::string(Py_TYPE(key.ptr())->tp_name));
        object.insert(fromPython(key), toJson(value, depth + 1));
    }
    return object;
}

ZnJsonValue toJson(py::handle object, int depth)
{
    // This also ends the recursion for a list or dict that contains itself: the depth grows by one
    // per level until ValueError is raised, before the C++ stack can run out.
    if (depth > ZnJsonDocument::MaximumDepth)
        throw py::value_error("containers nest more than " + std::to_string(ZnJsonDocument::MaximumDepth) +
                              " levels");
    PyObject *o = object.ptr();
    if (o == Py_None)
        return ZnJsonValue(ZnJsonValue::Null);
    // Must come before the int test: bool is a subclass of int in Python, so PyLong_Check accepts
    // True too and would store it as the number 1.
    if (PyBool_Check(o))
        return ZnJsonValue(o == Py_True);
    if (PyLong_Check(o)) {
        int overflow = 0;
        // An int outside the long long range sets overflow and returns -1 without raising, so the
        // flag has to be tested along with the value. 2**53 passes, while 2**53 + 1, which a
        // double would round, is refused.
        const long long value = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow || value > exactIntegerLimit || value < -exactIntegerLimit)
            throw py::value_error("integer " + py::str(object).cast<std::string>() +
                                  " cannot be stored exactly (binary JSON numbers are doubles)");
        return ZnJsonValue(double(value));
    }
    if (PyFloat_Check(o))
        return ZnJsonValue(PyFloat_AS_DOUBLE(o));
    if (PyUnicode_Check(o))
        return ZnJsonValue(fromPython(object));
    if (PyDict_Check(o))
        return ZnJsonValue(toJsonObject(object, depth));
    // Tuples are stored as arrays, so they come back from bjson_loads as lists.
    if (PyList_Check(o) || PyTuple_Check(o))
        return ZnJsonValue(toJsonArray(object, depth));
    throw py::type_error("cannot store " + std::string(Py_TYPE(o)->tp_name) + " in binary JSON");
}

py::object fromJson(const ZnJsonValue &value);

py::object fromJson(const ZnJsonArray &array)
{
    // The list is created at its full length with unfilled slots, so the loop has to assign each
    // index once before the list is handed to Python.
    py::list out(std::size_t(array.size()));
    for (ZnSizeType i = 0; i < array.size(); ++i)
        out[std::size_t(i)] = fromJson(array.at(i));
    // The return type is the base class py::object, so the move passes the list's reference on
    // rather than taking a second one.
    return std::move(out);
}

py::object fromJson(const ZnJsonObject &object)
{
    py::dict out;
    for (const auto &member : object)
        out[toPython(member.key)] = fromJson(member.value);
    return std::move(out);
}

py::object fromJson(const ZnJsonValue &value)
{
    switch (value.type()) {
    case ZnJsonValue::Bool:
        return py::bool_(value.toBool());
    case ZnJsonValue::Double: {
        const double d = value.toDouble();
        // Integral numbers come back as int, as the json module reads "3".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= double(exactIntegerLimit))
            return py::int_(static_cast<long long>(d));
        // Reached by fractions, NaN, infinities and integral values beyond 2^53: 2.5 and 1e300
        // stay floats, while a stored 3.0 has already returned as the int 3.
        return py::float_(d);
    }
    case ZnJsonValue::String:
        return toPython(value.toString());
    case ZnJsonValue::Array:
        return fromJson(value.toArray());
    case ZnJsonValue::Object:
        return fromJson(value.toObject());
    default:
        return py::none();
    }
}

// Shared by bjson_loads and bjson_validate, which both recognise a refused block by isNull() on
// the result; only an oversized buffer raises here.
ZnJsonDocument documentOf(const py::buffer &data)
{
    // The view holds the buffer export until the function returns, so the exporter must keep the
    // memory in place while the GIL is released below.
    const py::buffer_info view = data.request();
    const ZnSizeType size = ZnSizeType(view.size * view.itemsize);
    if (size > 0x7fffffff)
        throw py::value_error("block too large");
    const ZnByteArray block(static_cast<const char *>(view.ptr), size);
    ZnJsonDocument document;
    {
        // Only library objects are used inside this scope. The GIL is taken back at its closing
        // brace, before the Python buffer view is released.
        OptionalUnlock unlock(size > unlockedAbove);
        document = ZnBinaryJson::fromBinaryData(block);
    }
    return document;
}

} // namespace

void bindBinaryJson(py::module_ &m)
{
    m.def(
        "bjson_dumps",
        [](const py::object &object) {
            ZnJsonDocument document;
            if (PyDict_Check(object.ptr()))
                document.setObject(toJsonObject(object, 1));
            else if (PyList_Check(object.ptr()) || PyTuple_Check(object.ptr()))
                document.setArray(toJsonArray(object, 1));
            else
                throw py::type_error("a binary JSON block holds a dict or a list at the top");
            const ZnByteArray block = ZnBinaryJson::toBinaryData(document);
            // An empty block from a document that has content means encoding failed. Excessive
            // nesting has already raised in toJson, so size is the reason reported.
            if (block.isEmpty() && !document.isEmpty())
                throw py::value_error("the document is too large for a binary JSON block");
            return py::bytes(block.constData(), std::size_t(block.size()));
        },
        py::arg("obj"));
    m.def(
        "bjson_loads",
        [](const py::buffer &data) {
            const ZnJsonDocument document = documentOf(data);
            if (document.isNull())
                throw py::value_error("not a valid binary JSON block");
            return document.isArray() ? fromJson(document.array()) : fromJson(document.object());
        },
        py::arg("data"));
    m.def(
        "bjson_validate", [](const py::buffer &data) { return !documentOf(data).isNull(); }, py::arg("data"));
}

} // namespace ZnPython
