// The model code's drawing side in the server program, which draws
// nothing: its skins hold no textures or shaders, and every drawing
// operation does nothing. Everything else of the models (loading,
// animation tables, bounds, collision triangles) is the same as the
// client's.
#include "animmodel.h"
#include "modelbatch.h"
#include "modeltex.h"
#include "skelmodel.h"
#include "vertmodel.h"

// Gives the shared model code the drawing functions it links against, with results that mean no
// texture, no shader and no alpha. loadskin clears both textures of a skin, and the skin
// predicates answer false to match. Draw, batch and query calls return at once without touching
// their arguments. The exceptions are the two skeleton cache methods near the end, which still
// free memory.
Texture *modelnotexture() { return nullptr; }
// clear_mdls calls this after deleting the models; as no draw is collected here, there is nothing
// to drop.
void clearmodelbatches() {}
Texture *loadmodeltexture(const char *dir, const char *file, const char *prefix) { return nullptr; }
Texture *loadmodelcubemap(const char *name) { return nullptr; }
Shader *findmodelshader(const char *name) { return nullptr; }
bool modeltexalpha(Texture *t) { return false; }
void loadmodelalphamask(Texture *t) {}

// Both references are overwritten, so whatever textures the caller held there are replaced by
// null.
void loadskin(const char *dir, const char *altdir, Texture *&skin, Texture *&masks)
{
    skin = masks = nullptr;
}

bool animmodel::skin::envmapped() const { return false; }
bool animmodel::skin::bumpmapped() const { return false; }
bool animmodel::skin::normals() const { return false; }
void animmodel::skin::preloadshader() {}
void animmodel::mesh::setshader(Shader *s) {}

void animmodel::render(int anim, int basetime, int basetime2, const vec &o, float yaw, float pitch, dynent *d,
                       modelattach *a, const vec &color, const vec &dir, float trans) {}
void animmodel::preloadshaders() {}
void animmodel::cleanup() {}
void animmodel::startrender() {}
void animmodel::endrender() {}

void vertmodel::vertmeshgroup::cleanup() {}
void vertmodel::vertmeshgroup::render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d,
                                      part *p) {}
void vertmodel::vertmeshgroup::releasebuffers() {}

void skelmodel::skelmesh::setshader(Shader *s) {}
void skelmodel::skelmeshgroup::cleanup() {}
void skelmodel::skelmeshgroup::render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d,
                                      part *p) {}
void skelmodel::skelmeshgroup::releasebuffers() {}

void skelmodel::skelcacheentry::release()
{
    DELETEA(bdata);
    DELETEA(mdata);
}

// The value of full makes no difference here. The entries' arrays are freed before the list is
// emptied, while they can still be reached.
void skelmodel::skeleton::cleanup(bool full)
{
    loopv(skelcache) skelcache[i].release();
    skelcache.shrink(0);
}

// The name is not looked up, so a draw request in the server loads no model.
void rendermodel(entitylight *light, const char *mdl, int anim, const vec &o, CLogicEntity *entity, float yaw, float pitch,
                 int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans) {}
void renderclient(dynent *d, const char *mdlname, CLogicEntity *entity, modelattach *attachments, int hold, int attack,
                  int attackdelay, int lastaction, int lastpain, float fade, bool ragdoll) {}
void startmodelbatches() {}
void endmodelbatches() {}
void startmodelquery(occludequery *query) {}
void endmodelquery() {}
