// The process-wide automaton cache: automata in use by at least one ZnRegExp
// (by key), and an idle cache of unused automata of total cost at most 100
// (cost 4 + pattern length / 4), evicting the least recently inserted.
// One non-recursive mutex guards both, every compilation done on a miss,
// and every change of a reference count to 0. Created on first use; at
// process exit the idle automata are destroyed and later acquisitions
// compile automata that are never cached.
#pragma once

#include "regexp/automaton_p.h"

namespace ZnRegExpPrivate {

RegExpAutomaton *acquireAutomaton(const AutomatonKey &key);
void releaseAutomaton(RegExpAutomaton *automaton, const AutomatonKey &key);

struct CacheStatistics {
    int idleCount;
    int idleCost;
    int inUseCount;
    long long compilations; // automata compiled since start-up
};
CacheStatistics cacheStatistics();
bool isIdle(const AutomatonKey &key);

} // namespace ZnRegExpPrivate
