// The current view cell and the box and water tests against its record. The
// records were checked when they were loaded (pvs.cpp): inner-child
// distances stay inside their record and no chain runs deeper than the
// world. The walks still stop at the record's end, so that a record made
// some other way cannot lead them out of it: past the end nothing counts
// as hidden.
#include "pvsview.h"
#include "cube.h"
#include "octa.h"
#include "pvs.h"

int &usepvs = *var::regivar("pvs", 0, 1, 1, nullptr, nullptr, 0, __FILE__, __LINE__);
int &usewaterpvs = *var::regivar("waterpvs", 0, 1, 1, nullptr, nullptr, 0, __FILE__, __LINE__);

static const int PVS_NODE_BYTES = 9;
static const uchar *curpvs = nullptr, *curpvsend = nullptr;
static int curwaterpvs = 0;

// The node record of inner child i of the node at buf, or null when its
// distance would leave the record.
static const uchar *childnode(const uchar *buf, int i)
{
    ptrdiff_t offset = ptrdiff_t(PVS_NODE_BYTES) * buf[1 + i];
    if(offset <= 0 || curpvsend - buf < offset + PVS_NODE_BYTES) return nullptr;
    return buf + offset;
}

// The record of the view cell that holds p as the current one; false
// where there is none.
static bool currentrecord(const vec &p)
{
    int index = lookupviewcell(p);
    if(index < 0) return false;
    const pvsdata &d = pvs[index];
    int water = d.len % PVS_NODE_BYTES;
    if(d.offset < 0 || d.offset + d.len > pvsbuf.length() || d.len - water < PVS_NODE_BYTES) return false;
    loopi(water) curwaterpvs |= pvsbuf[d.offset + i] << (8 * i);
    curpvs = &pvsbuf[d.offset + water];
    curpvsend = &pvsbuf[0] + d.offset + d.len;
    return true;
}

void setviewcell(const vec &p)
{
    curpvs = curpvsend = nullptr;
    curwaterpvs = 0;
    if(!usepvs) return;
    if(lockedpvs)
    {
        if(lockedpvslen < PVS_NODE_BYTES) return;
        curpvs = lockedpvs;
        curpvsend = lockedpvs + lockedpvslen;
        curwaterpvs = lockedwaterpvs;
    }
    else if(!currentrecord(p)) return;
    if(!usewaterpvs) curwaterpvs = 0;
}

static bool leafhides(uchar v, const ivec &co, int h, const ivec &bo, const ivec &bs)
{
    if(v == 0) return false;
    if(v == 0xFF) return true;
    return !(octantoverlap(co, h, bo, bs) & ~v);
}

// buf is a node record for the cube at co whose children have size size.
static bool nodehides(const uchar *buf, const ivec &co, int size, const ivec &bo, const ivec &bs)
{
    uchar mask = octantoverlap(co, size, bo, bs);
    loopi(8) if(mask & (1 << i))
    {
        ivec o(i, co, size);
        if(buf[0] & (1 << i))
        {
            if(!leafhides(buf[1 + i], o, size / 2, bo, bs)) return false;
        }
        else
        {
            const uchar *child = childnode(buf, i);
            if(!child || !nodehides(child, o, size / 2, bo, bs)) return false;
        }
    }
    return true;
}

bool pvsoccluded(const ivec &bborigin, const ivec &bbsize)
{
    if(!curpvs) return false;
    int diff = (bborigin.x ^ (bborigin.x + bbsize.x)) | (bborigin.y ^ (bborigin.y + bbsize.y)) |
               (bborigin.z ^ (bborigin.z + bbsize.z));
    if(diff >> worldscale || bborigin.x < 0 || bborigin.y < 0 || bborigin.z < 0) return false;
    const uchar *buf = curpvs;
    int scale = worldscale - 1;
    while(scale >= 0 && !(diff & (1 << scale)))
    {
        int i = ((bborigin.x >> scale) & 1) | (((bborigin.y >> scale) & 1) << 1) | (((bborigin.z >> scale) & 1) << 2);
        scale--;
        if(buf[0] & (1 << i))
        {
            // A leaf of unit size has no sub-cells to tell apart.
            if(scale < 0) return buf[1 + i] == 0xFF;
            int mask = ~((2 << scale) - 1);
            ivec co(bborigin.x & mask, bborigin.y & mask, bborigin.z & mask);
            return leafhides(buf[1 + i], co, 1 << scale, bborigin, bbsize);
        }
        buf = childnode(buf, i);
        if(!buf) return false;
    }
    if(scale < 0) return false;
    int mask = ~((2 << scale) - 1);
    return nodehides(buf, ivec(bborigin.x & mask, bborigin.y & mask, bborigin.z & mask), 1 << scale, bborigin, bbsize);
}

bool waterpvsoccluded(int height)
{
    if(!curwaterpvs) return false;
    if(lockedpvs)
    {
        loopi(MAXWATERPVS) if(lockedwaterplanes[i] == height) return (curwaterpvs >> i) & 1;
        return false;
    }
    loopi(int(min(numwaterplanes, uint(MAXWATERPVS)))) if(waterplanes[i].height == height) return (curwaterpvs >> i) & 1;
    return false;
}
