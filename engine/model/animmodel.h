// The animated model: a list of parts, each drawing one shared mesh group
// with one skin per mesh, up to three animation parts with their animation
// tables, a pitch rule and links to other parts at named tags. The vertex
// and skeletal kinds derive from it (vertmodel.h, skelmodel.h); the class-
// wide render state that every model draw goes through is declared here and
// kept by modelskin.cpp.
#ifndef KORVEX_ANIMMODEL_H
#define KORVEX_ANIMMODEL_H

#include "cube.h"
#include "bih.h"
#include "glcaps.h"
#include "model.h"
#include "models.h"

struct Texture;
struct Shader;

// The switches of model lighting features (modelskin.cpp).
extern int &envmapmodels, &glowmodels, &bumpmodels, &fullbrightmodels;

// A part has at most this many animation parts, and a moving entity keeps
// as many blend records (MAXANIMPARTS, ents.h).

// The further arguments of a mesh group's load: the skeleton to share (null
// for one of the group's own) and the smoothing limit of its normals (a
// cosine; above 1 plain face normals).
struct meshargs
{
    const char *skel;
    double smooth;

    meshargs(const char *skel = nullptr, double smooth = 2) : skel(skel), smooth(smooth) {}
};

struct animmodel : model
{
    enum { LINK_TAG = 0, LINK_COOP, LINK_REUSE };
    enum { MAXMATRIXSTACK = 64, NUMANIMLISTS = 128 };

    struct animspec
    {
        int frame, range;
        float speed;
        int priority;
    };

    // Two frames shown and the blend between them.
    struct animpos
    {
        int anim, fr1, fr2;
        float t;

        animpos() : anim(0), fr1(-1), fr2(-1), t(0) {}
        void setframes(const animinfo &info);
        // The frames and blend agree; the anim words are not compared.
        bool operator==(const animpos &a) const { return fr1 == a.fr1 && fr2 == a.fr2 && (fr1 == fr2 || t == a.t); }
        bool operator!=(const animpos &a) const { return !(*this == a); }
    };

    struct part;

    // One animation part of one draw: the current frames, and while a blend
    // from the previous animation runs, its frames and weight.
    struct animstate
    {
        part *owner;
        animpos cur, prev;
        float interp;

        animstate() : owner(nullptr), interp(1) {}
        // The same pose: this entry's blend is what a draw with a must match.
        bool operator==(const animstate &a) const
        {
            return cur == a.cur && (interp < 1 ? interp == a.interp && prev == a.prev : a.interp >= 1);
        }
        bool operator!=(const animstate &a) const { return !(*this == a); }
    };

    struct linkedpart
    {
        part *p;
        int tag, anim, basetime;
        vec translate;
        vec *pos;
        glmatrixf matrix;

        linkedpart() : p(nullptr), tag(-1), anim(-1), basetime(0), translate(0, 0, 0), pos(nullptr) { matrix.identity(); }
    };

    struct mesh;

    // The material of one mesh of a part (modelskin.cpp draws with it).
    struct skin
    {
        part *owner;
        Texture *tex, *masks, *envmap, *unlittex, *normalmap;
        Shader *shader;
        float spec, ambient, glow, glowdelta, glowpulse, specglare, glowglare, fullbright, envmapmin, envmapmax,
              scrollu, scrollv, alphatest;
        bool alphablend, cullface;

        skin(part *owner = nullptr, Texture *tex = nullptr, Texture *masks = nullptr)
            : owner(owner), tex(tex), masks(masks), envmap(nullptr), unlittex(nullptr), normalmap(nullptr),
              shader(nullptr), spec(1.0f), ambient(0.3f), glow(3.0f), glowdelta(0), glowpulse(0), specglare(1),
              glowglare(1), fullbright(0), envmapmin(0), envmapmax(0), scrollu(0), scrollv(0), alphatest(0.9f),
              alphablend(true), cullface(true)
        {}

        bool envmapped() const;
        bool bumpmapped() const;
        bool tangents() const { return bumpmapped(); }
        bool normals() const;

        void preloadBIH();
        void preloadshader();
        Shader *loadshader(bool shouldenvmap, bool masked);
        void setshaderparams(mesh *m, const animstate *as, bool masked);
        void setshader(mesh *m, const animstate *as, bool masked);
        void setuptmus(const animstate *as, bool masked);
        void bind(mesh *b, const animstate *as);
    };

    struct meshgroup;

    struct mesh
    {
        meshgroup *group;
        char *name;
        bool noclip;

        mesh() : group(nullptr), name(nullptr), noclip(false) {}
        virtual ~mesh() { DELETEA(name); }
        mesh(const mesh &) = delete;
        mesh &operator=(const mesh &) = delete;

        virtual void calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m) {}
        virtual void gentris(int frame, Texture *tex, vector<BIH::tri> *out, const matrix3x4 &m) {}
        virtual void setshader(Shader *s);
    };

    struct meshgroup
    {
        meshgroup *next;
        int shared;
        char *name;
        vector<mesh *> meshes;
        float scale;
        vec translate;

        meshgroup() : next(nullptr), shared(0), name(nullptr), scale(1), translate(0, 0, 0) {}
        virtual ~meshgroup();
        meshgroup(const meshgroup &) = delete;
        meshgroup &operator=(const meshgroup &) = delete;

        virtual int findtag(const char *name) { return -1; }
        virtual void concattagtransform(part *p, int frame, int i, const matrix3x4 &m, matrix3x4 &n) {}
        virtual int totalframes() const { return 1; }
        virtual void cleanup() {}
        virtual void render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d, part *p) {}

        bool hasframe(int i) const { return i >= 0 && i < totalframes(); }
        bool hasframes(int i, int n) const { return i >= 0 && i + n <= totalframes(); }
        int clipframes(int i, int n) const { return min(n, totalframes() - i); }

        void calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m);
        void gentris(int frame, vector<skin> &skins, vector<BIH::tri> *tris, const matrix3x4 &m);
    };

    struct part
    {
        animmodel *model;
        int index;
        meshgroup *meshes;
        vector<linkedpart> links;
        vector<skin> skins;
        vector<animspec> *anims[MAXANIMPARTS];
        int numanimparts;
        float pitchscale, pitchoffset, pitchmin, pitchmax;
        vec translate;

        part(animmodel *model, int index);
        virtual ~part();
        part(const part &) = delete;
        part &operator=(const part &) = delete;

        virtual void cleanup();
        virtual void getdefaultanim(animinfo &info, int anim, uint varseed, dynent *d);

        void calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m);
        void gentris(int frame, vector<BIH::tri> *tris, const matrix3x4 &m);
        bool link(part *p, const char *tag, const vec &translate = vec(0, 0, 0), int anim = -1, int basetime = 0,
                  vec *pos = nullptr);
        bool unlink(part *p);
        // Default skins up to limit (0: one per mesh of the group).
        void initskins(Texture *tex, Texture *masks, int limit = 0);
        bool envmapped();
        void preloadBIH();
        void preloadshaders();

        // The animation list of a number in animation part i, created on
        // first use; null outside the parts.
        vector<animspec> *animlist(int animpart, int num, bool create);
        // The choice of animation for animation part i of a draw, and the
        // update of the entity's blend record interp (-1: none); false when
        // the part is not drawn this time.
        bool calcanim(int animpart, int anim, int basetime, int basetime2, dynent *d, int interp, animinfo &info);
        // The animation states of every animation part of a draw into as;
        // false when the part is not drawn.
        bool calcanimstates(int anim, int basetime, int basetime2, dynent *d, animstate *as);

        void render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d,
                    animstate *as);
        void render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d);
    };

    bool loaded;
    char *loadname;
    vector<part *> parts;

    explicit animmodel(const char *name);
    ~animmodel() override;

    void calcbb(int frame, vec &center, vec &radius) override;
    void render(int anim, int basetime, int basetime2, const vec &o, float yaw, float pitch, dynent *d,
                modelattach *a, const vec &color, const vec &dir, float trans) override;
    const char *name() const override { return loadname; }

    BIH *setBIH() override;
    void gentris(int frame, vector<BIH::tri> *tris) override;
    bool envmapped() override;

    void setshader(Shader *shader) override;
    void setenvmap(float envmapmin, float envmapmax, Texture *envmap) override;
    void setspec(float specular) override;
    void setambient(float ambient) override;
    void setglow(float glow, float glowdelta, float glowpulse) override;
    void setglare(float specglare, float glowglare) override;
    void setalphatest(float alphatest) override;
    void setalphablend(bool blend) override;
    void setfullbright(float fullbright) override;
    void setcullface(bool cullface) override;

    void preloadBIH() override;
    void preloadshaders() override;
    void cleanup() override;
    void startrender() override;
    void endrender() override;

    virtual meshgroup *loadmeshes(const char *name, const meshargs &args) { return nullptr; }
    virtual int linktype(animmodel *m) const { return LINK_TAG; }
    virtual bool loaddefaultparts() { return true; }

    // The mesh group of that name, loaded through loadmeshes on first use
    // and shared by every later caller (whatever arguments they pass).
    meshgroup *sharemeshes(const char *name, const meshargs &args);
    bool link(part *p, const char *tag, const vec &translate = vec(0, 0, 0), int anim = -1, int basetime = 0,
              vec *pos = nullptr);
    bool unlink(part *p);
    // The draw of the root part with the attachments linked (animrender.cpp).
    void render(int anim, int basetime, int basetime2, float pitch, const vec &axis, const vec &forward, dynent *d,
                modelattach *a);
    // The base transform of boxes and triangles: the yaw and pitch offsets.
    void basetransform(matrix3x4 &m) const;

    // Every mesh group loaded by name, for the life of the program.
    static hashtable<const char *, meshgroup *> &meshgroups();

    // The transform stack of a draw: entry 0 the model's, one more for a
    // part bent by pitch and one for each link.
    static glmatrixf matrixstack[MAXMATRIXSTACK];
    static int matrixpos;

    // The render state of a batch of model draws (modelskin.cpp).
    static bool enabletc, enablemtc, enablealphatest, enablealphablend, enableenvmap, enableglow, enableoverbright,
                enablelighting, enablelight0, enablecullface, enablenormals, enabletangents, enablebones,
                enablerescale, enabledepthoffset;
    static vec lightdir, lightcolor;
    static float transparent, lastalphatest;
    static void *lastvbuf, *lasttcbuf, *lastmtcbuf, *lastnbuf, *lastxbuf, *lastbbuf, *lastsdata, *lastbdata;
    static GLuint lastebuf, lastenvmaptex, closestenvmaptex;
    static Texture *lasttex, *lastmasks, *lastnormalmap;
    static int envmaptmu;

    // The render path and the texture units model drawing switches.
    static bool shaderpath();
    static void activetmu(int n);
    static void clienttmu(int n);
    // A buffer's element, vertex, normal and texture-coordinate streams
    // (positions at byte 0 of a vertex of vertsize bytes, texture
    // coordinates at 12, normals at 20), each set only where it changes;
    // base is the vertices in memory without buffer objects, source what
    // identifies the vertex buffer, noskin leaves the skin's streams off.
    static void bindstreams(GLuint ebuf, GLuint vbuf, uchar *base, void *source, int vertsize, bool noskin, bool normals);
    // A skin's own streams on the vertex buffer just bound (the glow's
    // texture coordinates at byte 12, the tangents at tangentoffset; base
    // as above) and, on the fixed-function path, its scrolling: true when
    // that pushed the texture matrices, which drawtriangles pops again.
    static bool bindskinstreams(const skin &s, uchar *base, int vertsize, int tangentoffset);
    // A mesh's triangles from the bound element stream (edata without
    // buffer objects), then the scrolling undone.
    static void drawtriangles(const ushort *edata, int eoffset, int elen, ushort minvert, ushort maxvert, bool scrolled);

    static void disablevbo();
    static void disabletc();
    static void disablemtc();
    static void disablenormals();
    static void disabletangents();
    static void disablebones();
    static void disableglow();
    static void disableoverbright();
    static void disableenvmap(bool cleanup = false);
};

// The deepest matrix-stack entry a draw may take: a tree of linked parts
// deeper than this is drawn to that depth only.
// A static buffer's vertices: into the array buffer bound, or without
// buffer objects into data in memory (replacing what it held).
template<class T> static inline void storebufferverts(const vector<T> &verts, uchar *&data)
{
    if(hasVBO)
    {
        glBufferData_(GL_ARRAY_BUFFER_ARB, verts.length() * sizeof(T), verts.getbuf(), GL_STATIC_DRAW_ARB);
        return;
    }
    DELETEA(data);
    data = new uchar[max(verts.length(), 1) * sizeof(T)];
    if(verts.length()) memcpy(data, verts.getbuf(), verts.length() * sizeof(T));
}

// A cleared block of count vertices of size bytes in memory (replacing
// what data held).
static inline void newvertexblock(uchar *&data, int size, int count)
{
    DELETEA(data);
    data = new uchar[size_t(size) * max(count, 1)];
    memset(data, 0, size_t(size) * max(count, 1));
}

// Whether a group's static buffers are made already. With buffer objects
// the cache entry gets its vertex buffer's name on the way; without, an
// entry that lacks its copy of the vertices in memory gets one, cleared
// and then filled by fill.
template<class C, class F> static inline bool buffersmade(GLuint ebuf, const ushort *edata, int vertsize, int vlen, C &vc, F fill)
{
    if(hasVBO)
    {
        if(!vc.vbuf) glGenBuffers_(1, &vc.vbuf);
        return ebuf != 0;
    }
    if(!edata) return false;
    if(!vc.vdata)
    {
        newvertexblock(vc.vdata, vertsize, vlen);
        fill(vc.vdata);
    }
    return true;
}

// A static buffer's elements: into a new element buffer, or without buffer
// objects into edata.
static inline void storebufferelements(const vector<ushort> &idxs, GLuint &ebuf, ushort *&edata)
{
    if(hasVBO)
    {
        glGenBuffers_(1, &ebuf);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, ebuf);
        glBufferData_(GL_ELEMENT_ARRAY_BUFFER_ARB, idxs.length() * sizeof(ushort), idxs.getbuf(), GL_STATIC_DRAW_ARB);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        return;
    }
    edata = new ushort[max(idxs.length(), 1)];
    if(idxs.length()) memcpy(edata, idxs.getbuf(), idxs.length() * sizeof(ushort));
}

static inline bool matrixstackfull() { return animmodel::matrixpos + 2 >= animmodel::MAXMATRIXSTACK; }

#endif
