// The texture panel: after a texture is stepped, the recently used ones
// show for a few seconds in a column at the right edge, the current one
// larger in the middle, fading out over the last second.
#include "cube.h"
#include "editor.h"
#include "glcaps.h"
#include "iengine.h"
#include "octaedit.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"
#include "vslot.h"

namespace
{
    // Laid out in a virtual screen of this height.
    const float PANELHEIGHT = 1800;
    enum { ENTRIES = 7, CURRENT = 3, SMALL = 220, LARGE = 285, GAP = 10, DRAWNGAP = 5, BORDER = 5 };

    // The texture coordinates of the square's corners (top left, top
    // right, bottom right, bottom left), turned and offset as the variant
    // turns and offsets its texture on faces.
    struct panelcoords
    {
        vec2 tc[4];

        panelcoords(const VSlot &vslot, const Texture &t)
        {
            const float corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
            float xoff = vslot.xoffset, yoff = vslot.yoffset;
            int r = vslot.rotation;
            loopk(4) tc[k] = vec2(corners[k][0], corners[k][1]);
            if((r & 5) == 1)
            {
                loopk(4) swap(tc[k].x, tc[k].y);
                swap(xoff, yoff);
            }
            if(r >= 2 && r <= 4)
            {
                loopk(4) tc[k].x = -tc[k].x;
                xoff = -xoff;
            }
            if(r == 1 || r == 2 || r == 5)
            {
                loopk(4) tc[k].y = -tc[k].y;
                yoff = -yoff;
            }
            float xs = max(t.xs, 1), ys = max(t.ys, 1);
            loopk(4)
            {
                tc[k].x = tc[k].x / min(1.0f, xs / ys) - xoff / xs;
                tc[k].y = tc[k].y / min(1.0f, ys / xs) - yoff / ys;
            }
        }

        // The coordinate at a point (u, v) of the square, 0..1 across and down.
        vec2 at(float u, float v) const
        {
            vec2 top = vec2(tc[0]).lerp(tc[1], u), bottom = vec2(tc[3]).lerp(tc[2], u);
            return top.lerp(bottom, v);
        }
    };

    // The part (u0, v0)..(u1, v1) of the square at (x, y) of size s.
    void drawquad(const panelcoords &c, float x, float y, float s, float u0 = 0, float v0 = 0, float u1 = 1,
                  float v1 = 1)
    {
        const float us[4] = { u0, u1, u0, u1 }, vs[4] = { v0, v0, v1, v1 };
        glBegin(GL_TRIANGLE_STRIP);
        loopk(4)
        {
            vec2 t = c.at(us[k], vs[k]);
            glTexCoord2f(t.x, t.y);
            glVertex2f(x + s * us[k], y + s * vs[k]);
        }
        glEnd();
        xtraverts += 4;
    }

    Texture *firstlayer(Slot &slot, int type)
    {
        loopv(slot.sts) if(slot.sts[i].type == type && slot.sts[i].t) return slot.sts[i].t;
        return nullptr;
    }

    void bindtex(Texture *t) { glBindTexture(GL_TEXTURE_2D, t ? t->id : 0); }

    void colour(const vec &c, float alpha) { glColor4f(c.x, c.y, c.z, alpha); }

    void drawentry(ushort index, float x, float y, float s, float alpha)
    {
        VSlot &vslot = lookupvslot(index, true);
        Slot &slot = vslot.slot ? *vslot.slot : dummyslot;
        Texture *tex = slot.sts.length() && slot.sts[0].t ? slot.sts[0].t : notexture;
        if(!tex) return;
        Texture *glow = slot.texmask & (1 << TEX_GLOW) ? firstlayer(slot, TEX_GLOW) : nullptr;
        VSlot *layer = vslot.layer ? &lookupvslot(vslot.layer, false) : nullptr;
        Texture *layertex = layer && layer->slot && layer->slot->sts.length() ? layer->slot->sts[0].t : nullptr;
        panelcoords coords(vslot, *tex);
        bindtex(tex);
        colour(vec(0, 0, 0), alpha);
        drawquad(coords, x, y, s);
        x += BORDER;
        y += BORDER;
        s -= 2 * BORDER;
        colour(vslot.colorscale, alpha);
        drawquad(coords, x, y, s);
        if(layertex)
        {
            bindtex(layertex);
            colour(layer->colorscale, alpha);
            drawquad(coords, x, y, s, 0.5f, 0.5f, 1, 1);
        }
        if(glow)
        {
            bindtex(glow);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            colour(vslot.glowcolor, alpha);
            drawquad(coords, x, y, s);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
}

void rendertexturepanel(int w, int h)
{
    texpaneltimer -= curtime;
    if(texpaneltimer <= 0 || !editmode || h <= 0) return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    float scale = h / PANELHEIGHT;
    glScalef(scale, scale, 1);
    static Shader *rgbonly = nullptr;
    if(shaderpath())
    {
        if(!rgbonly) rgbonly = lookupshaderbyname("rgbonly");
        if(rgbonly) rgbonly->set();
    }
    float alpha = texpaneltimer / 1000.0f, y = 50;
    loopi(ENTRIES)
    {
        int pos = curtexindex - CURRENT + i;
        float s = i == CURRENT ? LARGE : SMALL;
        if(texmru.inrange(pos))
        {
            drawentry(texmru[pos], w * PANELHEIGHT / h - 50 - s, y, s, alpha);
            y += DRAWNGAP;
        }
        y += s + GAP;
    }
    if(shaderpath() && defaultshader) defaultshader->set();
    glPopMatrix();
}
