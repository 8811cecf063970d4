// Post-processing: a script-defined chain of full-screen shader passes over
// ten texture binds (bind 0 is the finished frame) with a pool of
// screen-sized rectangle textures; and the Gaussian blur kernels with the
// selection of the blur shaders.
#include "cube.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "video.h"
#include "vslot.h"

#include "SDL.h"

namespace
{
    // With ten binds BINDMASK is (1 << 10) - 1 = 1023, so a mask cut with it has no bit that would
    // index past postfxbinds.
    enum { NUMBINDS = 10, BINDMASK = (1 << NUMBINDS) - 1, MAXPOSTFXSCALE = 16 };

    // One pooled texture, sized to the screen shifted right by scale and at least 1 x 1. used
    // holds the bind that currently owns the texture, or -1 while it is free to be handed out.
    struct postfxtex
    {
        GLuint id;
        int scale, used;
    };

    // inputs and freeinputs are masks with bit i standing for bind i. The binds in freeinputs are
    // released once the pass has drawn.
    struct postfxpass
    {
        Shader *shader;
        vec4 params;
        uint inputs, freeinputs;
        int outputbind, outputscale;
    };

    vector<postfxtex> postfxtexs;
    vector<postfxpass> postfxpasses;
    GLuint postfxfb = 0;
    int postfxw = 0, postfxh = 0;
    // Each entry is an index into postfxtexs, or -1 for an empty bind. Indices stay valid when the
    // pool grows, which pointers into the vector might not.
    int postfxbinds[NUMBINDS];

    Shader *blurshader[7][2], *blurrectshader[7][2];
    bool blurlooked[7][2], blurrectlooked[7][2];
}

int numpostfxpasses() { return postfxpasses.length(); }

// Drops the textures but keeps the pass list, so the chain carries on with fresh textures. The
// framebuffer object goes only on a full clean. The zeroed size makes the next renderpostfx record
// the screen size anew.
void cleanuppostfx(bool fullclean)
{
    if(fullclean && postfxfb)
    {
        glDeleteFramebuffers_(1, &postfxfb);
        postfxfb = 0;
    }
    loopv(postfxtexs) glDeleteTextures(1, &postfxtexs[i].id);
    postfxtexs.shrink(0);
    postfxw = postfxh = 0;
}

// Returns an index into the pool. The texture is still marked free, so the caller must set used
// before asking for another of the same scale, or it gets the same one twice.
int allocatepostfxtex(int scale)
{
    loopv(postfxtexs) if(postfxtexs[i].scale == scale && postfxtexs[i].used < 0) return i;
    postfxtex &t = postfxtexs.add();
    t.scale = scale;
    t.used = -1;
    glGenTextures(1, &t.id);
    createtexture(t.id, max(screen->w >> scale, 1), max(screen->h >> scale, 1), nullptr, 3, 1, GL_RGB,
                  GL_TEXTURE_RECTANGLE_ARB);
    return postfxtexs.length() - 1;
}

bool addpostfx(const char *name, int outputbind, int outputscale, uint inputs, uint freeinputs, const vec4 &params)
{
    // An empty name or missing rectangle textures fail silently; only an unknown shader is
    // reported.
    if(!hasTR || !*name) return false;
    Shader *s = useshaderbyname(name);
    if(!s)
    {
        conoutf(CON_ERROR, "no such postfx shader: %s", name);
        return false;
    }
    postfxpass &p = postfxpasses.add();
    p.shader = s;
    p.outputbind = outputbind;
    p.outputscale = outputscale;
    p.inputs = inputs;
    p.freeinputs = freeinputs;
    p.params = params;
    return true;
}

// Digits name the input binds. Those after '+' are kept after the pass and those after '-' are
// freed, with freeing as the initial state. For example "01+2" reads binds 0, 1 and 2 (inputs 7)
// and frees 0 and 1 (freeinputs 3). Other characters are ignored.
void addpostfx(const char *name, int bind, int scale, const char *inputs, float x, float y, float z, float w)
{
    uint inputmask = 0, freemask = 0;
    bool freeing = true;
    for(const char *c = inputs; *c; c++)
    {
        if(*c >= '0' && *c <= '9')
        {
            inputmask |= 1 << (*c - '0');
            if(freeing) freemask |= 1 << (*c - '0');
        }
        else if(*c == '+') freeing = false;
        else if(*c == '-') freeing = true;
    }
    // With no input string the pass reads bind 0 and frees it.
    if(!*inputs) inputmask = freemask = 1;
    // A scale past the bits of a screen size would shift out of range.
    addpostfx(name, clamp(bind, 0, NUMBINDS - 1), clamp(scale, 0, int(MAXPOSTFXSCALE)), inputmask & BINDMASK, freemask & BINDMASK,
              vec4(x, y, z, w));
}

void clearpostfx()
{
    postfxpasses.shrink(0);
    cleanuppostfx(false);
}

void setpostfx(const char *name, float x, float y, float z, float w)
{
    clearpostfx();
    if(*name) addpostfx(name, 0, 0, 1, 1, vec4(x, y, z, w));
}

// Puts the bind's texture back into the pool, where a later pass of the same scale can pick it up.
static void releasebind(int bind)
{
    if(postfxbinds[bind] >= 0) postfxtexs[postfxbinds[bind]].used = -1;
    postfxbinds[bind] = -1;
}

// Binds the pass's inputs to units 0, 1, ...; the extent is the size of
// the texture on unit 0.
static void bindinputs(const postfxpass &p, int &tw, int &th)
{
    int unit = 0;
    loopi(NUMBINDS)
    {
        // An empty bind takes up no unit, so the inputs after it move down by one.
        if(!(p.inputs & (1 << i)) || postfxbinds[i] < 0) continue;
        const postfxtex &t = postfxtexs[postfxbinds[i]];
        if(!unit)
        {
            tw = max(screen->w >> t.scale, 1);
            th = max(screen->h >> t.scale, 1);
        }
        glActiveTexture_(GL_TEXTURE0_ARB + unit++);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, t.id);
    }
    if(unit) glActiveTexture_(GL_TEXTURE0_ARB);
}

// The quad fills clip space from -1 to 1. Its texture coordinates run to tw and th rather than 1
// because rectangle textures are addressed in texels.
static void drawpostfxquad(int tw, int th)
{
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(tw, 0); glVertex2f(1, -1);
    glTexCoord2f(0, th); glVertex2f(-1, 1);
    glTexCoord2f(tw, th); glVertex2f(1, 1);
    glEnd();
}

static void runpass(const postfxpass &p, bool last, bool usefbo)
{
    int tex = -1, w = screen->w, h = screen->h;
    if(last)
    {
        if(usefbo) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    }
    else
    {
        // The target is taken while the inputs are still marked used, so a pass is not given a
        // texture it reads from.
        tex = allocatepostfxtex(p.outputscale);
        if(usefbo)
            glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, postfxtexs[tex].id, 0);
        w = max(screen->w >> postfxtexs[tex].scale, 1);
        h = max(screen->h >> postfxtexs[tex].scale, 1);
    }
    glViewport(0, 0, w, h);
    if(p.shader && p.shader->detailshader) p.shader->set();
    setlocalparamfv("params", SHPARAM_VERTEX, 0, p.params.v);
    setlocalparamfv("params", SHPARAM_PIXEL, 0, p.params.v);
    // These stay at the output size when no input is bound.
    int tw = w, th = h;
    bindinputs(p, tw, th);
    drawpostfxquad(tw, th);
    // Inputs are freed before the output bind is filled. The other way round, a pass that reads,
    // frees and writes bind 0 would throw away its own result.
    loopi(NUMBINDS) if(p.freeinputs & (1 << i)) releasebind(i);
    if(tex < 0) return;
    releasebind(p.outputbind);
    postfxbinds[p.outputbind] = tex;
    postfxtexs[tex].used = p.outputbind;
    // Without a framebuffer object the pass drew into the current buffer, so its lower left w x h
    // corner is copied into the texture.
    if(!usefbo)
    {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, postfxtexs[tex].id);
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, w, h);
    }
}

void renderpostfx()
{
    if(postfxpasses.empty() || !shaderpath()) return;
    // Pooled textures have the old screen's size baked in, so a resize discards them all.
    if(screen->w != postfxw || screen->h != postfxh)
    {
        cleanuppostfx(false);
        postfxw = screen->w;
        postfxh = screen->h;
    }
    loopi(NUMBINDS) postfxbinds[i] = -1;
    loopv(postfxtexs) postfxtexs[i].used = -1;
    // The finished frame is copied into a full-size texture that becomes bind 0.
    int frame = allocatepostfxtex(0);
    postfxbinds[0] = frame;
    postfxtexs[frame].used = 0;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, postfxtexs[frame].id);
    glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, screen->w, screen->h);
    // A lone pass draws straight to the screen and needs no framebuffer object.
    bool usefbo = hasFBO && postfxpasses.length() > 1;
    if(usefbo)
    {
        if(!postfxfb) glGenFramebuffers_(1, &postfxfb);
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, postfxfb);
    }
    // The value sent as "millis" is in seconds.
    float t = lastmillis / 1000.0f;
    setenvparamf("millis", SHPARAM_VERTEX, 1, t, t, t, 0);
    // The last pass goes to the screen, so its output bind and scale are not used.
    loopv(postfxpasses) runpass(postfxpasses[i], i + 1 == postfxpasses.length(), usefbo);
}

// ---------------------------------------------------------------------------
// Blur kernels

void setupblurkernel(int radius, float sigma, float *weights, float *offsets)
{
    // Both arrays need eight entries; a radius outside 1 to 7 leaves them untouched.
    if(radius < 1 || radius > 7) return;
    float s = sigma * 2 * radius, total = 1.0f / s;
    weights[0] = 1.0f / s;
    offsets[0] = 0;
    loopi(radius)
    {
        // With radius 1 and sigma 0.5, s is 1, w1 is 1 and w2 about 0.607. The fetch lands at 1 +
        // 0.607 / 1.607, about 1.38, and the weights normalise to about 0.237 for the centre and
        // 0.381 for each side.
        float w1 = float(exp(-(2 * i) * (2 * i) / (2 * s * s)) / s),
              w2 = float(exp(-(2 * i + 1) * (2 * i + 1) / (2 * s * s)) / s);
        weights[i + 1] = w1 + w2;
        offsets[i + 1] = 2 * i + 1 + w2 / (w1 + w2);
        // Counted twice because the fetch is made on both sides of the centre.
        total += 2 * (w1 + w2);
    }
    loopi(radius + 1) weights[i] /= total;
    for(int i = radius + 1; i <= 7; i++) weights[i] = offsets[i] = 0;
}

static Shader *blurshaderfor(int pass, int radius, GLenum target)
{
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    // References into the caches, so the name is looked up once per combination and even a null
    // result is remembered. Pass 1 with radius 3 on a rectangle target gives "blury3rect".
    Shader *&s = (rect ? blurrectshader : blurshader)[radius - 1][pass];
    bool &looked = (rect ? blurrectlooked : blurlooked)[radius - 1][pass];
    if(!looked)
    {
        defformatstring(name)("blur%c%d%s", pass ? 'y' : 'x', radius, rect ? "rect" : "");
        s = lookupshaderbyname(name);
        looked = true;
    }
    return s;
}

void setblurshader(int pass, int size, int radius, float *weights, float *offsets, GLenum target)
{
    if(radius < 1 || radius > 7 || pass < 0 || pass > 1 || size <= 0) return;
    Shader *s = blurshaderfor(pass, radius, target);
    if(s && s->detailshader && shaderpath()) s->set();
    float scale = 1.0f / size;
    setlocalparamf("weights", SHPARAM_PIXEL, 0, weights[0], weights[1], weights[2], weights[3]);
    setlocalparamf("weights2", SHPARAM_PIXEL, 2, weights[4], weights[5], weights[6], weights[7]);
    // a is the step along the blurred axis and b the centre offset, which setupblurkernel leaves
    // at 0; pass swaps them between x and y. The second and third offsets are sent as differences
    // from the one before, while the loop below sends offsets 4 to 7 whole.
    float a = offsets[1] * scale, b = offsets[0] * scale;
    setlocalparamf("offsets", SHPARAM_VERTEX, 1, pass ? b : a, pass ? a : b, (offsets[2] - offsets[1]) * scale,
                   (offsets[3] - offsets[2]) * scale);
    for(int i = 3; i < 7; i++)
    {
        defformatstring(name)("offset%d", i + 1);
        float o = offsets[i + 1] * scale;
        setlocalparamf(getshaderparamname(name), SHPARAM_PIXEL, i, pass ? b : o, pass ? o : b, 0, 0);
    }
}
