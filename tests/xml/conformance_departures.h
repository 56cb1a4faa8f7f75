// The reviewed departures of the XML reader from the W3C conformance suite:
// each test of the suite's XML 1.0 set whose result differs from what the
// suite expects of a non-validating reader, by id, grouped by cause, with the
// reason. The conformance runner (tests/xml/test_conformance.cpp) fails on a
// departure missing here and on a listed one that no longer occurs, so the
// list is exact: the not-wf tests accepted are the inventory of constraints
// the reader leaves unchecked by default. The strict kinds are the same for
// the reader with its strict well-formedness feature on.
#pragma once

#include <vector>

namespace ZnXmlConformance {

enum class Kind {
    NotWfAccepted,       // a not-wf test is accepted
    Rejected,            // a valid or invalid test is rejected
    CanonDiffers,        // an accepted test's canonical output differs from the expected one
    StrictNotWfAccepted, // in strict mode, a not-wf test is accepted
    StrictRejected,      // in strict mode, a valid or invalid test is rejected
    // The same with strict and conforming together.
    ConformingNotWfAccepted,
    ConformingRejected,
    ConformingCanonDiffers,
};

// The mode whose runs a kind belongs to: 0 default, 1 strict, 2 strict and conforming.
inline int modeOf(Kind k)
{
    switch (k) {
    case Kind::NotWfAccepted:
    case Kind::Rejected:
    case Kind::CanonDiffers:
        return 0;
    case Kind::StrictNotWfAccepted:
    case Kind::StrictRejected:
        return 1;
    default:
        return 2;
    }
}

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
    switch (k) {
    case Kind::NotWfAccepted:
        return "not-wf accepted";
    case Kind::Rejected:
        return "rejected";
    case Kind::CanonDiffers:
        return "canonical output differs";
    case Kind::StrictNotWfAccepted:
        return "not-wf accepted in strict mode";
    case Kind::StrictRejected:
        return "rejected in strict mode";
    case Kind::ConformingNotWfAccepted:
        return "not-wf accepted in conforming mode";
    case Kind::ConformingRejected:
        return "rejected in conforming mode";
    case Kind::ConformingCanonDiffers:
        return "canonical output differs in conforming mode";
    }
    return "";
}

} // namespace ZnXmlConformance
