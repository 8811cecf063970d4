// Stand-in for environment rendering until it exists: no water reflections
// and no sky, so there is nothing to release.
#include "environmentseam.h"

void cleanreflections() {}
void cleanupsky() {}
