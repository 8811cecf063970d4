// The visible set of one view cell. The worker searches the solid space of
// its own copy of the node tree for large rectangular occluders, growing
// each from a face of a solid node run by run; every blocker's shaft hides
// the nodes wholly inside it, and hidden space counts as solid for the
// blockers that follow, so occluders fuse. Then the water planes are
// judged, the tree is collapsed to the resolution records keep, and
// encoded. Nothing is allocated per probe, row or shaft.
#include "pvsworker.h"
#include "octa.h"

#include <climits>

pvsworker::pvsworker() : numnodes(origpvsnodes.length()), curlevel(0), origin(0, 0, 0), wateroccluded(0), waterbytes(0)
{
    pvsnodes = new pvsnode[max(numnodes, 1)];
}

pvsworker::~pvsworker()
{
    delete[] pvsnodes;
}

// ---------------------------------------------------------------------------
// Probes

void pvsworker::resetlevels()
{
    curlevel = worldscale;
    levels[worldscale] = pvsnodes;
    origin = ivec(0, 0, 0);
}

// 0 when the unit voxel at p is free; else the signed distance along coord
// (in direction dir) from p to the first voxel past the solid run. omin,
// when given, gathers the least distance that the run stays solid along
// ocoord in direction odir, so a row scan learns how far its rows are known
// to be solid.
int pvsworker::hasvoxel(const ivec &p, int coord, int dir, int ocoord, int odir, int *omin)
{
    uint diff = uint((origin.x ^ p.x) | (origin.y ^ p.y) | (origin.z ^ p.z));
    if(diff >= uint(worldsize)) return 0;
    diff >>= curlevel;
    while(diff)
    {
        curlevel++;
        diff >>= 1;
    }
    pvsnode *cur = levels[curlevel];
    while(cur->children && !(cur->flags & PVS_HIDE_BB))
    {
        curlevel--;
        int i = ((p.x >> curlevel) & 1) | (((p.y >> curlevel) & 1) << 1) | (((p.z >> curlevel) & 1) << 2);
        cur = &pvsnodes[cur->children + i];
        levels[curlevel] = cur;
    }
    int mask = ~((1 << curlevel) - 1);
    origin = ivec(p.x & mask, p.y & mask, p.z & mask);
    ivec bbmin, bbmax;
    if(cur->flags & PVS_HIDE_BB || cur->edges == bvec(0x80, 0x80, 0x80))
    {
        bbmin = ivec(0, 0, 0);
        bbmax = ivec(1 << curlevel);
    }
    else
    {
        if(cur->edges.x == 0xFF) return 0;
        loopk(3)
        {
            bbmin[k] = ((cur->edges[k] & 0xF) << curlevel) / 8;
            bbmax[k] = ((cur->edges[k] >> 4) << curlevel) / 8;
        }
    }
    ivec bbp = ivec(p).sub(origin);
    loopk(3) if(bbp[k] < bbmin[k] || bbp[k] >= bbmax[k]) return 0;
    if(omin)
    {
        int ostep = odir > 0 ? bbmax[ocoord] - bbp[ocoord] : bbmin[ocoord] - 1 - bbp[ocoord];
        *omin = odir > 0 ? min(*omin, ostep) : max(*omin, ostep);
    }
    return dir > 0 ? bbmax[coord] - bbp[coord] : bbmin[coord] - 1 - bbp[coord];
}

// Scans the row from p[coord] = start up to end (exclusive), jumping over
// solid runs; true when all of it is solid. ostep gathers, as hasvoxel's
// omin, how far along ocoord (direction odir) the whole row stays solid.
bool pvsworker::solidrow(ivec &p, int coord, int start, int end, int ocoord, int odir, int &ostep)
{
    resetlevels();
    p[coord] = start;
    ostep = odir > 0 ? INT_MAX : INT_MIN;
    for(int step = 1; step && p[coord] < end;)
    {
        step = hasvoxel(p, coord, 1, ocoord, odir, &ostep);
        p[coord] += step;
    }
    return p[coord] >= end;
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

// Grows the edges lo and hi along grow, one solid row (along scan, from
// scanmin to scanmax inclusive) at a time. With jump a solid row moves the
// edge by the gathered step, over rows already known to be solid; without
// it by one. Each edge ends on its last solid row.
void pvsworker::growrows(ivec &lo, ivec &hi, int grow, int scan, int scanmin, int scanmax, bool jump)
{
    int lostep = -1, histep = 1;
    while((lostep || histep) && hi[grow] - lo[grow] < maxpvsblocker)
    {
        if(lostep)
        {
            lo[grow] += jump ? lostep : -1;
            if(!solidrow(lo, scan, scanmin, scanmax + 1, grow, -1, lostep)) lostep = 0;
        }
        if(histep)
        {
            hi[grow] += jump ? histep : 1;
            if(!solidrow(hi, scan, scanmin, scanmax + 1, grow, 1, histep)) histep = 0;
        }
    }
    if(!lostep) lo[grow]++;
    if(!histep) hi[grow]--;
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
        while(dstep && ddir * (dmax[dim] - bb.min[dim]) < dlimit)
        {
            dmax[dim] += dstep;
            if(!solidrow(dmax, stepdim, bb.min[stepdim], bb.max[stepdim], dim, ddir, dstep)) dstep = 0;
        }
        dlimit = min(dlimit, ddir * (dmax[dim] - bb.min[dim]));
        if(!dstep) dmax[dim] -= ddir;
        dval = ddir > 0 ? min(dval, dmax[dim]) : max(dval, dmax[dim]);
    }
    if(!numsides) return;
    if(ddir > 0) bb.max[dim] = ushort(dval + 1);
    else bb.min[dim] = ushort(dval);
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
    growdepth(bb, dim);
    return cmax[c] + 1;
}

bool pvsworker::recentblocker(const shaftbb &bb)
{
    loopi(prevblockers.length()) if(prevblockers[i].contains(bb)) return true;
    return false;
}

// The blockers of one face of the solid box geom, column by column; false
// once a blocker covers the whole box (nothing more to gain from it).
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
            shaft s(viewcellbb, bb);
            shaftcullpvs(s, pvsnodes[0], ivec(0, 0, 0), worldsize);
            prevblockers.add(bb);
        }
        if(bb.contains(geom)) return false;
    }
    return true;
}

// Depth first in child order. A hidden inner node counts as solid
// throughout once its children are done.
void pvsworker::cullpvs(pvsnode &p, const ivec &co, int size)
{
    if(p.flags & (PVS_HIDE_GEOM | PVS_HIDE_BB) || genpvs_canceled) return;
    bvec edges = p.edges;
    if(p.children)
    {
        int half = size / 2;
        loopi(8) cullpvs(pvsnodes[p.children + i], ivec(i, co, half), half);
        if(!(p.flags & PVS_HIDE_BB)) return;
        edges = bvec(0x80, 0x80, 0x80);
    }
    else if(edges.x == 0xFF) return;
    shaftbb geom(co, size, edges);
    loopi(6) if(!cullface(geom, i)) return;
}

// ---------------------------------------------------------------------------
// Hiding what a shaft covers

void pvsworker::hidepvs(pvsnode &p)
{
    if(p.children) loopi(8) hidepvs(pvsnodes[p.children + i]);
    else if(p.edges.x != 0xFF) p.flags |= PVS_HIDE_GEOM;
    p.flags |= PVS_HIDE_BB;
}

void pvsworker::shaftcullpvs(const shaft &s, pvsnode &p, const ivec &co, int size)
{
    if(p.flags & PVS_HIDE_BB) return;
    shaftbb bb(co, size);
    if(s.outside(bb)) return;
    if(s.inside(bb))
    {
        hidepvs(p);
        return;
    }
    if(p.children)
    {
        int half = size / 2;
        uchar flags = 0xFF;
        loopi(8)
        {
            pvsnode &child = pvsnodes[p.children + i];
            shaftcullpvs(s, child, ivec(i, co, half), half);
            flags &= child.flags;
        }
        if(flags & PVS_HIDE_BB) p.flags |= PVS_HIDE_BB;
    }
    else if(p.edges.x != 0xFF && s.inside(shaftbb(co, size, p.edges))) p.flags |= PVS_HIDE_GEOM;
}

// ---------------------------------------------------------------------------
// Water planes

// size is the size of p's children.
bool pvsworker::materialoccluded(const pvsnode &p, const ivec &co, int size, const ivec &bborigin, const ivec &bbsize)
{
    uchar mask = octantoverlap(co, size, bborigin, bbsize);
    loopi(8) if(mask & (1 << i))
    {
        const pvsnode &child = pvsnodes[p.children + i];
        if(child.flags & PVS_HIDE_BB) continue;
        if(!child.children || !materialoccluded(child, ivec(i, co, size), size / 2, bborigin, bbsize)) return false;
    }
    return true;
}

// Each surface is judged with the two units of space below it.
bool pvsworker::materialoccluded(const vector<materialsurface *> &matsurfs)
{
    const pvsnode &root = pvsnodes[0];
    if(root.flags & PVS_HIDE_BB) return true;
    if(!root.children) return false;
    loopv(matsurfs)
    {
        const materialsurface &m = *matsurfs[i];
        ivec bborigin(m.o), bbsize(0, 0, 0);
        int dim = m.orient >> 1;
        bbsize[C[dim]] = m.csize;
        bbsize[R[dim]] = m.rsize;
        bborigin[dim] -= 2;
        bbsize[dim] = 2;
        if(!materialoccluded(root, ivec(0, 0, 0), worldsize / 2, bborigin, bbsize)) return false;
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

// True when p ends as a leaf. Below threshold mixed visibility collapses
// into a leaf that counts as visible.
bool pvsworker::compresspvs(pvsnode &p, int size, int threshold)
{
    if(!p.children) return true;
    if(p.flags & PVS_HIDE_BB)
    {
        p.children = 0;
        return true;
    }
    pvsnode *children = &pvsnodes[p.children];
    bool canreduce = true;
    loopi(8) if(!compresspvs(children[i], size / 2, threshold)) canreduce = false;
    if(canreduce)
    {
        int hide = children[0].flags & PVS_HIDE_BB;
        bool same = true;
        loopi(8) if((children[i].flags & PVS_HIDE_BB) != hide) same = false;
        if(same)
        {
            p.flags = uchar((p.flags & ~PVS_HIDE_BB) | hide);
            p.children = 0;
            return true;
        }
    }
    if(size > threshold) return false;
    p.children = 0;
    return true;
}

// True when p was written as a node record; storage is p's byte in its
// parent's record (-1 for the root). A child that turns out to be a leaf
// of leaves is stored in its parent's byte; one whose record would lie
// more than 255 records on is dropped as visible.
bool pvsworker::serializepvs(const pvsnode &p, int storage)
{
    if(!p.children)
    {
        outbuf.add(0xFF);
        loopi(8) outbuf.add(p.flags & PVS_HIDE_BB ? 0xFF : 0);
        return true;
    }
    int index = outbuf.length(), i = 0;
    uchar leafvalues = 0;
    const pvsnode *children = &pvsnodes[p.children];
    if(storage >= 0)
    {
        for(; i < 8; i++)
        {
            if(children[i].flags & PVS_HIDE_BB) leafvalues |= 1 << i;
            else if(children[i].children) break;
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
        if(!children[i].children)
        {
            leafmask |= 1 << i;
            outbuf[index + 1 + i] = children[i].flags & PVS_HIDE_BB ? 0xFF : 0;
        }
        else if(!serializepvs(children[i], index + 1 + i)) leafmask |= 1 << i;
    }
    outbuf[index] = leafmask;
    return true;
}

void pvsworker::encode(int threshold)
{
    compresspvs(pvsnodes[0], worldsize, threshold);
    outbuf.setsize(0);
    serializepvs(pvsnodes[0]);
}

// ---------------------------------------------------------------------------
// One view cell

void pvsworker::calcpvs(const ivec &co, int size, int maxlen)
{
    viewcellbb = shaftbb(co, size);
    memcpy(pvsnodes, origpvsnodes.getbuf(), numnodes * sizeof(pvsnode));
    prevblockers.clear();
    cullpvs(pvsnodes[0], ivec(0, 0, 0), worldsize);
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
