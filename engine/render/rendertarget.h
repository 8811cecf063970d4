// An off-screen texture that a part of the scene is drawn into, perhaps
// blurred, and read by later passes. With framebuffer objects it is drawn
// off screen; without, into the top-right corner of the back buffer and
// copied out. Drawing and blurring are held to a scissor rectangle and to a
// grid of tiles that the kind marks as needed.
#ifndef KORVEX_RENDERTARGET_H
#define KORVEX_RENDERTARGET_H

#include "cube.h"
#include "glcaps.h"
#include "identitymatrices.h"

extern int &rtscissor, &blurtile, &rtsharefb;

struct rendertarget
{
    static const int BLURTILES = 32;
    static const uint BLURTILEMASK = 0xFFFFFFFFU;

    int texw = 0, texh = 0, vieww = 0, viewh = 0;
    GLenum colorfmt = 0, depthfmt = 0, target = GL_TEXTURE_2D;
    GLuint rendertex = 0, renderfb = 0, renderdb = 0, blurtex = 0, blurfb = 0, blurdb = 0;
    int blursize = 0;
    float blursigma = 0;
    float blurweights[8] = {}, bluroffsets[8] = {};
    float scissorx1 = 1, scissory1 = 1, scissorx2 = -1, scissory2 = -1;
    uint blurtiles[BLURTILES + 1] = {};
    bool initialized = false;

    virtual ~rendertarget() {}

    virtual GLenum attachment() const { return GL_COLOR_ATTACHMENT0_EXT; }
    virtual const GLenum *colorformats() const;
    virtual const GLenum *depthformats() const;
    virtual bool depthtest() const { return true; }
    virtual bool shadowcompare() const { return false; }
    virtual void rendertiles();
    virtual bool swaptexs() const { return false; }
    virtual bool dorender() { return true; }
    virtual bool shouldrender() { return true; }
    virtual void doblur(int blursize, float blursigma);
    virtual bool scissorrender(int &x, int &y, int &w, int &h);
    virtual bool scissorblur(int &x, int &y, int &w, int &h);
    virtual void doclear() {}
    virtual bool screenview() const { return false; }
    virtual bool texrect() const { return false; }
    virtual bool filter() const { return true; }
    virtual void dodebug(int w, int h) {}
    virtual bool flipdebug() const { return true; }

    // Renders and blurs the target at w by h (fitted to the driver and the
    // screen); the texture is re-created when that size changes.
    void render(int w, int h, int blursize = 0, float blursigma = 0.5f);
    // Frees the GL objects; the found formats are forgotten only with
    // fullclean, so a re-created texture need not search again.
    void cleanup(bool fullclean = false);
    void cleanupblur();

    // The region that needs drawing, in -1..1 of the view.
    void resetscissor();
    bool scissorempty() const { return scissorx1 >= scissorx2 || scissory1 >= scissory2; }
    void addblurtiles(float x1, float y1, float x2, float y2);
    // Grows the region by a sphere or a world box; false when it is out of
    // view.
    bool addscissorbox(const vec &center, float size);
    bool addscissorbox(const vec &bbmin, const vec &bbmax);
    // How far in front of the camera a point lies (never below 0).
    float eyedepth(const vec &p) const;

    // The HUD's view of the texture in its top-left corner; the height it
    // took (0 when there is nothing to show).
    int debug();

protected:
    bool growscissor(float sx1, float sy1, float sx2, float sy2);
    bool makedepthbuffer(GLuint &db, bool search);
    bool maketexture(GLuint &tex, GLenum fmt, int w, int h, bool linear);
    void createrendertex(int w, int h);
    void createblur();
    void bindfbtexture(GLuint tex);
    void cornerview(int &x, int &y) const;
    void copytotexture(int x, int y, int w, int h);
    // Each merged run of needed tiles in turn, as quads in -1..1.
    template<class F> void eachtilerun(F draw) const;
    void blurpass(int pass, int sx, int sy, int sw, int sh);
};

template<class F> inline void rendertarget::eachtilerun(F draw) const
{
    uint tiles[BLURTILES + 1];
    memcpy(tiles, blurtiles, sizeof(tiles));
    loop(y, BLURTILES)
    {
        uint &row = tiles[y];
        while(row)
        {
            int x0 = 0;
            while(!(row & (0xFFU << x0))) x0 += 8;
            while(!(row & (1U << x0))) x0++;
            int x1 = x0 + 1;
            while(x1 < BLURTILES && row & (1U << x1)) x1++;
            uint mask = (x1 >= BLURTILES ? BLURTILEMASK : (1U << x1) - 1) & ~((1U << x0) - 1);
            int yend = y + 1;
            while(yend < BLURTILES && (tiles[yend] & mask) == mask) tiles[yend++] &= ~mask;
            row &= ~mask;
            draw(2.0f * x0 / BLURTILES - 1, 2.0f * y / BLURTILES - 1, 2.0f * x1 / BLURTILES - 1, 2.0f * yend / BLURTILES - 1);
        }
    }
}

#endif
