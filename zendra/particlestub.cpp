// Stand-ins for the particle splashes until particles exist: nothing is
// spawned. Weak, so the particle system's definitions replace them.
#include "cube.h"

#define STANDIN __attribute__((weak))

STANDIN void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             bool regfade, int flag, bool fastsplash, int grow) {}
STANDIN void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                                     int delay, bool hover, int grow) {}
