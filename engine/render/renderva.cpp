// The world-geometry passes of a view: the opaque pass (with its depth-only
// pre-pass, blended layers and the fixed path's glow multipass) and the
// transparent pass, back faces then front faces. renderva decides for each
// array whether its sets are queued as batches, drawn at once or deferred
// as fogged. The shadow map, the dynamic lights and the caustics under
// water add their passes.
#include "renderva.h"
#include "attenuation.h"
#include "caustics.h"
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "kx_vars.h"
#include "lighting.h"
#include "localplayer.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderenv.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderstate.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"

VAR(envpass, 0, 1, 1);
VAR(glowpass, 0, 1, 1);
VAR(batchgeom, 0, 1, 1);
VAR(dbgffsm, 0, 0, 1);
VAR(dbgffdl, 0, 0, 1);
VAR(ffdlscissor, 0, 1, 1);

static vector<vtxarray *> foggedvas, alphavas;
int xtravertsva = 0;

// ---------------------------------------------------------------------------
// Occlusion: the decision is the culling's (rendercull.h); the passes draw
// the arrays inside their queries and the boxes of the hidden ones.

static void beginquery(vtxarray *va) { startquery(va->query); }

static void endquery(vtxarray *va)
{
    endquery(va->query);
    if(ati_oq_bug) glFlush();
}

// The box of a hidden array under its query, without colour or depth.
static void renderquery(renderstate &cur, vtxarray *va)
{
    if(nocolorshader) nocolorshader->set();
    setcolormask(cur, false);
    setdepthmask(cur, false);
    drawquerybox(va->query, va, true);
}

// ---------------------------------------------------------------------------
// Which arrays a pass takes

static bool mainview() { return !reflecting && !refracting && !envmapping && !glaring; }

static bool isfogged(vtxarray *va, bool fogpass)
{
    if(fogpass) return va->geommax.z <= reflectz - waterfog;
    return va->curvfc == VFC_FOGGED;
}

static bool refractionside(vtxarray *va)
{
    return refracting < 0 ? va->geommin.z <= reflectz : va->geommax.z > reflectz;
}

// The arrays of the blended layers and of the multipasses.
static bool viewfilter(vtxarray *va)
{
    if(refracting) return refractionside(va) && va->occluded == OCCLUDE_NOTHING && !ishiddencube(va->o, va->size);
    if(reflecting) return va->geommax.z > reflectz;
    return va->occluded == OCCLUDE_NOTHING;
}

// ---------------------------------------------------------------------------
// Texture units

static void identitytexmatrix()
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

static void fixedunits(renderstate &cur, float causticspass)
{
    if(nolights)
    {
        cur.lightmaptmu = -1;
        return;
    }
    if(maxtmus < 3) return;
    bool glow = glowpass && !cur.alphaing;
    // With units to spare the caustics fold into the main pass below the
    // diffuse texture; otherwise they take a pass of their own.
    if(maxtmus >= 4 && (hasTEX || hasTE4) && causticspass >= 1)
    {
        cur.causticstmu = 0;
        cur.diffusetmu = 2;
        cur.lightmaptmu = 3;
        if(maxtmus >= 5 && glow) cur.glowtmu = 4;
    }
    else if(glow) cur.glowtmu = 2;
    if(cur.glowtmu >= 0)
    {
        activeunit(cur.glowtmu);
        setuptmu(cur.glowtmu, "P + T", "= Pa");
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        identitytexmatrix();
    }
    if(cur.causticstmu >= 0) setupcaustics(cur.causticstmu, causticspass, cur.color);
}

static void diffusecombiner(renderstate &cur)
{
    if(cur.alphaing) setuptmu(cur.diffusetmu, cur.diffusetmu ? "P * T" : "= T", "= Ca");
    else if(cur.diffusetmu) setuptmu(cur.diffusetmu, "P * T", "= Ta");
    else setuptmu(cur.diffusetmu, "= T", "Ca * Ta");
}

static void setupTMUs(renderstate &cur, float causticspass, bool fogpass)
{
    if(shaderpath())
    {
        invalidateenvparams(SHPARAM_VERTEX, 10, 14);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i <= lastslotunit(); i++)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + i);
            glEnable(GL_TEXTURE_2D);
        }
        glActiveTexture_(GL_TEXTURE0_ARB);
        setenvparamf("colorparams", SHPARAM_PIXEL, 6, 2, 2, 2, 1);
        setenvparamf("camera", SHPARAM_VERTEX, 4, camera1->o.x, camera1->o.y, camera1->o.z, 1);
        setenvparamf("ambient", SHPARAM_PIXEL, 5, ambientcolor.x / 255.0f, ambientcolor.y / 255.0f,
                     ambientcolor.z / 255.0f, 0);
        setenvparamf("millis", SHPARAM_VERTEX, 6, lastmillis / 1000.0f, lastmillis / 1000.0f, lastmillis / 1000.0f, 0);
    }
    else fixedunits(cur, causticspass);
    setcolor(cur);
    if(cur.lightmaptmu >= 0)
    {
        activeunit(cur.lightmaptmu);
        setuptmu(cur.lightmaptmu, "P * T x 2", "= Pa");
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        identitytexmatrix();
        activeunit(cur.diffusetmu);
        glEnable(GL_TEXTURE_2D);
        diffusecombiner(cur);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    identitytexmatrix();
}

static void resetunit(int unit, GLenum target)
{
    activeunit(unit);
    resettmu(unit);
    glDisable(target);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    identitytexmatrix();
}

static void cleanupTMUs(renderstate &cur, float causticspass, bool fogpass)
{
    if(cur.lightmaptmu >= 0) resetunit(cur.lightmaptmu, GL_TEXTURE_2D);
    if(cur.glowtmu >= 0)
    {
        resetunit(cur.glowtmu, cur.envscale.x ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_2D);
        if(cur.envscale.x) cleanupreflection();
        cur.envscale.x = 0;
    }
    if(cur.causticstmu >= 0) loopk(2)
    {
        resetunit(cur.causticstmu + k, GL_TEXTURE_2D);
        disabletexgen(2);
    }
    if(cur.lightmaptmu >= 0) resetunit(cur.diffusetmu, GL_TEXTURE_2D);
    activeunit(cur.lightmaptmu >= 0 ? 0 : cur.diffusetmu);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    identitytexmatrix();
    if(shaderpath())
    {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i <= lastslotunit(); i++)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + i);
            glDisable(GL_TEXTURE_2D);
        }
    }
    if(cur.lightmaptmu >= 0)
    {
        activeunit(0);
        glEnable(GL_TEXTURE_2D);
    }
}

// ---------------------------------------------------------------------------
// One array in one pass

static void drawvatris(vtxarray *va, int n, const ushort *edata)
{
    drawtris(va, n, edata, va->minvert, va->maxvert);
}

// A slot drawn by a GLSL program; slots without a shader are drawn with the
// standard world shader.
static bool glslslot(const elementset &es)
{
    VSlot &vslot = lookupvslot(es.texture, false);
    Shader *s = vslot.slot && vslot.slot->shader ? vslot.slot->shader : stdworldshader;
    return s && s->type & SHADER_GLSLANG;
}

// Some drivers write different depths for the same triangle from a GLSL
// program and from the fixed function, so each run of sets is laid down by
// a no-colour shader of its own kind.
static void renderzpieces(vtxarray *va, const elementset *texs, int numtexs, const ushort *edata)
{
    static Shader *nocolorglsl = nullptr;
    if(!nocolorglsl) nocolorglsl = lookupshaderbyname("nocolorglsl");
    for(int i = 0; i < numtexs;)
    {
        bool glsl = glslslot(texs[i]);
        int n = 0;
        for(; i < numtexs && glslslot(texs[i]) == glsl; i++) n += texs[i].length[1];
        Shader *s = glsl ? nocolorglsl : nocolorshader;
        if(s) s->set();
        if(n > 0) drawvatris(va, n, edata);
        edata += n;
    }
}

static void renderzpass(renderstate &cur, vtxarray *va)
{
    if(cur.vbuf != va->vbuf) changevbuf(cur, RENDERPASS_Z, va);
    setdepthmask(cur, true);
    setcolormask(cur, false);
    int first = 0, n = 3 * va->tris;
    if(cur.alphaing)
    {
        first = 3 * (va->tris + va->blendtris);
        n = 3 * (va->alphabacktris + va->alphafronttris);
    }
    if(n <= 0) return;
    xtravertsva += cur.alphaing ? n : va->verts;
    if(apple_glsldepth_bug)
    {
        const elementset *texs = va->eslist + (cur.alphaing ? va->texs + va->blends : 0);
        int numtexs = cur.alphaing ? va->alphaback + va->alphafront : va->texs;
        renderzpieces(va, texs, numtexs, va->edata + first);
        return;
    }
    if(nocolorshader) nocolorshader->set();
    drawvatris(va, n, va->edata + first);
}

// Queues an array's sets; inside its query the array's batches are drawn
// alone, so that the samples counted are its own.
static void queuesets(renderstate &cur, vtxarray *va, int pass, bool doquery, elementset *texs = nullptr,
                      int numtexs = 0, ushort *edata = nullptr)
{
    if(doquery && va->query)
    {
        renderbatches(cur, pass);
        beginquery(va);
        mergetexs(cur, va, texs, numtexs, edata);
        renderbatches(cur, pass);
        endquery(va);
        return;
    }
    mergetexs(cur, va, texs, numtexs, edata);
    if(!batchgeom) renderbatches(cur, pass);
}

// A set's variant slot was marked, in the pass before, for the multipass
// of a texture kind its slot has (a glow layer, a reflecting shader).
static bool markedfor(const VSlot &vslot, int kind)
{
    if(!vslot.slot || !(vslot.skipped & (1 << kind))) return false;
    if(kind == TEX_ENVMAP) return vslot.slot->shader && vslot.slot->shader->type & SHADER_ENVMAP;
    return vslot.slot->texmask & (1 << kind);
}

// The runs of consecutive sets whose slot was marked for a multipass.
static void mergeskipped(renderstate &cur, vtxarray *va, int kind)
{
    elementset *texs = va->eslist;
    ushort *edata = va->edata;
    int numtexs = va->texs;
    if(cur.alphaing)
    {
        texs += va->texs + va->blends;
        edata += 3 * (va->tris + va->blendtris);
        numtexs = va->alphaback + (cur.alphaing > 1 ? va->alphafront : 0);
    }
    for(int i = 0; i < numtexs;)
    {
        int run = 0;
        ushort *start = edata;
        while(i + run < numtexs && markedfor(lookupvslot(texs[i + run].texture, false), kind))
        {
            edata += texs[i + run].length[1];
            run++;
        }
        if(run)
        {
            mergetexs(cur, va, texs + i, run, start);
            i += run;
            continue;
        }
        edata += texs[i].length[1];
        i++;
    }
}

// Fixed path: the part of each opaque set that lies in the shadow map's
// reach, darkened over what the main pass drew.
static void rendershadowmappass(renderstate &cur, vtxarray *va)
{
    changevbuf(cur, RENDERPASS_SHADOWMAP, va);
    const ushort *edata = va->edata;
    loopi(va->texs)
    {
        const elementset &es = va->eslist[i];
        if(es.length[1] > es.length[0])
        {
            int n = es.length[1] - es.length[0];
            drawtris(va, n, edata + es.length[0], es.minvert[1], es.maxvert[1]);
            vtris += n / 3;
        }
        edata += es.length[1];
    }
}

static void unbindbuffers();

// The shadow-receiving triangles of the arrays in view that the shadow
// map reaches, drawn into the map (its depth peel) with the bound shader.
void rendershadowmapreceivers()
{
    renderstate cur;
    glEnableClientState(GL_VERTEX_ARRAY);
    cur.vbuf = 0;
    for(vtxarray *va = visibleva; va; va = va->next)
        if(va->texs && va->occluded < OCCLUDE_BB && isshadowmapreceiver(va)) rendershadowmappass(cur, va);
    unbindbuffers();
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Whether the current dynamic light's sphere reaches the array's geometry.
static bool lightreaches(const renderstate &cur, vtxarray *va)
{
    const vec &p = cur.dynlightpos;
    vec d(max(max(va->geommin.x - p.x, p.x - va->geommax.x), 0.0f),
          max(max(va->geommin.y - p.y, p.y - va->geommax.y), 0.0f),
          max(max(va->geommin.z - p.z, p.z - va->geommax.z), 0.0f));
    return d.magnitude() < cur.dynlightradius;
}

static void renderva(renderstate &cur, vtxarray *va, int pass, bool fogpass, bool doquery)
{
    switch(pass)
    {
        case RENDERPASS_Z:
            if(doquery && va->query) beginquery(va);
            renderzpass(cur, va);
            if(doquery && va->query) endquery(va);
            break;
        case RENDERPASS_GLOW:
            if(va->texmask & (1 << TEX_GLOW)) mergeskipped(cur, va, TEX_GLOW);
            break;
        case RENDERPASS_ENVMAP:
            if(va->texmask & (1 << TEX_ENVMAP)) mergeskipped(cur, va, TEX_ENVMAP);
            break;
        case RENDERPASS_FOG: case RENDERPASS_CAUSTICS:
            if(cur.vbuf != va->vbuf) changevbuf(cur, pass, va);
            drawvatris(va, 3 * va->tris, va->edata);
            xtravertsva += va->verts;
            break;
        case RENDERPASS_SHADOWMAP:
            if(isshadowmapreceiver(va)) rendershadowmappass(cur, va);
            break;
        case RENDERPASS_DYNLIGHT:
            if(!lightreaches(cur, va)) break;
            vverts += va->verts;
            queuesets(cur, va, pass, false);
            break;
        case RENDERPASS_LIGHTMAP_BLEND:
            queuesets(cur, va, RENDERPASS_LIGHTMAP, doquery, va->eslist + va->texs, va->blends, va->edata + 3 * va->tris);
            break;
        case RENDERPASS_LIGHTMAP: case RENDERPASS_COLOR:
            if(!cur.alphaing) vverts += va->verts;
            va->shadowed = false;
            va->dynlightmask = 0;
            if(isfogged(va, fogpass))
            {
                foggedvas.add(va);
                break;
            }
            if(shaderpath() && !envmapping && !cur.alphaing)
            {
                va->shadowed = isshadowmapreceiver(va);
                calcdynlightmask(va);
            }
            queuesets(cur, va, pass, doquery);
            break;
    }
}

static void renderfoggedvas(renderstate &cur, bool doquery)
{
    static Shader *fogshader = nullptr;
    if(!fogshader) fogshader = lookupshaderbyname("fogworld");
    if(fogshader) fogshader->set();
    glDisable(GL_TEXTURE_2D);
    glColor3ub(watercolor.x, watercolor.y, watercolor.z);
    loopv(foggedvas)
    {
        vtxarray *va = foggedvas[i];
        if(cur.vbuf != va->vbuf) changevbuf(cur, RENDERPASS_FOG, va);
        if(doquery && va->query) beginquery(va);
        drawvatris(va, 3 * va->tris, va->edata);
        vtris += va->tris;
        if(doquery && va->query) endquery(va);
    }
    glEnable(GL_TEXTURE_2D);
    foggedvas.setsize(0);
}

static void rendergeommultipass(renderstate &cur, int pass, bool fogpass)
{
    cur.vbuf = 0;
    cur.texgendim = -1;
    for(vtxarray *va = firstviewva(); va; va = nextviewva(va))
        if(va->texs && viewfilter(va) && !isfogged(va, fogpass)) renderva(cur, va, pass, fogpass, false);
    renderbatches(cur, pass);
}

// ---------------------------------------------------------------------------
// The opaque pass

static int colourpass() { return nolights ? RENDERPASS_COLOR : RENDERPASS_LIGHTMAP; }

static void unbindbuffers()
{
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    forgetindexbuffer();
}

// The colour pass after the depth pass: first what the depth pass drew,
// then the arrays it left hidden, decided again from this frame's queries.
static void rendercolourafterz(renderstate &cur, int &blends, bool fogpass)
{
    cur.vbuf = 0;
    cur.texgendim = -1;
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(!va->texs || va->occluded != OCCLUDE_NOTHING) continue;
        blends += va->blends;
        renderva(cur, va, colourpass(), fogpass, false);
    }
    renderbatches(cur, colourpass());
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(!va->texs || va->occluded == OCCLUDE_NOTHING || !redecideocclusion(va)) continue;
        blends += va->blends;
        renderva(cur, va, colourpass(), fogpass, false);
    }
    renderbatches(cur, colourpass());
}

// The occlusion decision of one array of the opaque pass: false when it
// is not drawn now (its box is then drawn under its query, or later with
// its group's).
static bool decidearray(renderstate &cur, const occlusionpass &occlusion, vtxarray *va, int pass)
{
    if(refracting) return refractionside(va) && va->occluded == OCCLUDE_NOTHING && !ishiddencube(va->o, va->size);
    if(reflecting) return va->geommax.z > reflectz;
    int verdict = occlusionstep(occlusion, va);
    if(verdict == OCCLUSION_DRAW) return true;
    if(verdict == OCCLUSION_BOX)
    {
        if(!occlusion.depthpass) renderbatches(cur, pass);
        renderquery(cur, va);
    }
    return false;
}

// The boxes of the groups of arrays that stay hidden, each group under its
// query, once the pass's geometry is down (its batches drawn).
static void renderquerygroups(renderstate &cur)
{
    if(!hasquerygroups()) return;
    if(nocolorshader) nocolorshader->set();
    setcolormask(cur, false);
    setdepthmask(cur, false);
    drawquerygroups();
}

static void renderblendlayers(renderstate &cur, bool fogpass)
{
    glDepthFunc(GL_LEQUAL);
    setdepthmask(cur, false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    cur.vbuf = 0;
    cur.texgendim = -1;
    cur.blending = true;
    if(cur.lightmaptmu >= 0)
    {
        activeunit(cur.lightmaptmu);
        setuptmu(cur.lightmaptmu, "P * T x 2", "= Ta");
        activeunit(cur.diffusetmu);
    }
    for(vtxarray *va = firstviewva(); va; va = nextviewva(va))
        if(va->blends && viewfilter(va) && !isfogged(va, fogpass))
            renderva(cur, va, RENDERPASS_LIGHTMAP_BLEND, fogpass, false);
    renderbatches(cur, RENDERPASS_LIGHTMAP);
    cur.blending = false;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    setdepthmask(cur, true);
}

static const GLfloat zerofog[4] = { 0, 0, 0, 1 };

// A multipass over the opaque arrays, or over the transparent pass's kept
// arrays (the record's side).
static void rendermultipass(renderstate &cur, int pass, bool fogpass, bool alphaonly)
{
    if(!alphaonly)
    {
        rendergeommultipass(cur, pass, fogpass);
        return;
    }
    cur.vbuf = 0;
    cur.texgendim = -1;
    loopv(alphavas) renderva(cur, alphavas[i], pass, fogpass, false);
    renderbatches(cur, pass);
}

// Fixed path: the glow of slots that found no glow unit, added on top.
static void renderglowpass(renderstate &cur, bool fogpass, bool alphaonly = false)
{
    glBlendFunc(GL_ONE, GL_ONE);
    glFogfv(GL_FOG_COLOR, zerofog);
    cur.glowcolor = vec(-1, -1, -1);
    cur.glowtmu = 0;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    rendermultipass(cur, RENDERPASS_GLOW, fogpass, alphaonly);
    cleanuptexgen(cur);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Fixed path: the shadow map's darkening multiplied over the lit world
// (or, for debugging, the receivers' shadowed parts in flat magenta).
static void rendershadowmapmultipass(renderstate &cur, bool fogpass)
{
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glFogfv(GL_FOG_COLOR, zerofog);
    pushshadowmap();
    if(dbgffsm)
    {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 0, 1);
    }
    rendergeommultipass(cur, RENDERPASS_SHADOWMAP, fogpass);
    if(dbgffsm)
    {
        glEnable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
    }
    popshadowmap();
}

// An object-linear generation plane that maps one axis of the light's
// sphere onto 0..1 of the falloff textures.
static void spherecoordplane(GLenum coord, int axis, const vec &p, float r)
{
    GLfloat plane[4] = { 0, 0, 0, 0.5f - p[axis] * 0.5f / r };
    plane[axis] = 0.5f / r;
    glTexGenfv(coord, GL_OBJECT_PLANE, plane);
}

// Units 0 and 1 give the light's falloff as alpha (xy texture minus z
// texture), unit 2 multiplies the diffuse texture by the light's colour.
static void setupdynlightunits(renderstate &cur)
{
    activeunit(0);
    bindunit(cur, 0, attenxytexture());
    setuptmu(0, "= C", "= Ta");
    setuptexgen(2);
    activeunit(1);
    setuptmu(1, "= P", "Pa - Ta");
    setuptexgen(1);
    glBindTexture(GL_TEXTURE_1D, attenztexture());
    glEnable(GL_TEXTURE_1D);
    activeunit(2);
    cur.diffusetmu = 2;
    setuptmu(2, "P * T x 4", "= Pa");
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The diffuse unit may keep a texture scroll in its matrix.
static void cleanupdynlightunits(renderstate &cur)
{
    activeunit(2);
    cleanuptexgen(cur);
    resettmu(2);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    activeunit(1);
    resettmu(1);
    disabletexgen(1);
    glDisable(GL_TEXTURE_1D);
    activeunit(0);
    resettmu(0);
    disabletexgen(2);
}

// Fixed path: each dynamic light added over the world within its sphere
// (with dbgffdl replacing what is there instead).
static void renderdynlightpass(renderstate &cur, bool fogpass)
{
    glBlendFunc(GL_SRC_ALPHA, dbgffdl ? GL_ZERO : GL_ONE);
    glFogfv(GL_FOG_COLOR, zerofog);
    setupdynlightunits(cur);
    for(int n = 0; getdynlight(n, cur.dynlightpos, cur.dynlightradius, cur.lightcolor); n++)
    {
        const vec &p = cur.dynlightpos;
        float r = cur.dynlightradius;
        if(r <= 0) continue;
        cur.lightcolor.mul(0.5f);
        cur.colorscale = vec(1, 1, 1);
        glColor3f(cur.lightcolor.x, cur.lightcolor.y, cur.lightcolor.z);
        bool scissored = false;
        if(ffdlscissor)
        {
            float sx1, sy1, sx2, sy2;
            calcspherescissor(p, r, sx1, sy1, sx2, sy2);
            scissored = pushscissor(sx1, sy1, sx2, sy2) != 0;
        }
        activeunit(0);
        spherecoordplane(GL_S, 0, p, r);
        spherecoordplane(GL_T, 1, p, r);
        activeunit(1);
        spherecoordplane(GL_S, 2, p, r);
        activeunit(2);
        rendergeommultipass(cur, RENDERPASS_DYNLIGHT, fogpass);
        if(scissored) popscissor();
    }
    cleanupdynlightunits(cur);
    cur.diffusetmu = 0;
}

// Fixed path: the reflection of slots that found no unit for it (or a
// scale that differs between channels), blended over the lit geometry.
static void renderenvpass(renderstate &cur, bool fogpass, bool alphaonly = false)
{
    setupenvpass(cur);
    rendermultipass(cur, RENDERPASS_ENVMAP, fogpass, alphaonly);
    cleanupenvpass(cur);
}

static const GLfloat onefog[4] = { 1, 1, 1, 1 };

// The caustics over what is already drawn: the shader path darkens by the
// inverted frames, the fixed path multiplies by them; fog fades either to
// no change. A fading view keeps its alpha for the shore's edge.
static void rendercausticspass(renderstate &cur, float causticspass, bool fogpass)
{
    bool fixed = !shaderpath();
    setupcaustics(0, causticspass);
    glBlendFunc(GL_ZERO, fixed ? GL_SRC_COLOR : GL_ONE_MINUS_SRC_COLOR);
    glFogfv(GL_FOG_COLOR, fixed ? onefog : zerofog);
    if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    rendergeommultipass(cur, RENDERPASS_CAUSTICS, fogpass);
    if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    loopk(2)
    {
        activeunit(k);
        resettmu(k);
        if(!k || fixed) disabletexgen(2);
        if(k) glDisable(GL_TEXTURE_2D);
    }
    activeunit(0);
}

static void renderextrapasses(renderstate &cur, float causticspass, bool fogpass, bool hasdynlights, bool &depthchanged)
{
    bool fixed = !shaderpath();
    bool skipped = fixed && glowpass && cur.skipped;
    bool causticsalone = fixed ? causticspass >= 1 && cur.causticstmu < 0 : causticspass != 0;
    // The light pass takes three units; with fewer the lights are not drawn.
    bool shadows = fixed && shadowmap && shadowmapcasters > 0, lights = fixed && hasdynlights && maxtmus >= 3;
    if(!skipped && !causticsalone && !shadows && !lights) return;
    glDepthFunc(GL_LEQUAL);
    setdepthmask(cur, false);
    glEnable(GL_BLEND);
    if(skipped && cur.skipped & (1 << TEX_ENVMAP)) renderenvpass(cur, fogpass);
    GLfloat oldfog[4];
    glGetFloatv(GL_FOG_COLOR, oldfog);
    if(skipped && cur.skipped & (1 << TEX_GLOW)) renderglowpass(cur, fogpass);
    if(causticsalone) rendercausticspass(cur, causticspass, fogpass);
    if(fixed && shadows) rendershadowmapmultipass(cur, fogpass);
    if(fixed && lights) renderdynlightpass(cur, fogpass);
    glFogfv(GL_FOG_COLOR, oldfog);
    glDisable(GL_BLEND);
    setdepthmask(cur, true);
    glDepthFunc(GL_LESS);
    depthchanged = false;
}

void rendergeom(float causticspass, bool fogpass)
{
    if((!shaderpath() && maxtmus < 2) || !causticscale || !causticmillis) causticspass = 0;
    updatelightmaptexs();
    bool mainpass = mainview();
    occlusionpass occlusion = beginocclusion();
    bool doOQ = occlusion.queries, doZP = occlusion.depthpass,
         doSM = shadowmap && !envmapping && !glaring && shaderpath();
    renderstate cur;
    if(mainpass) vtris = vverts = 0;
    if(!doZP)
    {
        if(shadowmap && hasFBO && mainpass) rendershadowmap();
        setupTMUs(cur, causticspass, fogpass);
        if(doSM) pushshadowmap();
    }
    bool hasdynlights = finddynlights() > 0;
    resetbatches();
    glEnableClientState(GL_VERTEX_ARRAY);
    int blends = 0, pass = doZP ? RENDERPASS_Z : colourpass();
    cur.vbuf = 0;
    for(vtxarray *va = firstviewva(); va; va = nextviewva(va))
    {
        if(!va->texs || !decidearray(cur, occlusion, va, pass)) continue;
        renderva(cur, va, pass, fogpass, doOQ);
        if(!doZP) blends += va->blends;
    }
    if(!doZP) renderbatches(cur, pass);
    if(doOQ) renderquerygroups(cur);
    setcolormask(cur, true);
    setdepthmask(cur, true);
    bool depthchanged = false;
    if(doZP)
    {
        // The depth pass is laid down: the shadow map draws into its own
        // target with the world's buffers out of the way.
        if(shadowmap && hasFBO && mainpass)
        {
            unbindbuffers();
            glDisableClientState(GL_VERTEX_ARRAY);
            rendershadowmap();
            glEnableClientState(GL_VERTEX_ARRAY);
        }
        setupTMUs(cur, causticspass, fogpass);
        if(doSM) pushshadowmap();
        glDepthFunc(GL_LEQUAL);
        depthchanged = true;
        rendercolourafterz(cur, blends, fogpass);
    }
    if(blends && (shaderpath() || !nolights))
    {
        renderblendlayers(cur, fogpass);
        depthchanged = true;
    }
    if(doSM) popshadowmap();
    cleanupTMUs(cur, causticspass, fogpass);
    if(foggedvas.length()) renderfoggedvas(cur, doOQ && !doZP);
    renderextrapasses(cur, causticspass, fogpass, hasdynlights, depthchanged);
    if(depthchanged) glDepthFunc(GL_LESS);
    unbindbuffers();
    glDisableClientState(GL_VERTEX_ARRAY);
}

// ---------------------------------------------------------------------------
// The transparent pass

static bool keepsalpha(vtxarray *va)
{
    if(!va->alphabacktris && !va->alphafronttris) return false;
    if(reflecting) return va->geommax.z > reflectz;
    if(refracting && (!refractionside(va) || va->occluded > OCCLUDE_GEOM || ishiddencube(va->o, va->size)))
        return false;
    if(!refracting && va->occluded >= OCCLUDE_BB) return false;
    if(va->occluded != OCCLUDE_GEOM) return true;
    ivec size = va->geommax;
    size.sub(va->geommin);
    return !pvsoccluded(va->geommin, size);
}

static void renderalphaside(renderstate &cur, bool fogpass, bool hasback)
{
    cur.vbuf = 0;
    cur.texgendim = -1;
    loopv(alphavas) renderva(cur, alphavas[i], RENDERPASS_Z, fogpass, false);
    setdepthmask(cur, false);
    setcolormask(cur, true, false);
    setupTMUs(cur, 0, fogpass);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    if(shaderpath()) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    cur.vbuf = 0;
    cur.texgendim = -1;
    cur.skipped = 0;
    cur.colorscale = vec(1, 1, 1);
    loopk(3) cur.color[k] = 1;
    cur.alphascale = -1;
    loopv(alphavas) if(cur.alphaing > 1 || alphavas[i]->alphabacktris) renderva(cur, alphavas[i], RENDERPASS_LIGHTMAP, fogpass, false);
    renderbatches(cur, colourpass());
    cleanupTMUs(cur, 0, fogpass);
    if(!shaderpath() && glowpass && cur.skipped)
    {
        setdepthmask(cur, false);
        if(cur.skipped & (1 << TEX_ENVMAP)) renderenvpass(cur, fogpass, true);
        if(cur.skipped & (1 << TEX_GLOW))
        {
            renderglowpass(cur, fogpass, true);
            glFogfv(GL_FOG_COLOR, cur.fogcolor);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if(shaderpath()) glFogfv(GL_FOG_COLOR, cur.fogcolor);
    if(cur.alphaing == 1)
    {
        cur.diffusetmu = 0;
        cur.lightmaptmu = 1;
        cur.glowtmu = -1;
    }
    setdepthmask(cur, true);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
}

void renderalphageom(bool fogpass)
{
    alphavas.setsize(0);
    bool hasback = false;
    for(vtxarray *va = firstviewva(); va; va = nextviewva(va))
    {
        if(!keepsalpha(va) || isfogged(va, fogpass)) continue;
        alphavas.add(va);
        if(va->alphabacktris) hasback = true;
    }
    if(alphavas.empty()) return;
    updatelightmaptexs();
    resetbatches();
    renderstate cur;
    glEnableClientState(GL_VERTEX_ARRAY);
    glGetFloatv(GL_FOG_COLOR, cur.fogcolor);
    loop(side, 2)
    {
        if(!side && !hasback) continue;
        cur.alphaing = side ? 2 : 1;
        if(!side) glCullFace(GL_FRONT);
        renderalphaside(cur, fogpass, hasback);
        if(!side) glCullFace(GL_BACK);
    }
    setcolormask(cur, true, !fading);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, fading ? GL_FALSE : GL_TRUE);
    unbindbuffers();
    glDisableClientState(GL_VERTEX_ARRAY);
}
