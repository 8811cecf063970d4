// The textures the water views render into: square, one reflection and one
// refraction per slot, all attached in turn to one frame buffer with one
// depth buffer. Drivers differ in which formats a frame buffer accepts, so
// the first format that completes is remembered and the rest never tried
// again.
#include "waterplanes.h"
#include "environment.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"
#include "video.h"

// Creates on demand the textures that water planes and the waterfall view are drawn into, and
// frees them when a water setting changes. The two gen functions fill only slots whose id is zero,
// and genwatertex builds the shared buffers along with the first texture that needs them. Cleaning
// deletes textures and buffers and zeroes their ids, which makes the next request rebuild them,
// while the colour formats already found are kept. Size follows the settings, the viewport and the
// hardware limit.
static void changedwaterviews()
{
    cleanreflections();
    preloadwatershaders();
}

VARFP(waterreflect, 0, 1, 1, changedwaterviews());
VARFP(waterrefract, 0, 1, 1, changedwaterviews());
VARFP(waterfade, 0, 1, 1, changedwaterviews());
VARFP(waterfallrefract, 0, 0, 1, changedwaterviews());
VARFP(waterenvmap, 0, 1, 1, changedwaterviews());
// An exponent: 6 to 10 gives sides of 64 to 1024 texels, and the default 8 gives 256.
VARFP(reflectsize, 6, 8, 10, cleanreflections());

namespace
{
    GLuint reflectionfb = 0, reflectiondb = 0;
    // Zero means not found yet. The depth pair describes the current reflectiondb and is reset
    // whenever a new one is generated.
    GLenum reflectfmt = 0, refractfmt = 0, depthfmt = 0, stencilfmt = 0;
    // The alpha choice refractfmt was found under; genwatertex drops that format when the choice
    // changes.
    bool usingalpha = false;

    // Order matters: genwatertex starts at index 2 to skip the formats with alpha, and the final 0
    // ends the search.
    const GLenum colorfmts[] = { GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0 };
    const GLenum depthfmts[] = { GL_DEPTH_STENCIL_EXT, GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_COMPONENT24,
                                 GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32, 0 };
    // The first entries of depthfmts carry stencil.
    const int STENCILFMTS = 2;

    bool complete() { return glCheckFramebufferStatus_(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

    // The first colour format from start on that completes the frame buffer
    // with tex, or 0 when none does (tex keeps the last one tried).
    GLenum findcolorfmt(GLuint tex, int size, const void *pixels, int start)
    {
        for(int i = start; colorfmts[i]; i++)
        {
            createtexture(tex, size, size, pixels, 3, 1, colorfmts[i]);
            if(!hasFBO) return colorfmts[i];
            glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
            if(complete()) return colorfmts[i];
        }
        return 0;
    }

    // Passing 0 for stencil detaches what an earlier attempt left there, so a depth-only format is
    // not tested with a stale stencil attachment.
    void attachdepth(GLenum fmt, bool stencil)
    {
        glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, reflectiondb);
        glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   stencil ? reflectiondb : 0);
    }

    void finddepthfmt(int size)
    {
        // Without packed depth-stencil support the search begins at index 2, GL_DEPTH_COMPONENT24.
        int start = hasstencil && hasDS ? 0 : STENCILFMTS;
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, reflectiondb);
        for(int i = start; depthfmts[i]; i++)
        {
            glRenderbufferStorage_(GL_RENDERBUFFER_EXT, depthfmts[i], size, size);
            attachdepth(depthfmts[i], i < STENCILFMTS);
            if(!complete()) continue;
            depthfmt = depthfmts[i];
            stencilfmt = i < STENCILFMTS ? depthfmts[i] : 0;
            break;
        }
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, 0);
    }

    void genwatertex(uint &tex, bool refract)
    {
        bool needsalpha = refract && hasFBO && renderpath != R_FIXEDFUNCTION && waterrefract && waterfade;
        // Only refraction may flip usingalpha: needsalpha is always false for the other textures,
        // which would otherwise discard refractfmt for nothing.
        if(refract && needsalpha != usingalpha)
        {
            usingalpha = needsalpha;
            refractfmt = 0;
        }
        int size = reflectionsize();
        glGenTextures(1, &tex);
        vector<uchar> pixels;
        pixels.pad(size * size * 4);
        memset(pixels.getbuf(), 0, pixels.length());
        GLenum &fmt = refract ? refractfmt : reflectfmt;
        // With the format known and both buffers present, the texture needs no test or attachment
        // here.
        if(fmt && (!hasFBO || (reflectionfb && reflectiondb)))
        {
            createtexture(tex, size, size, pixels.getbuf(), 3, 1, fmt);
            return;
        }
        if(hasFBO)
        {
            if(!reflectionfb) glGenFramebuffers_(1, &reflectionfb);
            glBindFramebuffer_(GL_FRAMEBUFFER_EXT, reflectionfb);
        }
        if(fmt) createtexture(tex, size, size, pixels.getbuf(), 3, 1, fmt);
        else fmt = findcolorfmt(tex, size, pixels.getbuf(), needsalpha ? 0 : 2);
        if(!hasFBO) return;
        // A remembered format skips findcolorfmt and its attachment, and the depth search below
        // needs a colour image attached to test completeness.
        if(fmt) glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex, 0);
        if(!reflectiondb)
        {
            glGenRenderbuffers_(1, &reflectiondb);
            depthfmt = stencilfmt = 0;
        }
        if(!depthfmt) finddepthfmt(size);
        else attachdepth(depthfmt, stencilfmt != 0);
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    }

    void deletetex(uint &tex)
    {
        if(tex) glDeleteTextures(1, &tex);
        tex = 0;
    }
}

bool drawingwaterviews() { return !nowater; }

// Halves until the square fits: with reflectsize 10 and no frame buffers, a 1024 by 768 viewport
// gives 512.
int reflectionsize()
{
    int size = 1 << reflectsize;
    if(!hasFBO)
    {
        int w, h;
        windowsize(w, h);
        while(size > 1 && (size > w || size > h)) size /= 2;
    }
    while(hwtexsize > 0 && size > hwtexsize) size /= 2;
    return max(size, 1);
}

void genreflectiontextures(Reflection &ref)
{
    if(!drawingwaterviews()) return;
    if(waterreflect && !ref.tex) genwatertex(ref.tex, false);
    if(waterrefract && !ref.refracttex) genwatertex(ref.refracttex, true);
}

void genwaterfalltexture(Reflection &ref)
{
    // Passing false takes the reflection format, without alpha, and leaves refractfmt alone.
    if(drawingwaterviews() && !ref.refracttex) genwatertex(ref.refracttex, false);
}

void cleanreflectiontextures()
{
    deletetex(waterfallrefraction.refracttex);
    loopi(MAXREFLECTIONS)
    {
        deletetex(reflections[i].tex);
        deletetex(reflections[i].refracttex);
    }
    if(reflectionfb) glDeleteFramebuffers_(1, &reflectionfb);
    if(reflectiondb) glDeleteRenderbuffers_(1, &reflectiondb);
    reflectionfb = reflectiondb = 0;
}

uint reflectionframebuffer() { return reflectionfb; }

// Reads the current viewport, so it must be called before glViewport is narrowed to a texture's
// square.
void windowsize(int &w, int &h)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    w = viewport[2];
    h = viewport[3];
}
