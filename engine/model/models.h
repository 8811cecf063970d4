// The model registry as the world code, the logic entities, the game module,
// the client shell and the script host call it: loading a model, the
// map-model slots, the models preloaded for a map, drawing a model for an
// entity, the animation words and names, and the script functions of each
// model format (declared with the script host, kx_lua.h).
#ifndef KORVEX_MODELS_H
#define KORVEX_MODELS_H

#include "cube.h"

struct model;

// The model of that name, or of map-model slot i when name is null; null
// when no format can load it. A name no format took is not read again (its
// refusal said once) until retrymodel, clearmodel or the next map's load.
model *loadmodel(const char *name, int i = -1, bool msg = false);
void retrymodel(const char *name);
void flushpreloadedmodels(bool msg);
void clear_mdls();
void cleanupmodels();
// A character's ragdoll moves on with the world update.
void moveragdoll(dynent *d);

// Map-model slots: a slot names a model, loaded on first use.
void mmodel(const char *name);
void mapmodelreset(int n);
int nummapmodels();
// Queues a model for loading with the next map; unloads one (every
// reference the registry and the logic entities hold goes with it).
void preloadmodel(const char *name);
void clearmodel(const char *name);
// Every registered model.
void eachmodel(void (*f)(model *m));
// Every registered model looks its shaders up again (the lighting switches).
void preloadmodelshaders();

// The anim word of every draw: the animation number in bits 0..6 (127 all
// frames), the play direction in bits 7..10, a secondary animation in bits
// 11..21 and the drawing flags in bits 22..30.
enum
{
    ANIM_DEAD = 0, ANIM_DYING, ANIM_IDLE, ANIM_FORWARD, ANIM_BACKWARD, ANIM_LEFT, ANIM_RIGHT,
    ANIM_HOLD1, ANIM_HOLD2, ANIM_HOLD3, ANIM_HOLD4, ANIM_HOLD5, ANIM_HOLD6, ANIM_HOLD7,
    ANIM_ATTACK1, ANIM_ATTACK2, ANIM_ATTACK3, ANIM_ATTACK4, ANIM_ATTACK5, ANIM_ATTACK6, ANIM_ATTACK7,
    ANIM_PAIN, ANIM_JUMP, ANIM_SINK, ANIM_SWIM, ANIM_EDIT, ANIM_LAG, ANIM_TAUNT, ANIM_WIN, ANIM_LOSE,
    ANIM_GUN_IDLE, ANIM_GUN_SHOOT, ANIM_VWEP_IDLE, ANIM_VWEP_SHOOT, ANIM_SHIELD, ANIM_POWERUP,
    ANIM_MAPMODEL, ANIM_TRIGGER,
    NUMANIMS
};

enum
{
    ANIM_INDEX = 0x7F, ANIM_ALL = 0x7F, ANIM_LOOP = 1 << 7, ANIM_START = 1 << 8, ANIM_END = 1 << 9,
    ANIM_REVERSE = 1 << 10, ANIM_DIR = 0x780, ANIM_SECONDARY = 11,
    ANIM_NOSKIN = 1 << 22, ANIM_SETTIME = 1 << 23, ANIM_FULLBRIGHT = 1 << 24, ANIM_REUSE = 1 << 25,
    ANIM_NORENDER = 1 << 26, ANIM_RAGDOLL = 1 << 27, ANIM_SETSPEED = 1 << 28, ANIM_NOPITCH = 1 << 29,
    ANIM_GHOST = 1 << 30, ANIM_FLAGS = 0x7FC00000
};

// The animation numbers whose names, then whose decimal texts, match the
// pattern ('|' separates alternatives, '*' stands for one or more
// characters of a word).
bool matchanim(const char *name, const char *pattern);
void findanims(const char *pattern, vector<int> &anims);
extern const char *const animnames[NUMANIMS];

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
// An avatar: its animation from its movement and state, drawn with the
// entity's attachments.
void renderclient(dynent *d, const char *mdlname, CLogicEntity *entity, modelattach *attachments, int hold, int attack,
                  int attackdelay, int lastaction, int lastpain, float fade = 1, bool ragdoll = false);
// A moving entity sized from a model's box; a position raised to a model's top.
void setbbfrommodel(dynent *d, const char *mdl, CLogicEntity *entity);
void abovemodel(vec &o, const char *mdl);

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
