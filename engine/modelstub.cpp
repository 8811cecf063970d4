// Stand-in for the model registry until it exists: no model is ever loaded.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

STANDIN void clear_mdls() {}
STANDIN void cleanupmodels() {}
