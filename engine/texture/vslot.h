// Texture slots and variant slots. A texture slot bundles the image layers
// of one surface with the shader that draws them; a variant slot is a slot
// together with per-use rendering properties. Faces store the 16-bit index
// of a variant slot. The map file stores the variant table, so every
// property read from a map is kept as it was.
#ifndef KORVEX_VSLOT_H
#define KORVEX_VSLOT_H

#include "cube.h"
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
// Faces store 16-bit indices, so neither table grows past this.
enum { MAXVSLOTS = 0x10000, MAXSLOTS = 0x10000 };
// Material codes that own a material slot.
enum { MATF_VOLUMESLOTS = 8 };

// Environment maps a face can use; other values are environment-map
// entities.
enum { EMID_NONE = 0, EMID_CUSTOM, EMID_SKY, EMID_RESERVED };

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
struct Shader;
struct Texture;
struct ImageData;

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
    vec colorscale, glowcolor, pulseglowcolor;
    float pulseglowspeed;
    vec envscale;
    int skipped;

    VSlot(Slot *slot = nullptr, int index = -1);
    // Every property back to its default; slot, chain and index stay.
    void reset();
};

// A texture slot: its image layers, its shader and its chain of variants.
struct Slot
{
    struct Tex
    {
        int type;
        Texture *t = nullptr;
        string name;
        int combined = -1;
    };

    int index;
    vector<Tex> sts;
    Shader *shader;
    vector<ShaderParam> params;
    VSlot *variants;
    bool loaded;
    uint texmask;
    char *autograss;
    Texture *grasstex, *thumbnail;
    char *layermaskname;
    int layermaskmode;
    float layermaskscale;
    ImageData *layermask;
    bool ffenv;

    Slot(int index = -1);
    virtual ~Slot();
    // Back to an empty slot of the same index; variants stay.
    void reset();
};

// A material's slot: a slot and its one variant in one record.
struct MSlot : Slot, VSlot
{
    MSlot() : VSlot(static_cast<Slot *>(this)) { Slot::variants = static_cast<VSlot *>(this); }
    void reset()
    {
        Slot::reset();
        VSlot::reset();
    }
};

extern vector<Slot *> slots;
extern vector<VSlot *> vslots;
extern MSlot materialslots[MATF_VOLUMESLOTS];
extern Slot dummyslot;
extern VSlot dummyvslot;
extern int &autocompactvslots;

// Deletes every texture slot and variant slot and empties the material slots.
void clearslots();
const char *getshaderparamname(const char *name);

// Slots and variants of an index: a fallback for invalid ones. With load the
// slot's textures and shader parameters are made ready (queued for slots).
Slot &lookupslot(int index, bool load = true);
VSlot &lookupvslot(int index, bool load = true);
MSlot &lookupmaterialslot(int index, bool load = true);
// Loads every layer of a slot (client only; nothing on the server).
void loadslot(Slot &s, bool forceload);
// Connects a variant's parameters to its slot's shader (client only).
void linkvslotshader(VSlot &s, bool load = true);
// Re-links the shader parameters of every loaded slot and linked variant.
void linkslotshaders();
// The source size of the slot's first layer texture, 0 x 0 without one.
void firstlayersize(Slot &s, int &xs, int &ys);
// Loads the layer-mask images that loaded slots name (client only; the
// server has none).
void loadlayermasks();
// Releases the slot's layer-mask image (client only: the server has none).
void freeslotimages(Slot &s);

// Editing variants.
bool comparevslot(const VSlot &dst, const VSlot &src, int diff);
void propagatevslot(VSlot &dst, const VSlot &src, int diff, bool edit = false);
void propagatevslot(VSlot *root, int changed);
void clampvslotoffset(VSlot &dst, Slot *slot = nullptr);
void mergevslot(VSlot &dst, const VSlot &src, const VSlot &delta);
VSlot *findvslot(Slot &slot, const VSlot &src, const VSlot &delta);
VSlot *editvslot(const VSlot &src, const VSlot &delta);
// The number of variant slots the slots and the world use, after renumbering
// the table and the world so they come first.
int compactvslots();
// Renumbers one stored variant index during a compaction (the editor's buffers).
void compactvslot(int &index);
void compactvslot(ushort &index);
// The same for the faces of n cubes and their children (the editor's copies).
void compactvslots(cube *c, int n);

#endif
