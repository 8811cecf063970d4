// The batch list of a geometry pass: the element sets of many vertex
// arrays sorted by the state they need (buffer, shader, texture, lightmap,
// environment map, scroll dimension), with sets of equal state chained, so
// that drawing the list changes each piece of state only once per run.
#include "cube.h"
#include "editor.h"
#include "environment.h"
#include "glcaps.h"
#include "lighting.h"
#include "octa.h"
#include "rendercull.h"
#include "renderenv.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderstate.h"
#include "renderva.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"
#include "vtxarray.h"

static vector<geombatch> geombatches;
static int firstbatch = -1, numbatches = 0;

geombatch::geombatch(const elementset &es, ushort *edata, vtxarray *va)
    : es(&es), vslot(&lookupvslot(es.texture, true)), edata(edata), va(va), next(-1), batch(-1)
{}

int geombatch::compare(const geombatch &b) const
{
    if(va->vbuf != b.va->vbuf) return va->vbuf < b.va->vbuf ? -1 : 1;
    if(shaderpath())
    {
        if(va->dynlightmask != b.va->dynlightmask) return va->dynlightmask < b.va->dynlightmask ? -1 : 1;
        Shader *s = vslot->slot ? vslot->slot->shader : nullptr, *t = b.vslot->slot ? b.vslot->slot->shader : nullptr;
        if(s != t) return s < t ? -1 : 1;
        int np = vslot->slot ? vslot->slot->params.length() : 0, nq = b.vslot->slot ? b.vslot->slot->params.length() : 0;
        if(np != nq) return np < nq ? -1 : 1;
    }
    if(es->texture != b.es->texture) return es->texture < b.es->texture ? -1 : 1;
    if(es->lmid != b.es->lmid) return es->lmid < b.es->lmid ? -1 : 1;
    if(es->envmap != b.es->envmap) return es->envmap < b.es->envmap ? -1 : 1;
    if(es->dim != b.es->dim) return es->dim < b.es->dim ? -1 : 1;
    return 0;
}

void resetbatches()
{
    geombatches.setsize(0);
    firstbatch = -1;
    numbatches = 0;
}

int numqueuedbatches() { return numbatches; }

// The sets of the record's kind: opaque, back transparent, or back and
// front transparent, and where their indices start.
static int defaultsets(renderstate &cur, vtxarray *va, elementset *&texs, ushort *&edata)
{
    texs = va->eslist;
    edata = va->edata;
    if(!cur.alphaing) return va->texs;
    texs += va->texs + va->blends;
    edata += 3 * (va->tris + va->blendtris);
    return va->alphaback + (cur.alphaing > 1 ? va->alphafront : 0);
}

void mergetexs(renderstate &cur, vtxarray *va, elementset *texs, int numtexs, ushort *edata)
{
    if(!texs) numtexs = defaultsets(cur, va, texs, edata);
    if(firstbatch < 0)
    {
        firstbatch = geombatches.length();
        numbatches = numtexs;
        loopi(numtexs - 1)
        {
            geombatches.add(geombatch(texs[i], edata, va)).next = i + 1 + firstbatch;
            edata += texs[i].length[1];
        }
        if(numtexs > 0) geombatches.add(geombatch(texs[numtexs - 1], edata, va));
        return;
    }
    int prevbatch = -1, curbatch = firstbatch;
    loopi(numtexs)
    {
        int index = geombatches.length();
        geombatches.add(geombatch(texs[i], edata, va));
        edata += texs[i].length[1];
        int dir = -1;
        while(curbatch >= 0)
        {
            dir = geombatches[index].compare(geombatches[curbatch]);
            if(dir <= 0) break;
            prevbatch = curbatch;
            curbatch = geombatches[curbatch].next;
        }
        geombatch &b = geombatches[index];
        if(!dir && curbatch >= 0)
        {
            geombatch &c = geombatches[curbatch];
            if(c.batch < 0)
            {
                // The new set heads the chain in the listed one's place.
                b.batch = curbatch;
                b.next = c.next;
                if(prevbatch < 0) firstbatch = index;
                else geombatches[prevbatch].next = index;
                curbatch = index;
            }
            else
            {
                int last = curbatch;
                while(geombatches[last].batch >= 0) last = geombatches[last].batch;
                geombatches[last].batch = index;
            }
        }
        else
        {
            b.next = curbatch;
            if(prevbatch < 0) firstbatch = index;
            else geombatches[prevbatch].next = index;
            prevbatch = index;
            numbatches++;
        }
    }
}

// ---------------------------------------------------------------------------
// Slot and batch state

static Texture *diffusetexture(Slot &slot)
{
    return slot.sts.length() && slot.sts[0].t ? slot.sts[0].t : notexture;
}

static GLuint firsttexture(Slot &slot)
{
    Texture *t = diffusetexture(slot);
    return t ? t->id : 0;
}

static Texture *firstlayer(Slot &slot, int type)
{
    loopv(slot.sts) if(slot.sts[i].type == type && slot.sts[i].combined < 0) return slot.sts[i].t;
    return nullptr;
}

void disableglow(renderstate &cur)
{
    if(cur.glowtmu < 0) return;
    glActiveTexture_(GL_TEXTURE0_ARB + cur.glowtmu);
    glDisable(cur.envscale.x ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_2D);
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
    cur.mtglow = false;
}

static void changecolor(renderstate &cur, int pass, VSlot &vslot)
{
    const vec &c = vslot.colorscale;
    bool white = c.x == 1 && c.y == 1 && c.z == 1;
    bool waswhite = cur.colorscale.x == 1 && cur.colorscale.y == 1 && cur.colorscale.z == 1;
    // With the caustics folded in, the colour scale tints them on their
    // second unit, before the diffuse texture multiplies them.
    if(white)
    {
        if(cur.causticstmu >= 0) setuptmu(cur.causticstmu + 1, "= P");
        else if(pass == RENDERPASS_LIGHTMAP) setuptmu(cur.diffusetmu, "= T");
    }
    else if(waswhite)
    {
        if(cur.causticstmu >= 0) setuptmu(cur.causticstmu + 1, "C * P");
        else if(pass == RENDERPASS_LIGHTMAP) setuptmu(cur.diffusetmu, "C * T");
        if(cur.mtglow && !cur.envscale.x && cur.glowcolor != vec(1, 1, 1))
        {
            cur.glowcolor = vec(-1, -1, -1);
            disableglow(cur);
        }
    }
    cur.colorscale = c;
    loopk(3) cur.color[k] = c[k];
}

static void skip(renderstate &cur, VSlot &vslot, int kind)
{
    cur.skipped |= 1 << kind;
    vslot.skipped |= 1 << kind;
}

static vec pulsedglow(VSlot &vslot)
{
    vec c = vslot.glowcolor;
    if(vslot.pulseglowspeed)
    {
        float k = fabs(2 * (lastmillis * vslot.pulseglowspeed - floor(lastmillis * vslot.pulseglowspeed)) - 1);
        c.add(vec(vslot.pulseglowcolor).sub(c).mul(k));
    }
    return c;
}

// The glow unit back from reflecting a cube map to a 2D glow texture; the
// glow unit is left active.
static void glowfromreflection(renderstate &cur)
{
    activeunit(cur.glowtmu);
    cleanupreflection();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    if(hasMT) glClientActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
    cur.mtglow = true;
    cur.envscale.x = 0;
}

static void changeglow(renderstate &cur, int pass, Slot &slot, VSlot &vslot)
{
    vec c = pulsedglow(vslot);
    if(pass == RENDERPASS_GLOW)
    {
        if(cur.glowcolor != c) glColor4f(c.x, c.y, c.z, 1);
    }
    else if(cur.glowcolor == c && !cur.envscale.x)
    {
        if(!cur.mtglow)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + cur.glowtmu);
            glEnable(GL_TEXTURE_2D);
            cur.mtglow = true;
        }
    }
    else
    {
        bool white = c == vec(1, 1, 1);
        bool colourscaled = cur.colorscale != vec(1, 1, 1);
        if(!white && ((!hasTE3 && !hasTE4) || colourscaled))
        {
            skip(cur, vslot, TEX_GLOW);
            return;
        }
        glActiveTexture_(GL_TEXTURE0_ARB + cur.glowtmu);
        // A unit that reflected a cube map holds the reflection's
        // combiner, whatever glow colour it had before.
        bool reflected = cur.envscale.x != 0;
        if(white) setuptmu(cur.glowtmu, "P + T", "= Pa");
        else if(cur.glowcolor == vec(1, 1, 1) || reflected)
        {
            setuptmu(cur.glowtmu, hasTE3 ? "TPC3" : "TCP14", "= Pa");
            glColor4f(c.x, c.y, c.z, cur.color[3]);
        }
        if(reflected) glowfromreflection(cur);
        else if(!cur.mtglow)
        {
            glEnable(GL_TEXTURE_2D);
            cur.mtglow = true;
        }
    }
    Texture *glow = firstlayer(slot, TEX_GLOW);
    if(glow) bindunit(cur, cur.glowtmu, glow->id);
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
    cur.glowcolor = c;
}

// ---------------------------------------------------------------------------
// The fixed path's environment map

// A slot whose shader reflects a cube map, marked for the fixed path, with
// cube maps and a unit besides the diffuse one.
static bool ffenvslot(Slot &slot)
{
    return slot.shader && slot.shader->type & SHADER_ENVMAP && slot.ffenv && hasCM && maxtmus >= 2 && envpass;
}

static bool uniformscale(const vec &e) { return e.x == e.y && e.y == e.z; }

static void bindcubemap(renderstate &cur, GLuint id) { bindunit(cur, cur.glowtmu, id, GL_TEXTURE_CUBE_MAP_ARB); }

// The slot's own cube map, when it has an environment layer.
static bool slotcubemap(Slot &slot, GLuint &id)
{
    if(!(slot.texmask & (1 << TEX_ENVMAP))) return false;
    Texture *t = firstlayer(slot, TEX_ENVMAP);
    id = t ? t->id : 0;
    return true;
}

// Lightmap pass: the glow unit interpolates from the lit diffuse colour
// towards the cube map by the primary alpha, which carries the scale; so
// only a scale equal in all channels can be drawn here. A slot that glows
// too would find the unit switched off for its glow, so both go to their
// multipasses.
static void reflectonglowunit(renderstate &cur, Slot &slot, VSlot &vslot)
{
    const vec &e = vslot.envscale;
    if(slot.texmask & (1 << TEX_GLOW))
    {
        skip(cur, vslot, TEX_GLOW);
        skip(cur, vslot, TEX_ENVMAP);
        return;
    }
    if(cur.causticstmu >= 0 || !uniformscale(e) || !e.x)
    {
        skip(cur, vslot, TEX_ENVMAP);
        return;
    }
    activeunit(cur.glowtmu);
    if(!cur.envscale.x)
    {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        setuptmu(cur.glowtmu, "T , P @ Pa", "= Pa");
        setupreflection();
        cur.envscale.x = -1;
        cur.mtglow = true;
        cur.mttexgen = false;
    }
    else if(!cur.mtglow)
    {
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        cur.mtglow = true;
    }
    if(cur.envscale.x != e.x)
    {
        cur.envscale.x = e.x;
        cur.color[3] = e.x;
        setcolor(cur);
    }
    GLuint id;
    if(slotcubemap(slot, id)) bindcubemap(cur, id);
    activeunit(cur.diffusetmu);
}

// Environment pass: the reflection is blended over the lit geometry by the
// scale: in the primary alpha when it is the same in all channels or when
// the diffuse alpha must mask it (the mean of the channels' extremes then),
// else per channel through the constant blend colour.
static void envblend(renderstate &cur, const vec &e, bool masked)
{
    if(cur.envscale == e) return;
    bool wasuniform = uniformscale(cur.envscale);
    if(uniformscale(e) || !hasBC || masked)
    {
        if(!wasuniform) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        float a = uniformscale(e) ? e.x : (min(e.x, min(e.y, e.z)) + max(e.x, max(e.y, e.z))) / 2;
        cur.color[0] = cur.color[1] = cur.color[2] = 1;
        cur.color[3] = a;
        setcolor(cur);
        cur.envscale = vec(a, a, a);
        return;
    }
    if(wasuniform) glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ONE_MINUS_CONSTANT_COLOR_EXT);
    glBlendColor_(e.x, e.y, e.z, 1);
    cur.envscale = e;
}

static void reflectinenvpass(renderstate &cur, Slot &slot, VSlot &vslot, const geombatch *b)
{
    Texture *diffuse = diffusetexture(slot);
    bool masked = diffuse && diffuse->bpp > 3;
    envblend(cur, vslot.envscale, masked);
    if(masked != cur.specmask)
    {
        if(masked) glEnable(GL_TEXTURE_2D);
        else glDisable(GL_TEXTURE_2D);
        cur.specmask = masked;
    }
    GLuint id = 0;
    if(b ? b->es->envmap != EMID_CUSTOM : slotcubemap(slot, id))
        bindcubemap(cur, b ? lookupenvmap(b->es->envmap) : id);
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
}

// An element set's own cube map (a custom one is the slot's) comes with
// its batch; without a batch, the slot's.
static void changeenv(renderstate &cur, int pass, Slot &slot, VSlot &vslot, const geombatch *b)
{
    if(pass == RENDERPASS_LIGHTMAP) reflectonglowunit(cur, slot, vslot);
    else if(pass == RENDERPASS_ENVMAP) reflectinenvpass(cur, slot, vslot, b);
}

// Shader path: the colour scale (and transparency) of the slot and its
// extra layers on the units after the lightmap's.
static void shaderslotstate(renderstate &cur, Slot &slot, VSlot &vslot)
{
    if(!cur.alphaing)
    {
        if(cur.colorscale != vslot.colorscale)
        {
            cur.colorscale = vslot.colorscale;
            setenvparamf("colorparams", SHPARAM_PIXEL, 6, 2 * vslot.colorscale.x, 2 * vslot.colorscale.y,
                         2 * vslot.colorscale.z, 1);
        }
    }
    else
    {
        float a = cur.alphaing == 1 ? vslot.alphaback : vslot.alphafront;
        if(cur.colorscale != vslot.colorscale || cur.alphascale != a)
        {
            cur.colorscale = vslot.colorscale;
            cur.alphascale = a;
            setenvparamf("colorparams", SHPARAM_PIXEL, 6, 2 * a * vslot.colorscale.x, 2 * a * vslot.colorscale.y,
                         2 * a * vslot.colorscale.z, a);
            GLfloat fog[4] = { cur.fogcolor[0] * a, cur.fogcolor[1] * a, cur.fogcolor[2] * a, cur.fogcolor[3] };
            glFogfv(GL_FOG_COLOR, fog);
        }
    }
    int lastunit = lastslotunit();
    int unit = cur.lightmaptmu + 1 + (slot.shader && slot.shader->type & SHADER_NORMALSLMS ? 1 : 0), envunit = -1;
    if(slot.shader && slot.shader->type & SHADER_ENVMAP) envunit = unit++;
    loopv(slot.sts)
    {
        Slot::Tex &t = slot.sts[i];
        if(t.type == TEX_DIFFUSE || t.combined >= 0) continue;
        if(t.type == TEX_ENVMAP)
        {
            if(envunit >= 0 && envunit <= lastunit && t.t) bindunit(cur, envunit, t.t->id, GL_TEXTURE_CUBE_MAP_ARB);
            continue;
        }
        Texture *tex = t.t ? t.t : notexture;
        bindunit(cur, min(unit, lastunit), tex ? tex->id : 0);
        unit++;
    }
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
}

// Fixed path: the colour scale, transparency and the glow unit.
static void fixedslotstate(renderstate &cur, int pass, Slot &slot, VSlot &vslot)
{
    if(pass == RENDERPASS_LIGHTMAP || pass == RENDERPASS_COLOR)
    {
        bool changed = false;
        if(cur.colorscale != vslot.colorscale)
        {
            changecolor(cur, pass, vslot);
            changed = true;
        }
        if(cur.alphaing)
        {
            float a = cur.alphaing == 1 ? vslot.alphaback : vslot.alphafront;
            if(cur.alphascale != a)
            {
                cur.alphascale = a;
                cur.color[3] = a;
                changed = true;
            }
        }
        if(changed) setcolor(cur);
        vslot.skipped = 0;
    }
    else if(pass == RENDERPASS_DYNLIGHT && cur.colorscale != vslot.colorscale)
    {
        cur.colorscale = vslot.colorscale;
        vec c = vec(cur.lightcolor).mul(vslot.colorscale);
        glColor3f(c.x, c.y, c.z);
    }
    if((pass == RENDERPASS_LIGHTMAP || pass == RENDERPASS_ENVMAP) && ffenvslot(slot))
    {
        if(cur.glowtmu < 0) skip(cur, vslot, TEX_ENVMAP);
        else changeenv(cur, pass, slot, vslot, nullptr);
    }
    else if(!(slot.texmask & (1 << TEX_GLOW)))
    {
        if(cur.mtglow) disableglow(cur);
        return;
    }
    else if(pass == RENDERPASS_LIGHTMAP || pass == RENDERPASS_COLOR)
    {
        if(cur.glowtmu < 0) skip(cur, vslot, TEX_GLOW);
        else changeglow(cur, pass, slot, vslot);
    }
    else if(pass == RENDERPASS_GLOW && vslot.skipped & (1 << TEX_GLOW)) changeglow(cur, pass, slot, vslot);
    if(cur.mtglow && vslot.skipped) disableglow(cur);
}

static void changeslottmus(renderstate &cur, int pass, Slot &slot, VSlot &vslot)
{
    if(pass == RENDERPASS_LIGHTMAP || pass == RENDERPASS_COLOR || pass == RENDERPASS_ENVMAP ||
       pass == RENDERPASS_DYNLIGHT)
        bindunit(cur, cur.diffusetmu, firsttexture(slot));
    if(shaderpath()) shaderslotstate(cur, slot, vslot);
    else if(pass != RENDERPASS_GLOW || slot.texmask & (1 << TEX_GLOW)) fixedslotstate(cur, pass, slot, vslot);
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
}

static void changebatchtmus(renderstate &cur, const geombatch &b)
{
    int lmid = b.es->lmid;
    if(brightengeom && (lmid < LMID_RESERVED || (fullbright && editmode))) lmid = LMID_BRIGHT;
    bindunit(cur, cur.lightmaptmu, lightmaptexture(lmid));
    Slot &slot = b.vslot->slot ? *b.vslot->slot : dummyslot;
    int type = slot.shader ? slot.shader->type : 0;
    bool envmapped = type & SHADER_ENVMAP && b.es->envmap != EMID_CUSTOM;
    if(shaderpath())
    {
        int unit = cur.lightmaptmu + 1;
        if(type & SHADER_NORMALSLMS)
        {
            if(lmid + 1 < lightmaptexs.length()) bindunit(cur, min(unit, lastslotunit()), lightmaptexture(lmid + 1));
            unit++;
        }
        // The same unit the slot change gives the slot's own cube map.
        if(envmapped && unit <= lastslotunit())
            bindunit(cur, unit, lookupenvmap(b.es->envmap), GL_TEXTURE_CUBE_MAP_ARB);
    }
    else if(envmapped && cur.envscale.x) bindcubemap(cur, lookupenvmap(b.es->envmap));
    glActiveTexture_(GL_TEXTURE0_ARB + cur.diffusetmu);
    if(cur.dynlightmask != b.va->dynlightmask)
    {
        cur.visibledynlights = setdynlights(b.va);
        cur.dynlightmask = b.va->dynlightmask;
    }
}

// The shader that draws a slot into the glare scene when the slot's shader
// has no glare variant: blended layers, transparent faces and the rest each
// have their own, looked up once.
static Shader *noglareshader(const renderstate &cur)
{
    static Shader *world = nullptr, *blend = nullptr, *alpha = nullptr;
    Shader *&s = cur.blending ? blend : cur.alphaing ? alpha : world;
    const char *name = cur.blending ? "noglareblendworld" : cur.alphaing ? "noglarealphaworld" : "noglareworld";
    if(!s) s = lookupshaderbyname(name);
    return s;
}

// Shader path: the slot's shader, or its variant for the glare scene, a
// fading water view, shadowed triangles or the current dynamic lights. A
// row without a valid variant at or below the column falls back.
static void changeshader(renderstate &cur, Shader *s, Slot &slot, VSlot &vslot, bool shadowed)
{
    if(!s || !s->detailshader) return;
    Shader *d = s->detailshader;
    if(glaring)
    {
        int col = s->hasoption(4) ? cur.visibledynlights : cur.blending ? 1 : 0;
        s->setvariant(col, 4, slot, vslot, noglareshader(cur));
    }
    else if(fading && !cur.blending && !cur.alphaing)
        s->setvariant(cur.visibledynlights, shadowed ? 3 : 2, slot, vslot, d);
    else if(shadowed) s->setvariant(cur.visibledynlights, 1, slot, vslot, d);
    else if(!cur.visibledynlights) s->set(slot, vslot);
    else s->setvariant(cur.visibledynlights - 1, 0, slot, vslot, d);
}

// ---------------------------------------------------------------------------
// Drawing

// A slot made without a shader (not through the texture command) is drawn
// with the standard world shader, not with whatever happens to be bound.
static Shader *slotshader(const geombatch &b)
{
    Shader *s = b.vslot->slot ? b.vslot->slot->shader : nullptr;
    return s ? s : stdworldshader;
}

static void renderbatch(renderstate &cur, int pass, geombatch &b)
{
    Shader *s = slotshader(b);
    bool started = false;
    int rest = -1;
    for(int i = int(&b - geombatches.getbuf()); i >= 0; i = geombatches[i].batch)
    {
        geombatch &c = geombatches[i];
        const elementset &es = *c.es;
        int n = c.va->shadowed ? es.length[0] : es.length[1];
        if(n > 0)
        {
            if(!started)
            {
                if(shaderpath()) changeshader(cur, s, *cur.slot, *cur.vslot, false);
                gbatches++;
                started = true;
            }
            ushort minvert = es.minvert[0], maxvert = es.maxvert[0];
            if(!c.va->shadowed)
            {
                minvert = min(minvert, es.minvert[1]);
                maxvert = max(maxvert, es.maxvert[1]);
            }
            drawtris(c.va, n, c.edata, minvert, maxvert);
            vtris += n / 3;
        }
        if(rest < 0 && es.length[1] > n) rest = i;
    }
    if(rest < 0) return;
    started = false;
    for(int i = rest; i >= 0; i = geombatches[i].batch)
    {
        geombatch &c = geombatches[i];
        const elementset &es = *c.es;
        if(!c.va->shadowed || es.length[1] <= es.length[0]) continue;
        if(!started)
        {
            if(shaderpath()) changeshader(cur, s, *cur.slot, *cur.vslot, true);
            gbatches++;
            started = true;
        }
        int n = es.length[1] - es.length[0];
        drawtris(c.va, n, c.edata + es.length[0], es.minvert[1], es.maxvert[1]);
        vtris += n / 3;
    }
}

static bool needstexgen(const renderstate &cur, const geombatch &b)
{
    return cur.texgendim != b.es->dim || (b.es->dim <= 2 && cur.texgenvslot != b.vslot) ||
           (!shaderpath() && !cur.mttexgen && cur.mtglow && !cur.envscale.x);
}

void renderbatches(renderstate &cur, int pass)
{
    cur.slot = nullptr;
    cur.vslot = nullptr;
    if(firstbatch >= 0)
    {
        setdepthmask(cur, !cur.alphaing);
        if(!cur.colormask) setcolormask(cur, true, !cur.alphaing);
    }
    for(int i = firstbatch; i >= 0; i = geombatches[i].next)
    {
        geombatch &b = geombatches[i];
        if(cur.vbuf != b.va->vbuf) changevbuf(cur, pass, b.va);
        if(cur.vslot != b.vslot)
        {
            Slot &slot = b.vslot->slot ? *b.vslot->slot : dummyslot;
            changeslottmus(cur, pass, slot, *b.vslot);
            cur.slot = &slot;
            cur.vslot = b.vslot;
            if(needstexgen(cur, b)) changetexgen(cur, b.es->dim, slot, *b.vslot);
        }
        else if(cur.texgendim != b.es->dim) changetexgen(cur, b.es->dim, *cur.slot, *b.vslot);
        if(pass == RENDERPASS_LIGHTMAP) changebatchtmus(cur, b);
        else if(pass == RENDERPASS_ENVMAP) changeenv(cur, pass, *cur.slot, *b.vslot, &b);
        renderbatch(cur, pass, b);
    }
    if(pass == RENDERPASS_LIGHTMAP && cur.mtglow) disableglow(cur);
    resetbatches();
}
