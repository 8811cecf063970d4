// The model interface: the abstract base of every loaded model, one model
// attached to another at a named tag, the map-model slots and the registry
// lookup. The registry owns every model; everyone else keeps plain pointers.
#ifndef KORVEX_MODEL_H
#define KORVEX_MODEL_H

#include "cube.h"
#include "bih.h"

struct Shader;
struct Texture;
struct CLogicEntity;

enum { MDL_MD5 = 0, MDL_OBJ, MDL_SMD, MDL_IQM };

struct model
{
    float spinyaw, spinpitch, offsetyaw, offsetpitch;
    bool collide, ellipsecollide, shadow, alphadepth, depthoffset;
    float scale;
    vec translate;
    BIH *bih;                        // built on demand by setBIH; owned
    vec bbcenter, bbradius, bbextend; // the frame-0 box, cached; a zero radius is not computed yet
    float eyeheight, collideradius, collideheight;
    int batch;
    bool perentitycollisionboxes;

    model() : spinyaw(0), spinpitch(0), offsetyaw(0), offsetpitch(0), collide(true), ellipsecollide(false),
        shadow(true), alphadepth(true), depthoffset(false), scale(1.0f), translate(0, 0, 0), bih(nullptr),
        bbcenter(0, 0, 0), bbradius(0, 0, 0), bbextend(0, 0, 0), eyeheight(0.9f), collideradius(0),
        collideheight(0), batch(-1), perentitycollisionboxes(false) {}
    virtual ~model() {}

    virtual void calcbb(int frame, vec &center, vec &radius) = 0;
    virtual void render(int anim, int basetime, int basetime2, const vec &o, float yaw, float pitch, dynent *d,
                        struct modelattach *a, const vec &color, const vec &dir, float trans) = 0;
    virtual bool load() = 0;
    virtual const char *name() const = 0;
    virtual int type() const = 0;

    virtual BIH *setBIH() { return nullptr; }
    // The triangles of a frame: tris[0] those that collide, tris[1] the
    // others.
    virtual void gentris(int frame, vector<BIH::tri> *tris) {}
    virtual bool envmapped() { return false; }
    virtual bool skeletal() const { return false; }

    virtual void setshader(Shader *shader) {}
    virtual void setenvmap(float envmapmin, float envmapmax, Texture *envmap) {}
    virtual void setspec(float specular) {}
    virtual void setambient(float ambient) {}
    virtual void setglow(float glow, float glowdelta, float glowpulse) {}
    virtual void setglare(float specglare, float glowglare) {}
    virtual void setalphatest(float alphatest) {}
    virtual void setalphablend(bool blend) {}
    virtual void setfullbright(float fullbright) {}
    virtual void setcullface(bool cullface) {}

    virtual void preloadBIH() { if(!bih) setBIH(); }
    virtual void preloadshaders() {}
    virtual void cleanup() {}
    virtual void startrender() {}
    virtual void endrender() {}

    // Boxes relative to the model origin, before any rotation: the one that
    // collides (with the collide radius and height) and the drawing bounds.
    // With per-entity boxes and an entity, both come from the entity.
    void collisionbox(int frame, vec &center, vec &radius, CLogicEntity *entity = nullptr);
    void boundbox(int frame, vec &center, vec &radius, CLogicEntity *entity = nullptr);

private:
    void meshbox(int frame, vec &center, vec &radius);
};

// One model drawn at a tag of another, or one tag position read back. A
// list of them ends with an entry whose tag is null.
struct modelattach
{
    const char *tag, *name;
    int anim, basetime;
    vec *pos;          // receives the tag's world position while the host is drawn
    model *m;

    modelattach() : tag(nullptr), name(nullptr), anim(-1), basetime(0), pos(nullptr), m(nullptr) {}
};

struct mapmodelinfo
{
    string name;
    model *m;
};

#endif
