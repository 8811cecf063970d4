// The light of an edited world: before cubes change, the merged faces near
// them give way to their cells' own faces, which keep the light they had,
// so that what the edit does not change keeps its look; what it changes is
// lit again once the edits pause (drawn with the map's ambient light until
// then), and before the map is saved. The cells lit again beside an edit
// (the parts of a cube it split, a neighbour whose face it changed) are
// lit for the edit: swapping its undo step makes them stale once more, to
// be lit for the cubes the step put back.
#include "cube.h"
#include "editor.h"
#include "frame.h"
#include "lighting.h"
#include "octa.h"
#include "octaedit.h"
#include "renderdata.h"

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
    // The world box of an undo block's cells.
    void blockbox(const block3 &b, ivec &lo, ivec &hi)
    {
        lo = b.o;
        hi = ivec(b.s).mul(b.grid).add(b.o);
    }

    bool within(const ivec &lo, const ivec &hi, const ivec &boxlo, const ivec &boxhi)
    {
        loopk(3) if(lo[k] < boxlo[k] || hi[k] > boxhi[k]) return false;
        return true;
    }

    bool overlaps(const ivec &lo, const ivec &hi, const ivec &boxlo, const ivec &boxhi)
    {
        loopk(3) if(lo[k] >= boxhi[k] || hi[k] <= boxlo[k]) return false;
        return true;
    }

    bool keeps(const undoblock *u, const ivec &lo, const ivec &hi)
    {
        loopi(u->numrelit) if(u->relit[2 * i] == lo && u->relit[2 * i + 1] == hi) return true;
        return false;
    }

    // Adds to u the relit cells outside its block that it does not hold yet.
    void addrelit(undoblock *u, const vector<ivec> &relit)
    {
        ivec blo, bhi;
        blockbox(*u->block(), blo, bhi);
        vector<ivec> added;
        for(int i = 0; i + 1 < relit.length(); i += 2)
        {
            const ivec &lo = relit[i], &hi = relit[i + 1];
            if(within(lo, hi, blo, bhi) || keeps(u, lo, hi)) continue;
            added.add(lo);
            added.add(hi);
        }
        if(added.empty()) return;
        int pairs = u->numrelit + added.length() / 2;
        ivec *boxes = new ivec[2 * pairs];
        if(u->numrelit) memcpy(boxes, u->relit, 2 * u->numrelit * sizeof(ivec));
        memcpy(boxes + 2 * u->numrelit, added.getbuf(), added.length() * sizeof(ivec));
        delete[] u->relit;
        u->relit = boxes;
        u->numrelit = pairs;
        int bytes = added.length() * int(sizeof(ivec));
        u->size += bytes;
        totalundos += bytes;
    }

    void keeprelitin(undolist &l, const vector<ivec> &relit)
    {
        for(undoblock *u = l.first; u; u = u->next)
        {
            if(!u->awaitslight) continue;
            u->awaitslight = false;
            addrelit(u, relit);
        }
    }

    // Every leaf that lies within the box (lo, hi) and outside the block
    // (blo, bhi) goes stale.
    void stalewithin(cube *c, const ivec &cor, int size, const ivec &lo, const ivec &hi, const ivec &blo, const ivec &bhi)
    {
        loopi(8)
        {
            ivec o(i, cor, size), end = ivec(o).add(size);
            if(!overlaps(o, end, lo, hi) || within(o, end, blo, bhi)) continue;
            cube &ch = c[i];
            if(ch.children) stalewithin(ch.children, o, size / 2, lo, hi, blo, bhi);
            else if(!isempty(ch) && within(o, end, lo, hi) && !overlaps(o, end, blo, bhi)) brightencube(ch);
        }
    }
}

void keeprelit(const vector<ivec> &relit)
{
    keeprelitin(undos, relit);
    keeprelitin(redos, relit);
}

void staleagain(undoblock *u)
{
    if(!u->numrelit || !worldroot) return;
    ivec blo, bhi;
    blockbox(*u->block(), blo, bhi);
    vector<ivec> boxes;
    loopi(u->numrelit)
    {
        const ivec &lo = u->relit[2 * i], &hi = u->relit[2 * i + 1];
        // Merged faces there give way first: a cell's own face holds its light.
        unmergenear(lo, ivec(hi).sub(lo), boxes);
        stalewithin(worldroot, ivec(0, 0, 0), worldsize / 2, lo, hi, blo, bhi);
        boxes.add(lo);
        boxes.add(hi);
    }
    readyarrays(boxes);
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
    keeprelit(relit);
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
