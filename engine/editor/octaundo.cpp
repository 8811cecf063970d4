// Change tracking, undo and redo: blocks of copied cubes, the undo and redo
// lists under their memory limit, readying the render data of a changed box
// and rebuilding it at commit.
#include "cube.h"
#include "editor.h"
#include "entedit.h"
#include "environment.h"
#include "frame.h"
#include "iengine.h"
#include "lighting.h"
#include "netclient.h"
#include "octa.h"
#include "octaedit.h"
#include "movement.h"
#include "gameprotocol.h"
#include "renderdata.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"
#include "world.h"
#ifdef CLIENT
#include "startup.h"
#endif

undolist undos, redos;
int totalundos = 0;
bool haschanged = false;

VARP(undomegs, 0, 5, 100);
// The edits that never reach the other players (height-map and blend
// brushes, the variant-slot commands) are held for private edit mode;
// undo and redo travel as edits and need none.
VARP(nompedit, 0, 1, 1);

void undolist::add(undoblock *u)
{
    u->next = nullptr;
    u->prev = last;
    if(!first) first = last = u;
    else
    {
        last->next = u;
        last = u;
    }
}

undoblock *undolist::popfirst()
{
    undoblock *u = first;
    first = first->next;
    if(first) first->prev = nullptr;
    else last = nullptr;
    return u;
}

undoblock *undolist::poplast()
{
    undoblock *u = last;
    last = last->prev;
    if(last) last->next = nullptr;
    else first = nullptr;
    return u;
}

// ---------------------------------------------------------------------------
// Blocks

static void copycuberecord(const cube &src, cube &dst)
{
    dst = src;
    dst.children = nullptr;
    dst.ext = nullptr;
    dst.visible = 0;
    dst.merged = 0;
}

void copycube(const cube &src, cube &dst, bool light)
{
    copycuberecord(src, dst);
    if(src.children)
    {
        dst.children = newcubes(F_EMPTY, MAT_AIR);
        loopi(8) copycube(src.children[i], dst.children[i], light);
    }
    else if(light) copysurfaces(src, dst);
}

void blockcopy(const block3 &s, int rgrid, block3 *b, bool light)
{
    *b = s;
    cube *q = b->c();
    loopxyz(s, rgrid, copycube(c, *q++, light));
}

block3 *newblock(const block3 &s)
{
    int bsize = int(sizeof(block3)) + int(sizeof(cube)) * s.size();
    block3 *b = (block3 *)new uchar[bsize];
    *b = s;
    return b;
}

block3 *blockcopy(const block3 &s, int rgrid)
{
    block3 *b = newblock(s);
    blockcopy(s, rgrid, b);
    return b;
}

void freeblock(block3 *b, bool alloced)
{
    cube *q = b->c();
    loopi(b->size()) discardchildren(*q++);
    if(alloced) delete[] (uchar *)b;
}

void selgridmap(const selinfo &sel, int *g)
{
    loopxyz(sel, -sel.grid, (void)c; *g++ = lusize);
}

undoblock *newundocube(const selinfo &s)
{
    int ssize = block3(s).size(), bytes = int(sizeof(undoblock) + sizeof(block3)) + ssize * int(sizeof(cube) + sizeof(int));
    undoblock *u = (undoblock *)new uchar[bytes];
    u->init(0);
    // The cubes keep their light: undone, they look as they did, as long
    // as the pages they name are still the map's.
    u->pageset = lightpageset;
    block3 *b = u->block();
    blockcopy(block3(s), -s.grid, b, true);
    selgridmap(s, u->gridmap());
    return u;
}

static int undosize(undoblock *u)
{
    if(u->numents) return u->numents * int(sizeof(undoent));
    block3 *b = u->block();
    cube *q = b->c();
    int size = b->size(), total = size * int(sizeof(int));
    loopj(size) total += familysize(*q++) * int(sizeof(cube));
    return total;
}

void freeundo(undoblock *u)
{
    if(!u->numents) freeblock(u->block(), false);
    delete[] u->relit;
    delete[] (uchar *)u;
}

void pruneundos(int maxremain)
{
    while(totalundos > maxremain && !undos.empty())
    {
        undoblock *u = undos.popfirst();
        totalundos -= u->size;
        freeundo(u);
    }
    while(!redos.empty())
    {
        undoblock *u = redos.popfirst();
        totalundos -= u->size;
        freeundo(u);
    }
}

void addundo(undoblock *u)
{
    u->size = undosize(u);
    u->timestamp = totalmillis;
    undos.add(u);
    totalundos += u->size;
    pruneundos(undomegs << 20);
}

bool makeundoex(const selinfo &s)
{
    if(s.cells() > MAXEDITCUBES)
    {
        conoutf(CON_ERROR, "selection too large to edit");
        return false;
    }
    // Every cell costs at least its grid size and one cube record: a block
    // past the whole undo memory would be trimmed at once, with every older
    // step, so that is done without copying it.
    if(s.cells() * int64_t(sizeof(int) + sizeof(cube)) > int64_t(undomegs) << 20)
    {
        pruneundos(0);
        return true;
    }
    addundo(newundocube(s));
    return true;
}

static bool undopaused = false;

undopause::undopause() : was(undopaused) { undopaused = true; }
undopause::~undopause() { undopaused = was; }

bool makeundo(const selinfo &s)
{
    if(!s.s.x && !s.s.y && !s.s.z) return true;
    if(s.cells() > MAXEDITCUBES)
    {
        conoutf(CON_ERROR, "selection too large to edit");
        return false;
    }
    prepareedit(block3(s));
    if(lastsel == s || undopaused) return true;
    lastsel = s;
    return makeundoex(s);
}

selinfo blockselection(const block3 &b)
{
    selinfo s;
    s.o = b.o;
    s.s = b.s;
    s.grid = b.grid;
    s.orient = b.orient;
    return s;
}

void forcenextundo()
{
    lastsel.orient = -1;
}

bool pasteundo(undoblock *u)
{
    if(u->numents)
    {
        pasteundoents(u);
        return true;
    }
    block3 *b = u->block();
    cube *s = b->c();
    int *g = u->gridmap();
    bool light = u->pageset == lightpageset;
    loopxyz(*b, *g++,
    {
        discardchildren(c);
        copycube(*s++, c, light);
    });
    return light;
}

// ---------------------------------------------------------------------------
// Readying and committing changes

// Whether the cell of size at o overlaps the box, far ends exclusive.
static bool overlapsbox(const ivec &o, int size, const ivec &bbmin, const ivec &bbmax)
{
    loopk(3) if(o[k] >= bbmax[k] || o[k] + size <= bbmin[k]) return false;
    return true;
}

// What readying a box does besides dropping the render data there: the
// cells of a changed box (sel) lose their merged faces and, unless their
// light came back with them (relight false), their light; beside them a
// cell whose light the change leaves wrong (a face it shows that has no
// lightmap, a shrunk face that no longer fits) has its light made stale.
// A box whose cubes did not change (cells false) only has its arrays built
// again.
struct readying
{
    ivec bbmin, bbmax, selmin, selmax;
    bool cells, relight;
};

// Whether face orient of the cell at o looks into the box: only what lies
// across a face decides whether it shows.
static bool facesbox(int orient, const ivec &o, int size, const ivec &bmin, const ivec &bmax)
{
    int d = dimension(orient);
    ivec lo = o, hi = ivec(o).add(size);
    lo[d] = dimcoord(orient) ? o[d] + size : o[d] - 1;
    hi[d] = lo[d] + 1;
    loopk(3) if(lo[k] >= bmax[k] || hi[k] <= bmin[k]) return false;
    return true;
}

// A face the cell shows toward the changed box that no lightmap covers.
static bool showsunlit(const cube &c, const ivec &o, int size, const ivec &bmin, const ivec &bmax)
{
    loopi(6)
    {
        if(c.texture[i] == DEFAULT_SKY || c.merged & (1 << i) || !facesbox(i, o, size, bmin, bmax)) continue;
        if(!visibletris(c, i, o.x, o.y, o.z, size)) continue;
        if(!c.ext || !c.ext->surfaces) return true;
        const surfaceinfo &s = c.ext->surfaces[i];
        if(s.lmid < LMID_RESERVED && !s.layer) return true;
    }
    return false;
}

static void readyleaf(const readying &r, cube &c, const ivec &o, int size)
{
    if(!r.cells || isempty(c)) return;
    if(overlapsbox(o, size, r.selmin, r.selmax))
    {
        c.merged = 0;
        freemergeinfo(c);
        if(r.relight) brightencube(c);
        return;
    }
    if(stalesurfaces(c)) return;
    if(staleshrunkfaces(c, o, size) || showsunlit(c, o, size, r.selmin, r.selmax)) brightencube(c);
}

static void readychanges(const readying &r, cube *c, const ivec &cor, int size)
{
    loopi(8)
    {
        ivec o(i, cor, size);
        if(!overlapsbox(o, size, r.bbmin, r.bbmax)) continue;
        cube &ch = c[i];
        if(ch.ext)
        {
            if(ch.ext->va)
            {
                vtxarray *va = ch.ext->va;
                ch.ext->va = nullptr;
                destroyva(va, true);
            }
            freeoctaentities(ch);
            ch.ext->tjoints = -1;
        }
        if(ch.children)
        {
            if(size <= 1)
            {
                solidfaces(ch);
                discardchildren(ch, true);
                brightencube(ch);
            }
            else readychanges(r, ch.children, o, size / 2);
        }
        else readyleaf(r, ch, o, size);
    }
}

static void readybox(const block3 &sel, bool relight)
{
    if(!sel.s.x && !sel.s.y && !sel.s.z) return;
    readying r;
    r.selmin = sel.o;
    r.selmax = ivec(sel.s).mul(sel.grid).add(sel.o);
    r.cells = true;
    r.relight = relight;
    loopi(3)
    {
        r.bbmin = r.selmin;
        r.bbmax = r.selmax;
        r.bbmin[i] -= 1;
        r.bbmax[i] += 1;
        readychanges(r, worldroot, ivec(0, 0, 0), worldsize / 2);
    }
    haschanged = true;
}

void readyarrays(const vector<ivec> &boxes)
{
    readying r;
    r.cells = r.relight = false;
    for(int i = 0; i + 1 < boxes.length(); i += 2)
    {
        r.bbmin = boxes[i];
        r.bbmax = boxes[i + 1];
        readychanges(r, worldroot, ivec(0, 0, 0), worldsize / 2);
        haschanged = true;
    }
}

void changed(const block3 &sel, bool commit, bool relight)
{
    readybox(sel, relight);
    if(commit) commitchanges(false);
}

void commitchanges(bool force)
{
    if(!force && !haschanged) return;
    haschanged = false;
    int oldlen = valist.length();
    resetclipplanes();
    entitiesinoctanodes();
#ifdef CLIENT
    inbetweenframes = false;
    octarender();
    inbetweenframes = true;
#else
    octarender();
#endif
    setupmaterials(oldlen);
    invalidatepostfx();
    updatevabbs();
    resetblobs();
    relightsoon();
}

// ---------------------------------------------------------------------------
// Undo and redo

// The inverse r of u goes on list b, counting as much as u did. The cells
// lit for u's edit stand beside r's block as they did beside u's: swapping
// r back makes them stale again too, and so do those the next relight
// lights for what u put back.
static void keepinverse(undoblock *r, const undoblock *u, undolist &b)
{
    r->size = u->size;
    if(u->numrelit && !r->numents)
    {
        r->relit = new ivec[2 * u->numrelit];
        memcpy(r->relit, u->relit, 2 * u->numrelit * sizeof(ivec));
        r->numrelit = u->numrelit;
    }
    r->timestamp = totalmillis;
    b.add(r);
}

// Where the world is shared, a cube block goes back through edits the
// other players replay; with them connected, a block that cannot travel so
// is not undone at all (false), else it is undone here as alone.
static bool swapcubes(undoblock *u, undolist &b, bool shared, bool others)
{
    // The inverse block keeps the light the cubes have now.
    prepareedit(*u->block());
    sharededits edits;
    undoblock *r = shared ? sharedswap(u, edits) : nullptr;
    bool pasted = r != nullptr;
    if(pasted) game::announceblock(edits.sel, edits.clear, edits.unpacked, edits.packed, edits.len);
    if(!pasted && others) return false;
    if(!pasted)
    {
        r = newundocube(blockselection(*u->block()));
        bool lit = pasteundo(u);
        changed(*u->block(), false, !lit);
    }
    staleagain(u);
    keepinverse(r, u, b);
    return true;
}

static void swapents(undoblock *u, undolist &b)
{
    if(undoblock *r = copyundoents(u)) keepinverse(r, u, b);
    pasteundo(u);
}

void swapundo(undolist &a, undolist &b, const char *s)
{
    if(noedit(false, true)) return;
    if(a.empty())
    {
        conoutf(CON_WARN, "nothing more to %s", s);
        return;
    }
    int ts = a.last->timestamp;
    selinfo l = sel;
    bool shared = game::sharesedits(), others = shared && game::othersshareworld(), swapped = false;
    while(!a.empty() && ts == a.last->timestamp)
    {
        undoblock *u = a.poplast();
        if(u->numents) swapents(u, b);
        else if(!swapcubes(u, b, shared, others))
        {
            a.add(u);
            conoutf(CON_ERROR, "cannot %s while other players share the world: the step is too large to send to them", s);
            break;
        }
        else
        {
            const block3 &ub = *u->block();
            l.o = ub.o;
            l.s = ub.s;
            l.grid = ub.grid;
            l.orient = ub.orient;
        }
        swapped = true;
        freeundo(u);
    }
    if(!swapped) return;
    commitchanges();
    if(!hmapsel)
    {
        sel = l;
        reorient();
    }
    forcenextundo();
}

void editundo() { swapundo(undos, redos, "undo"); }
void editredo() { swapundo(redos, undos, "redo"); }

// ---------------------------------------------------------------------------
// Variant-slot compaction

static void compactundovslots(undolist &l)
{
    for(undoblock *u = l.first; u; u = u->next)
    {
        if(u->numents) continue;
        block3 *b = u->block();
        compactvslots(b->c(), b->size());
    }
}

void compacteditvslots()
{
    if(editingvslot && editingvslot->layer) compactvslot(editingvslot->layer);
    loopv(editinfos)
    {
        editinfo *e = editinfos[i];
        if(e->copy) compactvslots(e->copy->c(), e->copy->size());
    }
    compactundovslots(undos);
    compactundovslots(redos);
}
