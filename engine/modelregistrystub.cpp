// Stand-in for the model registry until it exists: no map-model slots, and
// no model ever loads. Weak, so the registry's definitions replace it.
#include "model.h"

#define STANDIN __attribute__((weak))

STANDIN model *loadmodel(const char *name, int i, bool msg) { return nullptr; }
