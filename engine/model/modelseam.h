// The model registry as the world code, the logic entities, the client shell
// and the script host call it: loading a model, the models preloaded for a
// map, and the script functions of each model format (declared with the
// script host, kx_lua.h). Delivered by the model code; until it exists,
// modelstub.cpp, where no model ever loads.
#ifndef KORVEX_MODELSEAM_H
#define KORVEX_MODELSEAM_H

#include "cube.h"

struct model;

// The model of that name, or of map-model slot i when name is null; null
// when no format can load it.
model *loadmodel(const char *name, int i = -1, bool msg = false);
void flushpreloadedmodels(bool msg);
void clear_mdls();
void cleanupmodels();
// A character's ragdoll moves on with the world update.
void moveragdoll(dynent *d);

// Drawing a model by name for a logic entity, culled, lit and animated as
// the flags ask.
enum
{
    MDL_CULL_VFC = 1, MDL_CULL_DIST = 2, MDL_CULL_OCCLUDED = 4, MDL_CULL_QUERY = 8, MDL_SHADOW = 16,
    MDL_DYNSHADOW = 32, MDL_LIGHT = 64, MDL_DYNLIGHT = 128, MDL_FULLBRIGHT = 256, MDL_NORENDER = 512,
    MDL_LIGHT_FAST = 1024, MDL_HUD = 2048, MDL_GHOST = 4096
};
struct entitylight;
struct modelattach;
struct CLogicEntity;
void rendermodel(entitylight *light, const char *mdl, int anim, const vec &o, CLogicEntity *entity, float yaw,
                 float pitch, int flags, dynent *d = nullptr, modelattach *a = nullptr, int basetime = 0,
                 int basetime2 = 0, float trans = 1);

// A pass that draws many models collects the draws between these two and
// draws them at the end, model by model.
void startmodelbatches();
void endmodelbatches();
// The draws collected between these two are drawn inside this occlusion
// query, so that its samples are theirs; with none collected the query
// counts as having seen nothing.
struct occludequery;
void startmodelquery(occludequery *query);
void endmodelquery();

#endif
