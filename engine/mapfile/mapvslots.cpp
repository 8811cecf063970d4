// The variant slot section of the map file: runs of unchanged slots, and
// each changed slot with the properties it changes and the slot it follows
// in its chain of variants.
#include "cube.h"
#include "mapfile.h"
#include "vslot.h"

// ---------------------------------------------------------------------------
// Writing

static void saveparams(stream *f, const VSlot &vs)
{
    f->put<ushort>(ushort(vs.params.length()));
    loopv(vs.params)
    {
        const ShaderParam &p = vs.params[i];
        putmapstring(f, p.name);
        loopk(4) f->put<float>(p.val[k]);
    }
}

// The fields carry no tags: the bits of changed tell the reader which values follow, so this order
// and these types must match loadvslot exactly. One value more or less shifts everything read
// after it.
static void savevslot(stream *f, const VSlot &vs, int prev)
{
    f->put<int>(vs.changed);
    f->put<int>(prev);
    if(vs.changed & (1 << VSLOT_SHPARAM)) saveparams(f, vs);
    if(vs.changed & (1 << VSLOT_SCALE)) f->put<float>(vs.scale);
    if(vs.changed & (1 << VSLOT_ROTATION)) f->put<int>(vs.rotation);
    if(vs.changed & (1 << VSLOT_OFFSET))
    {
        f->put<int>(vs.xoffset);
        f->put<int>(vs.yoffset);
    }
    if(vs.changed & (1 << VSLOT_SCROLL))
    {
        f->put<float>(vs.scrollS);
        f->put<float>(vs.scrollT);
    }
    if(vs.changed & (1 << VSLOT_LAYER)) f->put<int>(vs.layer);
    if(vs.changed & (1 << VSLOT_ALPHA))
    {
        f->put<float>(vs.alphafront);
        f->put<float>(vs.alphaback);
    }
    if(vs.changed & (1 << VSLOT_COLOR)) loopk(3) f->put<float>(vs.colorscale[k]);
}

// Each variant's predecessor among the slots being written: the element
// before it in its chain that is itself written.
static void findprevs(int numvslots, int *prev)
{
    // A variant that no walk below reaches keeps -1, which linkvslots takes as no predecessor.
    loopi(numvslots) prev[i] = -1;
    loopi(numvslots)
    {
        VSlot *vs = vslots[i];
        if(vs->changed) continue;
        int last = i;
        for(VSlot *cur = vs->next; cur; cur = cur->next)
        {
            // A skipped element leaves last as it was, so its successor links past it. With 50
            // slots written, the chain 2, 7, 90, 9 gives prev[7] = 2 and prev[9] = 7.
            if(cur->index < 0 || cur->index >= numvslots) continue;
            prev[cur->index] = last;
            last = cur->index;
        }
    }
}

void savevslots(stream *f, int numvslots)
{
    if(vslots.empty()) return;
    numvslots = min(numvslots, vslots.length());
    int *prev = new int[max(numvslots, 1)];
    findprevs(numvslots, prev);
    // First slot not yet covered by what was written. With five slots of which only slot 3 is
    // changed, the stream holds -3, the record of slot 3, then -1. A run is written only when it
    // is at least one slot long, so its negative sign tells it apart from a record.
    int lastroot = 0;
    loopi(numvslots)
    {
        VSlot &vs = *vslots[i];
        if(!vs.changed) continue;
        if(lastroot < i) f->put<int>(-(i - lastroot));
        savevslot(f, vs, prev[i]);
        lastroot = i + 1;
    }
    if(lastroot < numvslots) f->put<int>(-(numvslots - lastroot));
    delete[] prev;
}

// ---------------------------------------------------------------------------
// Reading

struct vslotreader
{
    stream *f;
    // The count from the header: it ends loadgroups and is the limit for layer indices.
    int numvslots;
    int badlayers, badrotations;
};

static bool loadparams(vslotreader &r, VSlot &vs)
{
    ushort count;
    if(!getushort(r.f, count)) return false;
    loopi(count)
    {
        string name;
        float val[4];
        if(!getmapstring(r.f, name, sizeof(name))) return false;
        loopk(4) if(!getfloat(r.f, val[k])) return false;
        // Added only once name and values are complete, so a stream that ends early leaves no
        // half-read parameter behind.
        ShaderParam &p = vs.params.add();
        p.name = getshaderparamname(name);
        p.type = 0;
        p.index = -1;
        p.loc = -1;
        memcpy(p.val, val, sizeof(val));
    }
    return true;
}

static bool getints(stream *f, int &a, int &b) { return getint(f, a) && getint(f, b); }
static bool getfloats(stream *f, float &a, float &b) { return getfloat(f, a) && getfloat(f, b); }

// A property that indexes something, 0 .. limit - 1: the blend layer names
// another variant slot of this table, the rotation a table of the renderer.
// Out of range it counts as bad and takes its default, 0.
static bool loadindex(stream *f, int &v, int limit, int &bad)
{
    if(!getint(f, v)) return false;
    if(v < 0 || v >= limit)
    {
        bad++;
        v = 0;
    }
    // A bad index still returns true, since its bytes were consumed and the stream is in step;
    // false means only that the read failed.
    return true;
}

static bool loadvslot(vslotreader &r, VSlot &vs, int changed)
{
    stream *f = r.f;
    vs.changed = changed;
    if(changed & (1 << VSLOT_SHPARAM) && !loadparams(r, vs)) return false;
    if(changed & (1 << VSLOT_SCALE) && !getfloat(f, vs.scale)) return false;
    // The limit is exclusive, so the + 1 lets MAXVSLOTROTATION itself through.
    if(changed & (1 << VSLOT_ROTATION) && !loadindex(f, vs.rotation, MAXVSLOTROTATION + 1, r.badrotations)) return false;
    if(changed & (1 << VSLOT_OFFSET) && !getints(f, vs.xoffset, vs.yoffset)) return false;
    if(changed & (1 << VSLOT_SCROLL) && !getfloats(f, vs.scrollS, vs.scrollT)) return false;
    // Checked against the full count rather than the slots read so far, because a layer may name a
    // slot that comes later in the file.
    if(changed & (1 << VSLOT_LAYER) && !loadindex(f, vs.layer, r.numvslots, r.badlayers)) return false;
    if(changed & (1 << VSLOT_ALPHA) && !getfloats(f, vs.alphafront, vs.alphaback)) return false;
    if(changed & (1 << VSLOT_COLOR)) loopk(3) if(!getfloat(f, vs.colorscale[k])) return false;
    return true;
}

static VSlot &addvslot()
{
    // The length is taken before the add, so each slot's index equals its position in the table.
    return *vslots.add(new VSlot(nullptr, vslots.length()));
}

static bool loadgroups(vslotreader &r, vector<int> &prev)
{
    while(vslots.length() < r.numvslots)
    {
        int changed;
        if(!getint(r.f, changed)) return false;
        if(changed < 0)
        {
            // Widened before negating, as the lowest int has no positive counterpart. A run longer
            // than the slots still due is refused before any of it is allocated.
            long long run = -(long long)changed;
            if(run > r.numvslots - vslots.length()) return false;
            loopi(run) { addvslot(); prev.add(-1); }
            continue;
        }
        int p;
        if(!getint(r.f, p)) return false;
        // Every slot added here gets one entry in prev, even if its record then fails to load, so
        // prev[i] belongs to vslots[i] as long as the table was empty at the start.
        prev.add(p);
        if(!loadvslot(r, addvslot(), changed)) return false;
    }
    return true;
}

// Chains must end: a file can make a variant follow itself through a loop.
// Marks each slot once; a link back into the walk in progress is cut.
static int cutchainloops()
{
    int n = vslots.length(), cuts = 0;
    vector<uchar> state;
    loopi(n) state.add(0);
    loopi(n)
    {
        if(state[i]) continue;
        VSlot *last = nullptr;
        for(VSlot *vs = vslots[i]; vs && !state[vs->index]; vs = vs->next)
        {
            state[vs->index] = 1;
            last = vs;
        }
        // State 1 means seen in this walk, 2 finished in an earlier one. If 3 leads to 5 and 5
        // back to 3, the walk from 3 stops with last at 5, whose link is cut, leaving 3 followed
        // by 5.
        if(last && last->next && state[last->next->index] == 1)
        {
            last->next = nullptr;
            cuts++;
        }
        for(VSlot *vs = vslots[i]; vs && state[vs->index] == 1; vs = vs->next) state[vs->index] = 2;
    }
    return cuts;
}

static void linkvslots(const vector<int> &prev)
{
    // Links wait until all slots are read, since a predecessor may have a higher index. When two
    // slots name the same predecessor, the later one becomes its next.
    loopv(prev) if(vslots.inrange(prev[i]) && prev[i] != i) vslots[prev[i]]->next = vslots[i];
}

bool loadvslots(stream *f, int numvslots, const char *mapname)
{
    vslotreader r = { f, numvslots, 0, 0 };
    vector<int> prev;
    bool complete = loadgroups(r, prev);
    linkvslots(prev);
    // Must follow the linking and come before anything walks the chains: loops such as the one in
    // findprevs stop only at a null next.
    int cuts = cutchainloops();
    if(r.badlayers) conoutf(CON_WARN, "map %s: %d variant slots name a blend layer that does not exist", mapname, r.badlayers);
    if(r.badrotations) conoutf(CON_WARN, "map %s: %d variant slots name a rotation that does not exist", mapname, r.badrotations);
    if(cuts) conoutf(CON_WARN, "map %s: %d variant slot chains loop back on themselves", mapname, cuts);
    return complete;
}
