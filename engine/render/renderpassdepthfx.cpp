// The depth-effect target: the eye depth of the world geometry around soft
// particles and explosions, drawn into a colour texture that their shaders
// read to fade where they cut into the world. Precise formats keep one
// depth scaled by depthfxfpscale; 8-bit ones keep up to four ranges, one
// per channel, each starting at its owner's nearest depth, or one depth
// spread over three channels when filtering is off.
#include "effectpasses.h"
#include "environment.h"
#include "glcaps.h"
#include "particlesystem.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasstargets.h"
#include "renderstate.h"
#include "renderva.h"
#include "rendertarget.h"
#include "shader.h"
#include "vtxarray.h"

// Each frame's draw first gathers the ranges in shouldrender, then dorender writes the depth of
// the arrays that meet the soft box. Afterwards binddepthfxtex hands the texture to the effect
// shaders and binddepthfxparams gives them the factors that turn its channels back into depth.
// Writer and reader choose among the same three encodings, so a change to a scale, a channel or
// the choice itself has to be made on both sides. The settings for size, format and filtering drop
// the texture when changed.
static void depthfxchanged();
VARP(depthfx, 0, 1, 1);
// The side is a power of two: 7 gives 128 texels, 12 gives 4096.
VARFP(depthfxsize, 6, 7, 12, depthfxchanged());
VARFP(depthfxrect, 0, 0, 1, depthfxchanged());
VARFP(depthfxfilter, 0, 1, 1, depthfxchanged());
VARFP(fpdepthfx, 0, 0, 1, depthfxchanged());
VARFP(depthfxprecision, 0, 0, 1, depthfxchanged());
VARP(depthfxemuprecision, 0, 1, 1);
VARP(depthfxscale, 1, 64, 256);
VARP(depthfxfpscale, 1, 4096, 65536);
VAR(depthfxbias, 0, 1, 64);
VARP(blurdepthfx, 0, 1, 7);
VARP(blurdepthfxsigma, 1, 50, 200);
EXTVAR(debugdepthfx);
// What the particles read: the fade distances, the margin round the soft
// box, whether soft particles take part, and how finely the region is cut
// (2: one box per particle).
VARP(depthfxblend, 1, 16, 64);
VARP(depthfxpartblend, 1, 8, 64);
VAR(depthfxmargin, 0, 16, 64);
VAR(depthfxparts, 0, 1, 1);
VAR(depthfxscissor, 0, 2, 2);

// Owners and ranges run in parallel: entry i of both belongs to colour channel i, and only the
// first numdepthfxranges entries count.
void *depthfxowners[MAXDFXRANGES] = {};
float depthfxranges[MAXDFXRANGES] = {};
int numdepthfxranges = 0;
// The box starts inside out, its minimum beyond its maximum, so no array meets it until it has
// been filled.
vec depthfxmin(1e16f, 1e16f, 1e16f), depthfxmax(0, 0, 0);

// Set while the depth-effect target draws (the world passes read it).
bool depthfxing = false;

namespace
{
    bool shaderpath() { return renderpath != R_FIXEDFUNCTION; }

    // colorformats returns a pointer into this list by position, so the order of the entries
    // matters.
    const GLenum depthfxformats[] = { GL_FLOAT_R_NV, GL_RGB16F_ARB, GL_RGB16, GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, GL_NONE };

    bool highformat(GLenum fmt) { return fmt == GL_FLOAT_R_NV || fmt == GL_RGB16F_ARB || fmt == GL_RGB16; }

    // The found shader is kept in the caller's pointer; a failed lookup leaves it null and is
    // tried again on the next call.
    Shader *lookuponce(Shader *&s, const char *name)
    {
        if(!s) s = lookupshaderbyname(name);
        return s;
    }

    // The geometry inside the box, its depth written as colour by the
    // bound shader: scale and offset per channel.
    void renderdepthobstacles(const vec &bbmin, const vec &bbmax, float scale, const float *ranges, int numranges)
    {
        float scales[4] = { 0, 0, 0, 0 }, offsets[4] = { 0, 0, 0, 0 };
        static Shader *worldshader = nullptr, *splitshader = nullptr;
        Shader *s = nullptr;
        // The sign of numranges picks the encoding: negative splits one depth over that many
        // channels, zero writes the same depth to all four, and positive gives each range its own
        // channel. The ranges are read only in the last case, so the others may pass null.
        if(numranges < 0)
        {
            s = lookuponce(splitshader, "depthfxsplitworld");
            scales[0] = 1 / scale;
            // Each channel is 256 times finer than the one before: with scale 4096 and three
            // channels the factors are 1/4096, 1/16 and 16, and the fourth stays 0.
            for(int i = 1; i < min(-numranges, 4); i++) scales[i] = 256 * scales[i - 1];
        }
        else
        {
            s = lookuponce(worldshader, "depthfxworld");
            if(!numranges) loopi(4) scales[i] = 1 / scale;
            else loopi(min(numranges, 4))
            {
                scales[i] = 1 / scale;
                // The channel counts from its range's start: with scale 64 and a range at 100, a
                // depth of 132 gives 132 / 64 - 100 / 64 = 0.5.
                offsets[i] = -ranges[i] / scale;
            }
        }
        if(s) s->set();
        setlocalparamfv("depthscale", SHPARAM_VERTEX, 0, scales);
        setlocalparamfv("depthoffsets", SHPARAM_VERTEX, 1, offsets);
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        renderstate cur;
        cur.vbuf = 0;
        for(vtxarray *va = visibleva; va; va = va->next)
        {
            if(!va->texs || va->occluded != OCCLUDE_NOTHING) continue;
            // An array is skipped only when it lies wholly beyond one side of the box; one that
            // just touches it is drawn.
            if(va->o.x > bbmax.x || va->o.y > bbmax.y || va->o.z > bbmax.z || va->o.x + va->size < bbmin.x ||
               va->o.y + va->size < bbmin.y || va->o.z + va->size < bbmin.z)
                continue;
            if(cur.vbuf != va->vbuf) changevbuf(cur, RENDERPASS_Z, va);
            drawtris(va, 3 * va->tris, va->edata, va->minvert, va->maxvert);
            xtravertsva += va->verts;
            // Alpha faces count as obstacles too. Their indices follow the opaque and blended
            // ones, and the blended ones are left out.
            int alphas = 3 * (va->alphabacktris + va->alphafronttris);
            if(alphas > 0)
            {
                drawtris(va, alphas, va->edata + 3 * (va->tris + va->blendtris), va->minvert, va->maxvert);
                xtravertsva += alphas;
            }
        }
        if(hasVBO)
        {
            glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
            glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        forgetindexbuffer();
        glDisableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
    }

    struct depthfxtexture : rendertarget
    {
        const GLenum *colorformats() const override
        {
            // Entry 3 starts the 8-bit formats and is the fallback without float textures or
            // framebuffer objects. The single-channel float format also needs a rectangle texture
            // and no filtering.
            int entry = 3;
            if(hasTF && hasFBO)
            {
                if(fpdepthfx) entry = hasNVFB && texrect() && !filter() ? 0 : 1;
                else entry = depthfxprecision ? 2 : 3;
            }
            return depthfxformats + entry;
        }

        bool screenview() const override { return depthfxrect != 0; }
        bool texrect() const override { return depthfxrect && hasTR; }
        bool filter() const override { return depthfxfilter != 0; }

        bool highprecision() const { return highformat(colorfmt); }
        // Filtering would average neighbouring texels channel by channel, and split digits do not
        // survive that: where a fine channel wraps round, the mean is neither depth.
        bool emulatehighprecision() const { return depthfxemuprecision && !depthfxfilter; }

        bool shouldrender() override
        {
            // The ranges must be gathered before the test below and before dorender, which both
            // use them.
            finddepthfxranges();
            return (numdepthfxranges > 0 && !scissorempty()) || debugdepthfx;
        }

        bool dorender() override
        {
            // Texels that no geometry covers keep 1 in every channel, the far end of what an 8-bit
            // channel can hold.
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            depthfxing = true;
            // A nonzero value also makes candepthfx refuse, so the texture cannot be bound for
            // reading while it is being drawn.
            refracting = -1;
            float scale = depthfxscale;
            const float *ranges = depthfxranges;
            int n = numdepthfxranges;
            // This asks for the format the texture really has, not the one the settings request,
            // so an 8-bit texture never gets the single-depth encoding.
            if(highprecision())
            {
                scale = depthfxfpscale;
                ranges = nullptr;
                n = 0;
            }
            else if(emulatehighprecision())
            {
                scale = depthfxfpscale;
                ranges = nullptr;
                n = -3;
            }
            renderdepthobstacles(depthfxmin, depthfxmax, scale, ranges, n);
            refracting = 0;
            depthfxing = false;
            return numdepthfxranges > 0;
        }

        void outline(float x1, float y1, float x2, float y2, int w, int h) const
        {
            if(flipdebug())
            {
                // Mirroring swaps the ends as well as their signs, so y1 stays the lower one: -0.5
                // and 0.25 become -0.25 and 0.5.
                swap(y1, y2);
                y1 = -y1;
                y2 = -y2;
            }
            glBegin(GL_LINE_LOOP);
            glVertex2f((x1 + 1) / 2 * w, (1 - y1) / 2 * h);
            glVertex2f((x2 + 1) / 2 * w, (1 - y1) / 2 * h);
            glVertex2f((x2 + 1) / 2 * w, (1 - y2) / 2 * h);
            glVertex2f((x1 + 1) / 2 * w, (1 - y2) / 2 * h);
            glEnd();
        }

        void dodebug(int w, int h) override
        {
            if(numdepthfxranges <= 0) return;
            bool textured = glIsEnabled(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_2D);
            if(rtscissor && !scissorempty())
            {
                glColor3f(0, 1, 0);
                outline(scissorx1, scissory1, scissorx2, scissory2, w, h);
            }
            if(blurtile)
            {
                glColor3f(0, 0, 1);
                eachtilerun([&](float x1, float y1, float x2, float y2) { outline(x1, y1, x2, y2, w, h); });
            }
            glColor3f(1, 1, 1);
            if(textured) glEnable(GL_TEXTURE_2D);
        }

    };

    depthfxtexture depthfxtex;

    bool candepthfx() { return shaderpath() && !reflecting && !refracting && depthfx && depthfxtex.rendertex && numdepthfxranges > 0; }
}

static void depthfxchanged() { cleanupdepthfx(); }

void drawdepthfxtex()
{
    if(!depthfx || !shaderpath()) return;
    // The colours written are depths, and fog would blend its own colour into them.
    glDisable(GL_FOG);
    depthfxtex.render(1 << depthfxsize, 1 << depthfxsize, blurdepthfx, blurdepthfxsigma / 100.0f);
    glEnable(GL_FOG);
}

int viewdepthfxtex()
{
    return depthfx ? depthfxtex.debug() : 0;
}

void cleanupdepthfx() { depthfxtex.cleanup(true); }

bool depthfxhastexture() { return depthfxtex.rendertex != 0; }
bool depthfxrectangle() { return depthfxtex.target == GL_TEXTURE_RECTANGLE_ARB; }
bool depthfxhighprecision() { return depthfxtex.highprecision(); }
bool depthfxemulateprecision() { return depthfxtex.emulatehighprecision(); }
bool depthfxaddscissor(const vec &center, float radius) { return depthfxtex.addscissorbox(center, radius); }
bool depthfxaddscissor(const vec &bbmin, const vec &bbmax) { return depthfxtex.addscissorbox(bbmin, bbmax); }
float depthfxeyedepth(const vec &p) { return depthfxtex.eyedepth(p); }
const rendertarget &depthfxtarget() { return depthfxtex; }

bool binddepthfxtex()
{
    if(!candepthfx()) return false;
    glActiveTexture_(GL_TEXTURE2_ARB);
    glBindTexture(depthfxtex.target, depthfxtex.rendertex);
    // Unit 0 is made active again so that later texture binds do not land on the effect's unit.
    glActiveTexture_(GL_TEXTURE0_ARB);
    const rendertarget &t = depthfxtex;
    // Rectangle textures are addressed in texels and others from 0 to 1: half of a 96-texel view
    // in a 128-texel texture is 48 or 0.375.
    if(t.target == GL_TEXTURE_RECTANGLE_ARB) setenvparamf("depthfxview", SHPARAM_VERTEX, 6, t.vieww / 2.0f, t.viewh / 2.0f);
    else setenvparamf("depthfxview", SHPARAM_VERTEX, 6, t.vieww / 2.0f / t.texw, t.viewh / 2.0f / t.texh);
    return true;
}

void binddepthfxparams(float blend, float minblend, bool allow, void *owner)
{
    // Written this way, the test also turns away a blend that is not a number, so every division
    // below has a positive divisor.
    if(!candepthfx() || !(blend > 0)) return;
    // These values stay when the effect has no depth to read: a scale of 0 and an offset of -1,
    // whatever its own depth.
    float params[4] = { 0, -1, 0, minblend };
    if(depthfxtex.highprecision())
    {
        if(allow)
        {
            params[0] = 1 / blend;
            // This undoes the writer's scale: with depthfxfpscale 4096 and blend 16, a depth of
            // 1000 is stored as 1000 / 4096 and times 256 gives 62.5, which is 1000 / 16.
            params[1] = 0;
            params[2] = depthfxfpscale / blend;
        }
    }
    else
    {
        float select[4] = { 0, 0, 0, 0 };
        if(!depthfxemuprecision || depthfxfilter)
        {
            loopi(min(numdepthfxranges, int(MAXDFXRANGES))) if(depthfxowners[i] == owner)
            {
                select[i] = depthfxscale / blend;
                params[0] = 1 / blend;
                // With scale 64, blend 16, range 100 and bias 1, world depth 132 reads 0.5 * 4 = 2
                // and an effect at 120 gets 7.5 - 6.1875 = 1.3125. They differ by 11 / 16, the gap
                // of 12 less the bias.
                params[1] = -(depthfxranges[i] - depthfxbias) / blend;
                break;
            }
        }
        else if(allow)
        {
            // The weights cancel the writer's factors of 1, 256 and 65536: with depthfxfpscale
            // 4096 and blend 16 they are 256, 1 and 1/256.
            float s = depthfxfpscale / blend;
            select[0] = s;
            select[1] = s / 256;
            select[2] = s / 65536;
            params[0] = 1 / blend;
            params[1] = 0;
        }
        setlocalparamfv("depthfxselect", SHPARAM_PIXEL, 6, select);
    }
    setlocalparamfv("depthfxparams", SHPARAM_VERTEX, 5, params);
    setlocalparamfv("depthfxparams", SHPARAM_PIXEL, 5, params);
}
