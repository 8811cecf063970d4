// Change tracking, undo and redo: blocks of copied cubes, the undo and redo
// lists under their memory limit, readying the render data of a changed box
// and rebuilding it at commit.
#include "cube.h"
#include "editseam.h"
#include "entedit.h"
#include "environmentseam.h"
#include "frame.h"
#include "iengine.h"
#include "lightingseam.h"
#include "netclient.h"
#include "octa.h"
#include "octaedit.h"
#include "physicsseam.h"
#include "protocolseam.h"
#include "renderdataseam.h"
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

void copycube(const cube &src, cube &dst)
{
    copycuberecord(src, dst);
    if(src.children)
    {
        dst.children = newcubes(F_EMPTY, MAT_AIR);
        loopi(8) copycube(src.children[i], dst.children[i]);
    }
}

void blockcopy(const block3 &s, int rgrid, block3 *b)
{
    *b = s;
    cube *q = b->c();
    loopxyz(s, rgrid, copycube(c, *q++));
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
    u->prev = u->next = nullptr;
    u->size = 0;
    u->timestamp = 0;
    u->numents = 0;
    block3 *b = u->block();
    blockcopy(block3(s), -s.grid, b);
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
    if(nompedit && multiplayer(false)) return true;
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
    if(lastsel == s) return true;
    if(!s.s.x && !s.s.y && !s.s.z) return true;
    if(s.cells() > MAXEDITCUBES)
    {
        conoutf(CON_ERROR, "selection too large to edit");
        return false;
    }
    if(undopaused) return true;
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

void pasteundo(undoblock *u)
{
    if(u->numents)
    {
        pasteundoents(u);
        return;
    }
    block3 *b = u->block();
    cube *s = b->c();
    int *g = u->gridmap();
    loopxyz(*b, *g++,
    {
        discardchildren(c);
        copycube(*s++, c);
    });
}

// ---------------------------------------------------------------------------
// Readying and committing changes

// Whether the cell of size at o overlaps the box, far ends exclusive.
static bool overlapsbox(const ivec &o, int size, const ivec &bbmin, const ivec &bbmax)
{
    loopk(3) if(o[k] >= bbmax[k] || o[k] + size <= bbmin[k]) return false;
    return true;
}

static void readychanges(const ivec &bbmin, const ivec &bbmax, cube *c, const ivec &cor, int size)
{
    loopi(8)
    {
        ivec o(i, cor, size);
        if(!overlapsbox(o, size, bbmin, bbmax)) continue;
        cube &ch = c[i];
        if(ch.ext)
        {
            if(ch.ext->va)
            {
                vtxarray *va = ch.ext->va;
                ch.ext->va = nullptr;
                int hasmerges = vtxarraymerges(va);
                destroyva(va, true);
                if(hasmerges) invalidatemerges(ch, true);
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
            else readychanges(bbmin, bbmax, ch.children, o, size / 2);
        }
        else brightencube(ch);
    }
}

void changed(const block3 &sel, bool commit)
{
    if(!sel.s.x && !sel.s.y && !sel.s.z) return;
    ivec s = ivec(sel.s).mul(sel.grid);
    loopi(3)
    {
        ivec lo = sel.o, hi = ivec(sel.o).add(s);
        lo[i] -= 1;
        hi[i] += 1;
        readychanges(lo, hi, worldroot, ivec(0, 0, 0), worldsize / 2);
    }
    haschanged = true;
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
}

// ---------------------------------------------------------------------------
// Undo and redo

// The inverse r of u goes on list b, counting as much as u did.
static void keepinverse(undoblock *r, const undoblock *u, undolist &b)
{
    r->size = u->size;
    r->timestamp = totalmillis;
    b.add(r);
}

// Where the world is shared, a cube block goes back through edits the
// other players replay; with them connected, a block that cannot travel so
// is not undone at all (false), else it is undone here as alone.
static bool swapcubes(undoblock *u, undolist &b, bool shared, bool others)
{
    sharededits edits;
    undoblock *r = shared ? sharedswap(u, edits) : nullptr;
    bool pasted = r != nullptr;
    if(pasted) game::announceblock(edits.sel, edits.clear, edits.unpacked, edits.packed, edits.len);
    if(!pasted && others) return false;
    if(!pasted)
    {
        r = newundocube(blockselection(*u->block()));
        pasteundo(u);
        changed(*u->block(), false);
    }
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
    if(nompedit && multiplayer(true)) return;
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
