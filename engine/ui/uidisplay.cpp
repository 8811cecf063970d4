// Images, colour rectangles, slot previews and labels.
#include "uidisplay.h"
#include "cube.h"
#include "editor.h"
#include "glcaps.h"
#include "rendertext.h"
#include "shader.h"
#include "texture.h"
#include "uiframe.h"
#include "vslot.h"

namespace gui
{
    // Draws images, colour rectangles, slot previews and text in immediate mode, and answers which
    // of them lies under a point. The draw methods put down their own quads or text first and call
    // object::draw last, and the target methods ask object::target before testing their own area.
    // The image variants differ in how they map a point of the box to a texture coordinate;
    // hittexture then decides from that coordinate. Colour and blend function are shared GL state,
    // so code that changes them puts white and ordinary alpha blending back. Text is measured and
    // drawn through the same factor, which keeps a label's box and its glyphs in agreement.
    float drawscale(float scale)
    {
        // Zero stands for "no usable font": callers test for it before they divide by the factor.
        if(!curfont || curfont->defaulth <= 0) return 0;
        // With uitextrows 40 and a font 64 pixels high, scale 1 gives 1/2560, so a 64 pixel line
        // comes out 1/40 high.
        return scale / (uitextrows * curfont->defaulth);
    }

    // -----------------------------------------------------------------------
    // Images

    void image::bindtex() const
    {
        // Without a texture, name 0 is bound, so the quads don't pick up whatever was bound
        // before.
        glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
    }

    // A child wins over the image itself. The alpha mask is asked only for textures of 4 bytes per
    // pixel; others, and an image without a texture, count as solid everywhere. Null means the
    // point fell on a transparent spot.
    object *image::hittexture(float cx, float cy, float tx, float ty)
    {
        object *child = object::target(cx, cy);
        if(child) return child;
        if(!tex || tex->bpp < 4 || checkalphamask(tex, tx, ty)) return this;
        return nullptr;
    }

    // The texture covers the whole box once, so in a box 0.5 wide the point 0.125 reads texture
    // coordinate 0.25.
    object *image::target(float cx, float cy)
    {
        return hittexture(cx, cy, cx / w, cy / h);
    }

    void image::draw(float sx, float sy)
    {
        bindtex();
        glBegin(GL_QUADS);
        quad(sx, sy, w, h);
        glEnd();
        object::draw(sx, sy);
    }

    // The pieces of one axis of a stretched image: up to three, sized from
    // the split (half the minimum size, or half the box), with the texture
    // halves at the ends and its middle line stretched between.
    struct stretchaxis
    {
        float size[3], tex[3];
        int n;

        // With minsize 0.2 and length 0.5 the split is 0.1, giving pieces of 0.1, 0.3 and 0.1. A
        // zero minsize, or a length no larger than minsize, makes the split half the length, so
        // the test fails and one piece shows the whole texture.
        stretchaxis(float minsize, float length)
        {
            float split = (minsize ? min(minsize, length) : length) / 2;
            if(split < length - split)
            {
                size[0] = split; tex[0] = 0.5f;
                // A texture width of 0 makes both edges of this piece sample coordinate 0.5, which
                // smears the middle line over it.
                size[1] = length - 2 * split; tex[1] = 0;
                size[2] = split; tex[2] = 0.5f;
                n = 3;
            }
            else
            {
                // The other two entries stay unset here, so loops over the pieces must stop at n.
                size[0] = length; tex[0] = 1;
                n = 1;
            }
        }
    };

    void stretched_image::draw(float sx, float sy)
    {
        // The axes are cut independently, so one may have three pieces while the other has one: 1,
        // 3 or 9 quads in all.
        stretchaxis cols(minw, w), rows(minh, h);
        bindtex();
        glBegin(GL_QUADS);
        // Position and texture coordinate advance together by the piece just drawn, so each quad
        // starts exactly where its neighbour ended.
        float vy = sy, ty = 0;
        loop(r, rows.n)
        {
            float vx = sx, tx = 0;
            loop(c, cols.n)
            {
                quad(vx, vy, cols.size[c], rows.size[r], tx, ty, cols.tex[c], rows.tex[r]);
                vx += cols.size[c];
                tx += cols.tex[c];
            }
            vy += rows.size[r];
            ty += rows.tex[r];
        }
        glEnd();
        object::draw(sx, sy);
    }

    // The texture coordinate of a stretched image's axis under a point.
    static float stretchedcoord(float c, float minsize, float length)
    {
        // These cases must follow the cuts of stretchaxis, or hits would be tested against other
        // texels than those drawn. With minsize 0.2 and length 0.5, the point 0.05 gives 0.25,
        // 0.25 gives 0.5, and 0.45 gives 1 - 0.05 / 0.2 = 0.75.
        if(!minsize || minsize >= length) return c / length;
        float m = minsize / 2;
        if(c < m) return c / minsize;
        if(c >= length - m) return 1 - (length - c) / minsize;
        return 0.5f;
    }

    object *stretched_image::target(float cx, float cy)
    {
        return hittexture(cx, cy, stretchedcoord(cx, minw, w), stretchedcoord(cy, minh, h));
    }

    void cropped_image::draw(float sx, float sy)
    {
        bindtex();
        glBegin(GL_QUADS);
        quad(sx, sy, w, h, cropx, cropy, cropw, croph);
        glEnd();
        object::draw(sx, sy);
    }

    object *cropped_image::target(float cx, float cy)
    {
        // The point's share of the box is carried into the crop: with cropx 0.25 and cropw 0.5,
        // the middle of the box reads 0.25 + 0.5 * 0.5 = 0.5.
        return hittexture(cx, cy, cropx + cx / w * cropw, cropy + cy / h * croph);
    }

    void bordered_image::layout()
    {
        object::layout();
        // Room for both borders keeps the middle piece that draw computes from going negative.
        w = max(w, 2 * screenborder);
        h = max(h, 2 * screenborder);
    }

    void bordered_image::draw(float sx, float sy)
    {
        // The first row holds the column widths and the second the row heights. Corners keep their
        // size, edges stretch along one axis and the centre along both.
        const float sizes[2][3] = { { screenborder, w - 2 * screenborder, screenborder },
                                    { screenborder, h - 2 * screenborder, screenborder } };
        const float texs[3] = { texborder, 1 - 2 * texborder, texborder };
        bindtex();
        glBegin(GL_QUADS);
        float vy = sy, ty = 0;
        loop(r, 3)
        {
            float vx = sx, tx = 0;
            loop(c, 3)
            {
                quad(vx, vy, sizes[0][c], sizes[1][r], tx, ty, texs[c], texs[r]);
                vx += sizes[0][c];
                tx += texs[c];
            }
            vy += sizes[1][r];
            ty += texs[r];
        }
        glEnd();
        object::draw(sx, sy);
    }

    // The texture coordinate of a bordered image's axis under a point.
    static float borderedcoord(float c, float length, float b, float t)
    {
        // The inverse of the pieces in draw. With length 1, b 0.1 and t 0.25, the point 0.05 gives
        // 0.125, 0.5 gives 0.25 + 0.4 / 0.8 * 0.5 = 0.5, and 0.95 gives 0.875. A box of exactly
        // two borders has no middle, so the last division is not reached with a zero length.
        if(c < b) return t * c / b;
        if(c >= length - b) return 1 - t + t * (c - (length - b)) / b;
        return t + (c - b) / (length - 2 * b) * (1 - 2 * t);
    }

    object *bordered_image::target(float cx, float cy)
    {
        return hittexture(cx, cy, borderedcoord(cx, w, screenborder, texborder), borderedcoord(cy, h, screenborder, texborder));
    }

    void altimage(image *o, const char *path)
    {
        // Only an image still holding notexture is changed, so a texture that did load is never
        // replaced.
        if(!o || o->tex != notexture || !path) return;
        o->tex = textureload(path, 3, true, false);
    }

    // -----------------------------------------------------------------------
    // Colour rectangles

    object *rectangle::target(float cx, float cy)
    {
        // There is no alpha test here: even a fully transparent colour is hit over its whole area.
        object *child = object::target(cx, cy);
        return child ? child : this;
    }

    void rectangle::draw(float sx, float sy)
    {
        // This multiplies what is already on the screen by the colour: 0.5 halves a channel and 1
        // leaves it alone. The colour's alpha has no effect on the visible channels in this mode.
        if(type == MODULATE) glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        untextured(true);
        glColor4f(color.x, color.y, color.z, color.w);
        glBegin(GL_QUADS);
        glVertex2f(sx, sy);
        glVertex2f(sx + w, sy);
        glVertex2f(sx + w, sy + h);
        glVertex2f(sx, sy + h);
        glEnd();
        // Textured quads are multiplied by the current colour, so the rectangle's must not leak
        // into later widgets. This call also sets alpha back to 1.
        glColor3f(1, 1, 1);
        untextured(false);
        if(type == MODULATE) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        object::draw(sx, sy);
    }

    // -----------------------------------------------------------------------
    // Slot previews

    static int lastthumbnail = 0;

    // The slot a preview shows: null outside the list or without textures.
    static Slot *previewslot(int slotnum, VSlot *&vslot)
    {
        // On this path vslot is not written, so callers must check the returned slot before they
        // use it.
        if(!texmru.inrange(slotnum)) return nullptr;
        vslot = &lookupvslot(texmru[slotnum], false);
        Slot *slot = vslot->slot;
        // A slot with an empty sts is refused because drawslot reads sts[0] of a loaded slot
        // without checking.
        return slot && slot->sts.length() ? slot : nullptr;
    }

    // Entries of the right type whose texture is null are passed over, so the result is null or
    // usable.
    static Texture *firstlayer(Slot &slot, int type)
    {
        loopv(slot.sts) if(slot.sts[i].type == type && slot.sts[i].t) return slot.sts[i].t;
        return nullptr;
    }

    // The corners' texture coordinates: turned as the variant turns its
    // texture on faces, offset, and repeated along the shorter side so that
    // the square preview is filled.
    static void slotcoords(const VSlot &vslot, const Texture &t, vec2 tc[4])
    {
        // The corners run from the top left through the top right, in the order slotquad emits
        // them.
        tc[0] = vec2(0, 0); tc[1] = vec2(1, 0); tc[2] = vec2(1, 1); tc[3] = vec2(0, 1);
        float offsets[2] = { float(vslot.xoffset), float(vslot.yoffset) };
        // A turn is a swap of the axes, sign flips, or both, and the offsets go through the same
        // steps. For rotation 1 the corner (1, 0) is swapped to (0, 1) and then flipped to (0,
        // -1). Values outside 1 to 5 change nothing.
        int r = vslot.rotation;
        if(r == 1 || r == 3)
        {
            loopk(4) swap(tc[k].x, tc[k].y);
            swap(offsets[0], offsets[1]);
        }
        if(r >= 2 && r <= 4)
        {
            loopk(4) tc[k].x = -tc[k].x;
            offsets[0] = -offsets[0];
        }
        if(r == 1 || r == 2 || r == 5)
        {
            loopk(4) tc[k].y = -tc[k].y;
            offsets[1] = -offsets[1];
        }
        // For a 512 by 256 texture xt is 1 and yt is 0.5, so y runs over 2 repeats and the texels
        // stay square. Offsets count texels: 64 on a 256 wide texture shifts by a quarter. The
        // lower bound of 1 prevents a division by zero.
        float xs = max(t.xs, 1), ys = max(t.ys, 1), xt = min(xs / ys, 1.0f), yt = min(ys / xs, 1.0f);
        loopk(4) tc[k] = vec2(tc[k].x / xt - offsets[0] / xs, tc[k].y / yt - offsets[1] / ys);
    }

    static void slotquad(const vec2 tc[4], float x, float y, float w, float h)
    {
        glBegin(GL_QUADS);
        glTexCoord2fv(tc[0].v); glVertex2f(x, y);
        glTexCoord2fv(tc[1].v); glVertex2f(x + w, y);
        glTexCoord2fv(tc[2].v); glVertex2f(x + w, y + h);
        glTexCoord2fv(tc[3].v); glVertex2f(x, y + h);
        glEnd();
    }

    static void drawslot(Slot &slot, VSlot &vslot, float x, float y, float w, float h)
    {
        Texture *tex = notexture, *glow = nullptr, *layer = nullptr;
        // A slot that isn't loaded shows its thumbnail alone, without glow or layer.
        if(slot.loaded)
        {
            tex = slot.sts[0].t ? slot.sts[0].t : notexture;
            if(slot.texmask & (1 << TEX_GLOW)) glow = firstlayer(slot, TEX_GLOW);
            if(vslot.layer)
            {
                Slot *l = lookupvslot(vslot.layer, false).slot;
                if(l && l->sts.length()) layer = l->sts[0].t;
            }
        }
        else if(slot.thumbnail) tex = slot.thumbnail;
        if(!tex) return;
        static Shader *rgbonly = nullptr;
        // The lookup is kept across calls, and repeated only while it has found nothing.
        if(!rgbonly) rgbonly = lookupshaderbyname("rgbonly");
        if(rgbonly) rgbonly->set();
        vec2 tc[4];
        slotcoords(vslot, *tex, tc);
        glBindTexture(GL_TEXTURE_2D, tex->id);
        slotquad(tc, x, y, w, h);
        if(glow)
        {
            // Additive blending lets the glow brighten the base quad. It reuses tc, so it stays
            // aligned with the base texture.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glColor3fv(vslot.glowcolor.v);
            glBindTexture(GL_TEXTURE_2D, glow->id);
            slotquad(tc, x, y, w, h);
            glColor3f(1, 1, 1);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if(layer)
        {
            glBindTexture(GL_TEXTURE_2D, layer->id);
            // The layer's texture goes over the bottom right quarter, leaving the rest of the base
            // visible.
            slotquad(tc, x + w / 2, y + h / 2, w / 2, h / 2);
        }
        if(defaultshader) defaultshader->set();
    }

    object *slot_viewer::target(float cx, float cy)
    {
        object *child = object::target(cx, cy);
        if(child) return child;
        VSlot *vslot = nullptr;
        Slot *slot = previewslot(slotnum, vslot);
        // A preview that has nothing to show yet is not hit.
        return slot && (slot->loaded || slot->thumbnail) ? this : nullptr;
    }

    void slot_viewer::draw(float sx, float sy)
    {
        VSlot *vslot = nullptr;
        Slot *slot = previewslot(slotnum, vslot);
        if(slot)
        {
            if(slot->loaded || slot->thumbnail) drawslot(*slot, *vslot, sx, sy, w, h);
            else if(totalmillis - lastthumbnail >= thumbtime)
            {
                loadthumbnail(*slot);
                lastthumbnail = totalmillis;
            }
        }
        object::draw(sx, sy);
    }

    // -----------------------------------------------------------------------
    // Labels

    static vector<label *> labels;

    label *findlabel(int number)
    {
        // Numbers are the index plus 1, which leaves 0 free to mean "no label".
        return number > 0 && labels.inrange(number - 1) ? labels[number - 1] : nullptr;
    }

    void clearlabels()
    {
        // Labels that outlive the list get number 0, so their destructors can't blank an entry
        // that a newer label has taken since.
        loopv(labels) if(labels[i]) labels[i]->number = 0;
        labels.setsize(0);
    }

    label::label(const char *text, float scale, const vec &color) : str(newstring(text)), scale(scale), color(color)
    {
        labels.add(this);
        // Taken after the add, so the first label gets 1. Gaps left by destroyed labels are not
        // filled.
        number = labels.length();
    }

    label::~label()
    {
        // The entry is blanked rather than removed, because removing it would shift the numbers of
        // later labels.
        if(number > 0 && labels.inrange(number - 1)) labels[number - 1] = nullptr;
        delete[] str;
    }

    void label::settext(const char *text)
    {
        // The old string goes before the new one is copied, so text must not point into str.
        delete[] str;
        str = newstring(text);
    }

    // A pen position in the font's pixels, kept well inside int.
    static int pixelat(float v)
    {
        // Converting a float outside int's range is undefined, and dividing by a tiny scale can
        // produce one.
        return int(clamp(v, -1e6f, 1e6f));
    }

    // The natural size of a text at a scale: the largest child, or the
    // text's bounds.
    static void textsize(object &o, const char *text, float scale)
    {
        float k = drawscale(scale);
        if(!k) return;
        int tw, th;
        text_bounds(text, tw, th, -1);
        o.w = max(o.w, k * tw);
        o.h = max(o.h, k * th);
    }

    static void drawtext(const char *text, float scale, const vec &color, float sx, float sy)
    {
        float k = drawscale(scale);
        if(!k) return;
        glPushMatrix();
        glScalef(k, k, 1);
        // The matrix scales the position too, so it is divided by k first: 0.5 at k 0.0025 becomes
        // pixel 200, which scales back to 0.5.
        draw_text(text, pixelat(sx / k), pixelat(sy / k), int(color.x * 255), int(color.y * 255), int(color.z * 255), 255, -1, -1);
        glColor3f(1, 1, 1);
        glPopMatrix();
    }

    void label::layout()
    {
        // This must come first, since textsize only enlarges the size it finds.
        object::layout();
        textsize(*this, str, scale);
    }

    void label::draw(float sx, float sy)
    {
        drawtext(str, scale, color, sx, sy);
        object::draw(sx, sy);
    }

    // Numbers are formatted into buf and cut off at len, while a string is returned straight from
    // the variable. The result is therefore valid only while both buf and that string are.
    const char *varlabel::getval(char *buf, size_t len) const
    {
        switch(ev->type)
        {
            case VAR_I: snprintf(buf, len, "%i", ev->curv.i); return buf;
            case VAR_F: snprintf(buf, len, "%f", ev->curv.f); return buf;
            default: return ev->curv.s ? ev->curv.s : "";
        }
    }

    void varlabel::layout()
    {
        object::layout();
        char buf[64];
        textsize(*this, getval(buf, sizeof(buf)), scale);
    }

    void varlabel::draw(float sx, float sy)
    {
        // The value is read afresh here and in layout, so the label follows its variable without
        // being told of changes.
        char buf[64];
        drawtext(getval(buf, sizeof(buf)), scale, color, sx, sy);
        object::draw(sx, sy);
    }
}
