// The default slot of the vertex-array builder: the map's variant slot as
// loaded, with nothing of a texture slot's own.
#include "cube.h"
#include "vaneeds.h"
#include "vslot.h"

void defaultfaceslot(int tex, faceslot &fs, bool load)
{
    fs.vslot = &lookupvslot(tex, load);
    fs.xs = fs.ys = 1;
    fs.envshader = fs.envtexture = fs.normalslms = fs.ffenv = fs.grass = false;
    fs.texmask = 0;
    if(const Slot *s = fs.vslot->slot)
        loopv(s->sts) if(s->sts[i].type >= 0 && s->sts[i].type < 8) fs.texmask |= 1 << s->sts[i].type;
    fs.shader = nullptr;
    fs.numparams = 0;
}
