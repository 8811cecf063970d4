// The partition of the octree into vertex arrays: which subtrees get one,
// the walk that builds them and links them into a forest, their bounding
// boxes, the masks of the nodes above them, and the two rebuild entry
// points: allchanged (everything) and octarender (where arrays are missing).
#include "cube.h"
#include "environmentseam.h"
#include "lightingseam.h"
#include "octa.h"
#include "particleseam.h"
#include "physicsseam.h"
#include "renderdataseam.h"
#include "vabuild.h"
#include "vaneeds.h"
#include "vtxarray.h"
#include "world.h"

VARFN(vacubemax, 64, 512, 256 * 256, [] { allchanged(); }, 0);
VARFN(vacubesize, 32, 128, 0x1000, [] { allchanged(); }, 0);
VARFN(vacubemin, 0, 128, 256 * 256, [] { allchanged(); }, 0);

vtxarray *visibleva = nullptr;
int explicitsky = 0;
double skyarea = 0;
float loadprogress = 0;
int recalcprogress = 0;

// A subtree whose walk takes more cubes than twice vacubemax gets an array
// of its own even when it draws nothing (solid interiors, split air): an
// array is where the walks stop, so that a rebuild after an edit walks the
// cubes near it and not every such subtree of the world again.
static inline int vawalkmax() { return 2 * vacubemax; }
// The cubes the walks below the current node take.
static int vawalked = 0;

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
    if(c.ext && c.ext->ents && c.ext->ents->mapmodels.length()) vc.mapmodels.add(c.ext->ents);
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
        if(csi >= 0 && csi <= MAXMERGELEVEL && vamerges[csi].length()) addmergedverts(csi);
        addmapmodels(c);
        return;
    }
    genskyfaces(c, ivec(cx, cy, cz), size);
    vismask = clipmask = 0;
    if(!isempty(c)) gencubeverts(c, cx, cy, cz, size, csi, vismask, clipmask);
    if(c.material != MAT_AIR) genmatsurfs(c, cx, cy, cz, size, vc.matsurfs, vismask, clipmask);
    if(c.merged)
    {
        int faces = genmergedfaces(c, ivec(cx, cy, cz), size);
        if(c.merged & ~faces) vahasmerges |= MERGE_PART;
    }
    addmapmodels(c);
    if(csi >= 0 && csi <= MAXMERGELEVEL && vamerges[csi].length()) addmergedverts(csi);
}

static void calcgeombb(int cx, int cy, int cz, int size, ivec &bbmin, ivec &bbmax)
{
    vec vmin(cx + size, cy + size, cz + size), vmax(cx, cy, cz);
    loopv(vc.verts)
    {
        vmin.min(vc.verts[i].pos);
        vmax.max(vc.verts[i].pos);
    }
    loopk(3)
    {
        bbmin[k] = int(vmin[k] * 8) >> 3;
        bbmax[k] = (int(vmax[k] * 8) + 7) >> 3;
    }
}

// The box of the collected water, lava and glass: what the other materials
// show is only an editing aid.
static void calcmatbb(int cx, int cy, int cz, int size, ivec &bbmin, ivec &bbmax)
{
    bbmin = ivec(cx + size, cy + size, cz + size);
    bbmax = ivec(cx, cy, cz);
    loopv(vc.matsurfs)
    {
        const materialsurface &m = vc.matsurfs[i];
        if(m.material < MAT_WATER || m.material > MAT_GLASS) continue;
        int dim = dimension(m.orient), r = R[dim], c = C[dim];
        bbmin[dim] = min(bbmin[dim], m.o[dim]);
        bbmax[dim] = max(bbmax[dim], m.o[dim]);
        bbmin[r] = min(bbmin[r], m.o[r]);
        bbmax[r] = max(bbmax[r], m.o[r] + m.rsize);
        bbmin[c] = min(bbmin[c], m.o[c]);
        bbmax[c] = max(bbmax[c], m.o[c] + m.csize);
    }
}

static void setva(cube &c, int cx, int cy, int cz, int size, int csi, bool keepempty)
{
    int merged[MAXMERGELEVEL + 1];
    loopi(MAXMERGELEVEL + 1) merged[i] = vamerges[i].length();
    vc.origin = ivec(cx, cy, cz);
    vc.size = size;
    shadowmapmin = vec(cx + size, cy + size, cz + size);
    shadowmapmax = vec(cx, cy, cz);
    uchar vismask, clipmask;
    rendercube(c, cx, cy, cz, size, csi, vismask, clipmask);
    ivec bbmin, bbmax;
    calcgeombb(cx, cy, cz, size, bbmin, bbmax);
    addskyverts(ivec(cx, cy, cz), size);
    if(!vc.emptyva() || keepempty)
    {
        vtxarray *va = vc.newva(cx, cy, cz, size);
        newcubeext(c)->va = va;
        va->geommin = bbmin;
        va->geommax = bbmax;
        calcmatbb(cx, cy, cz, size, va->matmin, va->matmax);
        loopk(3)
        {
            va->shadowmapmin[k] = int(shadowmapmin[k] * 8) >> 3;
            va->shadowmapmax[k] = (int(shadowmapmax[k] * 8) + 7) >> 3;
        }
        va->hasmerges = vahasmerges;
    }
    else loopi(MAXMERGELEVEL + 1) vamerges[i].setsize(merged[i]);
    vc.clear();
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

// The cubes that may become arrays whatever they hold.
static inline int toplevelsize() { return min(int(MAXLEAFSIZE), worldsize / 2); }

static void adoptchildren(vtxarray *va, int firstroot)
{
    while(varoot.length() > firstroot)
    {
        vtxarray *child = varoot.pop();
        va->children.add(child);
        child->parent = va;
    }
}

static int updateva(cube *c, int cx, int cy, int cz, int size, int csi)
{
    if(recalcprogress++ % 4096 == 0) renderprogress(float(recalcprogress) / max(allocnodes, 1), "recalculating geometry...");
    int cmergemax = vamergemax, chasmerges = vahasmerges, ccount = 0;
    if(!pushneighbours(c)) return 0;
    vawalked += 8;
    loopi(8)
    {
        ivec o(i, ivec(cx, cy, cz), size);
        cube &child = c[i];
        int firstroot = varoot.length(), count = 0, walkedbefore = vawalked;
        vamergemax = 0;
        vahasmerges = 0;
        if(child.ext && child.ext->va)
        {
            varoot.add(child.ext->va);
            if(child.ext->va->hasmerges & MERGE_ORIGIN) findmergedfaces(child, o, size, csi, csi);
        }
        else
        {
            if(child.children) count = updateva(child.children, o.x, o.y, o.z, size / 2, csi - 1);
            else if(!isempty(child)) count = 1;
            else
            {
                int faces[6];
                count = hasskyfaces(child, o.x, o.y, o.z, size, faces) ? 1 : 0;
            }
            int tcount = count + (csi >= 0 && csi <= MAXMERGELEVEL ? vamerges[csi].length() : 0);
            bool longwalk = vawalked - walkedbefore > vawalkmax();
            if(tcount > vacubemax || (tcount >= vacubemin && size >= vacubesize) || size == toplevelsize() || longwalk)
            {
                loadprogress = clamp(float(recalcprogress) / max(allocnodes, 1), 0.0f, 1.0f);
                setva(child, o.x, o.y, o.z, size, csi, longwalk);
                if(child.ext && child.ext->va)
                {
                    // The walks above stop at the array.
                    vawalked = walkedbefore;
                    adoptchildren(child.ext->va, firstroot);
                    varoot.add(child.ext->va);
                    if(vamergemax > size)
                    {
                        cmergemax = max(cmergemax, vamergemax);
                        chasmerges |= vahasmerges & ~MERGE_USE;
                    }
                    continue;
                }
                count = 0;
            }
        }
        if(csi >= 0 && csi < MAXMERGELEVEL && vamerges[csi].length())
        {
            vector<mergedface> &up = vamerges[csi + 1];
            if(up.empty()) up.move(vamerges[csi]);
            else
            {
                up.put(vamerges[csi].getbuf(), vamerges[csi].length());
                vamerges[csi].setsize(0);
            }
        }
        cmergemax = max(cmergemax, vamergemax);
        chasmerges |= vahasmerges;
        ccount += count;
    }
    popneighbours();
    vamergemax = cmergemax;
    vahasmerges = chasmerges;
    return ccount;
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
    vawalked = 0;
    varoot.setsize(0);
    updateva(worldroot, 0, 0, 0, worldsize / 2, csi);
    loadprogress = 0;
    flushvbo();
    loopi(MAXMERGELEVEL + 1) vamerges[i].setsize(0);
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
    octarender();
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
