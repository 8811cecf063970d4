// Variant slots: a texture slot together with per-use rendering properties.
// Faces store the 16-bit index of a variant slot. The texture slots claim
// and render them; the map file stores the table, so every property read
// from a map is kept as it was.
#ifndef KORVEX_VSLOT_H
#define KORVEX_VSLOT_H

#include "octa.h"

enum
{
    VSLOT_SHPARAM = 0,
    VSLOT_SCALE,
    VSLOT_ROTATION,
    VSLOT_OFFSET,
    VSLOT_SCROLL,
    VSLOT_LAYER,
    VSLOT_ALPHA,
    VSLOT_COLOR,
    VSLOT_NUM
};

// Texture rotations run from 0 to this; renderer tables are indexed by them.
enum { MAXVSLOTROTATION = 5 };

// Shader parameter kinds: matched by name only, vertex and pixel parameters
// with an index, and GLSL uniforms.
enum { SHPARAM_LOOKUP = 0, SHPARAM_VERTEX, SHPARAM_PIXEL, SHPARAM_UNIFORM };

struct ShaderParam
{
    const char *name;                  // interned by getshaderparamname
    int type, index, loc;
    float val[4];
};

struct Slot;

struct VSlot
{
    Slot *slot;
    VSlot *next;
    int index, changed;
    vector<ShaderParam> params;
    bool linked;
    float scale;
    int rotation, xoffset, yoffset;
    float scrollS, scrollT;
    int layer;                         // the variant slot of the blend layer, 0 for none
    float alphafront, alphaback;
    vec colorscale, glowcolor;

    VSlot(Slot *slot = nullptr, int index = -1)
        : slot(slot), next(nullptr), index(index), changed(0), linked(false), scale(1), rotation(0),
          xoffset(0), yoffset(0), scrollS(0), scrollT(0), layer(0), alphafront(0.5f), alphaback(0),
          colorscale(1, 1, 1), glowcolor(1, 1, 1)
    {}
};

// A texture slot: its image layers and its chain of variants.
struct Slot
{
    struct Tex
    {
        int type;
        string name;
    };
    vector<Tex> sts;
    VSlot *variants;

    Slot() : variants(nullptr) {}
};

extern vector<Slot *> slots;
extern vector<VSlot *> vslots;

// Deletes every texture slot and variant slot.
void clearslots();
// The number of variant slots the world uses, after renumbering the table so
// they come first.
int compactvslots();
const char *getshaderparamname(const char *name);
// The variant slot of an index; a fallback slot for invalid indices.
VSlot &lookupvslot(int index, bool load = true);

#endif
