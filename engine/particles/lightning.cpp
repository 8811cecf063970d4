// Lightning bolts: camera-facing ribbons from one point to another whose
// kinks cross-fade between two random sets and whose texture scrolls.
#include "listrenderer.h"
#include "glcaps.h"
#include "localplayer.h"
#include "texture.h"

// Each bolt is drawn as one triangle strip that walks from end to end in even steps, pushed
// sideways by offsets from two tables shared by all bolts. update refreshes the tables by the
// clock, and renderpart blends them by the time since the last swap. Since a bolt's place in the
// tables comes from its end point, it keeps its shape from frame to frame without storing
// anything.
VAR(lnjittermillis, 0, 100, 1000);
VAR(lnjitterradius, 0, 4, 100);
FVAR(lnjitterscale, 0, 0.5f, 10);
VAR(lnscrollmillis, 1, 300, 5000);
FVAR(lnscrollscale, 0, 0.125f, 10);
FVAR(lnblendpower, 0, 0.25f, 1000);

namespace
{
    const int JITTERS = 64;
    // Indexed by set, then by kink. lnjitterframe names the set being faded in, the other one is
    // fading out.
    int lnjitterx[2][JITTERS], lnjittery[2][JITTERS];
    int lnjitterframe = 0, lastlnjitter = 0;

    // A period of 0 would divide by zero: it counts as 1 ms.
    int jitterperiod() { return max(lnjittermillis, 1); }

    void filljitter()
    {
        // A radius of 4 gives a span of 9, so offsets run from -4 to 4.
        int span = 2 * lnjitterradius + 1;
        loopi(JITTERS)
        {
            lnjitterx[lnjitterframe][i] = partrnd(span) - lnjitterradius;
            lnjittery[lnjitterframe][i] = partrnd(span) - lnjitterradius;
        }
    }

    void calclightningjitter()
    {
        // On the first call both sets are needed: this fills the current one, and the code below
        // swaps and fills the other.
        if(!lastlnjitter) filljitter();
        if(lastlnjitter && lastmillis - lastlnjitter <= jitterperiod()) return;
        // Rounded down to a whole period: at 1234 ms with a period of 100 the swap counts from
        // 1200.
        lastlnjitter = lastmillis - (lastmillis % jitterperiod());
        // The set that had reached full weight becomes the old one and only the new one is
        // refilled, so the bolt does not jump.
        lnjitterframe ^= 1;
        filljitter();
    }

    struct lightningrenderer : listrenderer
    {
        lightningrenderer() : listrenderer("data/textures/particles/lightning.jpg", 2, PT_LIGHTNING | PT_TRACK | PT_GLARE) {}

        void update() override { calclightningjitter(); }
        void startrender() override { glDisable(GL_CULL_FACE); }
        void endrender() override { glEnable(GL_CULL_FACE); }

        void seedemitter(particleemitter &pe, const vec &o, const vec &d, int fade, float size, int gravity) override
        {
            pe.maxfade = max(pe.maxfade, fade);
            pe.extendbb(o, size);
            pe.extendbb(d, size);
        }

        void renderpart(listparticle *p, const vec &o, const vec &d, int blend, int ts, const bvec &color) override
        {
            // Full opacity holds until blend drops below 64, then fades to nothing.
            glColor4ub(color.x, color.y, color.z, min(blend << 2, 255));
            vec step = vec(d).sub(o);
            float len = step.magnitude();
            // Written as a negation so that a NaN length is turned away along with zero.
            if(!(len > 0)) return;
            // Held in floats before they become whole numbers, as a script
            // may put the ends anywhere.
            int n = int(clamp(ceilf(len / 8), 2.0f, float(JITTERS)));
            step.div(n + 1);
            int sum = int(clamp(d.x + d.y + d.z, -2e9f, 2e9f));
            // Scrambles the sum into a start index of 0..63, so bolts with different ends rarely
            // bend alike. The unsigned arithmetic wraps without undefined behaviour.
            int j0 = int((uint(sum) * 1103515245u + 12345u) >> 16) % JITTERS;
            vec up, right;
            up.orthogonal(step);
            up.normalize();
            right.cross(up, step).normalize();
            float texratio = tex && tex->xs ? float(tex->ys) / tex->xs : 1;
            // Runs from 0 towards -1 over lnscrollmillis and starts again; the jump is a whole
            // repeat of the texture.
            float scroll = -float(lastmillis % lnscrollmillis) / lnscrollmillis,
                  scrollinc = lnscrollscale * 8 * texratio / max(p->size, 1e-3f);
            // A power below 1 brings the new set in quickly: at 0.25, a sixteenth of the period
            // already gives it half the weight.
            float f = powf(clamp(float(lastmillis - lastlnjitter) / jitterperiod(), 0.0f, 1.0f), lnblendpower);
            // Scales table values so that the largest offset is size * lnjitterscale, whatever the
            // radius.
            float unit = lnjitterradius ? p->size * lnjitterscale / lnjitterradius : 0, jitter1 = unit * f,
                  jitter0 = unit * (1 - f);
            int c = lnjitterframe;
            vec cur = o, cam = camera1 ? camera1->o : vec(0, 0, 0);
            glBegin(GL_TRIANGLE_STRIP);
            loopj(n)
            {
                int l = (j0 + j) % JITTERS;
                // The last segment goes straight to d, since the offsets add up along the way and
                // would miss it.
                vec next = d;
                if(j + 1 < n)
                    next = vec(cur).add(step)
                               .add(vec(right).mul(jitter1 * lnjitterx[c][l] + jitter0 * lnjitterx[1 - c][l]))
                               .add(vec(up).mul(jitter1 * lnjittery[c][l] + jitter0 * lnjittery[1 - c][l]));
                vec across;
                // Perpendicular to both the segment and the line of sight, which turns the
                // ribbon's flat side to the camera.
                across.cross(vec(next).sub(cam), vec(next).sub(cur));
                float alen = across.magnitude();
                // Looking straight along a segment gives a zero vector that cannot be normalised;
                // the ribbon then has no width there.
                if(alen > 1e-6f) across.mul(p->size / alen);
                else across = vec(0, 0, 0);
                glTexCoord2f(scroll, 1); glVertex3fv(vec(cur).sub(across).v);
                glTexCoord2f(scroll, 0); glVertex3fv(vec(cur).add(across).v);
                scroll += scrollinc;
                if(j + 1 == n)
                {
                    glTexCoord2f(scroll, 1); glVertex3fv(vec(next).sub(across).v);
                    glTexCoord2f(scroll, 0); glVertex3fv(vec(next).add(across).v);
                }
                cur = next;
            }
            glEnd();
        }
    };
}

partrenderer *newlightningrenderer() { return new lightningrenderer(); }
