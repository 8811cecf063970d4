// The node tree of a run: the world octree reduced to one solid box per
// node, eight leaves merged into their parent wherever together they form
// one box. Glass (alpha material) and empty cubes hold no box; a cube
// smaller than 8 units has its box rounded inward to whole world units.
#include "pvsgen.h"
#include "octa.h"

vector<pvsnode> origpvsnodes;

static const bvec NOBOX(0xFF, 0xFF, 0xFF);

// The solid box of a leaf cube of this size, in eighths per axis.
static bvec leafbox(const cube &c, int size)
{
    if(c.children || isempty(c) || c.material & MAT_ALPHA) return NOBOX;
    bvec edges;
    loopk(3)
    {
        if(c.faces[k] == F_SOLID)
        {
            edges[k] = 0x80;
            continue;
        }
        int low = 0, high = 8;
        loopj(4)
        {
            uchar e = c.edges[4 * k + j];
            low = max(low, e & 0xF);
            high = min(high, e >> 4);
        }
        if(size < 8)
        {
            int step = 8 / size;
            low = (low + step - 1) / step * step;
            high = high / step * step;
        }
        if(low >= high) return NOBOX;
        edges[k] = uchar(low | high << 4);
    }
    return edges;
}

// Halves lo and hi (the lower and upper half along axis a) into one box;
// false when together they are no box.
static bool mergehalves(const bvec &lo, const bvec &hi, int a, bvec &out)
{
    bool loempty = lo[a] == 0xFF, hiempty = hi[a] == 0xFF;
    if(loempty && hiempty) out = NOBOX;
    else if(hiempty)
    {
        out = lo;
        out[a] = uchar((lo[a] & 0xEE) >> 1);
    }
    else if(loempty)
    {
        out = hi;
        out[a] = uchar(((hi[a] & 0xEE) >> 1) + 0x44);
    }
    else
    {
        loopk(3) if(k != a && lo[k] != hi[k]) return false;
        if((lo[a] & 0xF0) != 0x80 || (hi[a] & 0x0F) != 0) return false;
        out = lo;
        out[a] = uchar(((lo[a] & 0x0E) >> 1) | (((hi[a] & 0xE0) >> 1) + 0x40));
    }
    return true;
}

// The box of eight leaves as their parent's, halving along z, then y, then
// x; false when they are no box or a boundary is odd (it would not halve).
static bool mergeleaves(const pvsnode *nodes, bvec &merged)
{
    bvec boxes[8];
    loopi(8)
    {
        boxes[i] = nodes[i].edges;
        if(boxes[i] == NOBOX) continue;
        loopk(3) if(boxes[i][k] & 0x11) return false;
    }
    for(int a = 2, n = 8; a >= 0; a--)
    {
        n /= 2;
        loopi(n) if(!mergehalves(boxes[i], boxes[i + n], a, boxes[i])) return false;
    }
    merged = boxes[0];
    return true;
}

void genpvsnodes(cube *c, int parent, const ivec &co, int size)
{
    int index = origpvsnodes.length(), branches = 0;
    loopi(8)
    {
        pvsnode &n = origpvsnodes.add();
        n.edges = leafbox(c[i], size);
        n.children = 0;
    }
    loopi(8) if(c[i].children)
    {
        genpvsnodes(c[i].children, index + i, ivec(i, co, size), size / 2);
        if(origpvsnodes[index + i].children) branches++;
    }
    bvec merged;
    if(!branches && mergeleaves(&origpvsnodes[index], merged))
    {
        origpvsnodes[parent].edges = merged;
        origpvsnodes.setsize(index);
    }
    else origpvsnodes[parent].children = uint(index);
}

void makepvsnodes()
{
    pvsnode &root = origpvsnodes.add();
    root.edges = NOBOX;
    root.children = 0;
    genpvsnodes(worldroot, 0, ivec(0, 0, 0), worldsize / 2);
}

bool isallclip(cube *c)
{
    loopi(8)
    {
        if(c[i].children)
        {
            if(!isallclip(c[i].children)) return false;
        }
        else if(!isentirelysolid(c[i]) && (c[i].material & MATF_CLIP) != MAT_CLIP) return false;
    }
    return true;
}
