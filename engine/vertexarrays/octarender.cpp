// The partition of the octree into vertex arrays: which subtrees get one,
// the walk that builds them and links them into a forest, their bounding
// boxes, the masks of the nodes above them, and the two rebuild entry
// points: allchanged (everything) and octarender (where arrays are missing).
#include "cube.h"
#include "environment.h"
#include "lighting.h"
#include "octa.h"
#include "platform.h"
#include "particlesystem.h"
#include "movement.h"
#include "renderdata.h"
#include "vabuild.h"
#include "vaneeds.h"
#include "vtxarray.h"
#include "world.h"
#include "worldio.h"
#include "lightmap.h"
#include "vslot.h"
#include "gzblocks.h"
#include "workers.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

VARFN(vacubemax, 64, 512, 256 * 256, [] { allchanged(); }, 0);
VARFN(vacubesize, 32, 128, 0x1000, [] { allchanged(); }, 0);
VARFN(vacubemin, 0, 128, 256 * 256, [] { allchanged(); }, 0);

vtxarray *visibleva = nullptr;
int explicitsky = 0;
double skyarea = 0;
float loadprogress = 0;
int recalcprogress = 0;
int vabuildthreads = 1;

// A subtree whose walk takes more cubes than twice vacubemax gets an array
// of its own even when it draws nothing (solid interiors, split air): an
// array is where the walks stop, so that a rebuild after an edit walks the
// cubes near it and not every such subtree of the world again.
static inline int vawalkmax() { return 2 * vacubemax; }

// ---------------------------------------------------------------------------
// Walking with the neighbour stack

// The face queries look neighbours up through the stack; a tree deeper than
// the stack (only a broken map has one) is not walked further.
static bool pushneighbours(cube *c)
{
    if(neighbourdepth + 1 >= MAXNEIGHBOURDEPTH) return false;
    neighbourstack[++neighbourdepth] = c;
    return true;
}

static void popneighbours() { --neighbourdepth; }

// The child's three outer orientations.
static inline int outermask(int i) { return (1 << (i & 1)) | (4 << ((i >> 1) & 1)) | (16 << ((i >> 2) & 1)); }

static void combinemasks(int i, uchar childvis, uchar childclip, uchar &visparent, uchar &clipparent)
{
    int mask = outermask(i);
    visparent |= childvis;
    clipparent &= (childclip & mask) | ~mask;
    clipparent &= ~(childvis & (mask ^ 0x3F));
}

static inline void addmapmodels(const cube &c)
{
    if(c.ext && c.ext->ents && c.ext->ents->mapmodels.length()) vab->vc.mapmodels.add(c.ext->ents);
}

// ---------------------------------------------------------------------------
// Collecting one subtree

static void rendercube(cube &c, int cx, int cy, int cz, int size, int csi, uchar &vismask, uchar &clipmask)
{
    if(c.ext && c.ext->va)
    {
        vismask = c.children ? c.vismask : 0x3F;
        clipmask = c.children ? c.clipmask : 0;
        return;
    }
    if(c.children)
    {
        uchar visparent = 0, clipparent = 0x3F;
        if(pushneighbours(c.children))
        {
            loopi(8)
            {
                ivec o(i, ivec(cx, cy, cz), size / 2);
                uchar clipchild;
                rendercube(c.children[i], o.x, o.y, o.z, size / 2, csi - 1, c.vismasks[i], clipchild);
                combinemasks(i, c.vismasks[i], clipchild, visparent, clipparent);
            }
            popneighbours();
        }
        c.vismask = vismask = visparent;
        c.clipmask = clipmask = clipparent;
        if(csi >= 0 && csi <= MAXMERGELEVEL && vab->vamerges[csi].length()) addmergedverts(csi);
        addmapmodels(c);
        return;
    }
    genskyfaces(c, ivec(cx, cy, cz), size);
    vismask = clipmask = 0;
    if(!isempty(c)) gencubeverts(c, cx, cy, cz, size, csi, vismask, clipmask);
    if(c.material != MAT_AIR) genmatsurfs(c, cx, cy, cz, size, vab->vc.matsurfs, vismask, clipmask);
    if(c.merged)
    {
        int faces = genmergedfaces(c, ivec(cx, cy, cz), size);
        if(c.merged & ~faces) vab->vahasmerges |= MERGE_PART;
    }
    addmapmodels(c);
    if(csi >= 0 && csi <= MAXMERGELEVEL && vab->vamerges[csi].length()) addmergedverts(csi);
}

static void calcgeombb(int cx, int cy, int cz, int size, ivec &bbmin, ivec &bbmax)
{
    vec vmin(cx + size, cy + size, cz + size), vmax(cx, cy, cz);
    loopv(vab->vc.verts)
    {
        vmin.min(vab->vc.verts[i].pos);
        vmax.max(vab->vc.verts[i].pos);
    }
    loopk(3)
    {
        bbmin[k] = int(vmin[k] * 8) >> 3;
        bbmax[k] = (int(vmax[k] * 8) + 7) >> 3;
    }
}

static void setva(cube &c, int cx, int cy, int cz, int size, int csi, bool keepempty)
{
    int merged[MAXMERGELEVEL + 1];
    loopi(MAXMERGELEVEL + 1) merged[i] = vab->vamerges[i].length();
    vab->vc.origin = ivec(cx, cy, cz);
    vab->vc.size = size;
    vab->shadowmapmin = vec(cx + size, cy + size, cz + size);
    vab->shadowmapmax = vec(cx, cy, cz);
    uchar vismask, clipmask;
    rendercube(c, cx, cy, cz, size, csi, vismask, clipmask);
    ivec bbmin, bbmax;
    calcgeombb(cx, cy, cz, size, bbmin, bbmax);
    addskyverts(ivec(cx, cy, cz), size);
    if(!vab->vc.emptyva() || keepempty)
    {
        vab->made.emplace_back();
        vaplacement &p = vab->made.back();
        vtxarray *va = vab->vc.newva(cx, cy, cz, size, p);
        newcubeext(c)->va = va;
        va->geommin = bbmin;
        va->geommax = bbmax;
        loopk(3)
        {
            va->shadowmapmin[k] = int(vab->shadowmapmin[k] * 8) >> 3;
            va->shadowmapmax[k] = (int(vab->shadowmapmax[k] * 8) + 7) >> 3;
        }
        va->hasmerges = vab->vahasmerges;
        // A helper's arrays are placed by the main thread, in build order.
        if(!vab->helper)
        {
            placeva(p);
            vab->made.clear();
        }
    }
    else loopi(MAXMERGELEVEL + 1) vab->vamerges[i].setsize(merged[i]);
    vab->vc.clear();
}

// ---------------------------------------------------------------------------
// The partition

static void findmergedfaces(cube &c, const ivec &co, int size, int csi, int minlevel)
{
    if(c.ext && c.ext->va && !(c.ext->va->hasmerges & MERGE_ORIGIN)) return;
    if(c.children)
    {
        loopi(8) findmergedfaces(c.children[i], ivec(i, co, size / 2), size / 2, csi - 1, minlevel);
    }
    else if(c.ext && c.ext->merges) genmergedfaces(c, co, size, minlevel);
}

static int pendingmerges()
{
    int n = 0;
    loopi(MAXMERGELEVEL + 1) n += vab->vamerges[i].length();
    return n;
}

// The merged faces below an existing array that are larger than it, for the
// arrays above; false when there are none (finding none has no effects).
static bool findescapingmerges(cube &c, const ivec &co, int size, int csi)
{
    int before = pendingmerges();
    findmergedfaces(c, co, size, csi, csi);
    return pendingmerges() > before;
}

// The cubes that may become arrays whatever they hold.
static inline int toplevelsize() { return min(int(MAXLEAFSIZE), worldsize / 2); }

static void adoptchildren(vtxarray *va, int firstroot)
{
    vector<vtxarray *> &roots = *vab->roots;
    while(roots.length() > firstroot)
    {
        vtxarray *child = roots.pop();
        va->children.add(child);
        child->parent = va;
    }
}

// What one child adds to the sums of its array of eight.
struct childsum
{
    int mergemax, hasmerges, count;
};

static int updateva(cube *c, int cx, int cy, int cz, int size, int csi, int depth);

static childsum updatechild(cube &child, const ivec &o, int size, int csi, int depth)
{
    vector<vtxarray *> &roots = *vab->roots;
    int firstroot = roots.length(), count = 0, walkedbefore = vab->vawalked;
    vab->vamergemax = 0;
    vab->vahasmerges = 0;
    if(child.ext && child.ext->va)
    {
        vtxarray *va = child.ext->va;
        roots.add(va);
        if(va->hasmerges & MERGE_ORIGIN && !va->mergesinside) va->mergesinside = !findescapingmerges(child, o, size, csi);
    }
    else
    {
        if(child.children) count = updateva(child.children, o.x, o.y, o.z, size / 2, csi - 1, depth + 1);
        else if(!isempty(child)) count = 1;
        else
        {
            int faces[6];
            count = hasskyfaces(child, o.x, o.y, o.z, size, faces) ? 1 : 0;
        }
        int tcount = count + (csi >= 0 && csi <= MAXMERGELEVEL ? vab->vamerges[csi].length() : 0);
        bool longwalk = vab->vawalked - walkedbefore > vawalkmax();
        if(tcount > vacubemax || (tcount >= vacubemin && size >= vacubesize) || size == toplevelsize() || longwalk)
        {
            if(!vab->helper) loadprogress = clamp(float(recalcprogress) / max(allocnodes, 1), 0.0f, 1.0f);
            setva(child, o.x, o.y, o.z, size, csi, longwalk);
            if(child.ext && child.ext->va)
            {
                // The walks above stop at the array.
                vab->vawalked = walkedbefore;
                adoptchildren(child.ext->va, firstroot);
                roots.add(child.ext->va);
                if(vab->vamergemax > size) return { vab->vamergemax, vab->vahasmerges & ~MERGE_USE, 0 };
                return { 0, 0, 0 };
            }
            count = 0;
        }
    }
    if(csi >= 0 && csi < MAXMERGELEVEL && vab->vamerges[csi].length())
    {
        vector<mergedface> &up = vab->vamerges[csi + 1];
        if(up.empty()) up.move(vab->vamerges[csi]);
        else
        {
            up.put(vab->vamerges[csi].getbuf(), vab->vamerges[csi].length());
            vab->vamerges[csi].setsize(0);
        }
    }
    return { vab->vamergemax, vab->vahasmerges, count };
}

// ---------------------------------------------------------------------------
// Building in parts
//
// A full build walks the cells a few levels below the root as parts of
// their own on helper threads (as many as a map save may use), each with a
// builder of its own. The main thread walks the levels above, takes each
// part's outcome in walk order as the walk on one thread would have made it
// at that point (its arrays, the merged faces it leaves to larger arrays,
// its sums) and places the part's arrays into the pool buffers, which only
// it touches; so the arrays, their order and their buffers are those of a
// build on one thread. Texture slots a helper needs loaded are loaded by
// the main thread while it waits. A helper runs at most PARTSAHEAD parts
// ahead of the part the main thread takes next: the arrays of the parts
// built and not yet taken wait in memory, and so that memory stays the
// same however many threads build; the pages they took are given back as
// the main thread goes on.

namespace
{
    enum { PARTDEPTH = 3, PARTSAHEAD = 8 };

    struct vapart
    {
        cube *c;
        ivec o;
        int size, csi, depth;
        // The arrays of eight from the root down to the one holding c.
        std::vector<cube *> path;
        childsum sum;
        int walked;
        vector<vtxarray *> roots;
        vector<mergedface> merges[MAXMERGELEVEL + 1];
        std::vector<vaplacement> made;
        bool done = false;
    };

    struct partbuild
    {
        std::vector<std::unique_ptr<vapart>> parts;
        // The part the main thread takes next (under lock), the next one a
        // helper takes.
        size_t taken = 0;
        std::atomic<size_t> next{ 0 };
        std::mutex lock;
        // The main thread waits for parts and slot requests, helpers for
        // slots and for room to run ahead.
        std::condition_variable mainwake, slotloaded, room;
        std::vector<int> slotrequests;
        int finished = 0;
    };

    partbuild *building = nullptr;

    bool ispart(const cube &child, int depth) { return !(child.children && depth + 1 < PARTDEPTH); }

    void splitparts(cube *c, const ivec &o, int size, int csi, std::vector<cube *> &path, partbuild &b)
    {
        int depth = int(path.size());
        path.push_back(c);
        loopi(8)
        {
            ivec co(i, o, size);
            if(!ispart(c[i], depth)) splitparts(c[i].children, co, size / 2, csi - 1, path, b);
            else
            {
                b.parts.emplace_back(new vapart);
                vapart &p = *b.parts.back();
                p.c = &c[i];
                p.o = co;
                p.size = size;
                p.csi = csi;
                p.depth = depth;
                p.path = path;
            }
        }
        path.pop_back();
    }

    void buildpart(vapart &p)
    {
        int depth = int(p.path.size()) - 1;
        loopi(depth + 1) neighbourstack[i] = p.path[i];
        neighbourdepth = depth;
        vab->roots = &p.roots;
        vab->vawalked = 0;
        p.sum = updatechild(*p.c, p.o, p.size, p.csi, p.depth);
        p.walked = vab->vawalked;
        loopi(MAXMERGELEVEL + 1) p.merges[i].move(vab->vamerges[i]);
        p.made.swap(vab->made);
        vab->made.clear();
    }

    void helperbuild(partbuild &b, vabuilder *builder)
    {
        vab = builder;
        for(size_t i; (i = b.next++) < b.parts.size();)
        {
            {
                std::unique_lock<std::mutex> hold(b.lock);
                b.room.wait(hold, [&b, i] { return i < b.taken + PARTSAHEAD; });
            }
            buildpart(*b.parts[i]);
            std::lock_guard<std::mutex> hold(b.lock);
            b.parts[i]->done = true;
            b.finished++;
            b.mainwake.notify_one();
        }
    }

    // Waits for a part, loading the slots helpers ask for meanwhile.
    void waitpart(partbuild &b, vapart &p)
    {
        std::unique_lock<std::mutex> hold(b.lock);
        int shown = -1;
        while(!p.done)
        {
            if(!b.slotrequests.empty())
            {
                int tex = b.slotrequests.back();
                b.slotrequests.pop_back();
                faceslot fs;
                getfaceslot(tex, fs, true);
                b.slotloaded.notify_all();
                continue;
            }
            if(shown != b.finished)
            {
                shown = b.finished;
                hold.unlock();
                renderprogress(float(shown) / b.parts.size(), "recalculating geometry...");
                hold.lock();
                continue;
            }
            b.mainwake.wait(hold);
        }
    }

    childsum takepart(partbuild &b)
    {
        vapart &p = *b.parts[b.taken];
        waitpart(b, p);
        {
            std::lock_guard<std::mutex> hold(b.lock);
            b.taken++;
        }
        b.room.notify_all();
        loopv(p.roots) vab->roots->add(p.roots[i]);
        loopi(MAXMERGELEVEL + 1) if(p.merges[i].length()) vab->vamerges[i].put(p.merges[i].getbuf(), p.merges[i].length());
        vab->vawalked += p.walked;
        for(vaplacement &m : p.made) placeva(m);
        std::vector<vaplacement>().swap(p.made);
        // What a helper built its arrays in was freed here into that
        // helper's heap, where no other thread reuses it.
        if(b.taken % PARTSAHEAD == 0) platform::releasefreedmemory();
        return p.sum;
    }

}

// Only a world this large has its full rebuild split over threads: below
// it, one thread is done sooner than several would be woken and joined.
enum { PARALLELMINCELLS = 1 << 16 };

static bool largeworld() { return allocnodes * 8 >= PARALLELMINCELLS; }

int rebuildthreads(int parts)
{
    if(!largeworld()) return 1;
    return max(1, min(min(int(savethreads), hardwarethreads()), parts));
}

void buildfaceslot(int tex, faceslot &fs, bool load)
{
    vabuilder &b = *vab;
    bool cacheable = tex >= 0 && tex < 0x10000;
    if(cacheable && size_t(tex) < b.slotcached.size() && b.slotcached[tex])
    {
        fs = b.slotcache[tex];
        return;
    }
    bool linked;
    if(!building) 
    {
        getfaceslot(tex, fs, load);
        linked = lookupvslot(tex, false).linked;
    }
    else
    {
        std::unique_lock<std::mutex> hold(building->lock);
        if(!b.helper) getfaceslot(tex, fs, load);
        else
        {
            if(load && !lookupvslot(tex, false).linked)
            {
                building->slotrequests.push_back(tex);
                building->mainwake.notify_one();
                building->slotloaded.wait(hold, [tex] { return lookupvslot(tex, false).linked; });
            }
            getfaceslot(tex, fs, false);
        }
        linked = lookupvslot(tex, false).linked;
    }
    // A loaded slot tells the same for the rest of the build.
    if(!cacheable || !linked) return;
    if(size_t(tex) >= b.slotcached.size())
    {
        b.slotcached.resize(tex + 1, 0);
        b.slotcache.resize(tex + 1);
    }
    b.slotcache[tex] = fs;
    b.slotcached[tex] = 1;
}

static void forgetslots(vabuilder &b)
{
    b.slotcached.clear();
    b.slotcache.clear();
}

static int updateva(cube *c, int cx, int cy, int cz, int size, int csi, int depth)
{
    if(!vab->helper && recalcprogress++ % 4096 == 0) renderprogress(float(recalcprogress) / max(allocnodes, 1), "recalculating geometry...");
    int cmergemax = vab->vamergemax, chasmerges = vab->vahasmerges, ccount = 0;
    if(!pushneighbours(c)) return 0;
    vab->vawalked += 8;
    loopi(8)
    {
        childsum s = building && !vab->helper && ispart(c[i], depth) ? takepart(*building)
                                                                     : updatechild(c[i], ivec(i, ivec(cx, cy, cz), size), size, csi, depth);
        cmergemax = max(cmergemax, s.mergemax);
        chasmerges |= s.hasmerges;
        ccount += s.count;
    }
    popneighbours();
    vab->vamergemax = cmergemax;
    vab->vahasmerges = chasmerges;
    return ccount;
}

// The walk from the root, in parts on helper threads when the world has no
// arrays yet and more than one thread may build.
static void updateworld(int csi)
{
    vab->roots = &varoot;
    partbuild b;
    std::vector<cube *> path;
    if(valist.empty()) splitparts(worldroot, ivec(0, 0, 0), worldsize / 2, csi, path, b);
    int threads = rebuildthreads(int(b.parts.size()));
    vabuildthreads = threads;
    if(threads <= 1)
    {
        updateva(worldroot, 0, 0, 0, worldsize / 2, csi, 0);
        return;
    }
    // The lightmap textures are brought up to date here, so that the
    // helpers only read them.
    lightmaptexinfo info;
    getlightmaptex(LMID_RESERVED, info);
    // The helpers' builders go with the build: what they hold grew to the
    // largest arrays they built and would stay, a share for every thread.
    std::vector<std::unique_ptr<vabuilder>> helpers;
    while(int(helpers.size()) < threads) helpers.emplace_back(new vabuilder);
    building = &b;
    for(auto &h : helpers) h->helper = true;
    workers::start(threads, [&b, &helpers](int i) {
        helperbuild(b, helpers[i].get());
        helpers[i].reset();
        vab = nullptr;
    });
    updateva(worldroot, 0, 0, 0, worldsize / 2, csi, 0);
    workers::wait();
    building = nullptr;
}

static void buildclipmasks(cube &c, uchar &vismask, uchar &clipmask)
{
    if(c.ext && c.ext->va)
    {
        vismask = c.children ? c.vismask : 0x3F;
        clipmask = c.children ? c.clipmask : 0;
        return;
    }
    if(!c.children)
    {
        if(isempty(c)) c.vismask = c.clipmask = 0;
        vismask = clipmask = 0;
        return;
    }
    uchar visparent = 0, clipparent = 0x3F;
    loopi(8)
    {
        uchar clipchild;
        buildclipmasks(c.children[i], c.vismasks[i], clipchild);
        combinemasks(i, c.vismasks[i], clipchild, visparent, clipparent);
    }
    vismask = c.vismask = visparent;
    clipmask = c.clipmask = clipparent;
}

void octarender()
{
    int csi = 0;
    while((1 << csi) < worldsize) csi++;
    csi = max(csi, 1) - 1;
    if(worldsize <= 1) csi = -1;
    recalcprogress = 0;
    vab->vawalked = 0;
    varoot.setsize(0);
    forgetslots(*vab);
    updateworld(csi);
    loadprogress = 0;
    flushvbo();
    loopi(MAXMERGELEVEL + 1) vab->vamerges[i].setsize(0);
    clearskyfaces();
    loopi(8)
    {
        uchar vismask, clipmask;
        buildclipmasks(worldroot[i], vismask, clipmask);
    }
    explicitsky = 0;
    skyarea = 0;
    loopv(valist)
    {
        explicitsky += valist[i]->explicitsky;
        skyarea += valist[i]->skyarea;
    }
    visibleva = nullptr;
}

// ---------------------------------------------------------------------------
// Boxes

static inline void extendbb(ivec &bbmin, ivec &bbmax, const ivec &lo, const ivec &hi)
{
    bbmin.min(lo);
    bbmax.max(hi);
}

void updatevabb(vtxarray *va, bool force)
{
    if(!force && va->bbmin.x >= 0) return;
    va->bbmin = va->geommin;
    va->bbmax = va->geommax;
    extendbb(va->bbmin, va->bbmax, va->matmin, va->matmax);
    loopv(va->children)
    {
        vtxarray *child = va->children[i];
        updatevabb(child, force);
        extendbb(va->bbmin, va->bbmax, child->bbmin, child->bbmax);
    }
    loopv(va->mapmodels) extendbb(va->bbmin, va->bbmax, va->mapmodels[i]->bbmin, va->mapmodels[i]->bbmax);
    if(!va->skyfaces) return;
    va->skyfaces |= 0x80;
    if(!va->sky) return;
    loop(k, 3)
    {
        if(!(va->skyfaces & (3 << (2 * k)))) continue;
        int r = R[k], c = C[k];
        bool uncovered = ((va->skyfaces & (1 << (2 * k))) && va->o[k] < va->bbmin[k]) ||
                         ((va->skyfaces & (2 << (2 * k))) && va->o[k] + va->size > va->bbmax[k]) ||
                         va->o[r] < va->bbmin[r] || va->o[r] + va->size > va->bbmax[r] ||
                         va->o[c] < va->bbmin[c] || va->o[c] + va->size > va->bbmax[c];
        if(uncovered)
        {
            va->skyfaces &= ~0x80;
            break;
        }
    }
}

void updatevabbs(bool force)
{
    loopv(varoot) updatevabb(varoot[i], force);
}

// ---------------------------------------------------------------------------
// Clearing and rebuilding

void clearvas(cube *c)
{
    loopi(8)
    {
        if(c[i].ext)
        {
            if(c[i].ext->va) destroyva(c[i].ext->va, false);
            c[i].ext->va = nullptr;
            c[i].ext->tjoints = -1;
        }
        if(c[i].children) clearvas(c[i].children);
    }
}

static void precachetextures()
{
    vector<int> texs;
    loopv(valist)
    {
        const vtxarray *va = valist[i];
        loopj(va->texs + va->blends)
        {
            int tex = va->eslist[j].texture;
            if(texs.find(tex) < 0) texs.add(tex);
        }
    }
    loopv(texs)
    {
        loadprogress = float(i + 1) / texs.length();
        precacheslot(texs[i]);
    }
    loadprogress = 0;
}

void allchanged(bool load)
{
    renderprogress(0, "clearing vertex arrays...");
    clearvas(worldroot);
    resetqueries();
    resetclipplanes();
    if(load) initenvmaps();
    guessshadowdir();
    entitiesinoctanodes();
    tjoints.setsize(0);
    if(filltjoints) findtjoints();
    // The walks' scratch of a large world is hundreds of megabytes, kept by
    // the allocator for threads that may not allocate again. A small
    // world's is not worth the pages taken again by the next rebuild.
    bool release = largeworld();
    if(release) platform::releasefreedmemory();
    keptfacevis = filltjoints != 0;
    octarender();
    keptfacevis = false;
    if(release) platform::releasefreedmemory();
    if(load) precachetextures();
    setupmaterials(0, 0);
    invalidatepostfx();
    updatevabbs(true);
    resetblobs();
    if(load)
    {
        seedparticles();
        genenvmaps();
        drawminimap();
    }
}

void recalc() { allchanged(true); }

void cleanupva()
{
    clearvas(worldroot);
    flushvbo();
    cleanupattenuation();
    cleanupcaustics();
}
