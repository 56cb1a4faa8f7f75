// RegExpData: the private data of one ZnRegExp value (never shared between
// values): its key, minimal flag, the automaton it holds a reference to,
// the last subject and the matcher's workspace with the last results.
#pragma once

#include "regexp/matcher_p.h"

namespace ZnRegExpPrivate {

struct RegExpData {
    RegExpAutomaton *automaton = nullptr; // holds one reference when set
    AutomatonKey key;
    bool minimal = false;
    ZnString subject;               // kept until the captured texts are built
    ZnList<ZnString> capturedTexts; // built on first request
    MatchWorkspace workspace;
    int matchError = 0; // ZnRegExp::MatchError of the last search
};

} // namespace ZnRegExpPrivate
