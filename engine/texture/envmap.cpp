// Cube maps loaded from six side images, and the environment maps that
// environment-map entities mark in the world: collecting them, choosing the
// nearest for a point or a face, and mapping an id to a GL texture. Maps
// rendered from the world are made by the environment renderer.
#include "cube.h"
#include "entities.h"
#include "environment.h"
#include "glcaps.h"
#include "identitymatrices.h"
#include "shader.h"
#include "shadersetup.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

// Builds GL cube maps from six image files and keeps the list of environment-map points that faces
// are matched against. cubemapload tries file names, and cubemaploadwildcard decodes, checks and
// uploads the sides; initenvmaps takes that path for the sky map, then fills envmaps from the
// entities. An id is a position in that list plus EMID_RESERVED, so ids from closestenvmap hold
// only until the list is rebuilt. Textures arrive later through setenvmaptex, and until then
// lookupenvmap answers with the sky map.
const cubemapside cubemapsides[6] =
{
    { GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, "lf", true, true, true },
    { GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, "rt", false, false, true },
    { GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB, "ft", true, false, false },
    { GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, "bk", false, true, false },
    { GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, "dn", false, false, true },
    { GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, "up", false, false, true },
};

struct envmap
{
    int radius, size, blur;
    vec o;
    // Owned by this entry: setenvmaptex and clearenvmaps delete it. It is 0 until a map is set.
    GLuint tex;
};

static vector<envmap> envmaps;
static Texture *skyenvmap = nullptr;

// The glass faces take their maps anew; the maps themselves follow at the
// next full rebuild.
VARFP(envmapsize, 4, 7, 10, setupmaterials(0, 0));
// Stands in for entities whose first attribute is 0. initenvmaps copies it, so a later change
// leaves entries already collected as they are.
VAR(envmapradius, 0, 128, 10000);
VAR(aaenvmap, 0, 2, 4);

// Puts suffix in place of the first star: "sky_*.jpg" with "lf" gives "sky_lf.jpg". A pattern
// without a star names the same file for all six sides.
static void sidename(char *dst, const char *pattern, const char *suffix)
{
    const char *wild = strchr(pattern, '*');
    if(!wild)
    {
        copystring(dst, pattern);
        return;
    }
    formatstring(dst)("%.*s%s%s", int(wild - pattern), pattern, suffix, wild + 1);
}

static bool loadsides(ImageData *surface, const char *pattern, bool msg, int &compress)
{
    loopi(6)
    {
        string sname;
        sidename(sname, pattern, cubemapsides[i].name);
        if(!texturedata(surface[i], sname, nullptr, msg, &compress)) return false;
        ImageData &s = surface[i], &first = surface[0];
        if(s.w != s.h)
        {
            if(msg) conoutf(CON_ERROR, "cubemap texture %s does not have square size", sname);
            return false;
        }
        // Compressed sides must also agree in size and level count. Uncompressed ones may differ
        // in size, since uploadsides passes each side's own size along with the common one. Side 0
        // is compared with itself, which still checks that its bpp is 1 to 4.
        bool mismatch = s.compressed != first.compressed || (!s.compressed && (s.bpp != first.bpp || s.bpp < 1 || s.bpp > 4)) ||
                        (s.compressed && (s.w != first.w || s.h != first.h || s.levels != first.levels));
        if(mismatch)
        {
            if(msg) conoutf(CON_ERROR, "cubemap texture %s doesn't match other sides' format", sname);
            return false;
        }
    }
    return true;
}

static GLenum sideformat(const ImageData &s)
{
    if(s.compressed) return s.compressed;
    static const GLenum formats[5] = { GL_RGB, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA };
    return formats[clamp(s.bpp, 0, 4)];
}

static void uploadsides(Texture &t, ImageData *surface, bool mipit, GLenum component)
{
    int limit = hwcubetexsize;
    if(mipit && maxtexsize && maxtexsize < limit) limit = maxtexsize;
    loopi(6)
    {
        ImageData &s = surface[i];
        // Only the first side passes the texture's name. The others pass 0 and a face target, so
        // they reach the same texture only while it is still bound.
        GLuint tnum = i ? 0 : t.id;
        if(s.compressed)
        {
            int levels = s.levels, w = s.w, h = s.h;
            uchar *data = s.data;
            // Drops the largest levels instead of rescaling: with a limit of 256, a 1024 side of
            // 11 levels steps over 1024 and 512 and uploads 9. The last level is kept whatever its
            // size.
            while(levels > 1 && max(w, h) > limit)
            {
                data += compressedsize(w, h, s.bpp, s.align, 1);
                w = max(w >> 1, 1);
                h = max(h >> 1, 1);
                levels--;
            }
            createcompressedtexture(tnum, w, h, data, s.align, s.bpp, levels, 3, mipit ? 2 : 1, s.compressed, cubemapsides[i].target);
        }
        else
        {
            texreorient(s, cubemapsides[i].flipx, cubemapsides[i].flipy, cubemapsides[i].swapxy);
            createtexture(tnum, t.w, t.h, s.data, 3, mipit ? 2 : 1, component, cubemapsides[i].target, s.w, s.h, s.pitch, false);
        }
    }
}

Texture *cubemaploadwildcard(Texture *t, const char *name, bool mipit, bool msg, bool transient)
{
    if(!hasCM) return nullptr;
    string tname;
    if(name)
    {
        copystring(tname, name);
        path(tname);
        Texture *exists = textures.access(tname);
        if(exists)
        {
            // A lasting request for a map first loaded as transient makes it lasting, so
            // clearenvmaps no longer releases it.
            if(!transient) exists->type &= ~Texture::TRANSIENT;
            return exists;
        }
    }
    else if(t) copystring(tname, t->name);
    else return nullptr;
    ImageData surface[6];
    int compress = 0;
    // Runs before the texture is registered, so a failed load leaves no entry for later calls to
    // find.
    if(!loadsides(surface, tname, msg, compress)) return nullptr;
    if(name)
    {
        // tname is a local buffer; the table key and t->name share this heap copy, which must live
        // as long as the entry.
        char *key = newstring(tname);
        t = &textures[key];
        t->name = key;
    }
    int size = 0;
    loopi(6) size = max(size, surface[i].h);
    t->bpp = surface[0].compressed ? formatsize(uncompressedformat(surface[0].compressed)) : surface[0].bpp;
    t->mipmap = mipit;
    t->clamp = 3;
    t->type = Texture::CUBEMAP | (transient ? Texture::TRANSIENT : 0);
    t->xs = t->ys = size;
    // The largest side and envmapsize both cap the size: sides of 512 with envmapsize 7 give 128,
    // while sides of 64 stay at 64. resizetexture may still adjust the result.
    t->w = t->h = min(size, 1 << envmapsize);
    resizetexture(t->w, t->h, mipit, false, GL_TEXTURE_CUBE_MAP_ARB, compress, t->w, t->h);
    GLenum component = compressedformat(sideformat(surface[0]), t->w, t->h, compress);
    if(component == GL_RGB) component = GL_RGB5;
    glGenTextures(1, &t->id);
    uploadsides(*t, surface, mipit, component);
    forcecubemapload(t->id);
    return t;
}

Texture *cubemapload(const char *name, bool mipit, bool msg, bool transient)
{
    if(!hasCM) return nullptr;
    if(!dataimagename("envmap", name)) return nullptr;
    string pname;
    copystring(pname, makerelpath("data", name));
    path(pname);
    if(strchr(pname, '*')) return cubemaploadwildcard(nullptr, pname, mipit, msg, transient);
    // Both trials run without messages, because a missing JPEG set is normal when the sides are
    // PNG files; one error follows if neither loads.
    defformatstring(jpgname)("%s_*.jpg", pname);
    Texture *t = cubemaploadwildcard(nullptr, jpgname, mipit, false, transient);
    if(t) return t;
    defformatstring(pngname)("%s_*.png", pname);
    t = cubemaploadwildcard(nullptr, pngname, mipit, false, transient);
    if(!t && msg) conoutf(CON_ERROR, "could not load envmap %s", name);
    return t;
}

// ---------------------------------------------------------------------------
// Environment-map entities

void clearenvmaps()
{
    // A sky map that has become lasting keeps its texture, and only the pointer to it is dropped.
    if(skyenvmap && skyenvmap->type & Texture::TRANSIENT) cleanuptexture(skyenvmap);
    skyenvmap = nullptr;
    loopv(envmaps) glDeleteTextures(1, &envmaps[i].tex);
    envmaps.shrink(0);
}

void initenvmaps(const char *skybox)
{
    if(!hasCM) return;
    clearenvmaps();
    skyenvmap = skybox && *skybox ? cubemapload(skybox, true, false, true) : nullptr;
    loopv(entities::storage)
    {
        const extentity &e = *entities::storage[i];
        if(e.type != ET_ENVMAP) continue;
        envmap &em = envmaps.add();
        // A negative radius becomes 0, which no distance is below, so such an entity is never
        // chosen as closest.
        em.radius = e.attr1 ? clamp(int(e.attr1), 0, 10000) : envmapradius;
        em.size = e.attr2 ? clamp(int(e.attr2), 4, 9) : 0;
        em.blur = e.attr3 ? (e.attr3 < 2 ? 1 : 2) : 0;
        em.o = e.o;
        em.tex = 0;
    }
}

int numenvmaps() { return envmaps.length(); }

envmapview envmapat(int i)
{
    const envmap &em = envmaps[i];
    return { em.o, em.size, em.blur };
}

void setenvmaptex(int i, GLuint tex)
{
    if(envmaps[i].tex) glDeleteTextures(1, &envmaps[i].tex);
    envmaps[i].tex = tex;
}

ushort closestenvmap(const vec &o)
{
    ushort minemid = EMID_SKY;
    float mindist = 1e16f;
    loopv(envmaps)
    {
        float dist = envmaps[i].o.dist(o);
        // Both comparisons are strict: a point exactly at the radius is outside, and of two
        // equally near maps the earlier in the list wins. With none in range the sky id stands.
        if(dist < envmaps[i].radius && dist < mindist)
        {
            minemid = ushort(EMID_RESERVED + i);
            mindist = dist;
        }
    }
    return minemid;
}

ushort closestenvmap(int orient, int x, int y, int z, int size)
{
    // Moves from the cube's corner to the middle of the face: orient 5 on a cube of size 16 at the
    // origin gives dim 2 and the point (8, 8, 16).
    vec loc(x, y, z);
    int dim = orient >> 1;
    if(orient & 1) loc[dim] += size;
    loc[(dim + 1) % 3] += size / 2;
    loc[(dim + 2) % 3] += size / 2;
    return closestenvmap(loc);
}

static GLuint skyenvmapid() { return skyenvmap ? skyenvmap->id : 0; }

GLuint lookupenvmap(Slot &slot)
{
    loopv(slot.sts) if(slot.sts[i].type == TEX_ENVMAP && slot.sts[i].t) return slot.sts[i].t->id;
    return skyenvmapid();
}

GLuint lookupenvmap(ushort emid)
{
    // An id carries no slot, so EMID_CUSTOM gets the sky map here; the overload taking a Slot
    // finds the slot's own map.
    if(emid == EMID_SKY || emid == EMID_CUSTOM) return skyenvmapid();
    if(emid == EMID_NONE || emid - EMID_RESERVED >= envmaps.length()) return 0;
    GLuint tex = envmaps[emid - EMID_RESERVED].tex;
    return tex ? tex : skyenvmapid();
}

// Some drivers upload a cube map only when it is first drawn with: one
// invisible point drawn from it makes that happen while the map loads.
void forcecubemapload(GLuint tex)
{
    if(!ati_cubemap_bug || !tex) return;
    identitymatrices identity;
    if(shaderpath() && cubemapshader) cubemapshader->set();
    // The enables and the blend function as they were come back after.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // A source alpha of 0 weighs the point by 0 and the framebuffer by 1, which is why blending
    // must be on.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, tex);
    glBegin(GL_POINTS);
    glColor4f(1, 1, 1, 0);
    glTexCoord3f(0, 0, 1);
    glVertex2f(0, 0);
    glEnd();
    glPopAttrib();
}
