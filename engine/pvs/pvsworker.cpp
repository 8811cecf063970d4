// The visible set of one view cell. The worker searches the solid space of
// the node tree for large rectangular occluders, growing each from a face
// of a solid node run by run; every blocker's shaft hides the nodes wholly
// inside it, and hidden space counts as solid for the blockers that follow,
// so occluders fuse. Then the water planes are judged, the tree is
// collapsed to the resolution records keep, and encoded. What the search
// learns of a node it keeps in flags of its own, one byte a node, so the
// workers of a run share one tree. Nothing is allocated per probe, row or
// shaft.
#include "pvsworker.h"
#include "octa.h"
#include "pvsgen.h"

#include <climits>
#include <vector>

pvsworker::pvsworker()
    : mainthread(false), visits(0), pvsnodes(origpvsnodes.getbuf()), numnodes(origpvsnodes.length()), curlevel(0), origin(0, 0, 0), cellstamp(0), epoch(0),
      wateroccluded(0), waterbytes(0)
{
    flags = new uchar[max(numnodes, 1)];
}

pvsworker::~pvsworker()
{
    delete[] flags;
}

// ---------------------------------------------------------------------------
// Probes

void pvsworker::resetlevels()
{
    curlevel = worldscale;
    levels[worldscale] = 0;
    origin = ivec(0, 0, 0);
}

// The solid box, relative to origin, of the node that holds p (a hidden
// node is solid throughout); false when p is free or outside the world.
// Climbs the cached path only as far as p's changed bits require.
bool pvsworker::solidbox(const ivec &p, ivec &bbmin, ivec &bbmax)
{
    uint diff = uint((origin.x ^ p.x) | (origin.y ^ p.y) | (origin.z ^ p.z));
    if(diff >= uint(worldsize)) return false;
    diff >>= curlevel;
    if(diff) curlevel += 32 - __builtin_clz(diff);
    uint cur = levels[curlevel];
    while(pvsnodes[cur].children && !(flags[cur] & PVS_HIDE_BB))
    {
        curlevel--;
        int i = ((p.x >> curlevel) & 1) | (((p.y >> curlevel) & 1) << 1) | (((p.z >> curlevel) & 1) << 2);
        cur = pvsnodes[cur].children + i;
        levels[curlevel] = cur;
    }
    int mask = ~((1 << curlevel) - 1);
    origin = ivec(p.x & mask, p.y & mask, p.z & mask);
    const bvec &edges = pvsnodes[cur].edges;
    if(flags[cur] & PVS_HIDE_BB || edges == bvec(0x80, 0x80, 0x80))
    {
        bbmin = ivec(0, 0, 0);
        bbmax = ivec(1 << curlevel);
    }
    else
    {
        if(edges.x == 0xFF) return false;
        loopk(3)
        {
            bbmin[k] = ((edges[k] & 0xF) << curlevel) / 8;
            bbmax[k] = ((edges[k] >> 4) << curlevel) / 8;
        }
    }
    loopk(3) if(p[k] - origin[k] < bbmin[k] || p[k] - origin[k] >= bbmax[k]) return false;
    return true;
}

// 0 when the unit voxel at p is free; else the signed distance along coord
// (in direction dir) from p to the first voxel past the solid run.
int pvsworker::hasvoxel(const ivec &p, int coord, int dir)
{
    ivec bbmin, bbmax;
    if(!solidbox(p, bbmin, bbmax)) return 0;
    int at = p[coord] - origin[coord];
    return dir > 0 ? bbmax[coord] - at : bbmin[coord] - 1 - at;
}

// The rows of a growth come one after another along grow (in direction
// dir), and most of the solid boxes that make up a row make up the next one
// as well: a row keeps its pieces (the spans of its boxes along scan, and
// where each box ends along grow), and the next row probes only the gaps
// that the boxes ending before it leave. True when the row from start to
// end (exclusive) at p is all solid; step is then the distance along grow
// to the first row it is not known to be solid for.
bool pvsworker::sweeprow(std::vector<rowpiece> &pieces, ivec &p, int scan, int start, int end, int grow, int dir, int &step)
{
    int at = p[grow], reach = dir > 0 ? INT_MAX : INT_MIN;
    std::vector<rowpiece> &row = sweepspare;
    row.clear();
    int from = start;
    for(size_t i = 0;; i++)
    {
        bool last = i >= pieces.size();
        if(!last && (dir > 0 ? pieces[i].reach <= at : pieces[i].reach >= at)) continue;
        int to = last ? end : pieces[i].from;
        for(p[scan] = from; p[scan] < to;)
        {
            ivec bbmin, bbmax;
            if(!solidbox(p, bbmin, bbmax)) return false;
            rowpiece piece;
            piece.from = p[scan];
            piece.to = p[scan] = origin[scan] + bbmax[scan];
            piece.reach = origin[grow] + (dir > 0 ? bbmax[grow] : bbmin[grow] - 1);
            reach = dir > 0 ? min(reach, piece.reach) : max(reach, piece.reach);
            row.push_back(piece);
        }
        if(last) break;
        row.push_back(pieces[i]);
        reach = dir > 0 ? min(reach, pieces[i].reach) : max(reach, pieces[i].reach);
        from = pieces[i].to;
    }
    pieces.swap(row);
    step = reach - at;
    return true;
}

// ---------------------------------------------------------------------------
// Growing one blocker from a face of a solid box

// The run of solid voxels along r through the face's outermost layer at
// column ccenter, halved around its centre; a run that then lies inside the
// face takes the face's whole width. True in that case.
bool pvsworker::growrun(const shaftbb &geom, int face, int ccenter, ivec &rmin, ivec &rmax)
{
    int dim = face >> 1, dc = face & 1, r = R[dim], c = C[dim];
    rmin[dim] = geom.v[dim + 3 * dc] - dc;
    rmin[r] = geom.min[r];
    rmin[c] = ccenter;
    rmax = rmin;
    rmax[r] = geom.max[r] - 1;
    int rcenter = (rmin[r] + rmax[r]) / 2;
    resetlevels();
    for(int minstep = -1, maxstep = 1; (minstep || maxstep) && rmax[r] - rmin[r] < maxpvsblocker;)
    {
        if(minstep) minstep = hasvoxel(rmin, r, -1);
        if(maxstep) maxstep = hasvoxel(rmax, r, 1);
        rmin[r] += minstep;
        rmax[r] += maxstep;
    }
    rmin[r] = rcenter + (rmin[r] - rcenter) / 2;
    rmax[r] = rcenter + (rmax[r] - rcenter) / 2;
    if(rmin[r] < geom.min[r] || rmax[r] >= geom.max[r]) return false;
    rmin[r] = geom.min[r];
    rmax[r] = geom.max[r] - 1;
    return true;
}

// Moves one edge a row on; false once it met a row that is not solid.
bool pvsworker::growrow(ivec &e, growth &g, int grow, int dir, int scan, int scanmin, int scanmax, bool jump)
{
    if(jump) e[grow] += g.step;
    else
    {
        e[grow] += dir;
        if(g.known > 0)
        {
            g.known--;
            return true;
        }
    }
    if(!sweeprow(g.pieces, e, scan, scanmin, scanmax + 1, grow, dir, g.step))
    {
        g.step = 0;
        return false;
    }
    g.known = dir * g.step - 1;
    return true;
}

// Grows the edges lo and hi along grow, one solid row (along scan, from
// scanmin to scanmax inclusive) at a time. With jump a solid row moves the
// edge by the gathered step, over rows already known to be solid; without
// it by one. Each edge ends on its last solid row.
void pvsworker::growrows(ivec &lo, ivec &hi, int grow, int scan, int scanmin, int scanmax, bool jump)
{
    growth &low = growths[0], &high = growths[1];
    low.start(-1);
    high.start(1);
    while((low.step || high.step) && hi[grow] - lo[grow] < maxpvsblocker)
    {
        if(low.step) growrow(lo, low, grow, -1, scan, scanmin, scanmax, jump);
        if(high.step) growrow(hi, high, grow, 1, scan, scanmin, scanmax, jump);
    }
    if(!low.step) lo[grow]++;
    if(!high.step) hi[grow]--;
}

// How deep the blocker can grow away from the view cell along dim: as deep
// as the solid strips along all its sides that the cell can see past. A
// blocker level with the cell along dim does not grow.
void pvsworker::growdepth(shaftbb &bb, int dim)
{
    int ddir, dval;
    if(bb.min[dim] >= viewcellbb.max[dim]) { ddir = 1; dval = 65534; }
    else if(bb.max[dim] <= viewcellbb.min[dim]) { ddir = -1; dval = 0; }
    else return;
    int r = R[dim], c = C[dim], dlimit = maxpvsblocker, numsides = 0;
    loopj(4)
    {
        int odim = j < 2 ? c : r, stepdim = j < 2 ? r : c;
        ivec dmax;
        if(j & 1)
        {
            if(bb.max[odim] >= viewcellbb.max[odim]) continue;
            dmax[odim] = bb.max[odim] - 1;
        }
        else
        {
            if(bb.min[odim] <= viewcellbb.min[odim]) continue;
            dmax[odim] = bb.min[odim];
        }
        numsides++;
        dmax[dim] = bb.min[dim];
        int dstep = ddir;
        std::vector<rowpiece> &pieces = growths[0].pieces;
        pieces.clear();
        while(dstep && ddir * (dmax[dim] - bb.min[dim]) < dlimit)
        {
            dmax[dim] += dstep;
            if(!sweeprow(pieces, dmax, stepdim, bb.min[stepdim], bb.max[stepdim], dim, ddir, dstep)) dstep = 0;
        }
        dlimit = min(dlimit, ddir * (dmax[dim] - bb.min[dim]));
        if(!dstep) dmax[dim] -= ddir;
        dval = ddir > 0 ? min(dval, dmax[dim]) : max(dval, dmax[dim]);
    }
    if(!numsides) return;
    if(ddir > 0) bb.max[dim] = ushort(dval + 1);
    else bb.min[dim] = ushort(dval);
}

// A growth reads nothing but the flags' hidden cubes and the view cell:
// while those stay, a depth once found holds.
void pvsworker::deepen(shaftbb &bb, int dim)
{
    pvsflatblocker flat = { bb, dim };
    if(const shaftbb *known = depths.find(flat, epoch))
    {
        bb = *known;
        return;
    }
    growdepth(bb, dim);
    depths.put(flat, epoch, bb);
}

void pvsworker::nextepoch()
{
    if(++epoch) return;
    depths.clear();
    epoch = 1;
}

// The blocker grown from the face's outermost layer at column ccenter; the
// column after its last one.
int pvsworker::findblocker(const shaftbb &geom, int face, int ccenter, shaftbb &bb)
{
    int dim = face >> 1, r = R[dim], c = C[dim];
    ivec rmin, rmax;
    bool inside = growrun(geom, face, ccenter, rmin, rmax);
    ivec cmin = rmin, cmax = rmin;
    if(inside)
    {
        cmin[c] = geom.min[c];
        cmax[c] = geom.max[c] - 1;
    }
    growrows(cmin, cmax, c, r, rmin[r], rmax[r], true);
    ivec emin = rmin, emax = rmax;
    if(cmin[c] >= geom.min[c] && cmax[c] < geom.max[c])
    {
        emin[r] = min(emin[r], int(geom.min[r]));
        emax[r] = max(emax[r], geom.max[r] - 1);
    }
    growrows(emin, emax, r, c, cmin[c], cmax[c], false);
    bb.min[dim] = ushort(rmin[dim]);
    bb.max[dim] = ushort(rmin[dim] + 1);
    bb.min[r] = ushort(emin[r]);
    bb.max[r] = ushort(emax[r] + 1);
    bb.min[c] = ushort(cmin[c]);
    bb.max[c] = ushort(cmax[c] + 1);
    deepen(bb, dim);
    return cmax[c] + 1;
}

bool pvsworker::recentblocker(const shaftbb &bb)
{
    loopi(prevblockers.length()) if(prevblockers[i].contains(bb)) return true;
    return false;
}

// The blockers of one face of the solid box geom, column by column; false
// once a blocker covers the whole box (nothing more to gain from it). A
// shaft hides all there is to hide inside it, and hidden nodes stay
// hidden, so a shaft this cell has cast before is not cast again.
bool pvsworker::cullface(const shaftbb &geom, int face)
{
    int dim = face >> 1, r = R[dim], c = C[dim];
    if(geom.min[r] == geom.max[r] || geom.min[c] == geom.max[c]) return true;
    for(int ccenter = geom.min[c]; ccenter < geom.max[c];)
    {
        shaftbb bb;
        ccenter = findblocker(geom, face, ccenter, bb);
        if(!recentblocker(bb))
        {
            if(!castshafts.find(bb, cellstamp) && !(flags[0] & PVS_HIDE_BB))
            {
                shaft s(viewcellbb, bb);
                if(shaftcullpvs(s, 0, ivec(0, 0, 0), worldsize, s.alltests())) nextepoch();
                castshafts.put(bb, cellstamp, true);
            }
            prevblockers.add(bb);
        }
        if(bb.contains(geom)) return false;
    }
    return true;
}

// Depth first in child order. A hidden inner node counts as solid
// throughout once its children are done.
void pvsworker::cullpvs(uint n, const ivec &co, int size)
{
    if(mainthread && !(++visits & 0x3FF)) pollgenpvs();
    if(flags[n] & (PVS_HIDE_GEOM | PVS_HIDE_BB) || genpvs_canceled) return;
    const pvsnode &p = pvsnodes[n];
    bvec edges = p.edges;
    if(p.children)
    {
        int half = size / 2;
        loopi(8) cullpvs(p.children + i, ivec(i, co, half), half);
        if(!(flags[n] & PVS_HIDE_BB)) return;
        edges = bvec(0x80, 0x80, 0x80);
    }
    else if(edges.x == 0xFF) return;
    shaftbb geom(co, size, edges);
    loopi(6) if(!cullface(geom, i)) return;
}

// ---------------------------------------------------------------------------
// Hiding what a shaft covers

void pvsworker::hidepvs(uint n)
{
    const pvsnode &p = pvsnodes[n];
    if(p.children) loopi(8) hidepvs(p.children + i);
    else if(p.edges.x != 0xFF) flags[n] |= PVS_HIDE_GEOM;
    flags[n] |= PVS_HIDE_BB;
}

// tests: those of the shaft that the node's parent did not pass wholly;
// the others the node passes too. Hidden children are not visited: a
// hidden node's whole subtree is hidden. True when a cube got hidden.
bool pvsworker::shaftcullpvs(const shaft &s, uint n, const ivec &co, int size, int tests)
{
    tests = s.classify(shaftbb(co, size), tests);
    if(tests < 0) return false;
    if(!tests)
    {
        hidepvs(n);
        return true;
    }
    const pvsnode &p = pvsnodes[n];
    if(!p.children)
    {
        if(p.edges.x != 0xFF && !s.classify(shaftbb(co, size, p.edges), tests)) flags[n] |= PVS_HIDE_GEOM;
        return false;
    }
    int half = size / 2;
    uchar all = 0xFF;
    bool hid = false;
    loopi(8)
    {
        uint child = p.children + i;
        if(!(flags[child] & PVS_HIDE_BB) && shaftcullpvs(s, child, ivec(i, co, half), half, tests)) hid = true;
        all &= flags[child];
    }
    if(all & PVS_HIDE_BB) flags[n] |= PVS_HIDE_BB;
    return hid;
}

// ---------------------------------------------------------------------------
// Water planes

// size is the size of p's children.
bool pvsworker::materialoccluded(uint n, const ivec &co, int size, const ivec &bborigin, const ivec &bbsize)
{
    uchar mask = octantoverlap(co, size, bborigin, bbsize);
    loopi(8) if(mask & (1 << i))
    {
        uint child = pvsnodes[n].children + i;
        if(flags[child] & PVS_HIDE_BB) continue;
        if(!haschildren(child) || !materialoccluded(child, ivec(i, co, size), size / 2, bborigin, bbsize)) return false;
    }
    return true;
}

// Each surface is judged with the two units of space below it.
bool pvsworker::materialoccluded(const vector<materialsurface *> &matsurfs)
{
    if(flags[0] & PVS_HIDE_BB) return true;
    if(!haschildren(0)) return false;
    loopv(matsurfs)
    {
        const materialsurface &m = *matsurfs[i];
        ivec bborigin(m.o), bbsize(0, 0, 0);
        int dim = m.orient >> 1;
        bbsize[C[dim]] = m.csize;
        bbsize[R[dim]] = m.rsize;
        bborigin[dim] -= 2;
        bbsize[dim] = 2;
        if(!materialoccluded(0, ivec(0, 0, 0), worldsize / 2, bborigin, bbsize)) return false;
    }
    return true;
}

void pvsworker::judgewater()
{
    uint mask = 0;
    loopi(int(min(numwaterplanes, uint(MAXWATERPVS))))
    {
        const vector<materialsurface *> &surfs = waterplanes[i].height < 0 ? waterfalls : waterplanes[i].matsurfs;
        if(surfs.length() && materialoccluded(surfs)) mask |= 1u << i;
    }
    wateroccluded = int(mask);
    waterbytes = 0;
    loopi(4) if(mask & (0xFFu << (8 * i))) waterbytes = i + 1;
}

// ---------------------------------------------------------------------------
// Collapsing and encoding

// True when the node ends as a leaf. Below threshold mixed visibility
// collapses into a leaf that counts as visible.
bool pvsworker::compresspvs(uint n, int size, int threshold)
{
    if(!haschildren(n)) return true;
    if(flags[n] & PVS_HIDE_BB)
    {
        flags[n] |= PVS_CUT;
        return true;
    }
    uint children = pvsnodes[n].children;
    bool canreduce = true;
    loopi(8) if(!compresspvs(children + i, size / 2, threshold)) canreduce = false;
    if(canreduce)
    {
        int hide = flags[children] & PVS_HIDE_BB;
        bool same = true;
        loopi(8) if((flags[children + i] & PVS_HIDE_BB) != hide) same = false;
        if(same)
        {
            flags[n] = uchar((flags[n] & ~PVS_HIDE_BB) | hide | PVS_CUT);
            return true;
        }
    }
    if(size > threshold) return false;
    flags[n] |= PVS_CUT;
    return true;
}

// True when p was written as a node record; storage is p's byte in its
// parent's record (-1 for the root). A child that turns out to be a leaf
// of leaves is stored in its parent's byte; one whose record would lie
// more than 255 records on is dropped as visible.
bool pvsworker::serializepvs(uint n, int storage)
{
    if(!haschildren(n))
    {
        outbuf.add(0xFF);
        loopi(8) outbuf.add(flags[n] & PVS_HIDE_BB ? 0xFF : 0);
        return true;
    }
    int index = outbuf.length(), i = 0;
    uchar leafvalues = 0;
    uint children = pvsnodes[n].children;
    if(storage >= 0)
    {
        for(; i < 8; i++)
        {
            if(flags[children + i] & PVS_HIDE_BB) leafvalues |= 1 << i;
            else if(haschildren(children + i)) break;
        }
        if(i == 8)
        {
            outbuf[storage] = leafvalues;
            return false;
        }
        int distance = (index - storage + 8) / 9;
        if(distance > 255)
        {
            outbuf[storage] = 0;
            return false;
        }
        outbuf[storage] = uchar(distance);
    }
    outbuf.add(0);
    loopj(8) outbuf.add(leafvalues & (1 << j) ? 0xFF : 0);
    uchar leafmask = uchar((1 << i) - 1);
    for(; i < 8; i++)
    {
        if(!haschildren(children + i))
        {
            leafmask |= 1 << i;
            outbuf[index + 1 + i] = flags[children + i] & PVS_HIDE_BB ? 0xFF : 0;
        }
        else if(!serializepvs(children + i, index + 1 + i)) leafmask |= 1 << i;
    }
    outbuf[index] = leafmask;
    return true;
}

void pvsworker::encode(int threshold)
{
    compresspvs(0, worldsize, threshold);
    outbuf.setsize(0);
    serializepvs(0);
}

// ---------------------------------------------------------------------------
// One view cell

void pvsworker::calcpvs(const ivec &co, int size, int maxlen)
{
    viewcellbb = shaftbb(co, size);
    memset(flags, 0, max(numnodes, 1));
    if(!++cellstamp)
    {
        castshafts.clear();
        cellstamp = 1;
    }
    nextepoch();
    prevblockers.clear();
    cullpvs(0, ivec(0, 0, 0), worldsize);
    judgewater();
    // Coarser until it fits: collapsing more only ever shows more.
    int threshold = pvsleafsize;
    encode(threshold);
    while(waterbytes + outbuf.length() > maxlen && threshold < worldsize)
    {
        threshold *= 2;
        encode(threshold);
    }
}

uchar *pvsworker::testviewcell(const ivec &co, int size, int *waterpvs, int *len)
{
    calcpvs(co, size);
    uchar *copy = new uchar[max(outbuf.length(), 1)];
    memcpy(copy, outbuf.getbuf(), outbuf.length());
    if(waterpvs) *waterpvs = wateroccluded;
    if(len) *len = outbuf.length();
    return copy;
}
