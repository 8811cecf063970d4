// Copy and paste: copy buffers of the local user and of every other editing
// player, and the compressed block in which a copy buffer travels to the
// other players so that a remote paste can be replayed.
#include "cube.h"
#include "editor.h"
#include "octa.h"
#include "octaedit.h"
#include "world.h"

#include <zlib.h>

editinfo *localedit = nullptr;
vector<editinfo *> editinfos;

static editinfo *neweditinfo(editinfo *&e)
{
    if(!e)
    {
        e = new editinfo;
        editinfos.add(e);
    }
    return e;
}

static void freecopy(editinfo *e)
{
    if(!e) return;
    delete[] e->sizes;
    e->sizes = nullptr;
    if(!e->copy) return;
    freeblock(e->copy);
    e->copy = nullptr;
}

void freeeditinfo(editinfo *&e)
{
    if(!e) return;
    editinfos.removeobj(e);
    freecopy(e);
    delete e;
    e = nullptr;
}

void mpcopy(editinfo *&e, selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_COPY, sel)) return;
    if(!affordableedit(block3(sel))) return;
    freecopy(neweditinfo(e));
    // Copying splits larger cubes down to the grid; the undo block taken
    // first puts the world back as it was, its light too.
    prepareedit(block3(sel));
    undoblock *u = newundocube(sel);
    e->copy = blockcopy(block3(sel), sel.grid);
    bool lit = pasteundo(u);
    freeundo(u);
    changed(sel, true, !lit);
}

// Another player's undo step goes back where it was taken, by the rule
// every program follows (putbackstep); anywhere else the sizes it found
// would name other cubes, so no program pastes it there.
static void pastestep(const editinfo &e, selinfo &sel)
{
    const block3 &b = *e.copy;
    if(sel.o != b.o || sel.grid != b.grid)
    {
        conoutf(CON_WARN, "refused an undo step pasted away from where it was taken");
        return;
    }
    loopi(b.size()) if(e.sizes[i] > worldsize / 2)
    {
        conoutf(CON_WARN, "refused an undo step of cubes larger than the world holds");
        return;
    }
    selinfo cells = blockselection(b);
    if(!validsel(cells, false) || !affordableedit(b, blockcubes(b, MAXEDITCUBES)) || !makeundo(cells)) return;
    putbackstep(b, e.sizes, false);
    changed(b);
    sel.s = b.s;
}

void mppaste(editinfo *&e, selinfo &sel, bool local)
{
    if(!e) return;
    if(local && !announceedit(EDIT_PASTE, sel)) return;
    if(!e->copy) return;
    if(e->sizes)
    {
        pastestep(*e, sel);
        return;
    }
    block3 *b = e->copy;
    int o = sel.orient;
    ivec oldsize = sel.s;
    sel.s = b->s;
    sel.orient = b->orient;
    // A block larger than the room left at the selection would be cut at
    // the world's edge, smearing its last cells over the border cubes; its
    // cubes come on top of those of the cells it replaces.
    if(!validsel(sel, local) || !affordableedit(block3(sel), blockcubes(*b, MAXEDITCUBES)))
    {
        sel.s = oldsize;
        sel.orient = o;
        return;
    }
    cube *s = b->c();
    loopselxyz(
        if(!isempty(*s) || s->children)
        {
            discardchildren(c);
            copycube(*s, c);
        }
        s++;
    );
    sel.orient = o;
}

void copy()
{
    if(noedit(true, true)) return;
    mpcopy(localedit, sel, true);
}

void paste()
{
    if(noedit(false, true)) return;
    mppaste(localedit, sel, true);
}

void pastehilite()
{
    if(!localedit || !localedit->copy) return;
    sel.s = localedit->copy->s;
    reorient();
    havesel = true;
}

// ---------------------------------------------------------------------------
// Packing

static void putint32(vector<uchar> &buf, int n)
{
    loopi(4) buf.add(uchar(uint(n) >> (8 * i)));
}

void packcube(const cube &c, vector<uchar> &buf)
{
    if(c.children)
    {
        buf.add(0xFF);
        loopi(8) packcube(c.children[i], buf);
        return;
    }
    buf.add(c.material);
    loopi(12) buf.add(c.edges[i]);
    loopi(6)
    {
        buf.add(uchar(c.texture[i]));
        buf.add(uchar(c.texture[i] >> 8));
    }
}

// What follows the cells of a block that is an undo step: this tag, the
// size of the cube found at each cell (as a power of two, one byte each),
// then the cubes the step holds.
static const int STEPTAG = 0x50455453;

static int sizepower(int size)
{
    int power = 0;
    while(1 << (power + 1) <= size) power++;
    return power;
}

static bool packblock(const block3 &b, vector<uchar> &buf)
{
    if(int64_t(b.s.x) * b.s.y * b.s.z > MAXPACKEDCUBES) return false;
    putint32(buf, b.o.x);
    putint32(buf, b.o.y);
    putint32(buf, b.o.z);
    putint32(buf, b.s.x);
    putint32(buf, b.s.y);
    putint32(buf, b.s.z);
    putint32(buf, b.grid);
    putint32(buf, b.orient);
    const cube *q = b.c();
    loopi(b.size()) packcube(q[i], buf);
    return true;
}

static bool compressblock(const vector<uchar> &buf, int &inlen, uchar *&outbuf, int &outlen)
{
    inlen = buf.length();
    uLong bound = compressBound(uLong(inlen));
    if(bound > MAXPACKBOUND) return false;
    outbuf = new uchar[bound];
    uLongf len = bound;
    if(compress2(outbuf, &len, buf.getbuf(), uLong(inlen), 9) != Z_OK || len > MAXPACKEDBYTES)
    {
        delete[] outbuf;
        outbuf = nullptr;
        return false;
    }
    outlen = int(len);
    return true;
}

bool packeditinfo(editinfo *e, int &inlen, uchar *&outbuf, int &outlen)
{
    outbuf = nullptr;
    if(!e || !e->copy) return false;
    vector<uchar> buf;
    return packblock(*e->copy, buf) && compressblock(buf, inlen, outbuf, outlen);
}

bool packundostep(const block3 &cells, undoblock *u, int &inlen, uchar *&outbuf, int &outlen)
{
    outbuf = nullptr;
    const block3 &step = *u->block();
    vector<uchar> buf;
    if(u->numents || !packblock(cells, buf)) return false;
    putint32(buf, STEPTAG);
    const int *sizes = u->gridmap();
    loopi(step.size()) buf.add(uchar(sizepower(sizes[i])));
    loopi(step.size()) packcube(step.c()[i], buf);
    return compressblock(buf, inlen, outbuf, outlen);
}

// The unpacked bytes of a block from a peer: every field is checked before
// it is used, and a block that is not whole is refused, never zero-filled.
namespace
{
    struct packreader
    {
        databuf<uchar> buf;
        // A block is pasted whole, so it may hold no more cubes than one
        // edit may make.
        int64_t cubes = 0;

        explicit packreader(uchar *data, int len) : buf(data, len) {}

        int getint32()
        {
            uint n = 0;
            loopi(4) n |= uint(buf.get()) << (8 * i);
            return int(n);
        }

        // size is the edge of the cube being read, which bounds how deep
        // its children may nest.
        bool getcube(cube &c, int size)
        {
            if(++cubes > MAXEDITCUBES) return false;
            uchar mat = buf.get();
            if(buf.overread()) return false;
            if(mat == 0xFF)
            {
                if(size <= 1) return false;
                c.children = newcubes(F_EMPTY, MAT_AIR);
                loopi(8) if(!getcube(c.children[i], size / 2)) return false;
                return true;
            }
            c.material = mat;
            if(buf.get(c.edges, 12) < 12) return false;
            loopi(6)
            {
                uint lo = buf.get(), hi = buf.get();
                c.texture[i] = ushort(lo | hi << 8);
            }
            return !buf.overread() && validedges(c);
        }
    };

    // A leaf is the smallest packed cube.
    const int MINPACKEDCUBE = 1 + 12 + 2 * 6;
}

static block3 *unpackcells(packreader &r)
{
    block3 hdr;
    hdr.o.x = r.getint32();
    hdr.o.y = r.getint32();
    hdr.o.z = r.getint32();
    hdr.s.x = r.getint32();
    hdr.s.y = r.getint32();
    hdr.s.z = r.getint32();
    hdr.grid = r.getint32();
    hdr.orient = r.getint32();
    if(r.buf.overread()) return nullptr;
    if(hdr.s.x <= 0 || hdr.s.y <= 0 || hdr.s.z <= 0 || hdr.grid <= 0 || (hdr.grid & (hdr.grid - 1)) ||
       hdr.grid > (1 << MAXMAPSCALE) || hdr.orient < 0 || hdr.orient > 5)
        return nullptr;
    int64_t cells = int64_t(hdr.s.x) * hdr.s.y * hdr.s.z;
    if(cells > MAXEDITCUBES || cells * MINPACKEDCUBE > r.buf.remaining()) return nullptr;
    block3 *b = newblock(hdr);
    cube *q = b->c();
    loopi(int(cells)) memset(&q[i], 0, sizeof(cube));
    loopi(int(cells)) if(!r.getcube(q[i], hdr.grid))
    {
        freeblock(b);
        return nullptr;
    }
    return b;
}

// The step that follows the cells of a block a paste puts down: the sizes
// of its cubes, then the cubes, each no smaller than the block's grid and
// no larger than half the largest world. The step replaces the cells.
static bool unpackstep(packreader &r, block3 *&b, int *&sizes)
{
    if(r.getint32() != STEPTAG || r.buf.overread()) return false;
    int cells = b->size(), grid = sizepower(b->grid);
    sizes = new int[cells];
    loopi(cells)
    {
        int power = r.buf.get();
        if(r.buf.overread() || power < grid || power >= MAXMAPSCALE) return false;
        sizes[i] = 1 << power;
    }
    if(int64_t(cells) * MINPACKEDCUBE > r.buf.remaining()) return false;
    block3 *step = newblock(*b);
    cube *q = step->c();
    loopi(cells) memset(&q[i], 0, sizeof(cube));
    freeblock(b);
    b = step;
    r.cubes = 0;
    loopi(cells) if(!r.getcube(q[i], sizes[i])) return false;
    return r.buf.remaining() == 0;
}

static bool unpackblock(uchar *data, int len, block3 *&b, int *&sizes)
{
    packreader r(data, len);
    b = unpackcells(r);
    sizes = nullptr;
    if(!b) return false;
    if(!r.buf.remaining() || unpackstep(r, b, sizes)) return true;
    freeblock(b);
    b = nullptr;
    delete[] sizes;
    sizes = nullptr;
    return false;
}

// Null for a buffer that does not inflate to at most outlen bytes or does
// not hold a whole block (said so); sizes gets an undo step's sizes.
static block3 *unpackpacked(const uchar *inbuf, int inlen, int outlen, int *&sizes)
{
    sizes = nullptr;
    if(inlen <= 0 || inlen > MAXPACKEDBYTES || outlen <= 0) return nullptr;
    if(compressBound(uLong(outlen)) > MAXPACKBOUND) return nullptr;
    uchar *outbuf = new uchar[outlen];
    uLongf len = uLongf(outlen);
    if(uncompress(outbuf, &len, inbuf, uLong(inlen)) != Z_OK)
    {
        delete[] outbuf;
        return nullptr;
    }
    block3 *b = nullptr;
    bool whole = unpackblock(outbuf, int(len), b, sizes);
    delete[] outbuf;
    if(whole) return b;
    conoutf(CON_ERROR, "refused a malformed copy buffer");
    return nullptr;
}

bool unpackeditinfo(editinfo *&e, const uchar *inbuf, int inlen, int outlen)
{
    freecopy(e);
    int *sizes = nullptr;
    block3 *b = unpackpacked(inbuf, inlen, outlen, sizes);
    if(!b) return false;
    neweditinfo(e)->copy = b;
    e->sizes = sizes;
    return true;
}

static blockmeasure measure(const block3 &b)
{
    blockmeasure m;
    m.s = b.s;
    m.cubes = blockcubes(b, MAXEDITCUBES);
    return m;
}

blockmeasure measurecopy(const editinfo *e)
{
    return e && e->copy ? measure(*e->copy) : blockmeasure();
}

// A whole block is read to its last byte, so the work of unpacking it
// grows with the cubes it holds.
blockmeasure measurepacked(const uchar *inbuf, int inlen, int outlen)
{
    int *sizes = nullptr;
    block3 *b = unpackpacked(inbuf, inlen, outlen, sizes);
    if(!b) return blockmeasure();
    blockmeasure m = measure(*b);
    freeblock(b);
    delete[] sizes;
    return m;
}
