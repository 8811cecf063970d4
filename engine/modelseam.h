// The model registry as the world code, the logic entities, the client shell
// and the script host call it: loading a model, the models preloaded for a
// map, and the script functions of each model format (declared with the
// script host, kx_lua.h). Delivered by the model code; until it exists,
// modelstub.cpp, where no model ever loads.
#ifndef KORVEX_MODELSEAM_H
#define KORVEX_MODELSEAM_H

struct model;

// The model of that name, or of map-model slot i when name is null; null
// when no format can load it.
model *loadmodel(const char *name, int i = -1, bool msg = false);
void flushpreloadedmodels(bool msg);
void clear_mdls();
void cleanupmodels();

#endif
