// The GL side of the lightmap pages, as the rest of the lighting code asks
// for it (lightmaptex.cpp in the client; the server has no textures and
// lightingserver.cpp answers for it).
#ifndef KORVEX_LIGHTMAPTEX_H
#define KORVEX_LIGHTMAPTEX_H

#include "cube.h"

// Textures for the pages that have none and whose type masked by flagmask
// is flagval, batched several to a texture.
void genlightmaptexs(int flagmask, int flagval);
bool haslightmaptextures();
// Makes the reserved bright texture of that grey level.
void setfullbrightlevel(int level);
// Releases the texture the progress screen shows a page in.
void cleanupprogresstexture();
// Uploads one face lightmap from its page into the page's texture.
void updatelightmap(const surfaceinfo &surface);

#endif
