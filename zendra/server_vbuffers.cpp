// The server builds the same vertex arrays as the client, without a
// graphics driver: no buffer objects (the pool keeps memory copies), the
// fixed-function vertex layout (its renderpath is 0), no cube maps, the
// map's variant slots with the default slot as on a client without texture
// slots, and nothing to reset in a renderer.
#include "cube.h"
#include "vaneeds.h"

bool usebufferobjects() { return false; }
uint genbufferobject(int type, const void *data, int len) { return 0; }
void deletebufferobject(uint id) {}
bool readbufferobject(int type, uint id, size_t offset, void *dest, size_t len) { return false; }
bool shaderpath() { return false; }
bool ffenvmaps() { return false; }

void getfaceslot(int tex, faceslot &fs, bool load) { defaultfaceslot(tex, fs, load); }
void precacheslot(int tex) {}
void usegrassshader() {}
bool lightsenabled() { return true; }
void initenvmaps() {}
ushort closestenvmap(int orient, int x, int y, int z, int size) { return 0; }

void invalidatepostfx() {}
void resetqueries() {}
void cleanupattenuation() {}
void cleanupcaustics() {}
void drawminimap() {}
