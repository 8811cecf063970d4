// Stand-in for the model registry until it exists: no map-model slots and no
// model ever loads, so there is nothing to preload, clear, release or
// batch, and the formats have no script functions.
#include "cube.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "model.h"
#include "modelseam.h"
#include "rendercull.h"

model *loadmodel(const char *name, int i, bool msg) { return nullptr; }
void flushpreloadedmodels(bool msg) {}
void clear_mdls() {}
void cleanupmodels() {}

namespace lua
{
    LE_reg objbinds[] = { { nullptr, nullptr } };
    LE_reg md5binds[] = { { nullptr, nullptr } };
    LE_reg iqmbinds[] = { { nullptr, nullptr } };
    LE_reg smdbinds[] = { { nullptr, nullptr } };
}

// No ragdoll ever exists to move.
void moveragdoll(dynent *d) {}

// No model loads, so there is none to draw.
void rendermodel(entitylight *light, const char *mdl, int anim, const vec &o, CLogicEntity *entity, float yaw,
                 float pitch, int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans) {}

// Nothing is ever collected, so a node's bracket holds no draw: its query
// has seen nothing, as with any bracket that collected none. The query is
// never begun in GL, and its count is set here, so that reading it never
// asks GL for the result of a query that was not issued.
static occludequery *modelquery = nullptr;

void startmodelbatches() {}
void endmodelbatches() {}
void startmodelquery(occludequery *query) { modelquery = query; }

void endmodelquery()
{
    if(modelquery) modelquery->fragments = 0;
    modelquery = nullptr;
}
