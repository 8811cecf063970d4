// The skeletal model kind: meshes whose vertices are weighted to up to four
// bones of a skeleton that several mesh groups may share. The skeleton
// (skeleton.cpp) holds the bones, the animation frames, tags, pitch rules
// and the ragdoll description; its bones are interpolated per draw into a
// cache (skelbones.cpp); the groups keep their weight combinations and
// build their vertex buffers (skelmodel.cpp, skelrender.cpp).
#ifndef KORVEX_SKELMODEL_H
#define KORVEX_SKELMODEL_H

#include "animmodel.h"
#include "modelbuffers.h"

struct ragdollskel;
struct ragdolldata;

// Skinning on the graphics processor where the budget allows, and bones as
// 3x4 matrices instead of dual quaternions.
extern int &gpuskel, &matskel;

struct skelmodel : animmodel
{
    struct vert { vec pos, norm; float u, v; int blend, interpindex; };
    typedef modelbuffers::tangentvert bumpvert;
    struct tri { ushort vert[3]; };

    // The layouts of the vertex buffers.
    typedef modelbuffers::uvvert vvert;
    typedef modelbuffers::normvert vvertn;
    struct vvertw : vvertn { uchar weights[4], bones[4]; };
    typedef modelbuffers::bumpedvert vvertbump;
    struct vvertbumpw : vvertw { vec tangent; float bitangent; };

    // One distinct set of vertex weights, shared by the vertices that have it.
    struct blendcombo
    {
        int uses, interpindex;
        float weights[4];
        uchar bones[4], interpbones[4];

        blendcombo() : uses(1), interpindex(-1)
        {
            loopk(4) { weights[k] = 0; bones[k] = interpbones[k] = 0; }
        }

        bool operator==(const blendcombo &c) const
        {
            loopk(4) if(bones[k] != c.bones[k] || weights[k] != c.weights[k]) return false;
            return true;
        }

        // The leading non-zero weights, at least 1.
        int size() const
        {
            int i = 1;
            while(i < 4 && weights[i]) i++;
            return i;
        }

        // Keeps the four largest weights above 0.001, largest first; sorted
        // is the number kept so far, and the result the number kept after.
        int addweight(int sorted, float weight, int bone);
        void finalize(int sorted);
        // The weights as bytes summing to 255 and the bones' uniform offsets.
        void serialize(vvertw &v) const;
    };

    // The key of a cached set of bones: the pose of every animation part,
    // the pitch, the part's bone mask and the ragdoll it came from.
    struct animcacheentry
    {
        animstate as[MAXANIMPARTS];
        float pitch;
        int millis;
        uchar *partmask;
        ragdolldata *ragdoll;

        animcacheentry() : pitch(0), millis(-1), partmask(nullptr), ragdoll(nullptr)
        {
            loopk(MAXANIMPARTS) as[k].cur.fr1 = as[k].prev.fr1 = -1;
        }

        bool matches(const animcacheentry &c, int numanimparts) const;
    };

    struct vbocacheentry : animcacheentry
    {
        uchar *vdata;
        GLuint vbuf;
        int owner;

        vbocacheentry() : vdata(nullptr), vbuf(0), owner(-1) {}
    };

    struct skelcacheentry : animcacheentry
    {
        dualquat *bdata;
        matrix3x4 *mdata;
        int version;
        GLuint ubuf;
        bool dirty;

        skelcacheentry() : bdata(nullptr), mdata(nullptr), version(-1), ubuf(0), dirty(false) {}
        void release();
    };

    struct blendcacheentry : skelcacheentry
    {
        int owner;

        blendcacheentry() : owner(-1) {}
    };

    struct skelmeshgroup;
    struct skeleton;

    struct skelmesh : mesh
    {
        vert *verts;
        bumpvert *bumpverts;
        tri *tris;
        int numverts, numtris, maxweights;
        int voffset, eoffset, elen;
        ushort minvert, maxvert;

        skelmesh() : verts(nullptr), bumpverts(nullptr), tris(nullptr), numverts(0), numtris(0), maxweights(0),
            voffset(0), eoffset(0), elen(0), minvert(0), maxvert(0) {}
        ~skelmesh() override;

        skelmeshgroup *skelgroup() const { return (skelmeshgroup *)group; }
        // Finishes c, records its size and registers it with the group;
        // the combination's index.
        int addblendcombo(blendcombo &c, int sorted);
        void smoothnorms(float limit, bool areaweight = true);
        void buildnorms(bool areaweight = true);
        void calctangents(bool areaweight = true);
        void calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m) override;
        void gentris(int frame, Texture *tex, vector<BIH::tri> *out, const matrix3x4 &m) override;

        // Drawing (skelrender.cpp).
        void setshader(Shader *s) override;
        template<class T> int genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts, modelbuffers::mergetable &table);
        template<class T> int genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts);
        int genvbo(vector<ushort> &idxs, int offset);
        void fillverts(uchar *vdata, size_t stride, bool tangents);
        template<class B> void interpverts(const B *bdata1, const B *bdata2, bool norms, bool tangents, void *vdata, skin &s);
    };

    struct tag
    {
        char *name;
        int bone;
        matrix3x4 matrix;
    };

    struct skelanimspec
    {
        char *name;
        int frame, range;
    };

    struct boneinfo
    {
        char *name;
        int parent, children, next, group, scheduled, interpindex, interpparent, ragdollindex, correctindex;
        float pitchscale, pitchoffset, pitchmin, pitchmax;
        dualquat base, invbase;

        boneinfo() : name(nullptr), parent(-1), children(-1), next(-1), group(INT_MAX), scheduled(-1), interpindex(-1),
            interpparent(-1), ragdollindex(-1), correctindex(-1), pitchscale(0), pitchoffset(0), pitchmin(0),
            pitchmax(0)
        {
            base = invbase = dualquat(quat(0, 0, 0, 1));
        }
        ~boneinfo() { DELETEA(name); }
        boneinfo(const boneinfo &) = delete;
        boneinfo &operator=(const boneinfo &) = delete;
    };

    struct antipode { int parent, child; };
    struct pitchdep
    {
        int bone, parent;
        dualquat pose;
    };
    struct pitchtarget
    {
        int bone, frame, corrects, deps;
        float pitchmin, pitchmax, deviated;
        dualquat pose;
    };
    struct pitchcorrect
    {
        int bone, target, parent;
        float pitchmin, pitchmax, pitchscale, pitchangle, pitchtotal;
    };

    struct skeleton
    {
        char *name;
        int shared;
        vector<skelmeshgroup *> users;
        boneinfo *bones;
        int numbones, numinterpbones, numgpubones, numframes;
        dualquat *framebones;
        vector<skelanimspec> skelanims;
        vector<tag> tags;
        vector<antipode> antipodes;
        ragdollskel *ragdoll;
        vector<pitchdep> pitchdeps;
        vector<pitchtarget> pitchtargets;
        vector<pitchcorrect> pitchcorrects;
        bool usegpuskel, usematskel;
        vector<skelcacheentry> skelcache;

        skeleton();
        ~skeleton();
        skeleton(const skeleton &) = delete;
        skeleton &operator=(const skeleton &) = delete;

        // New bones (replacing any), each in its initial state.
        void createbones(int n);
        int findbone(const char *name) const;
        void linkchildren();
        skelanimspec *addskelanim(const char *name);
        skelanimspec *findskelanim(const char *name, char sep = '\0');
        // Room for n more frames after the existing ones; the first new one,
        // or -1 (nothing changed) when the frames would pass MAXFRAMEBONES.
        int addframes(int n);
        int findtag(const char *name) const;
        bool addtag(const char *name, int bone, const matrix3x4 &matrix);
        int findpitchtarget(int bone) const;
        int findpitchcorrect(int bone) const;

        void applybonemask(const ushort *mask, uchar *partmask, int partindex);
        void expandbonemask(uchar *expansion, int bone, int val);
        void optimize();
        void remapbones();
        void calcantipodes();
        void initpitchdeps();

        // Bones of a draw (skelbones.cpp).
        bool gpuskelchoice() const;
        skelcacheentry &checkskelcache(part *p, const animstate *as, float pitch, const vec &axis, const vec &forward,
                                       ragdolldata *rdata);
        void blendbone(int bone, const animstate &s, const dualquat **frames, dualquat &d) const;
        void interpbones(const animstate *as, float pitch, const vec &axis, const vec &forward, int numanimparts,
                         const uchar *partmask, skelcacheentry &sc);
        void interpmatbones(const animstate *as, float pitch, const vec &axis, const vec &forward, int numanimparts,
                            const uchar *partmask, skelcacheentry &sc);
        void calcpitchcorrects(float pitch, const vec &axis, const vec &forward);
        float bonepitch(int bone, float pitch, const animstate &s) const;
        void calctags(part *p, skelcacheentry *sc = nullptr);
        void initragdoll(ragdolldata &d, skelcacheentry &sc, part *p);
        void initmatragdoll(ragdolldata &d, skelcacheentry &sc, part *p);
        void genragdollbones(ragdolldata &d, skelcacheentry &sc, part *p);
        void genmatragdollbones(ragdolldata &d, skelcacheentry &sc, part *p);
        void fixantipodes(dualquat *bdata) const;
        void setasmbones(skelcacheentry &sc, int count = 0);
        void cleanup(bool full = true);
        // The bone's current transform as a matrix, from a cache entry.
        matrix3x4 bonematrix(const skelcacheentry &sc, int bone) const;
    };

    struct skelmeshgroup : meshgroup
    {
        enum { MAXBLENDCACHE = 16, MAXVBOCACHE = 16 };

        skeleton *skel;
        vector<blendcombo> blendcombos;
        int numblends[4];
        blendcacheentry blendcache[MAXBLENDCACHE];
        vbocacheentry vbocache[MAXVBOCACHE];
        ushort *edata;
        GLuint ebuf;
        bool vnorms, vtangents;
        int vlen, vertsize, vblends, vweights;
        uchar *vdata;
        // The combinations by content while the group loads: slots of
        // indices into blendcombos, -1 empty.
        vector<int> blendslots;

        skelmeshgroup() : skel(nullptr), edata(nullptr), ebuf(0), vnorms(false), vtangents(false), vlen(0), vertsize(0),
            vblends(0), vweights(0), vdata(nullptr)
        {
            loopk(4) numblends[k] = 0;
        }
        ~skelmeshgroup() override;

        void shareskeleton(const char *name);
        int addblendcombo(const blendcombo &c);
        void sortblendcombos();
        int findtag(const char *name) override { return skel->findtag(name); }
        void concattagtransform(part *p, int frame, int i, const matrix3x4 &m, matrix3x4 &n) override;
        int totalframes() const override { return max(skel->numframes, 1); }
        virtual skelanimspec *loadanim(const char *filename) { return nullptr; }
        // Vertices over the 16-bit indices refuse the group: its meshes.
        bool checkvertexcount(const char *filename) const;

        // Drawing (skelrender.cpp).
        void cleanup() override;
        void render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d, part *p) override;
        void genvbo(bool norms, bool tangents, vbocacheentry &vc);
        void bindvbo(const animstate *as, vbocacheentry &vc, skelcacheentry *sc = nullptr, blendcacheentry *bc = nullptr);
        vbocacheentry &checkvbocache(skelcacheentry &sc, int owner);
        blendcacheentry &checkblendcache(skelcacheentry &sc, int owner);
        void blendbones(const skelcacheentry &sc, blendcacheentry &bc);
        void blendmatbones(const skelcacheentry &sc, blendcacheentry &bc);
        void drawmeshes(const animstate *as, part *p, skelcacheentry *sc, blendcacheentry *bc);
        void uploadbones(skelcacheentry &sc, blendcacheentry *bc);
        void releasebuffers();
        // Main-processor skinning of every mesh into vc.
        void skinverts(skelcacheentry &sc, blendcacheentry *bc, vbocacheentry &vc, part *p);
    };

    struct animpartmask
    {
        animpartmask *next;
        int numbones;
        uchar *bones;
    };

    struct skelpart : part
    {
        animpartmask *buildingpartmask;
        uchar *partmask;

        skelpart(animmodel *model, int index) : part(model, index), buildingpartmask(nullptr), partmask(nullptr) {}
        ~skelpart() override;

        skelmeshgroup *skelgroup() const { return (skelmeshgroup *)meshes; }
        void initanimparts();
        bool addanimpart(ushort *bonemask);
        void endanimparts();
        static uchar *sharepartmask(animpartmask *o);
        // Every shared mask (at program end).
        static void clearpartmasks();
    };

    explicit skelmodel(const char *name) : animmodel(name) {}

    bool skeletal() const override { return true; }
    int linktype(animmodel *m) const override;
    // The skeleton of the first part's group, or null.
    skeleton *firstskeleton() const;
};

// The adjustment of one bone's poses read by a reader.
struct skeladjustment
{
    float yaw, pitch, roll;
    vec translate;

    skeladjustment() : yaw(0), pitch(0), roll(0), translate(0, 0, 0) {}
    skeladjustment(float yaw, float pitch, float roll, const vec &translate)
        : yaw(yaw), pitch(pitch), roll(roll), translate(translate) {}

    void adjust(dualquat &dq) const;
};

// The skeleton of every name, for the life of the program.
hashtable<const char *, skelmodel::skeleton *> &skeletons();

// The most bone poses a skeleton's frames may hold (frames times bones),
// and the most bones a reader accepts (a vertex weight names its bone in a
// byte).
enum { MAXFRAMEBONES = 1 << 22, MAXBONES = 255 };

// Bone masks: 16-bit bone numbers, bit 15 marking an excluded bone, ended by
// this value.
enum { BONEMASK_NOT = 0x8000, BONEMASK_BONE = 0x7FFF, BONEMASK_END = 0xFFFF };

// The uniform vectors one bone takes in a skinning shader.
static inline int bonevectors(bool matrices) { return matrices ? 3 : 2; }

#endif
