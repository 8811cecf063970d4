// The light of an edited world: before cubes change, the merged faces near
// them give way to their cells' own faces, which keep the light they had,
// so that what the edit does not change keeps its look; what it changes is
// lit again once the edits pause (drawn with the map's ambient light until
// then), and before the map is saved.
#include "cube.h"
#include "editseam.h"
#include "frame.h"
#include "lightingseam.h"
#include "octa.h"
#include "octaedit.h"
#include "renderdataseam.h"

namespace
{
    // Edits come in runs (a held key, a height-map stroke): the cells they
    // left stale are lit together once a run has paused this long.
    const int RELIGHTDELAY = 200;

    bool relightpending = false;
    int lastchange = 0;
}

void prepareedit(const block3 &b)
{
    if(!worldroot) return;
    vector<ivec> given;
    if(unmergenear(b.o, ivec(b.s).mul(b.grid), given)) readyarrays(given);
}

namespace
{
    // The light of a kept cube goes back to the world's cube of the same
    // shape, cell for cell.
    void restorelight(const cube &from, cube &to)
    {
        if(from.children && to.children) loopi(8) restorelight(from.children[i], to.children[i]);
        else if(!from.children && !to.children) copysurfaces(from, to);
    }
}

void givebacklight(undoblock *u)
{
    if(u->numents || u->pageset != lightpageset) return;
    const block3 &b = *u->block();
    const cube *from = b.c();
    const int *sizes = u->gridmap();
    vector<ivec> given;
    loop(z, b.s[D[dimension(b.orient)]]) loopxy(b)
    {
        const cube &kept = *from++;
        int size = *sizes++;
        ivec at = blockcell(x, y, z, b), co;
        int found;
        cube &c = lookupcube(at.x, at.y, at.z, 0, co, found);
        if(co != at || found != b.grid) continue;
        // A cell that lay in a larger cube: that cube's light on its part.
        if(size <= b.grid) restorelight(kept, c);
        else
        {
            if(c.children || !ownssurfaces(kept)) continue;
            // Put back as the edits left it: stale, to be lit anew.
            freesurfaces(c);
            if(!carrypartlight(kept, kept.ext->surfaces, ivec(at).mask(~(size - 1)), size, c, at, b.grid))
            {
                brightencube(c);
                continue;
            }
        }
        given.add(at);
        given.add(ivec(at).add(b.grid));
    }
    readyarrays(given);
}

void relightsoon()
{
    relightpending = true;
    lastchange = totalmillis;
}

#ifdef CLIENT
void relightedits(bool now)
{
    if(!relightpending || (!now && totalmillis - lastchange < RELIGHTDELAY)) return;
    relightpending = false;
    vector<ivec> relit;
    int cells = relightstale(relit);
    if(!cells) return;
    if(cells < 0)
    {
        // New pages are batched into the textures with the old ones: every
        // array is built again, with nothing on screen.
        bool between = inbetweenframes;
        inbetweenframes = false;
        allchanged(false);
        inbetweenframes = between;
        return;
    }
    readyarrays(relit);
    commitchanges();
    // What the rebuild itself readied is lit already.
    relightpending = false;
}
#else
// The server draws nothing: the light of its world is not looked at.
void relightedits(bool now) { relightpending = false; }
#endif
