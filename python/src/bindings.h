// The parts of the zntext Python module, one per family, and what they share.
#pragma once

#include <zntext/global.h>

#include <pybind11/pybind11.h>

#include <optional>

namespace ZnPython {

namespace py = pybind11;

void bindCodecs(py::module_ &m);
void bindRegExp(py::module_ &m);
void bindXml(py::module_ &m);
void bindBinaryJson(py::module_ &m);

// Work on inputs above this many bytes or units runs with the GIL released.
constexpr ZnSizeType unlockedAbove = 4096;

// Releases the GIL for the scope when `unlock` (work large enough to let
// other Python threads run meanwhile; no Python object may be touched).
class OptionalUnlock {
public:
    explicit OptionalUnlock(bool unlock)
    {
        if (unlock)
            release.emplace();
    }

private:
    std::optional<py::gil_scoped_release> release;
};

} // namespace ZnPython
