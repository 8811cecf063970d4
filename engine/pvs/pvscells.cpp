// The view cells of a run and their records in the store: the bounds of
// the world's geometry, the water planes, the cells picked from the world
// octree, and each cell's record stored once however many cells share it.
// A threaded run finishes its cells in any order; the records are then put
// in the order a run on one thread makes them, so the saved section does
// not depend on the number of threads.
#include "pvsgen.h"
#include "octa.h"
#include "vtxarray.h"

#include <mutex>

vector<materialsurface *> waterfalls;
shaftbb pvsbounds;
vector<viewcellrequest> viewcellrequests;
vector<pvsworker *> pvsworkers;
std::mutex pvsmutex, viewcellmutex;
std::atomic<bool> genpvs_canceled(false);
int numviewcells = 0, totalviewcells = 0;

// Records already in the store by their bytes, for a new cell to find its
// twin.
static inline uint hthash(const pvsdata &k)
{
    uint h = 5381;
    loopi(k.len) h = ((h << 5) + h) ^ pvsbuf[k.offset + i];
    return h;
}

static inline bool htcmp(const pvsdata &x, const pvsdata &y)
{
    return x.len == y.len && !memcmp(&pvsbuf[x.offset], &pvsbuf[y.offset], x.len);
}

static hashtable<pvsdata, int> pvscompress(1024);

void clearpvscompress() { pvscompress.clear(); }

void calcpvsbounds()
{
    loopk(3)
    {
        pvsbounds.min[k] = 65535;
        pvsbounds.max[k] = 0;
    }
    loopv(valist)
    {
        const vtxarray *va = valist[i];
        loopk(3) if(va->geommin[k] <= va->geommax[k])
        {
            pvsbounds.min[k] = ushort(min(int(pvsbounds.min[k]), va->geommin[k]));
            pvsbounds.max[k] = ushort(max(int(pvsbounds.max[k]), va->geommax[k]));
        }
    }
}

static void addwatersurface(materialsurface *m)
{
    if(m->orient == O_BOTTOM) return;
    if(m->orient != O_TOP)
    {
        waterfalls.add(m);
        return;
    }
    uint i = 0;
    while(i < numwaterplanes && waterplanes[i].height != m->o.z) i++;
    if(i == numwaterplanes)
    {
        if(numwaterplanes >= MAXWATERPVS) return;
        waterplanes[numwaterplanes++].height = m->o.z;
    }
    waterplanes[i].matsurfs.add(m);
}

void findwaterplanes()
{
    loopi(MAXWATERPVS)
    {
        waterplanes[i].height = -1;
        waterplanes[i].matsurfs.setsize(0);
    }
    waterfalls.setsize(0);
    numwaterplanes = 0;
    loopv(valist)
    {
        vtxarray *va = valist[i];
        loopj(va->matsurfs) if(va->matbuf[j].material == MAT_WATER) addwatersurface(&va->matbuf[j]);
    }
    if(waterfalls.length() && numwaterplanes < MAXWATERPVS) numwaterplanes++;
}

// ---------------------------------------------------------------------------
// Picking the cells

static bool inbounds(const ivec &o, int size)
{
    loopk(3) if(o[k] >= pvsbounds.max[k] || o[k] + size <= pvsbounds.min[k]) return false;
    return true;
}

// Whether the cube is a view cell: neither solid nor clip throughout.
static bool isviewcell(cube &c)
{
    if(c.children) return !isallclip(c.children);
    return !isentirelysolid(c) && (c.material & MATF_CLIP) != MAT_CLIP;
}

// Each view cell of the subtrees at most threshold in size, in tree order.
template<class F> static void eachviewcell(cube *c, const ivec &co, int size, int threshold, F f)
{
    loopi(8)
    {
        ivec o(i, co, size);
        if(!inbounds(o, size)) continue;
        if(c[i].children && size > threshold) eachviewcell(c[i].children, o, size / 2, threshold, f);
        else if(isviewcell(c[i])) f(o, size);
    }
}

int countviewcells(cube *c, const ivec &co, int size, int threshold)
{
    int count = 0;
    eachviewcell(c, co, size, threshold, [&count](const ivec &, int) { count++; });
    return count;
}

void listviewcells(int threshold, vector<viewcellrequest> &cells)
{
    eachviewcell(worldroot, ivec(0, 0, 0), worldsize / 2, threshold, [&cells](const ivec &o, int size) {
        viewcellrequest &c = cells.add();
        c.result = nullptr;
        c.o = o;
        c.size = size;
    });
}

void genviewcells(viewcellnode &p, cube *c, const ivec &co, int size, int threshold)
{
    if(genpvs_canceled) return;
    loopi(8)
    {
        ivec o(i, co, size);
        if(!inbounds(o, size)) continue;
        if(c[i].children && size > threshold)
        {
            p.leafmask &= ~(1 << i);
            p.children[i].node = new viewcellnode;
            genviewcells(*p.children[i].node, c[i].children, o, size / 2, threshold);
        }
        else if(isviewcell(c[i])) makeviewcell(p.children[i].pvs, o, size);
        if(genpvs_canceled) return;
    }
}

// ---------------------------------------------------------------------------
// Storing a cell's record

// The bytes go on the end of the store at once; when an equal record is
// there already they are cut off again.
int pvsworker::genviewcell(const ivec &co, int size)
{
    calcpvs(co, size);
    std::lock_guard<std::mutex> lock(pvsmutex);
    numviewcells++;
    pvsdata key = { pvsbuf.length(), waterbytes + outbuf.length() };
    loopi(waterbytes) pvsbuf.add(uchar(uint(wateroccluded) >> (8 * i)));
    pvsbuf.put(outbuf.getbuf(), outbuf.length());
    if(int *found = pvscompress.access(key))
    {
        pvsbuf.setsize(key.offset);
        return *found;
    }
    pvscompress.access(key, pvs.length());
    pvs.add(key);
    return pvs.length() - 1;
}

// ---------------------------------------------------------------------------
// The order of the records

static void renumberviewcells(viewcellnode &p, vector<int> &remap, vector<pvsdata> &order)
{
    loopi(8)
    {
        if(!(p.leafmask & (1 << i)))
        {
            renumberviewcells(*p.children[i].node, remap, order);
            continue;
        }
        int &index = p.children[i].pvs;
        if(index < 0) continue;
        if(remap[index] < 0)
        {
            remap[index] = order.length();
            order.add(pvs[index]);
        }
        index = remap[index];
    }
}

// Records in the order their cells come in the tree, depth first.
void orderrecords()
{
    if(!viewcells) return;
    vector<int> remap;
    loopv(pvs) remap.add(-1);
    vector<pvsdata> order;
    renumberviewcells(*viewcells, remap, order);
    vector<uchar> bytes;
    loopv(order)
    {
        pvsdata &d = order[i];
        int offset = bytes.length();
        bytes.put(&pvsbuf[d.offset], d.len);
        d.offset = offset;
    }
    pvsbuf.move(bytes);
    pvs.move(order);
}
