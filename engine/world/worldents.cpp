// World entities in the octree: each linked entity is listed in the cells
// its placement box touches (entities outside the world on a list of their
// own), map models separately so the renderer can cull them per cell.
// Spotlights attach to their nearest free light.
#include "cube.h"
#include "entities.h"
#include "lighting.h"
#include "logicentity.h"
#include "octa.h"
#include "particlesystem.h"
#include "movement.h"
#include "vtxarray.h"
#include "world.h"

// Entities are indexed by box so that searches touch only nearby cells. Linking and unlinking both
// go through modifyoctaent, which computes the box, picks a cell size and walks down from
// worldroot to edit the id lists of the cells reached. Nothing remembers where an entity was put:
// removal repeats the same computation, so its type, position, model box and the size settings
// must not change while it is linked. The inoctanode flag keeps an id from being linked twice.
// findents walks the same cells, while spotlight attachment ignores the octree and scans the
// entity storage.
VAR(octaentsize, 0, 128, 1024);
VAR(entselradius, 0, 2, 10);
VAR(attachradius, 1, 100, 1000);

// Ids here are unique, and findents does not look at them, since it walks cells only.
vector<int> outsideents;

// ---------------------------------------------------------------------------
// Boxes

static inline bool hasmapmodel(const extentity &e)
{
    vec center, radius;
    return e.type == ET_MAPMODEL && mapmodelbox(e, false, center, radius);
}

// On return o is the low corner and r the full edge lengths, not a radius. With entselradius 2, a
// plain entity at x = 100 gets o.x = 98 and r.x = 4. False means the entity has no box and cannot
// be linked.
bool getentboundingbox(extentity &e, ivec &o, ivec &r)
{
    if(e.type == ET_EMPTY) return false;
    vec center, radius;
    if(e.type == ET_MAPMODEL && mapmodelbox(e, false, center, radius))
    {
        rotatebb(center, radius, e.attr1);
        loopi(3)
        {
            o[i] = boundedint(e.o[i]) + boundedint(center[i]);
            // The extra unit keeps a model with a zero radius from getting an empty box: it is
            // still 2 wide.
            r[i] = max(boundedint(radius[i]), 0) + 1;
            o[i] -= r[i];
            r[i] *= 2;
        }
        return true;
    }
    loopi(3)
    {
        o[i] = boundedint(e.o[i]) - entselradius;
        r[i] = 2 * entselradius;
    }
    return true;
}

void entselectionbox(const entity &e, vec &eo, vec &es)
{
    // The cast is valid only if the caller's entity really is an extentity.
    const extentity &ext = static_cast<const extentity &>(e);
    if(e.type == ET_MAPMODEL && mapmodelbox(ext, true, eo, es))
    {
        rotatebb(eo, es, e.attr1);
        eo.add(e.o);
    }
    else
    {
        es = vec(float(entselradius));
        eo = e.o;
    }
    // Until here eo is the centre and es the half size; callers get the low corner and the full
    // size.
    eo.sub(es);
    es.mul(2);
}

// ---------------------------------------------------------------------------
// Linking into cells

static void emptybox(octaentities &oe)
{
    // The box starts inside out, low corner at the cell's far end, so the first model merged in
    // sets both corners. A list without models keeps this inverted box.
    oe.bbmin = ivec(oe.o).add(oe.size);
    oe.bbmax = oe.o;
}

static void addmapmodelbox(octaentities &oe, const ivec &bo, const ivec &br)
{
    // Only the part inside the cell counts: in a cell from 0 to 128, a model from 120 to 140 adds
    // 120 to 128.
    oe.bbmin.min(ivec(bo).max(oe.o));
    oe.bbmax.max(ivec(bo).add(br).min(ivec(oe.o).add(oe.size)));
}

// The list's box from the map models it still holds, clamped to the cell.
static void recalcmapmodelbox(octaentities &oe)
{
    emptybox(oe);
    loopv(oe.mapmodels)
    {
        ivec o, r;
        if(!getentboundingbox(*entities::storage[oe.mapmodels[i]], o, r)) continue;
        oe.bbmin.min(o);
        oe.bbmax.max(ivec(o).add(r));
    }
    oe.bbmin.max(oe.o);
    oe.bbmax.min(ivec(oe.o).add(oe.size));
}

static void removeall(vector<int> &ids, int id)
{
    // Going backwards, a removal shifts only entries that were already checked.
    for(int i = ids.length() - 1; i >= 0; i--) if(ids[i] == id) ids.remove(i);
}

static void removeall(vector<octaentities *> &lists, octaentities *oe)
{
    for(int i = lists.length() - 1; i >= 0; i--) if(lists[i] == oe) lists.remove(i);
}

static void linkintocell(int id, cube &c, const ivec &co, int size, const ivec &bo, const ivec &br, vtxarray *va)
{
    cubeext *ext = newcubeext(c);
    if(!ext->ents) ext->ents = new octaentities(co, size);
    octaentities &oe = *ext->ents;
    if(!hasmapmodel(*entities::storage[id]))
    {
        oe.other.add(id);
        return;
    }
    if(va)
    {
        // A negative bbmin.x marks the array's box as stale; modifyoctaentity hands the mark up to
        // the enclosing arrays.
        va->bbmin.x = -1;
        // This must come before the id is added: the empty list shows that the array does not list
        // this cell yet, so it is listed once.
        if(oe.mapmodels.empty()) va->mapmodels.add(&oe);
    }
    oe.mapmodels.add(id);
    addmapmodelbox(oe, bo, br);
}

static void unlinkfromcell(int id, cube &c, vtxarray *va)
{
    if(!c.ext || !c.ext->ents) return;
    octaentities &oe = *c.ext->ents;
    if(hasmapmodel(*entities::storage[id]))
    {
        removeall(oe.mapmodels, id);
        if(va)
        {
            va->bbmin.x = -1;
            // The array's pointer has to go before the lists are freed below, or it would dangle.
            if(oe.mapmodels.empty()) removeall(va->mapmodels, &oe);
        }
        recalcmapmodelbox(oe);
    }
    else removeall(oe.other, id);
    if(oe.mapmodels.empty() && oe.other.empty()) freeoctaentities(c);
}

// Whether the box [bo, bo + br) reaches octant i of the array at cor whose
// cells have edge size: on every axis it reaches past the midplane into
// the octant's half.
static bool reachesoctant(int i, const ivec &cor, int size, const ivec &bo, const ivec &br)
{
    // With the midplane at 64, a box from 60 to 68 reaches both halves, one from 56 to 64 only the
    // lower and one from 64 to 72 only the upper.
    loopk(3)
    {
        int mid = cor[k] + size;
        if(i & (1 << k) ? bo[k] + br[k] <= mid : bo[k] >= mid) return false;
    }
    return true;
}

struct entlink
{
    int flags, id;
    ivec bo, br;
    int leafsize;
};

static void modifyoctaentity(const entlink &l, cube *c, const ivec &cor, int size, vtxarray *lastva)
{
    loopi(8)
    {
        if(!reachesoctant(i, cor, size, l.bo, l.br)) continue;
        ivec o(i, cor, size);
        // Cells without a vertex array of their own belong to the nearest one above them.
        vtxarray *va = c[i].ext && c[i].ext->va ? c[i].ext->va : lastva;
        if(c[i].children && size > l.leafsize) modifyoctaentity(l, c[i].children, o, size / 2, va);
        else if(l.flags & MODOE_ADD) linkintocell(l.id, c[i], o, size, l.bo, l.br, va);
        else unlinkfromcell(l.id, c[i], va);
        // The lists just changed, so the stored query is dropped; unlinking may have freed ents,
        // hence the second check.
        if(c[i].ext && c[i].ext->ents) c[i].ext->ents->query = nullptr;
        if(va == lastva) continue;
        if(lastva)
        {
            // Staleness climbs one array at a time as the recursion returns, so only the outermost
            // array needs the updatevabb call.
            if(va->bbmin.x < 0) lastva->bbmin.x = -1;
        }
        else if(l.flags & MODOE_UPDATEBB) updatevabb(va, false);
    }
}

// A box goes into cells no smaller than itself, and one level up when it
// straddles a cell boundary at that size. An octaentsize of 0 cannot double,
// so it counts as 1.
static int entleafsize(const ivec &o, const ivec &r)
{
    int limit = max(r.x, max(r.y, r.z));
    int leafsize = max(octaentsize, 1);
    while(leafsize < limit) leafsize *= 2;
    // What remains are the bits, from leafsize up, in which the two corners differ; zero means one
    // cell holds the box.
    int diff = ~(leafsize - 1) & ((o.x ^ (o.x + r.x)) | (o.y ^ (o.y + r.y)) | (o.z ^ (o.z + r.z)));
    // Small boxes move up only if that puts them in a single cell. At octaentsize 128, a box from
    // 120 to 136 gives diff 128 and goes to a 256 cell; one from 250 to 266 gives 384, would still
    // be split at 256, and stays at 128.
    if(diff && (octaentsize / 2 < limit || diff < 2 * leafsize)) leafsize *= 2;
    return leafsize;
}

static inline bool insideworld(const vec &o)
{
    return o.x >= 0 && o.x < worldsize && o.y >= 0 && o.y < worldsize && o.z >= 0 && o.z < worldsize;
}

static void modifyoutside(int flags, int id)
{
    int pos = outsideents.find(id);
    if(flags & MODOE_ADD)
    {
        if(pos < 0) outsideents.add(id);
    }
    else if(pos >= 0) outsideents.removeunordered(pos);
}

static void entlinked(int flags, int id, extentity &e)
{
    switch(e.type)
    {
        case ET_LIGHT: clearlightcache(id); break;
        case ET_PARTICLES: clearparticleemitters(); break;
        default: if(flags & MODOE_ADD) lightent(e, 8); break;
    }
}

bool modifyoctaent(int flags, int id)
{
    if(!entities::storage.inrange(id)) return false;
    extentity &e = *entities::storage[id];
    // Adding a linked entity or removing an unlinked one does nothing and returns false.
    if((flags & MODOE_ADD) ? e.inoctanode : !e.inoctanode) return false;
    ivec o, r;
    // An entity must be removed before its type becomes ET_EMPTY, as without a box it cannot be
    // unlinked.
    if(!getentboundingbox(e, o, r)) return false;
    // The origin alone decides, even if the box crosses the world's edge.
    if(insideworld(e.o))
    {
        entlink l = { flags, id, o, r, entleafsize(o, r) };
        modifyoctaentity(l, worldroot, ivec(0, 0, 0), worldsize / 2, nullptr);
    }
    else modifyoutside(flags, id);
    e.inoctanode = (flags & MODOE_ADD) ? 1 : 0;
    entlinked(flags, id, e);
    return true;
}

static int storageid(const extentity *e)
{
    return entities::storage.find(const_cast<extentity *>(e));
}

bool addentity(int id) { return modifyoctaent(MODOE_ADD | MODOE_UPDATEBB, id); }
bool addentity(extentity *e) { return addentity(storageid(e)); }
bool removeentity(int id) { return modifyoctaent(MODOE_UPDATEBB, id); }
bool removeentity(extentity *e) { return removeentity(storageid(e)); }

void entitiesinoctanodes()
{
    // Without MODOE_UPDATEBB, stale array boxes are marked but not updated here.
    loopv(entities::storage) if(!entities::storage[i]->inoctanode) modifyoctaent(MODOE_ADD, i);
}

// Each removeentity may free this very list, so the list is looked up anew
// every time round.
static bool takelast(cube &c, bool mapmodels, int &id)
{
    if(!c.ext || !c.ext->ents) return false;
    vector<int> &ids = mapmodels ? c.ext->ents->mapmodels : c.ext->ents->other;
    if(ids.empty()) return false;
    // Popping the id here makes the caller's loop end even when removeentity refuses it.
    id = ids.pop();
    return true;
}

void freeoctaentities(cube &c)
{
    if(!c.ext || !c.ext->ents) return;
    // With the storage empty the ids refer to nothing, so the lists are simply deleted.
    if(!entities::storage.empty())
    {
        int id;
        while(takelast(c, true, id)) removeentity(id);
        while(takelast(c, false, id)) removeentity(id);
    }
    if(c.ext && c.ext->ents) DELETEP(c.ext->ents);
}

// ---------------------------------------------------------------------------
// Search by type inside an ellipsoid

struct entsearch
{
    int low, high;
    bool notspawned;
    vec pos, invradius;
    ivec bo, br;
    vector<int> *found;
};

static void searchlist(const entsearch &s, const cube &c)
{
    if(!c.ext || !c.ext->ents) return;
    const vector<int> &ids = c.ext->ents->other;
    loopv(ids)
    {
        extentity &e = *entities::storage[ids[i]];
        if(e.type < s.low || e.type > s.high || !(e.spawned || s.notspawned)) continue;
        // Offsets are scaled by the radii: with radii 10, 10, 20 an offset of 6, 0, 10 gives 0.36
        // + 0.25 = 0.61, which is inside. An id linked into several searched cells is added once
        // for each.
        if(vec(e.o).sub(s.pos).mul(s.invradius).squaredlen() <= 1) s.found->add(ids[i]);
    }
}

static void searchcells(const entsearch &s, const cube *c, const ivec &cor, int size)
{
    loopi(8)
    {
        if(!reachesoctant(i, cor, size, s.bo, s.br)) continue;
        searchlist(s, c[i]);
        // Links never go below octaentsize, so neither does the search.
        if(c[i].children && size > octaentsize) searchcells(s, c[i].children, ivec(i, cor, size), size / 2);
    }
}

void findents(int low, int high, bool notspawned, const vec &pos, const vec &radius, vector<int> &found)
{
    // Before the first map no cell holds an entity.
    if(worldscale < 1) return;
    entsearch s;
    s.low = low;
    s.high = high;
    s.notspawned = notspawned;
    s.pos = pos;
    // Every radius must be nonzero.
    s.invradius = vec(1 / radius.x, 1 / radius.y, 1 / radius.z);
    s.bo = ivec(vec(pos).sub(radius).sub(1));
    s.br = ivec(vec(radius).add(1).mul(2));
    s.found = &found;
    // The highest differing bit tells how far down one cell still holds the whole box; adding
    // octaentsize stops the descent there.
    int diff = (s.bo.x ^ (s.bo.x + s.br.x)) | (s.bo.y ^ (s.bo.y + s.br.y)) | (s.bo.z ^ (s.bo.z + s.br.z)) | octaentsize;
    int scale = worldscale - 1;
    // As unsigned, a negative corner becomes huge, so one comparison catches corners beyond either
    // end of the world.
    uint bounds = uint(s.bo.x | s.bo.y | s.bo.z | (s.bo.x + s.br.x) | (s.bo.y + s.br.y) | (s.bo.z + s.br.z));
    if(diff & ~((1 << scale) - 1) || bounds >= uint(worldsize))
    {
        searchcells(s, worldroot, ivec(0, 0, 0), 1 << scale);
        return;
    }
    cube *c = &worldroot[octastep(s.bo.x, s.bo.y, s.bo.z, scale)];
    // Lists are searched at every level passed, because large entities are linked in larger cells.
    searchlist(s, *c);
    while(c->children)
    {
        scale--;
        if(diff & (1 << scale)) break;
        c = &c->children[octastep(s.bo.x, s.bo.y, s.bo.z, scale)];
        searchlist(s, *c);
    }
    // Here scale belongs to the children, so their origin is the corner rounded down to twice that
    // size: at scale 7, 300 becomes 256.
    if(c->children && (1 << scale) >= octaentsize)
        searchcells(s, c->children, ivec(s.bo).mask(~((2 << scale) - 1)), 1 << scale);
}

// ---------------------------------------------------------------------------
// Spotlights on lights

void detachentity(extentity &e)
{
    if(!e.attached) return;
    e.attached->attached = nullptr;
    e.attached = nullptr;
}

void attachentity(extentity &e)
{
    if(e.type != ET_SPOTLIGHT) return;
    // Detaching first makes the spotlight's present light free again, so it can be chosen anew.
    detachentity(e);
    extentity *best = nullptr;
    float bestdist = 1e10f;
    loopv(entities::storage)
    {
        extentity *a = entities::storage[i];
        if(a->type != ET_LIGHT || a->attached) continue;
        float dist = e.o.dist(a->o);
        if(dist < bestdist)
        {
            best = a;
            bestdist = dist;
        }
    }
    if(!best || bestdist > attachradius) return;
    e.attached = best;
    best->attached = &e;
}

void attachentities()
{
    // Storage order matters: an earlier spotlight may take the light that is also nearest to a
    // later one.
    loopv(entities::storage) attachentity(*entities::storage[i]);
}
