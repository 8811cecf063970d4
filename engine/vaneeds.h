// What the vertex-array builder needs of subsystems around it: the graphics
// driver (its buffer objects and render path), texture slots, lightmap
// textures, and the world's lighting, environment, particle, physics and
// visibility state that a rebuild resets. The driver facts come from
// vbuffersgl.cpp on the client and from the server's substitutes; the rest
// comes from vaneedsstub.cpp until those subsystems exist.
#ifndef KORVEX_VANEEDS_H
#define KORVEX_VANEEDS_H

#include "cube.h"

struct VSlot;

// ---------------------------------------------------------------------------
// Graphics driver

// Whether vertex data goes into GL buffer objects (else into memory copies).
bool usebufferobjects();
// A GL buffer object of a pool kind (VBO_*) holding len bytes of data.
uint genbufferobject(int type, const void *data, int len);
void deletebufferobject(uint id);
// Reads part of a buffer object back; false when it cannot.
bool readbufferobject(int type, uint id, size_t offset, void *dest, size_t len);
// The shader render path is active (else the fixed-function path).
bool shaderpath();
// Cube maps can be used for environment maps on the fixed-function path.
bool ffenvmaps();
// Lightmaps are drawn at all.
bool lightsenabled();

// ---------------------------------------------------------------------------
// Texture slots: what a face's variant slot tells the builder. Slot indices
// that do not exist get the default variant slot.

struct faceslot
{
    VSlot *vslot;
    int xs, ys;                 // size of the slot's first image
    bool envshader;             // its shader renders environment maps
    bool envtexture;            // it has an environment image of its own
    bool normalslms;            // its shader wants direction lightmaps
    bool ffenv;                 // fixed-function environment map
    bool grass;                 // it grows automatic grass
    int texmask;                // bit t for every image layer of type t
    const void *shader;         // groups batches of one shader together
    int numparams;
};

void getfaceslot(int tex, faceslot &fs, bool load = true);
// Loads the textures of a slot ahead of the first frame.
void precacheslot(int tex);
// The grass shader will be needed.
void usegrassshader();

// ---------------------------------------------------------------------------
// Lighting

extern vec shadowdir;
void guessshadowdir();
void resetblobs();

// A lightmap texture of the lighting code.
struct lightmaptexinfo
{
    int w, h, type;
    int unlitx, unlity;         // an unlit texel, -1 when there is none
};

// The GL lightmap texture of an index; false when there is none.
bool getlightmaptex(int tex, lightmaptexinfo &info);

// ---------------------------------------------------------------------------
// Environment maps, materials, particles, physics, post effects, visibility

int closestenvmap(int orient, int x, int y, int z, int size);
void initenvmaps();
void genenvmaps();
void setupmaterials(int start, int len);
void seedparticles();
void resetclipplanes();
void invalidatepostfx();
void resetqueries();
void drawminimap();

#endif
