// Stand-in for the shader registry until it exists: its two start-up
// settings (set by -f, written to init.lua) are here, with their notices; no
// shader is ever loaded.
#include "neighbours.h"
#include "video.h"

#define STANDIN __attribute__((weak))

static void var_shaders() { initwarning("shaders"); }
int &useshaders = *var::regivar("shaders", -1, -1, 1, nullptr, var_shaders, 0);
VARF(shaderprecision, 0, 0, 2, initwarning("shader quality"));

STANDIN void loadshaders() {}
STANDIN void reloadshaders() {}
STANDIN void cleanupshaders() {}
