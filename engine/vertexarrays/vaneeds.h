// What the vertex-array builder asks of the graphics driver and of texture
// slots, the two things the client and the server answer differently. The
// client's driver answers in vbuffersgl.cpp and its slots in the shader
// code; the server's answers are in zendra/server_vbuffers.cpp. The builder
// reaches the lighting, environment, particle, physics and renderer state it
// resets through their interface headers.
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
// Lightmaps are drawn at all (the shaders' nolights is 0).
bool lightsenabled();
// The environment maps of the loaded world's entities, and the one closest
// to a face (EMID_NONE for none).
void initenvmaps();
ushort closestenvmap(int orient, int x, int y, int z, int size);

// What a slot adds to the map's variant slot while there are no texture
// slots: no shader, no images of its own, so the 1x1 size of the server's
// placeholder texture, which keeps both programs' arrays alike.
void defaultfaceslot(int tex, faceslot &fs, bool load);

// ---------------------------------------------------------------------------
// What a rebuild resets in the renderer (renderer.h on the client, the
// server's substitutes on the server).

void invalidatepostfx();
void resetqueries();
void drawminimap();
// The dynamic-light pass's falloff textures, released with the arrays at a
// GL reset (the server has nothing to release).
void cleanupattenuation();
// The caustics frames, forgotten with the arrays (the render path that
// chose their look may change with the reset).
void cleanupcaustics();

#endif
