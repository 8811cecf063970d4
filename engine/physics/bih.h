// The bounding interval hierarchy of one model's triangles, which answers
// where a ray meets the model, alpha-masked texels included.
#ifndef KORVEX_BIH_H
#define KORVEX_BIH_H

#include "cube.h"

struct Texture;

// Four 16-bit values: the two split bounds along the node's axis, and the
// two children (bits 0-13 the index, a node's or a triangle's; bits 14-15
// of the first the axis, of the second whether each child is a triangle).
struct BIHNode
{
    short split[2];
    ushort child[2];

    int axis() const { return child[0] >> 14; }
    int childindex(int which) const { return child[which] & 0x3FFF; }
    bool istriangle(int which) const { return (child[1] & (1 << (14 + which))) != 0; }
};

struct BIH
{
    struct tri
    {
        vec a, b, c;  // corners as handed in; edges b - a and c - a once built
        float tc[6];  // u, v of a, b and c
        Texture *tex; // whose alpha mask the alpha test reads, or null
    };

    // The node encoding addresses this many triangles and nodes, and splits
    // hold whole coordinates of this range.
    enum { MAXTRIS = 1 << 14 };
    static constexpr float MINCOORD = -32768, MAXCOORD = 32767;

    int maxdepth;
    int numnodes;
    BIHNode *nodes;
    int numtris;
    tri *tris, *noclip;
    vec bbmin, bbmax;
    float radius;       // squared distance of the farthest box corner from the origin
    bool oversized;     // too many triangles or too far out: rays meet the model's box instead

    // t[0] the triangles that collide, t[1] those that only cast shadows.
    explicit BIH(vector<tri> *t);
    ~BIH();
    BIH(const BIH &) = delete;
    BIH &operator=(const BIH &) = delete;

    void build(vector<BIHNode> &buildnodes, ushort *indices, int numindices, const vec &vmin, const vec &vmax, int depth = 1);
    bool traverse(const vec &o, const vec &ray, const vec &invray, float maxdist, float &dist, int mode, BIHNode *curnode,
                  float tmin, float tmax);
    bool triintersect(tri &t, const vec &o, const vec &ray, float maxdist, float &dist, int mode, tri *noclip);
};

#endif
