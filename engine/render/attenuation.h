// The falloff textures of the fixed path's dynamic-light pass: the light's
// sphere spans each texture's 0..1, so one alpha texel gives how much light
// reaches that offset from the centre. The xy texture holds 1 - x^2 - y^2
// (clamped at 0), the one-dimensional z texture z^2; the combiner subtracts
// the second from the first.
#ifndef KORVEX_ATTENUATION_H
#define KORVEX_ATTENUATION_H

#include "cube.h"

enum { ATTENSIZE = 64 };

// The texel values, x, y and z running from -1 at texel 0 to 1 at the last.
uchar attenxytexel(int i, int j);
uchar attenztexel(int k);
// The GL textures, made on first use (cleanupattenuation, vaneeds.h,
// releases them).
uint attenxytexture();
uint attenztexture();

#endif
