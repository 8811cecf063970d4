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

static int lookupviewcell(const vec &p)
{
    if(!viewcells) return -1;
    uint x = uint(int(floorf(p.x))), y = uint(int(floorf(p.y))), z = uint(int(floorf(p.z)));
    if(!(p.x >= 0 && p.y >= 0 && p.z >= 0) || x >= uint(worldsize) || y >= uint(worldsize) || z >= uint(worldsize))
        return -1;
    const viewcellnode *node = viewcells;
    for(int scale = worldscale - 1; scale >= 0; scale--)
    {
        int i = ((x >> scale) & 1) | (((y >> scale) & 1) << 1) | (((z >> scale) & 1) << 2);
        if(node->leafmask & (1 << i))
        {
            int index = node->children[i].pvs;
            return index >= 0 && index < pvs.length() ? index : -1;
        }
        node = node->children[i].node;
    }
    return -1;
}

void setviewcell(const vec &p)
{
    curpvs = curpvsend = nullptr;
    curwaterpvs = 0;
    if(!usepvs) return;
    int index = lookupviewcell(p);
    if(index < 0) return;
    const pvsdata &d = pvs[index];
    int water = d.len % PVS_NODE_BYTES;
    if(d.offset < 0 || d.offset + d.len > pvsbuf.length()) return;
    loopi(water) curwaterpvs |= pvsbuf[d.offset + i] << (8 * i);
    if(d.len - water < PVS_NODE_BYTES) return;
    curpvs = &pvsbuf[d.offset + water];
    curpvsend = &pvsbuf[0] + d.offset + d.len;
    if(!usewaterpvs) curwaterpvs = 0;
}

uchar octantoverlap(const ivec &co, int h, const ivec &bo, const ivec &bs)
{
    uchar mask = 0xFF;
    static const uchar upper[3] = { 0xAA, 0xCC, 0xF0 }, lower[3] = { 0x55, 0x33, 0x0F };
    loopk(3)
    {
        int mid = co[k] + h;
        if(bo[k] >= mid) mask &= upper[k];
        else if(bo[k] + bs[k] <= mid) mask &= lower[k];
    }
    return mask;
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
    loopi(int(min(numwaterplanes, uint(MAXWATERPVS)))) if(waterplanes[i].height == height) return (curwaterpvs >> i) & 1;
    return false;
}
