// The GL lightmap textures the world is drawn with: the six reserved ids
// (ambient, bright and dark, each a pair) as single texels, then one texture
// per lightmap page of the map, made again whenever the pages change.
#include "cube.h"
#include "glcaps.h"
#include "lightingseam.h"
#include "lightmap.h"
#include "octa.h"
#include "texture.h"

vector<LightMapTexture> lightmaptexs;
static int madeversion = -1;

static void freelightmaptexs()
{
    loopv(lightmaptexs) if(lightmaptexs[i].id) glDeleteTextures(1, &lightmaptexs[i].id);
    lightmaptexs.setsize(0);
}

static void addlightmaptex(int w, int h, int type, int bpp, const uchar *data, int unlitx = -1, int unlity = -1)
{
    LightMapTexture &t = lightmaptexs.add();
    t.w = w;
    t.h = h;
    t.type = type;
    t.unlitx = unlitx;
    t.unlity = unlity;
    glGenTextures(1, &t.id);
    createtexture(t.id, w, h, data, 3, 1, bpp == 4 ? GL_RGBA : GL_RGB, GL_TEXTURE_2D, 0, 0, 0, false);
}

// The reserved entries: a bump-mapped pair's second page is the flat
// direction (straight up the normal).
static void addreserved(const bvec &colour)
{
    uchar c[3] = { colour.x, colour.y, colour.z }, up[3] = { 128, 128, 255 };
    addlightmaptex(1, 1, LM_DIFFUSE, 3, c);
    addlightmaptex(1, 1, LM_BUMPMAP1, 3, up);
}

void updatelightmaptexs()
{
    if(madeversion == lightmapversion && lightmaptexs.length() >= LMID_RESERVED) return;
    freelightmaptexs();
    madeversion = lightmapversion;
    addreserved(ambientcolor);
    addreserved(bvec(128, 128, 128));
    addreserved(ambientcolor);
    loopv(lightmaps)
    {
        const LightMap &lm = lightmaps[i];
        if(lm.tex != lightmaptexs.length() || !lm.data) break;
        addlightmaptex(LM_PACKW, LM_PACKH, lm.type, lm.bpp, lm.data, lm.unlitx, lm.unlity);
    }
}

bool getlightmaptex(int tex, lightmaptexinfo &info)
{
    updatelightmaptexs();
    if(!lightmaptexs.inrange(tex)) return false;
    const LightMapTexture &t = lightmaptexs[tex];
    info.w = t.w;
    info.h = t.h;
    info.type = t.type;
    info.unlitx = t.unlitx;
    info.unlity = t.unlity;
    return true;
}

uint lightmaptexture(int tex)
{
    updatelightmaptexs();
    return lightmaptexs.inrange(tex) ? lightmaptexs[tex].id : 0;
}

void cleanuplightmaps()
{
    freelightmaptexs();
    madeversion = -1;
}
