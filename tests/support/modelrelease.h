// Releases every model with everything the loads made that outlives a
// model (the shared mesh groups, the named skeletons, the animation-part
// masks), so that the next load reads its files afresh: for the fuzz
// harnesses and the benchmarks that load the same names again and again.
#ifndef KORVEX_TEST_MODELRELEASE_H
#define KORVEX_TEST_MODELRELEASE_H

#include "animmodel.h"
#include "models.h"
#include "skelmodel.h"

inline void releasemodels()
{
    clear_mdls();
    hashtable<const char *, animmodel::meshgroup *> &groups = animmodel::meshgroups();
    enumerate(groups, animmodel::meshgroup *, g, delete g);
    groups.clear();
    hashtable<const char *, skelmodel::skeleton *> &skels = skeletons();
    enumerate(skels, skelmodel::skeleton *, s, delete s);
    skels.clear();
    skelmodel::skelpart::clearpartmasks();
}

#endif
