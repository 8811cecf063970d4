// What the game and the message handlers ask of the particle system.
#ifndef KORVEX_PARTICLES_H
#define KORVEX_PARTICLES_H

#include "cube.h"

enum { PART_TEXT = 21 };

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow);
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow);
// A floating text above s, a copy of t.
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity);

#endif
