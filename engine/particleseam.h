// The particle system as the client shell, the world code and the message
// handlers call it. Delivered by the particle code; until it exists,
// particlestub.cpp, where nothing is ever spawned.
#ifndef KORVEX_PARTICLESEAM_H
#define KORVEX_PARTICLESEAM_H

#include "cube.h"

void particleinit();
void updateparticles();
void cleanupparticles();
void clearparticleemitters();
void clearparticles();

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow);
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow);

#endif
