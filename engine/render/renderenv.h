// The fixed path's environment map: a cube map reflected on the glow unit
// of the lightmap pass, or blended over the lit geometry in a pass of its
// own. renderstate.cpp holds the GL side, renderbatch.cpp the per-slot and
// per-batch changes, renderva.cpp the multipasses.
#ifndef KORVEX_RENDERENV_H
#define KORVEX_RENDERENV_H

// The active unit samples its cube map in the direction of the view
// reflected about the vertex normals (normal array on), turned back into
// world directions by the environment matrix; and the reverse, which leaves
// the unit with neither cube map, generation, normals nor matrix.
void setupreflection();
void cleanupreflection();

#endif
