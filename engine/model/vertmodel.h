// The vertex-animated model kind: every frame holds every vertex's position
// and normal. Drawing interpolates two frames (and the animation blended
// out) into a vertex buffer; up to sixteen such buffers per group let
// entities in the same pose share one (vertrender.cpp).
#ifndef KORVEX_VERTMODEL_H
#define KORVEX_VERTMODEL_H

#include "animmodel.h"
#include "modelbuffers.h"

// Holds the data of vertex-animated models and the buffers they are drawn from. A vertmeshgroup
// owns the tags, the index list and a small cache of vertex buffers shared by its meshes, and each
// vertmesh owns its geometry and knows its range in those buffers. A draw picks a cache entry by
// pose, fills it if needed and then has each mesh draw its range.
struct vertmodel : animmodel
{
    struct vert { vec pos, norm; };
    struct tcvert { float u, v; };
    typedef modelbuffers::tangentvert bumpvert;
    struct tri { ushort vert[3]; };
    // Owns its name. The group's array holds numtags of these for each frame.
    struct tag
    {
        char *name;
        matrix3x4 transform;

        tag() : name(nullptr) {}
        ~tag() { DELETEA(name); }
    };

    // The layouts of the vertex buffers.
    typedef modelbuffers::uvvert vvertff;
    typedef modelbuffers::normvert vvert;
    typedef modelbuffers::bumpedvert vvertbump;

    // The last entry is the one findvbo hands out when the others are in use.
    enum { MAXVBOCACHE = 16 };

    struct vbocacheentry
    {
        // Vertices in main memory, drawn from directly when there are no buffer objects; otherwise
        // vbuf is used.
        uchar *vdata;
        GLuint vbuf;
        // The pose the vertices were last interpolated for.
        animstate as;
        // When the entry was last drawn; -1 means never, which makes render fill it.
        int millis;

        vbocacheentry() : vdata(nullptr), vbuf(0), millis(-1) {}
    };

    struct vertmesh : mesh
    {
        // numframes() * numverts entries, as is bumpverts.
        vert *verts;
        // numverts entries, the same for every frame.
        tcvert *tcverts;
        bumpvert *bumpverts;
        tri *tris;
        int numverts, numtris;
        // voffset is the mesh's first vertex in the group's buffer; eoffset and elen are its
        // stretch of the index list.
        int voffset, eoffset, elen;
        ushort minvert, maxvert;

        vertmesh() : verts(nullptr), tcverts(nullptr), bumpverts(nullptr), tris(nullptr), numverts(0), numtris(0),
            voffset(0), eoffset(0), elen(0), minvert(0), maxvert(0) {}
        ~vertmesh() override;

        int numframes() const;
        void smoothnorms(float limit, bool areaweight = true);
        void buildnorms(bool areaweight = true);
        void calctangents(bool areaweight = true);
        void calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m) override;
        void gentris(int frame, Texture *tex, vector<BIH::tri> *out, const matrix3x4 &m) override;

        // Drawing (vertrender.cpp).
        template<class T> int genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts, modelbuffers::mergetable &table);
        int genvbo(vector<ushort> &idxs, int offset);
        void filltc(uchar *vdata, size_t stride);
        void interpverts(const animstate &as, bool norms, bool tangents, void *vdata, skin &s);
        void render(const animstate *as, skin &s, vbocacheentry &vc);
    };

    struct vertmeshgroup : meshgroup
    {
        int numframes;
        tag *tags;
        int numtags;
        vbocacheentry vbocache[MAXVBOCACHE];
        ushort *edata;
        GLuint ebuf;
        // The vertex layout the present buffers were built with. render compares it with what the
        // skins need.
        bool vnorms, vtangents;
        int vlen, vertsize;
        // With buffer objects, the block in which an animated pose is put together before its
        // upload; all cache entries share it.
        uchar *vdata;

        vertmeshgroup() : numframes(0), tags(nullptr), numtags(0), edata(nullptr), ebuf(0), vnorms(false),
            vtangents(false), vlen(0), vertsize(0), vdata(nullptr) {}
        ~vertmeshgroup() override;

        int findtag(const char *name) override;
        void concattagtransform(part *p, int frame, int i, const matrix3x4 &m, matrix3x4 &n) override;
        int totalframes() const override { return numframes; }

        // Drawing (vertrender.cpp).
        void cleanup() override;
        void render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d, part *p) override;
        void genvbo(bool norms, bool tangents, vbocacheentry &vc);
        void bindvbo(const animstate *as, vbocacheentry &vc);
        void calctagmatrix(part *p, int i, const animstate &as, glmatrixf &matrix);
        // The buffer entry a draw of this pose takes.
        vbocacheentry &findvbo(const animstate &as);
        // Shared by cleanup and the destructor; the group can build its buffers again afterwards.
        void releasebuffers();
    };

    explicit vertmodel(const char *name) : animmodel(name) {}
};

#endif
