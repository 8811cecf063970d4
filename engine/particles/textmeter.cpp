// Floating texts and progress meters, facing the camera above a point.
#include "listrenderer.h"
#include "glcaps.h"
#include "rendertext.h"
#include "shader.h"

// Draws texts and meters one particle at a time in immediate mode. Both renderers push the matrix,
// turn to the camera, shift left by half the width so that the drawing is centred on the point,
// and pop again. Meters are untextured and opaque, so startrender and endrender bracket them with
// a change of GL state. This setting, off by default, adds a rim around them.
VARP(outlinemeters, 0, 0, 1);

namespace
{
    struct textrenderer : listrenderer
    {
        using listrenderer::listrenderer;

        void cleanup(listparticle *p) override
        {
            // Bit 0 of flags marks a text that the particle owns. Clearing both fields afterwards
            // keeps a second cleanup from freeing it again.
            if(p->flags & 1) delete[] const_cast<char *>(p->text);
            p->text = nullptr;
            p->flags = 0;
        }

        void renderpart(listparticle *p, const vec &o, const vec &d, int blend, int ts, const bvec &color) override
        {
            if(!p->text || !curfont) return;
            glPushMatrix();
            facecamera(o, p->size);
            glTranslatef(-(text_width(p->text) / 2), 0, 50);
            draw_text(p->text, 0, 0, color.x, color.y, color.z, blend, -1, -1);
            glPopMatrix();
        }
    };

    // A bar with rounded ends from ten points of a half disc of radius r;
    // a bar that follows another one has its left end hollowed (bulge 1)
    // where the other's rounded end sits.
    void barstrip(float from, float bulge, float to, float r, float fh)
    {
        glBegin(GL_TRIANGLE_STRIP);
        loopk(10)
        {
            // The angle runs from 0 to pi in nine steps. With r 0.5 and fh 64 the height h goes
            // from 0 to 64 while c swells to about 32 and returns to 0; r 0.6 reaches 6.4 further
            // above and below.
            float a = k * M_PI / 9, c = r * sinf(a) * fh, h = (0.5f - r * cosf(a)) * fh;
            glVertex2f(from + bulge * c, h);
            glVertex2f(to + c, h);
        }
        glEnd();
    }

    void barend(float at, float r, float fh)
    {
        glBegin(GL_TRIANGLE_FAN);
        loopk(10)
        {
            float a = k * M_PI / 9;
            glVertex2f(at + r * sinf(a) * fh, (0.5f - r * cosf(a)) * fh);
        }
        glEnd();
    }

    struct meterrenderer : listrenderer
    {
        using listrenderer::listrenderer;

        void startrender() override
        {
            glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            if(particlenotextureshader && renderpath != R_FIXEDFUNCTION) particlenotextureshader->set();
        }

        // Must undo all that startrender changed, or whatever is drawn next loses its texture and
        // blending.
        void endrender() override
        {
            glEnable(GL_BLEND);
            glEnable(GL_TEXTURE_2D);
            if(particleshader && renderpath != R_FIXEDFUNCTION) particleshader->set();
        }

        void renderpart(listparticle *p, const vec &o, const vec &d, int blend, int ts, const bvec &color) override
        {
            // Progress is capped at 100 from above. With fh 64 the bar is 512 long, and progress
            // 25 puts the dividing point at 128.
            float fh = curfont ? curfont->defaulth : 64, right = 8 * fh, left = right * min(int(p->progress), 100) / 100.0f;
            glPushMatrix();
            facecamera(o, p->size);
            glTranslatef(-right / 2, 0, 0);
            if(outlinemeters)
            {
                glColor3f(0, 0.8f, 0);
                barstrip(0, -1, right, 0.6f, fh);
            }
            if(kind() == PT_METERVS) glColor3ub(p->color2[0], p->color2[1], p->color2[2]);
            else glColor3f(0, 0, 0);
            barstrip(left, 1, right, 0.5f, fh);
            if(outlinemeters)
            {
                glColor3f(0, 0.8f, 0);
                // Drawn before the filled part, whose smaller radius of 0.5 then leaves a thin rim
                // of this end showing.
                barend(left, 0.6f, fh);
            }
            glColor3ub(color.x, color.y, color.z);
            barstrip(0, -1, left, 0.5f, fh);
            glPopMatrix();
        }
    };
}

partrenderer *newtextrenderer(int type) { return new textrenderer(type); }
partrenderer *newmeterrenderer(int type) { return new meterrenderer(type); }
