// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "environmentseam.h"

void cleanreflections() {}
void cleanupsky() {}

// No environment-map entities: faces get none (EMID_NONE).
int closestenvmap(int orient, int x, int y, int z, int size) { return 0; }
void initenvmaps() {}
void genenvmaps() {}
void setupmaterials(int start, int len) {}
