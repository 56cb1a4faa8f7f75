// The reviewed departures of the XML reader from the W3C conformance suite:
// each test of the suite's XML 1.0 set whose result differs from what the
// suite expects of a non-validating reader, by id, grouped by cause, with the
// reason. The conformance runner (tests/xml/test_conformance.cpp) fails on a
// departure missing here and on a listed one that no longer occurs, so the
// list is exact: the not-wf tests accepted are the inventory of constraints
// the reader leaves unchecked.
#pragma once

#include <vector>

namespace ZnXmlConformance {

enum class Kind {
    NotWfAccepted, // a not-wf test is accepted
    Rejected,      // a valid or invalid test is rejected
    CanonDiffers,  // an accepted test's canonical output differs from the expected one
};

struct Departure {
    const char *id;
    const char *note; // what the test does that meets the cause
};

struct DepartureGroup {
    Kind kind;
    const char *cause;  // a short name
    const char *reason; // why the reader behaves so
    std::vector<Departure> tests;
};

const std::vector<DepartureGroup> &departureGroups();

inline const char *kindName(Kind k)
{
    return k == Kind::NotWfAccepted ? "not-wf accepted" : k == Kind::Rejected ? "rejected" : "canonical output differs";
}

} // namespace ZnXmlConformance
