// The lightmap pages and their life cycle.
#include "lightmap.h"
#include "cube.h"
#include "lightingseam.h"
#include "octa.h"

vector<LightMap> lightmaps;
int lightmapversion = 0;

static void clearsurfaces(cube *c)
{
    loopi(8)
    {
        freesurfaces(c[i]);
        if(c[i].children) clearsurfaces(c[i].children);
    }
}

void resetlightmaps(bool fullclean)
{
    if(worldroot) clearsurfaces(worldroot);
    loopv(lightmaps) delete[] lightmaps[i].data;
    lightmaps.setsize(0);
    lightmapversion++;
}
