// The animated model's structure: parts and their mesh groups, skins and
// animation tables, the sharing of mesh groups by name, links at tags, the
// bounding box and collision triangles of a frame, and the model-wide
// material setters.
#include "animmodel.h"
#include "modeltex.h"

// ---------------------------------------------------------------------------
// Mesh groups

hashtable<const char *, animmodel::meshgroup *> &animmodel::meshgroups()
{
    // The table is allocated once and never deleted, so its groups stay until the program ends.
    // Its keys point at the groups' own name strings, so a group in it must keep its name
    // unchanged.
    static hashtable<const char *, meshgroup *> *groups = new hashtable<const char *, meshgroup *>(1024);
    return *groups;
}

animmodel::meshgroup::~meshgroup()
{
    DELETEA(name);
    while(meshes.length()) delete meshes.pop();
    // Deleting next runs the same destructor on it, so the whole chain goes with its first group.
    DELETEP(next);
}

void animmodel::meshgroup::calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m)
{
    // The meshes all work on one box that the caller has to seed first, as animmodel::calcbb does
    // with an inverted one.
    loopv(meshes) meshes[i]->calcbb(frame, bbmin, bbmax, m);
}

void animmodel::meshgroup::gentris(int frame, vector<skin> &skins, vector<BIH::tri> *tris, const matrix3x4 &m)
{
    loopv(meshes)
    {
        // Skin i goes with mesh i. A mesh without a skin, or whose texture has no alpha, passes
        // null instead of a texture.
        Texture *tex = skins.inrange(i) && modeltexalpha(skins[i].tex) ? skins[i].tex : nullptr;
        meshes[i]->gentris(frame, tex, tris, m);
    }
}

// ---------------------------------------------------------------------------
// Parts

animmodel::part::part(animmodel *model, int index)
    : model(model), index(index), meshes(nullptr), numanimparts(1), pitchscale(1), pitchoffset(0), pitchmin(0),
      pitchmax(0), translate(0, 0, 0)
{
    loopk(MAXANIMPARTS) anims[k] = nullptr;
}

// A part frees its animation tables but not its mesh group, which other parts may share through
// sharemeshes.
animmodel::part::~part()
{
    loopk(MAXANIMPARTS) DELETEA(anims[k]);
}

void animmodel::part::cleanup()
{
    if(meshes) meshes->cleanup();
}

void animmodel::part::getdefaultanim(animinfo &info, int anim, uint varseed, dynent *d)
{
    // One still frame, whatever animation was asked for; derived kinds override this to give their
    // own default.
    info.frame = 0;
    info.range = 1;
}

vector<animmodel::animspec> *animmodel::part::animlist(int animpart, int num, bool create)
{
    if(animpart < 0 || animpart >= MAXANIMPARTS || num < 0 || num >= NUMANIMLISTS) return nullptr;
    if(!anims[animpart])
    {
        if(!create) return nullptr;
        // All the lists of an animation part are made together and the array is never resized, so
        // a returned list pointer holds for the life of the part.
        anims[animpart] = new vector<animspec>[NUMANIMLISTS];
    }
    return &anims[animpart][num];
}

// The transform of a part: m with the part's offset, then the model's scale.
static matrix3x4 parttransform(const matrix3x4 &m, const vec &translate, float scale)
{
    // The work is done on a copy because the callers still need the unscaled m for their links. A
    // linked part applies its own model's scale here, so handing it the scaled matrix would scale
    // it twice.
    matrix3x4 t = m;
    t.translate(translate);
    t.mul(scale);
    return t;
}

// The transform of a linked part: the host's at the link's tag, moved by the
// link's offset in the host's scale.
static matrix3x4 linktransform(animmodel::part *host, int frame, const animmodel::linkedpart &link, const matrix3x4 &m)
{
    matrix3x4 n;
    host->meshes->concattagtransform(host, frame, link.tag, m, n);
    // The offset is given along the tag's axes, so it is turned by n before it moves n.
    n.translate(n.transformnormal(link.translate), host->model->scale);
    return n;
}

void animmodel::part::calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m)
{
    matrix3x4 t = parttransform(m, translate, model->scale);
    if(meshes) meshes->calcbb(frame, bbmin, bbmax, t);
    loopv(links)
    {
        // A link may have no part when it exists only to report a tag's position. Without a mesh
        // group there are no tags to place links at, and linktransform would dereference null.
        if(!links[i].p || !meshes) continue;
        matrix3x4 n = linktransform(this, frame, links[i], m);
        links[i].p->calcbb(frame, bbmin, bbmax, n);
    }
}

void animmodel::part::gentris(int frame, vector<BIH::tri> *tris, const matrix3x4 &m)
{
    matrix3x4 t = parttransform(m, translate, model->scale);
    if(meshes) meshes->gentris(frame, skins, tris, t);
    loopv(links)
    {
        if(!links[i].p || !meshes) continue;
        matrix3x4 n = linktransform(this, frame, links[i], m);
        links[i].p->gentris(frame, tris, n);
    }
}

bool animmodel::part::link(part *p, const char *tag, const vec &translate, int anim, int basetime, vec *pos)
{
    // The search goes depth first: this part's own tags, then those of each linked part in turn,
    // and the first match takes the link. False means that no part reached has the tag. The part p
    // may be null, with pos alone to be filled in when the link is drawn.
    int i = meshes && tag ? meshes->findtag(tag) : -1;
    if(i >= 0)
    {
        linkedpart &l = links.add();
        l.p = p;
        l.tag = i;
        l.anim = anim;
        l.basetime = basetime;
        l.translate = translate;
        l.pos = pos;
        return true;
    }
    loopv(links) if(links[i].p && links[i].p->link(p, tag, translate, anim, basetime, pos)) return true;
    return false;
}

bool animmodel::part::unlink(part *p)
{
    // Direct links are searched from the newest back and one is removed per call, so links to the
    // same part, or to null, come off in the reverse order of linking. The part itself is not
    // deleted.
    loopvrev(links) if(links[i].p == p)
    {
        links.remove(i, 1);
        return true;
    }
    loopv(links) if(links[i].p && links[i].p->unlink(p)) return true;
    return false;
}

void animmodel::part::initskins(Texture *tex, Texture *masks, int limit)
{
    // Skins are only added, up to the limit: with 2 skins and a limit of 5, 3 are added and the
    // first 2 keep their settings. A limit of 0 needs the mesh group to be set already, or nothing
    // happens.
    if(!limit)
    {
        if(!meshes) return;
        limit = meshes->meshes.length();
    }
    while(skins.length() < limit) skins.add(skin(this, tex, masks));
}

bool animmodel::part::envmapped()
{
    loopv(skins) if(skins[i].envmapped()) return true;
    return false;
}

void animmodel::part::preloadBIH()
{
    loopv(skins) skins[i].preloadBIH();
}

void animmodel::skin::preloadBIH()
{
    // The test is the same as in meshgroup::gentris, so the masks loaded here belong to the
    // textures handed to the triangles there.
    if(modeltexalpha(tex)) loadmodelalphamask(tex);
}

// ---------------------------------------------------------------------------
// The model

animmodel::animmodel(const char *name) : loaded(false), loadname(newstring(name)) {}

animmodel::~animmodel()
{
    // The model owns its parts and its tree, while the mesh groups stay in the shared table.
    DELETEA(loadname);
    while(parts.length()) delete parts.pop();
    DELETEP(bih);
}

animmodel::meshgroup *animmodel::sharemeshes(const char *name, const meshargs &args)
{
    hashtable<const char *, meshgroup *> &groups = meshgroups();
    meshgroup **found = groups.access(name);
    if(found) return *found;
    meshgroup *group = loadmeshes(name, args);
    if(!group) return nullptr;
    // The key is the group's own name, not the argument, because the table keeps only the pointer
    // and the caller may free its string. The loader therefore has to set the name. A failed load
    // is not recorded, so the next call tries again.
    groups[group->name] = group;
    return group;
}

bool animmodel::link(part *p, const char *tag, const vec &translate, int anim, int basetime, vec *pos)
{
    // Only the root part is asked; it reaches the others through its links.
    return !parts.empty() && parts[0]->link(p, tag, translate, anim, basetime, pos);
}

bool animmodel::unlink(part *p)
{
    return !parts.empty() && parts[0]->unlink(p);
}

void animmodel::basetransform(matrix3x4 &m) const
{
    m.identity();
    // The offsets are in degrees and are converted to radians for this matrix type.
    if(offsetyaw) m.rotate_around_z(offsetyaw * RAD);
    if(offsetpitch) m.rotate_around_y(-offsetpitch * RAD);
}

void animmodel::calcbb(int frame, vec &center, vec &radius)
{
    // Without parts, center and radius keep what the caller had in them.
    if(parts.empty()) return;
    // The box starts inside out, so that the first vertex sets both corners.
    vec bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    matrix3x4 m;
    basetransform(m);
    parts[0]->calcbb(frame, bbmin, bbmax, m);
    // A model without a vertex (an OBJ without faces, a mesh without
    // triangles) has an empty box at its origin.
    if(bbmin.x > bbmax.x)
    {
        center = radius = vec(0, 0, 0);
        return;
    }
    // The radius is half the extent and the centre lies one radius above the minimum: from -2 to 6
    // gives radius 4 and centre 2.
    radius = bbmax;
    radius.sub(bbmin);
    radius.mul(0.5f);
    center = bbmin;
    center.add(radius);
}

void animmodel::gentris(int frame, vector<BIH::tri> *tris)
{
    if(parts.empty()) return;
    matrix3x4 m;
    basetransform(m);
    parts[0]->gentris(frame, tris, m);
}

BIH *animmodel::setBIH()
{
    // The tree is built once, from frame 0, and kept, so later changes to parts or skins do not
    // reach it.
    if(bih) return bih;
    vector<BIH::tri> tris[2];
    gentris(0, tris);
    bih = new BIH(tris);
    return bih;
}

void animmodel::preloadBIH()
{
    if(!bih) setBIH();
    if(bih) loopv(parts) parts[i]->preloadBIH();
}

bool animmodel::envmapped()
{
    loopv(parts) if(parts[i]->envmapped()) return true;
    return false;
}

// The setters need parts: a model without any gets its default ones first.
template<class F> static void eachskin(animmodel *m, F f)
{
    // Just the skins present at the time of the call are changed; one added later starts from the
    // constructor's defaults.
    if(m->parts.empty()) m->loaddefaultparts();
    loopv(m->parts) loopvj(m->parts[i]->skins) f(m->parts[i]->skins[j]);
}

void animmodel::setshader(Shader *shader) { eachskin(this, [&](skin &s) { s.shader = shader; }); }

void animmodel::setenvmap(float envmapmin, float envmapmax, Texture *envmap)
{
    eachskin(this, [&](skin &s)
    {
        // A maximum of 0 leaves the range as it was, and a null texture leaves the map, so each
        // can be set without disturbing the other.
        if(envmapmax)
        {
            s.envmapmin = envmapmin;
            s.envmapmax = envmapmax;
        }
        if(envmap) s.envmap = envmap;
    });
}

void animmodel::setspec(float specular) { eachskin(this, [&](skin &s) { s.spec = specular; }); }
void animmodel::setambient(float ambient) { eachskin(this, [&](skin &s) { s.ambient = ambient; }); }

void animmodel::setglow(float glow, float glowdelta, float glowpulse)
{
    eachskin(this, [&](skin &s)
    {
        s.glow = glow;
        s.glowdelta = glowdelta;
        s.glowpulse = glowpulse;
    });
}

void animmodel::setglare(float specglare, float glowglare)
{
    eachskin(this, [&](skin &s)
    {
        s.specglare = specglare;
        s.glowglare = glowglare;
    });
}

void animmodel::setalphatest(float alphatest) { eachskin(this, [&](skin &s) { s.alphatest = alphatest; }); }
void animmodel::setalphablend(bool blend) { eachskin(this, [&](skin &s) { s.alphablend = blend; }); }
void animmodel::setfullbright(float fullbright) { eachskin(this, [&](skin &s) { s.fullbright = fullbright; }); }
void animmodel::setcullface(bool cullface) { eachskin(this, [&](skin &s) { s.cullface = cullface; }); }
