// The PVS store and its map file section. Everything read is checked before
// it is kept: counts against the bytes that arrive, record lengths against
// the record bytes, the tree's depth against the world's and its indices
// against the records, and every record's node chain against its own bytes.
// A section that fails any check is dropped whole.
#include "pvs.h"
#include "cube.h"
#include "mapfile.h"
#include "octa.h"
#include "pvsbuild.h"

vector<uchar> pvsbuf;
vector<pvsdata> pvs;
viewcellnode *viewcells = nullptr;
waterplaneinfo waterplanes[MAXWATERPVS];
uint numwaterplanes = 0;

static const int PVS_NODE_BYTES = 9;
static const uint PVS_WATER_BIT = 1u << 31;

int getnumviewcells() { return pvs.length(); }

void clearpvs()
{
    DELETEP(viewcells);
    pvs.setsize(0);
    pvsbuf.setsize(0);
    numwaterplanes = 0;
    lockpvs = 0;
    lockpvs_(false);
}

void pvsstats()
{
    conoutf("%d unique view cells totaling %.1f kB and averaging %d B", pvs.length(), pvsbuf.length() / 1024.0f,
            pvsbuf.length() / max(pvs.length(), 1));
}

int lookupviewcell(const vec &p)
{
    if(!viewcells) return -1;
    if(!(p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < worldsize && p.y < worldsize && p.z < worldsize)) return -1;
    uint x = uint(int(floorf(p.x))), y = uint(int(floorf(p.y))), z = uint(int(floorf(p.z)));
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

// ---------------------------------------------------------------------------
// Writing

static void saveviewcells(stream *f, const viewcellnode &p)
{
    f->putchar(p.leafmask);
    loopi(8)
    {
        if(p.leafmask & (1 << i)) f->put<int>(p.children[i].pvs);
        else saveviewcells(f, *p.children[i].node);
    }
}

// The section keeps a record's length in 16 bits. A longer one (the
// generator coarsens its records to fit, so only one made some other way)
// is saved as a record that hides nothing, its water bytes kept: coarser,
// never a section whose lengths and bytes disagree.
static const int PVS_MAX_RECORD = 0xFFFF;

static int savedlength(const pvsdata &d)
{
    return d.len <= PVS_MAX_RECORD ? d.len : d.len % PVS_NODE_BYTES + PVS_NODE_BYTES;
}

static void saverecord(stream *f, const pvsdata &d)
{
    if(d.len <= PVS_MAX_RECORD)
    {
        f->write(&pvsbuf[d.offset], d.len);
        return;
    }
    static const uchar visible[PVS_NODE_BYTES] = { 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 };
    f->write(&pvsbuf[d.offset], d.len % PVS_NODE_BYTES);
    f->write(visible, PVS_NODE_BYTES);
}

void savepvs(stream *f)
{
    uint total = 0;
    loopv(pvs) total += savedlength(pvs[i]);
    if(numwaterplanes) total |= PVS_WATER_BIT;
    f->put<uint>(total);
    if(numwaterplanes)
    {
        // The heights end after the first negative one (the waterfall
        // plane, always the last): the count says as many.
        uint planes = 0;
        while(planes < min(numwaterplanes, uint(MAXWATERPVS)) && waterplanes[planes++].height >= 0);
        f->put<uint>(planes);
        loopi(int(planes)) f->put<int>(waterplanes[i].height);
    }
    loopv(pvs) f->put<ushort>(ushort(savedlength(pvs[i])));
    loopv(pvs) saverecord(f, pvs[i]);
    if(viewcells) saveviewcells(f, *viewcells);
    else saveviewcells(f, viewcellnode());
}

// ---------------------------------------------------------------------------
// Reading

static bool loadwaterplanes(stream *f)
{
    uint count;
    if(!getuint(f, count) || count > MAXWATERPVS) return false;
    numwaterplanes = count;
    loopi(int(count)) if(!getint(f, waterplanes[i].height)) return false;
    return true;
}

// False when the lengths cannot be read; valid is cleared when they do not
// add up to the record bytes.
static bool loadrecordlengths(stream *f, int numpvs, uint total, bool &valid)
{
    long long offset = 0;
    loopi(numpvs)
    {
        ushort len;
        if(!getushort(f, len)) return false;
        pvsdata &d = pvs.add();
        d.offset = int(min(offset, (long long)INT_MAX));
        d.len = len;
        offset += len;
    }
    if(offset != total) valid = false;
    return true;
}

// Water bytes are the length modulo the node size; at least the root node
// record must follow them.
static bool validrecordshape(const pvsdata &d)
{
    int water = d.len % PVS_NODE_BYTES;
    return water <= 4 && d.len - water >= PVS_NODE_BYTES;
}

// Inner-child distances point forward, so one pass in node order finds the
// deepest way to reach every node. Deeper than the world, or pointing past
// the record, is malformed.
static bool validrecordnodes(const pvsdata &d, vector<int> &depth)
{
    int water = d.len % PVS_NODE_BYTES, numnodes = (d.len - water) / PVS_NODE_BYTES;
    const uchar *nodes = &pvsbuf[d.offset + water];
    depth.setsize(0);
    loopi(numnodes) depth.add(-1);
    depth[0] = 0;
    loopi(numnodes)
    {
        if(depth[i] < 0) continue;
        const uchar *node = &nodes[i * PVS_NODE_BYTES];
        loopj(8)
        {
            if(node[0] & (1 << j)) continue;
            int child = i + node[1 + j];
            if(child == i || child >= numnodes || depth[i] + 1 > worldscale - 2) return false;
            depth[child] = max(depth[child], depth[i] + 1);
        }
    }
    return true;
}

static bool validrecords()
{
    vector<int> depth;
    loopv(pvs) if(!validrecordshape(pvs[i]) || !validrecordnodes(pvs[i], depth)) return false;
    return true;
}

// A node at scale s has children of size 2^s; those of size 1 cannot be
// split further. Sets broken when the bytes ran out or the tree went too
// deep, which leaves the stream position unknown; the children not read by
// then become leaves without a view cell.
static viewcellnode *loadviewcells(stream *f, int scale, int numpvs, bool &valid, bool &broken)
{
    viewcellnode *p = new viewcellnode;
    int mask = f->getchar();
    if(mask < 0 || (scale <= 0 && mask != 0xFF))
    {
        broken = true;
        return p;
    }
    p->leafmask = uchar(mask);
    loopi(8)
    {
        if(p->leafmask & (1 << i))
        {
            if(!getint(f, p->children[i].pvs)) broken = true;
            else if(p->children[i].pvs < -1 || p->children[i].pvs >= numpvs) valid = false;
        }
        else p->children[i].node = loadviewcells(f, scale - 1, numpvs, valid, broken);
        if(!broken) continue;
        for(int j = i + 1; j < 8; j++)
        {
            p->leafmask |= 1 << j;
            p->children[j].pvs = -1;
        }
        break;
    }
    return p;
}

static int loadpvssection(stream *f, int numpvs)
{
    uint total;
    if(!getuint(f, total)) return PVS_LOST;
    if(total & PVS_WATER_BIT)
    {
        total &= ~PVS_WATER_BIT;
        if(!loadwaterplanes(f)) return PVS_LOST;
    }
    bool valid = true, broken = false;
    if(!loadrecordlengths(f, numpvs, total, valid)) return PVS_LOST;
    if(!getbytes(f, pvsbuf, int(total))) return PVS_LOST;
    viewcells = loadviewcells(f, worldscale - 1, numpvs, valid, broken);
    if(broken) return PVS_LOST;
    return valid && validrecords() ? PVS_LOADED : PVS_DROPPED;
}

int loadpvs(stream *f, int numpvs)
{
    int result = loadpvssection(f, numpvs);
    if(result != PVS_LOADED) clearpvs();
    return result;
}
