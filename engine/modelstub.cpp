// Stand-in for the model registry until it exists: no map-model slots and no
// model ever loads, so there is nothing to preload, clear or release. Weak,
// so the registry's definitions replace it at link time.
#include "neighbours.h"
#include "model.h"

#define STANDIN __attribute__((weak))

STANDIN model *loadmodel(const char *name, int i, bool msg) { return nullptr; }
STANDIN void flushpreloadedmodels(bool msg) {}
STANDIN void clear_mdls() {}
STANDIN void cleanupmodels() {}
