// The world-geometry passes' shared state: the render-state record that
// remembers what is set in GL so each change is made only when a value
// differs, the sorted batch list that chains element sets of equal state
// across vertex arrays, and the per-slot and per-batch state changes of
// both render paths. renderbatch.cpp sorts and draws the list,
// renderstate.cpp holds the record's GL side, renderva.cpp the passes.
#ifndef KORVEX_RENDERSTATE_H
#define KORVEX_RENDERSTATE_H

#include "cube.h"
#include "glcaps.h"

struct vtxarray;
struct elementset;
struct Slot;
struct VSlot;
struct Shader;

enum
{
    RENDERPASS_LIGHTMAP = 0, RENDERPASS_COLOR, RENDERPASS_Z, RENDERPASS_GLOW, RENDERPASS_ENVMAP,
    RENDERPASS_CAUSTICS, RENDERPASS_FOG, RENDERPASS_SHADOWMAP, RENDERPASS_DYNLIGHT, RENDERPASS_LIGHTMAP_BLEND
};

// The record keeps the texture of this many units; no unit beyond the last
// is ever bound through it.
enum { RENDERSTATE_UNITS = 8 };

struct renderstate
{
    bool colormask, depthmask, blending, mtglow;
    int skipped, alphaing;
    GLuint vbuf;
    int diffusetmu, lightmaptmu, glowtmu, causticstmu;
    GLfloat color[4], fogcolor[4];
    vec colorscale, glowcolor, envscale, lightcolor;
    float alphascale;
    GLuint textures[RENDERSTATE_UNITS];
    Slot *slot, *texgenslot;
    VSlot *vslot, *texgenvslot;
    float texgenscrollS, texgenscrollT;
    int texgendim;
    bool mttexgen, specmask;
    int visibledynlights;
    uint dynlightmask;
    vec dynlightpos;
    float dynlightradius;

    renderstate();
};

// GL state through the record: each call reaches the driver only when the
// value differs from what the record holds.
void setcolormask(renderstate &cur, bool on, bool alpha = true);
void setdepthmask(renderstate &cur, bool on);
void setcolor(renderstate &cur);
// Binds a texture on a unit (2D or cube map) when the unit holds another;
// leaves that unit active.
void bindunit(renderstate &cur, int unit, GLuint id, GLenum target = GL_TEXTURE_2D);
// Makes a unit active for both the server and the client side of GL.
void activeunit(int unit);
// Shader path: the diffuse and lightmap coordinates, normals and tangents
// of the vertex array's buffer, as the pass needs them.
void changevbuf(renderstate &cur, int pass, vtxarray *va);
// Draws n indices of an array from a byte offset (or pointer) as triangles
// over a vertex range; counts one draw.
void drawtris(vtxarray *va, int n, const ushort *edata, ushort minvert, ushort maxvert);
// The index buffer is unknown again (buffers were unbound).
void forgetindexbuffer();

// The texture scroll of a slot in the texture matrix (fixed path) or in
// "texgenscroll" (shader path), for element sets of dimension dim.
void changetexgen(renderstate &cur, int dim, Slot &slot, VSlot &vslot);
void setuptexgen(int dims = 2);
void disabletexgen(int dims = 2);
void cleanuptexgen(renderstate &cur);

// ---------------------------------------------------------------------------
// The batch list

struct geombatch
{
    const elementset *es;
    VSlot *vslot;
    ushort *edata;
    vtxarray *va;
    int next, batch;

    geombatch(const elementset &es, ushort *edata, vtxarray *va);
    // Negative: this batch goes before b; 0: same state.
    int compare(const geombatch &b) const;
};

void resetbatches();
// Queues element sets of an array: by default the sets of the record's
// alphaing (opaque, back transparent, or back and front transparent);
// else numtexs sets from texs whose indices start at edata.
void mergetexs(renderstate &cur, vtxarray *va, elementset *texs = nullptr, int numtexs = 0, ushort *edata = nullptr);
// Draws the queued batches of a pass, then empties the list.
void renderbatches(renderstate &cur, int pass);
// Batches drawn (distinct states) since the last resetbatches.
int numqueuedbatches();

// Fixed path: the glow unit switched off, and the glow and environment
// multipasses' set-up.
void disableglow(renderstate &cur);
void setupenvpass(renderstate &cur);
void cleanupenvpass(renderstate &cur);


#endif
