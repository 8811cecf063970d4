// Keeping what a lighting run replaces until it has finished: the pages as
// they were, the sharing set, and the surfaces and normals of every cell it
// relit, detached rather than freed. A finished run frees what it kept; a
// cancelled one (Escape, or pages full) frees its own work and puts the
// kept state back, so the map and its lightmaps are as before the run.
#include "lightkeep.h"
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "octa.h"

namespace
{
    struct keptcell
    {
        cube *c;
        surfaceinfo *surfaces;
        surfacenormals *normals;
    };

    bool keeping = false;
    vector<LightMap> keptpages;
    vector<lightmapshare> keptshares[LIGHTMAPSHARECHAINS];
    int keptnumshares = 0;
    vector<keptcell> keptcells;

    LightMap copypage(const LightMap &lm)
    {
        LightMap c = lm;
        c.packroot = lm.packroot ? lm.packroot->clone() : nullptr;
        c.data = lm.data ? new uchar[lm.datasize()] : nullptr;
        if(c.data) memcpy(c.data, lm.data, lm.datasize());
        return c;
    }

    void freepages(vector<LightMap> &pages)
    {
        loopv(pages) freelightmap(pages[i]);
        pages.setsize(0);
    }

    void swapshares()
    {
        loopi(LIGHTMAPSHARECHAINS) swap(lightmapshares[i], keptshares[i]);
        swap(numlightmapshares, keptnumshares);
    }

    void detach(cube &c, surfaceinfo *&surfaces, surfacenormals *&normals)
    {
        surfaces = c.ext ? c.ext->surfaces : nullptr;
        normals = c.ext ? c.ext->normals : nullptr;
        if(!c.ext) return;
        c.ext->surfaces = nullptr;
        c.ext->normals = nullptr;
    }

    void freedetached(cube &c, surfaceinfo *surfaces, surfacenormals *normals)
    {
        if(!surfaces && !normals) return;
        if(!c.ext) newcubeext(c);
        swap(c.ext->surfaces, surfaces);
        swap(c.ext->normals, normals);
        freesurfaces(c);
        freenormals(c);
        c.ext->surfaces = surfaces;
        c.ext->normals = normals;
    }
}

void keeplightmaps(bool copypages)
{
    endkeptlightmaps(true);
    keeping = true;
    if(copypages) loopv(lightmaps) keptpages.add(copypage(lightmaps[i]));
    else
    {
        keptpages.move(lightmaps);
        lightmapversion++;
    }
    loopi(LIGHTMAPSHARECHAINS) keptshares[i] = lightmapshares[i];
    keptnumshares = numlightmapshares;
    if(!copypages) clearlightmapcompression();
}

void keepsurfaces(cube &c)
{
    // A cell without surfaces is noted too: what the run gives it goes
    // again when the run is cancelled.
    if(!keeping) return;
    keptcell &k = keptcells.add();
    k.c = &c;
    detach(c, k.surfaces, k.normals);
}

void keepallsurfaces(cube *c)
{
    loopi(8)
    {
        if(c[i].ext && (c[i].ext->surfaces || c[i].ext->normals)) keepsurfaces(c[i]);
        if(c[i].children) keepallsurfaces(c[i].children);
    }
}

void endkeptlightmaps(bool commit)
{
    if(!keeping) return;
    keeping = false;
    if(commit)
    {
        // What the run replaced goes; cells keep what the run gave them.
        loopv(keptcells) freedetached(*keptcells[i].c, keptcells[i].surfaces, keptcells[i].normals);
        freepages(keptpages);
    }
    else
    {
        // Newest first, so a cell kept twice ends with what it had first.
        loopvrev(keptcells)
        {
            keptcell &k = keptcells[i];
            if(!k.c->ext) continue;
            freesurfaces(*k.c);
            freenormals(*k.c);
            k.c->ext->surfaces = k.surfaces;
            k.c->ext->normals = k.normals;
        }
        cleanuplightmaps();
        freepages(lightmaps);
        lightmaps.move(keptpages);
        loopv(lightmaps) lightmaps[i].tex = lightmaps[i].offsetx = lightmaps[i].offsety = -1;
        swapshares();
        lightmapversion++;
    }
    keptcells.setsize(0);
    loopi(LIGHTMAPSHARECHAINS) keptshares[i].setsize(0);
    keptnumshares = 0;
}
