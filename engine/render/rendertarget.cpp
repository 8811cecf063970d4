// The off-screen render targets' common part: the texture and framebuffer
// with the search for formats the driver accepts, the fit to the driver and
// the screen, the copy out of the back buffer without framebuffer objects,
// the scissor rectangle and tile grid, and the separable blur.
#include "rendertarget.h"
#include "renderframe.h"
#include "shader.h"
#include "texture.h"
#include "video.h"

#include "SDL.h"

// At 1, render and doblur limit drawing to the pixel rectangle around the boxes that growscissor
// gathered.
VAR(rtscissor, 0, 1, 1);
// At 1, a blur pass draws the runs of marked tiles instead of one quad over the whole view.
VAR(blurtile, 0, 1, 1);
// At 1, one framebuffer serves both textures by changing its attachment; at 0, a target with
// swaptexs() gives the blur texture a framebuffer of its own.
VAR(rtsharefb, 0, 1, 1);

namespace
{
    // Both lists are in order of preference and must end in GL_NONE, which is zero: listindex and
    // the format searches stop there.
    const GLenum colourlist[] = { GL_RGB, GL_RGB8, GL_NONE };
    const GLenum depthlist[] = { GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32, GL_NONE };

    // Both sizes are 0 while there is no screen, and render returns at once on that.
    int screenw() { return screen ? screen->w : 0; }
    int screenh() { return screen ? screen->h : 0; }

    bool framebuffercomplete()
    {
        return glCheckFramebufferStatus_(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    }

    // Where fmt stands in a zero-terminated list, -1 when it is not there.
    int listindex(const GLenum *list, GLenum fmt)
    {
        for(int i = 0; list[i]; i++) if(list[i] == fmt) return i;
        return -1;
    }

    // The three deleters zero the handle. Zero means "not created", so cleaning twice does no harm
    // and the next use generates a new object.
    void deletefb(GLuint &fb)
    {
        if(fb) glDeleteFramebuffers_(1, &fb);
        fb = 0;
    }

    void deleterb(GLuint &rb)
    {
        if(rb) glDeleteRenderbuffers_(1, &rb);
        rb = 0;
    }

    void deletetex(GLuint &tex)
    {
        if(tex) glDeleteTextures(1, &tex);
        tex = 0;
    }

    void quad(float x1, float y1, float x2, float y2, float tx1, float ty1, float tx2, float ty2)
    {
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(tx1, ty1); glVertex2f(x1, y1);
        glTexCoord2f(tx2, ty1); glVertex2f(x2, y1);
        glTexCoord2f(tx1, ty2); glVertex2f(x1, y2);
        glTexCoord2f(tx2, ty2); glVertex2f(x2, y2);
        glEnd();
    }
}

const GLenum *rendertarget::colorformats() const { return colourlist; }
const GLenum *rendertarget::depthformats() const { return depthlist; }

void rendertarget::cleanupblur()
{
    deletefb(blurfb);
    deletetex(blurtex);
    deleterb(blurdb);
    // A blursize of 0 makes the next doblur with a positive size compute the kernel again, and
    // takes away the border that scissorrender adds.
    blursize = 0;
    blursigma = 0;
}

void rendertarget::cleanup(bool fullclean)
{
    deletefb(renderfb);
    deleterb(renderdb);
    deletetex(rendertex);
    texw = texh = 0;
    cleanupblur();
    // A partial cleanup keeps colorfmt, so the next createrendertex tries that one format and
    // skips the search; a full one forgets it.
    if(fullclean) colorfmt = depthfmt = 0;
}

// A format the driver refuses raises a GL error; that attempt counts as
// failed and the error is taken, so it does not reach later passes.
bool rendertarget::maketexture(GLuint &tex, GLenum fmt, int w, int h, bool linear)
{
    // The name is generated once, so a search that goes on to the next format redefines the same
    // texture.
    if(!tex) glGenTextures(1, &tex);
    createtexture(tex, w, h, nullptr, 3, linear ? 1 : 0, fmt, target);
    return glGetError() == GL_NO_ERROR;
}

// Works on the framebuffer that is bound, which the caller must have set. A depthfmt already
// chosen, or search being false, allows one attempt; otherwise the list is walked until a format
// is stored and the framebuffer is complete.
bool rendertarget::makedepthbuffer(GLuint &db, bool search)
{
    glBindRenderbuffer_(GL_RENDERBUFFER_EXT, db);
    const GLenum *list = depthformats();
    GLenum fmt = depthfmt ? depthfmt : list[0];
    int i = listindex(list, fmt);
    for(bool known = depthfmt != 0;;)
    {
        glRenderbufferStorage_(GL_RENDERBUFFER_EXT, fmt, texw ? texw : 1, texh ? texh : 1);
        bool stored = glGetError() == GL_NO_ERROR;
        glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, db);
        if((stored && framebuffercomplete()) || known || !search || i < 0 || !list[i + 1]) break;
        fmt = list[++i];
    }
    // The last format tried is kept even when it failed, so the result comes from the completeness
    // check below and not from depthfmt.
    depthfmt = fmt;
    glBindRenderbuffer_(GL_RENDERBUFFER_EXT, 0);
    return framebuffercomplete();
}

void rendertarget::createrendertex(int w, int h)
{
    if(hasFBO)
    {
        if(!renderfb) glGenFramebuffers_(1, &renderfb);
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, renderfb);
    }
    // Must be set before maketexture and the attachment, which both use it.
    target = texrect() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    GLenum attach = attachment();
    bool depthattach = attach == GL_DEPTH_ATTACHMENT_EXT;
    if(hasFBO && depthattach)
    {
        // A framebuffer with depth alone has no colour image. Unless its draw and read buffers are
        // GL_NONE, it counts as incomplete and each format would seem to fail.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    const GLenum *list = colorformats();
    GLenum fmt = colorfmt ? colorfmt : list[0];
    int i = listindex(list, fmt);
    for(bool known = colorfmt != 0;;)
    {
        bool made = maketexture(rendertex, fmt, w, h, filter());
        if(hasFBO)
        {
            glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, attach, target, rendertex, 0);
            // Creating the texture is not enough here: the driver must also accept it as an
            // attachment, so a format passes when both hold.
            if((made && framebuffercomplete()) || known) break;
        }
        else if(made || known) break;
        if(i < 0 || !list[i + 1]) break;
        fmt = list[++i];
    }
    colorfmt = fmt;
    // With comparison on, a lookup gives the result of testing the r coordinate against the stored
    // depth instead of the depth itself. The ARB extensions are preferred, SGIX is the fallback.
    if(depthattach && shadowcompare())
    {
        glBindTexture(target, rendertex);
        if(hasDT && hasSH)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC_ARB, GL_GEQUAL);
            glTexParameteri(target, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
        }
        else
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_SGIX, GL_TRUE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_OPERATOR_SGIX, GL_TEXTURE_GEQUAL_R_SGIX);
        }
    }
    // Set before the depth buffer is made, because makedepthbuffer takes its size from these and
    // all attachments must match.
    texw = w;
    texh = h;
    if(hasFBO && !depthattach && depthtest())
    {
        if(!renderdb)
        {
            glGenRenderbuffers_(1, &renderdb);
            // A new renderbuffer starts the depth search from the top of the list.
            depthfmt = 0;
        }
        makedepthbuffer(renderdb, true);
    }
    if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    // The new texture has no contents yet, so the first copy from the back buffer must cover the
    // whole view.
    initialized = false;
}

// Safe to repeat: objects that exist are kept and attached again. The blur texture takes the size
// and format of the render texture, as the two may be swapped.
void rendertarget::createblur()
{
    if(!blurtex) maketexture(blurtex, colorfmt, texw, texh, true);
    if(!hasFBO || !swaptexs() || rtsharefb) return;
    if(!blurfb) glGenFramebuffers_(1, &blurfb);
    glBindFramebuffer_(GL_FRAMEBUFFER_EXT, blurfb);
    glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, blurtex, 0);
    // The second framebuffer needs its own depth buffer, since after a swap in render the scene is
    // drawn into it.
    if(depthtest())
    {
        if(!blurdb) glGenRenderbuffers_(1, &blurdb);
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, blurdb);
        glRenderbufferStorage_(GL_RENDERBUFFER_EXT, depthfmt, texw, texh);
        glBindRenderbuffer_(GL_RENDERBUFFER_EXT, 0);
        glFramebufferRenderbuffer_(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, blurdb);
    }
    // The caller goes on with the render framebuffer, so it is bound again.
    glBindFramebuffer_(GL_FRAMEBUFFER_EXT, renderfb);
}

void rendertarget::bindfbtexture(GLuint tex)
{
    glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, tex, 0);
}

// Without framebuffer objects the target draws into the back buffer's
// top-right corner.
void rendertarget::cornerview(int &x, int &y) const
{
    // On a 1024x768 screen a 256x256 view starts at 768, 512.
    x = hasFBO ? 0 : screenw() - vieww;
    y = hasFBO ? 0 : screenh() - viewh;
}

void rendertarget::copytotexture(int x, int y, int w, int h)
{
    int cx, cy;
    cornerview(cx, cy);
    glBindTexture(target, rendertex);
    // x and y count from the view's corner, so a part lands at the same place in the texture as it
    // has in the view.
    glCopyTexSubImage2D(target, 0, x, y, cx + x, cy + y, w, h);
}

void rendertarget::resetscissor()
{
    // An inside-out box means empty: the min and max in growscissor then take the first box's
    // edges as they are.
    scissorx1 = scissory1 = 1;
    scissorx2 = scissory2 = -1;
    memset(blurtiles, 0, sizeof(blurtiles));
}

void rendertarget::addblurtiles(float x1, float y1, float x2, float y2)
{
    if(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1) return;
    // Clip coordinates -1 to 1 become tile numbers, rounded outwards so that a partly covered tile
    // counts whole; tx2 and ty2 are exclusive.
    int tx1 = max(int(floorf((x1 + 1) / 2 * BLURTILES)), 0), ty1 = max(int(floorf((y1 + 1) / 2 * BLURTILES)), 0),
        tx2 = min(int(ceilf((x2 + 1) / 2 * BLURTILES)), int(BLURTILES)), ty2 = min(int(ceilf((y2 + 1) / 2 * BLURTILES)), int(BLURTILES));
    if(tx1 >= tx2 || ty1 >= ty2) return;
    // Sets bits tx1 to tx2 - 1: for 2 and 5, 31 & ~3 = 28, which is tiles 2, 3 and 4. A run up to
    // the last tile takes the full mask, avoiding a shift that could reach the width of the type.
    uint mask = (tx2 >= BLURTILES ? BLURTILEMASK : (1U << tx2) - 1) & ~((1U << tx1) - 1);
    for(int y = ty1; y < ty2; y++) blurtiles[y] |= mask;
}

bool rendertarget::addscissorbox(const vec &center, float size)
{
    float sx1, sy1, sx2, sy2;
    calcspherescissor(center, size, sx1, sy1, sx2, sy2);
    return growscissor(sx1, sy1, sx2, sy2);
}

// Grows the box and marks the tiles together, so both describe the same area. False means the
// given box was empty and nothing changed.
bool rendertarget::growscissor(float sx1, float sy1, float sx2, float sy2)
{
    if(sx1 >= sx2 || sy1 >= sy2) return false;
    scissorx1 = min(scissorx1, sx1);
    scissory1 = min(scissory1, sy1);
    scissorx2 = max(scissorx2, sx2);
    scissory2 = max(scissory2, sy2);
    addblurtiles(sx1, sy1, sx2, sy2);
    return true;
}

// A box with a corner at or behind the eye may cover any part of the view.
bool rendertarget::addscissorbox(const vec &bbmin, const vec &bbmax)
{
    float sx1 = 1, sy1 = 1, sx2 = -1, sy2 = -1;
    loopi(8)
    {
        // The bits of i pick the corner: 5 takes the largest x, the smallest y and the largest z.
        vec p(i & 1 ? bbmax.x : bbmin.x, i & 2 ? bbmax.y : bbmin.y, i & 4 ? bbmax.z : bbmin.z);
        vec4 c = mvpmatrix.transform(p);
        if(c.w <= 0)
        {
            sx1 = sy1 = -1;
            sx2 = sy2 = 1;
            break;
        }
        float x = c.x / c.w, y = c.y / c.w;
        sx1 = min(sx1, x);
        sy1 = min(sy1, y);
        sx2 = max(sx2, x);
        sy2 = max(sy2, y);
    }
    // Clamping also turns a box outside the view inside out: x from 1.5 to 2 becomes 1.5 to 1,
    // which growscissor refuses.
    sx1 = max(sx1, -1.0f);
    sy1 = max(sy1, -1.0f);
    sx2 = min(sx2, 1.0f);
    sy2 = min(sy2, 1.0f);
    return growscissor(sx1, sy1, sx2, sy2);
}

// The eye looks along negative z, so the sign is turned; points behind it give 0.
float rendertarget::eyedepth(const vec &p) const { return max(-mvmatrix.transformz(p), 0.0f); }

namespace
{
    // The pixel rectangle of the scissor box, widened by border.
    bool scissorpixels(const rendertarget &t, int border, int &x, int &y, int &w, int &h)
    {
        if(t.scissorempty())
        {
            // With no box, a view that fills the texture needs no scissor; a smaller one is
            // bounded to itself.
            if(t.vieww >= t.texw && t.viewh >= t.texh) return false;
            x = y = 0;
            w = t.vieww;
            h = t.viewh;
            return true;
        }
        // Rounded outwards, then widened and clamped to the view. For a 256 wide view, a box from
        // -0.5 to 0.25 and a border of 8, x is 56, right is 168 and w is 112.
        x = max(int(floorf((t.scissorx1 + 1) / 2 * t.vieww)) - border, 0);
        y = max(int(floorf((t.scissory1 + 1) / 2 * t.viewh)) - border, 0);
        int right = min(int(ceilf((t.scissorx2 + 1) / 2 * t.vieww)) + border, t.vieww),
            top = min(int(ceilf((t.scissory2 + 1) / 2 * t.viewh)) + border, t.viewh);
        w = right - x;
        h = top - y;
        return true;
    }
}

// The blur samples around each pixel, so the scene is drawn wider than the area blurred. blursize
// is still that of the last kernel here, as render asks before doblur.
bool rendertarget::scissorrender(int &x, int &y, int &w, int &h) { return scissorpixels(*this, 2 * blursize, x, y, w, h); }
bool rendertarget::scissorblur(int &x, int &y, int &w, int &h) { return scissorpixels(*this, 0, x, y, w, h); }

void rendertarget::rendertiles()
{
    // Rectangle textures are addressed in pixels, others in fractions: an 800 wide view in a 1024
    // texture ends at 0.78125.
    float tx = vieww, ty = viewh;
    if(target != GL_TEXTURE_RECTANGLE_ARB)
    {
        tx /= texw;
        ty /= texh;
    }
    if(blurtile && !scissorempty())
    {
        eachtilerun([&](float x1, float y1, float x2, float y2) {
            // Each quad reads the texture at its own place in the view, so skipping tiles does not
            // shift the picture.
            quad(x1, y1, x2, y2, (x1 + 1) / 2 * tx, (y1 + 1) / 2 * ty, (x2 + 1) / 2 * tx, (y2 + 1) / 2 * ty);
        });
    }
    else quad(-1, -1, 1, 1, 0, 0, tx, ty);
}

// Pass 0 goes from rendertex to blurtex and pass 1 back, so the result ends in rendertex. The step
// is scaled by the texture's width, then its height, or 1 where coordinates are pixels already.
void rendertarget::blurpass(int pass, int sx, int sy, int sw, int sh)
{
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    setblurshader(pass, rect ? 1 : (pass ? texh : texw), blursize, blurweights, bluroffsets, target);
    if(hasFBO)
    {
        GLuint dest = pass ? rendertex : blurtex;
        if(swaptexs() && !rtsharefb) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, pass ? renderfb : blurfb);
        else bindfbtexture(dest);
        glBindTexture(target, pass ? blurtex : rendertex);
        rendertiles();
        return;
    }
    // With one texture, each pass draws in the corner and copies back, so pass 1 reads what pass 0
    // left.
    glBindTexture(target, rendertex);
    rendertiles();
    copytotexture(sx, sy, sw, sh);
}

void rendertarget::doblur(int size, float sigma)
{
    int sx = 0, sy = 0, sw = vieww, sh = viewh;
    bool scissoring = rtscissor && scissorblur(sx, sy, sw, sh) && sw > 0 && sh > 0;
    if(!scissoring)
    {
        sx = sy = 0;
        sw = vieww;
        sh = viewh;
    }
    if(hasFBO) createblur();
    // The kernel is computed again when size or sigma changes; at size 0 sigma does not matter.
    if(size != blursize || (size > 0 && sigma != blursigma))
    {
        setupblurkernel(size, sigma, blurweights, bluroffsets);
        blursize = size;
        blursigma = sigma;
    }
    if(blursize < 1 || blursize > 7) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    int cx, cy;
    cornerview(cx, cy);
    if(scissoring)
    {
        glScissor(cx + sx, cy + sy, sw, sh);
        glEnable(GL_SCISSOR_TEST);
    }
    {
        // The quads are given in clip coordinates, so the matrices must be identity for both
        // passes.
        identitymatrices identity;
        loop(pass, 2) blurpass(pass, sx, sy, sw, sh);
    }
    if(scissoring) glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    if(defaultshader) defaultshader->set();
}

void rendertarget::render(int w, int h, int blur, float sigma)
{
    int sw = screenw(), sh = screenh();
    if(sw <= 0 || sh <= 0) return;
    w = min(w, hwtexsize);
    h = min(h, hwtexsize);
    if(texrect())
    {
        // A rectangle texture need not be a power of two, so it is made exactly as large as the
        // view.
        w = min(w, sw);
        h = min(h, sh);
        vieww = w;
        viewh = h;
    }
    else if(screenview())
    {
        while(w > 1 && sw < w * 3 / 4) w /= 2;
        while(h > 1 && sh < h * 3 / 4) h /= 2;
        // Halving keeps powers of two and stops once three quarters fit. A width of 1024 on an 800
        // wide screen stays, with 800 in view; on 640 it becomes 512.
        vieww = min(w, sw);
        viewh = min(h, sh);
    }
    else
    {
        // The back buffer must hold the whole view, so each side is halved until it fits.
        if(!hasFBO)
        {
            while(w > sw) w /= 2;
            while(h > sh) h /= 2;
        }
        vieww = w;
        viewh = h;
    }
    if(w <= 0 || h <= 0) return;
    GLenum wanted = texrect() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    bool separateblur = swaptexs() && !rtsharefb;
    // A change of size, texture kind or framebuffer arrangement makes the objects unusable
    // together, so all are dropped and created anew below.
    if(w != texw || h != texh || (rendertex && wanted != target) || (hasFBO && separateblur != (blurfb != 0))) cleanup(false);
    if(!filter())
    {
        cleanupblur();
        blur = 0;
    }
    if(!rendertex) createrendertex(w, h);

    // Boxes are gathered afresh each frame. To limit the drawing they must be added before
    // scissorrender runs; those added in dorender still count for the blur.
    resetscissor();
    if(!shouldrender()) return;

    if(hasFBO)
    {
        if(blur > 0 && !blurtex) createblur();
        if(swaptexs() && blur > 0)
        {
            swap(rendertex, blurtex);
            if(!rtsharefb)
            {
                // With separate framebuffers, each must move with the texture and depth buffer
                // attached to it. A shared one gets the swapped texture attached after it is
                // bound.
                swap(renderfb, blurfb);
                swap(renderdb, blurdb);
            }
        }
        glBindFramebuffer_(GL_FRAMEBUFFER_EXT, renderfb);
        if(swaptexs() && blur > 0 && rtsharefb) glFramebufferTexture2D_(GL_FRAMEBUFFER_EXT, attachment(), target, rendertex, 0);
        // A driver that took none of the formats leaves nothing to draw into.
        if(!framebuffercomplete())
        {
            glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
            return;
        }
    }
    int cx, cy;
    cornerview(cx, cy);
    glViewport(cx, cy, vieww, viewh);

    // Comes before the scissor is enabled below, so that rectangle does not bound the clear.
    doclear();

    int x = 0, y = 0, rw = 0, rh = 0;
    bool scissoring = rtscissor && scissorrender(x, y, rw, rh) && rw > 0 && rh > 0;
    if(scissoring)
    {
        glScissor(cx + x, cy + y, rw, rh);
        glEnable(GL_SCISSOR_TEST);
    }
    if(!depthtest()) glDisable(GL_DEPTH_TEST);
    bool succeeded = dorender();
    if(!depthtest()) glEnable(GL_DEPTH_TEST);
    if(scissoring) glDisable(GL_SCISSOR_TEST);

    // When dorender reports false, the texture is neither copied to nor blurred.
    if(succeeded)
    {
        if(!hasFBO)
        {
            // Later copies may take just the scissored part; the first fills the whole view so no
            // undefined texels remain in it.
            if(scissoring && initialized) copytotexture(x, y, rw, rh);
            else copytotexture(0, 0, vieww, viewh);
            initialized = true;
        }
        if(blur > 0) doblur(blur, sigma);
    }
    if(hasFBO) glBindFramebuffer_(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, sw, sh);
}

// Draws the texture from the origin at half the shorter screen side and returns the height used, 0
// when nothing is drawn. On 1280x720 a 512x256 view becomes 360x180.
int rendertarget::debug()
{
    if(!rendertex || !screen || vieww <= 0 || viewh <= 0) return 0;
    int w = min(screen->w, screen->h) / 2, h = w * viewh / vieww;
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    Shader *s = rect ? rectshader : defaultshader;
    if(s) s->set();
    glColor3f(1, 1, 1);
    bool wasenabled = glIsEnabled(target);
    glEnable(target);
    glBindTexture(target, rendertex);
    float tx = rect ? vieww : 1, ty = rect ? viewh : 1;
    // Flipping swaps the two t coordinates and leaves the corners in place.
    bool flip = flipdebug();
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, flip ? ty : 0); glVertex2i(0, 0);
    glTexCoord2f(tx, flip ? ty : 0); glVertex2i(w, 0);
    glTexCoord2f(0, flip ? 0 : ty); glVertex2i(0, h);
    glTexCoord2f(tx, flip ? 0 : ty); glVertex2i(w, h);
    glEnd();
    if(!wasenabled) glDisable(target);
    if(notextureshader) notextureshader->set();
    dodebug(w, h);
    return h;
}
