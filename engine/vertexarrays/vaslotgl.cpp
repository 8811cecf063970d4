// What a face's texture slot tells the vertex-array builder, read from the
// client's texture slots and shaders.
#include "cube.h"
#include "environment.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

void getfaceslot(int tex, faceslot &fs, bool load)
{
    VSlot &vs = lookupvslot(tex, load);
    if(!vs.slot)
    {
        defaultfaceslot(tex, fs, load);
        return;
    }
    const Slot &slot = *vs.slot;
    fs.vslot = &vs;
    // A layer that is not loaded (or a stub) has no size of its own; texture
    // coordinates then use the placeholder's, as the server's do.
    const Texture *t = slot.sts.empty() ? nullptr : slot.sts[0].t;
    fs.xs = t && t->xs > 0 ? t->xs : 1;
    fs.ys = t && t->ys > 0 ? t->ys : 1;
    int type = slot.shader ? slot.shader->type : 0;
    fs.envshader = (type & SHADER_ENVMAP) != 0;
    fs.normalslms = (type & SHADER_NORMALSLMS) != 0;
    fs.envtexture = false;
    loopv(slot.sts) if(slot.sts[i].type == TEX_ENVMAP) fs.envtexture = true;
    fs.ffenv = slot.ffenv;
    fs.grass = slot.autograss && slot.autograss[0];
    fs.texmask = int(slot.texmask);
    fs.shader = slot.shader;
    fs.numparams = vs.params.length();
}

void precacheslot(int tex) { lookupvslot(tex, true); }

// Only a shader set that defines grass has one to prepare.
void usegrassshader()
{
    if(lookupshaderbyname("grass")) useshaderbyname("grass");
}

bool lightsenabled() { return !nolights; }

// The sky box's cube map is where the environment maps fall back.
void initenvmaps() { initenvmaps(skyenvmapname()); }
