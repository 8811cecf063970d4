// The light patterns that water throws on what lies under it: an animation
// of grey frames, two of them blended by the time between them, projected
// straight down onto the world.
#ifndef KORVEX_CAUSTICS_H
#define KORVEX_CAUSTICS_H

#include "cube.h"

enum { NUMCAUSTICS = 32 };

// The size of the pattern in percent and the length of one frame in
// milliseconds; either at 0 turns the light off.
extern int &causticscale, &causticmillis;

// Binds the frames of the frame clock on units tmu and tmu + 1 with their
// projection, and blends them by the time between them: through the alpha
// of color when the caller folds the light into its own pass (its alpha is
// set), else through the primary colour. blend is the light's strength. The
// caller undoes the units.
void setupcaustics(int tmu, float blend, float *color = nullptr);

// The frame shown at millis and how far the animation is towards the next.
void causticsframe(int millis, int &frame, float &between);

#endif
