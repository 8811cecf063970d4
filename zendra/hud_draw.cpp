// Drawing the HUD queue: rectangles, then images, then texts, each in the
// order the scripts queued them. Positions and sizes are fractions of the
// screen; widths of centred items count in units of the shorter side.
#include "client_system.h"
#include "cube.h"
#include "glcaps.h"
#include "hud_queue.h"
#include "rendertext.h"
#include "shader.h"
#include "texture.h"
#include "ui.h"

namespace ClientSystem
{
    // The queue's colour rule: each byte over 256, not 255.
    static void setcolour(int color, float alpha)
    {
        // 0xFF8000 gives 255/256, 128/256 and 0, so full white comes out just under 1.
        glColor4f((color >> 16) / 256.0f, ((color >> 8) & 255) / 256.0f, (color & 255) / 256.0f, alpha);
    }

    // The corners go top left, top right, bottom left, bottom right, the order in which a strip's
    // two triangles fill the rectangle. Each texture coordinate precedes its vertex because
    // glVertex2f takes the one current at that moment.
    static void quad(float x1, float y1, float x2, float y2, bool textured)
    {
        glBegin(GL_TRIANGLE_STRIP);
        if(textured) glTexCoord2f(0, 0);
        glVertex2f(x1, y1);
        if(textured) glTexCoord2f(1, 0);
        glVertex2f(x2, y1);
        if(textured) glTexCoord2f(0, 1);
        glVertex2f(x1, y2);
        if(textured) glTexCoord2f(1, 1);
        glVertex2f(x2, y2);
        glEnd();
    }

    static void drawrects(float wfactor, float hfactor)
    {
        loopv(queuedHUDRects)
        {
            const queuedHUDRect &r = queuedHUDRects[i];
            float x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
            // A negative x2 marks the centred form: x1, y1 is then the middle and the magnitudes
            // of x2, y2 are the size. On 1600 by 800 wfactor is 0.5, so x2 = -0.2 gives hw = 0.05,
            // a width of 160 pixels or 0.2 of the height.
            if(r.x2 < 0)
            {
                float hw = fabs(r.x2) * wfactor / 2, hh = fabs(r.y2) * hfactor / 2;
                x1 = r.x1 - hw;
                y1 = r.y1 - hh;
                x2 = r.x1 + hw;
                y2 = r.y1 + hh;
            }
            glDisable(GL_TEXTURE_2D);
            if(notextureshader) notextureshader->set();
            setcolour(r.color, r.alpha);
            quad(x1, y1, x2, y2, false);
            // Texturing and the default shader come back after each rectangle, as the images and
            // texts drawn next need them.
            glEnable(GL_TEXTURE_2D);
            if(defaultshader) defaultshader->set();
        }
    }

    static void drawimages(float wfactor, float hfactor)
    {
        loopv(queuedHUDImages)
        {
            const queuedHUDImage &q = queuedHUDImages[i];
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            setcolour(q.color, q.alpha);
            settexture(q.tex, 3);
            float hw = q.width * wfactor / 2, hh = q.height * hfactor / 2;
            quad(q.centerX - hw, q.centerY - hh, q.centerX + hw, q.centerY + hh, true);
        }
    }

    static void drawtexts(int w, int h)
    {
        if(!curfont) return;
        loopv(queuedHUDTexts)
        {
            const queuedHUDText &t = queuedHUDTexts[i];
            // Written as a negation so that a NaN scale is skipped too; the scale divides below,
            // and a non-finite position has no valid int.
            if(!(t.scale > 0) || !std::isfinite(t.x) || !std::isfinite(t.y)) continue;
            glPushMatrix();
            glScalef(t.scale, t.scale, 1);
            // The matrix multiplies by the scale, so the position is divided by it first: w =
            // 1000, x = 0.5 and scale 2 give 250, which lands on pixel 500. Half the unscaled text
            // width then centres it.
            int left = int(w * t.x / t.scale) - text_width(t.text) / 2;
            int top = int(h * t.y / t.scale) - curfont->defaulth / 2;
            draw_text(t.text, left, top, (t.color >> 16) & 255, (t.color >> 8) & 255, t.color & 255, 255);
            glPopMatrix();
        }
    }

    void drawHUD(int w, int h)
    {
        if(w <= 0 || h <= 0 || gui::hascursor(false)) return;
        float wfactor = 1, hfactor = 1;
        if(h < w) wfactor = float(h) / w;
        else hfactor = float(w) / h;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glScalef(w, h, 1);
        drawrects(wfactor, hfactor);
        drawimages(wfactor, hfactor);
        glPopMatrix();
        // Drawn after the pop because texts work in pixels, not in the unit square.
        drawtexts(w, h);
    }
}
