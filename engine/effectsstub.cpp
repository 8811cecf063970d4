// Stand-in for lighting, decals, the environment and particles until they
// exist: nothing to set up, update or release.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN void initdecals() {}
STANDIN void cleanuplightmaps() {}
STANDIN void cleanshadowmap() {}
STANDIN void initlights() {}
STANDIN void cleanreflections() {}
STANDIN void cleanupsky() {}
STANDIN void particleinit() {}
STANDIN void updateparticles() {}
STANDIN void cleanupparticles() {}
