// The particle pass: every renderer updated and drawn in table order, the
// blending, fog and shader switched only between renderers that differ,
// and the per-type counts shown when debugparticles is on.
#include "particles.h"
#include "glcaps.h"
#include "environment.h"
#include "rendercull.h"
#include "effectpasses.h"
#include "rendertext.h"
#include "shader.h"
#include "video.h"

// A plain multiplier, not a percentage: in the glare pass particle colours are scaled by it, so 2
// doubles them, and 0 makes renderparticles skip that pass.
VARP(particleglare, 0, 2, 100);

namespace
{
    const char *const partnames[] = { "part", "tape", "trail", "text", "textup", "meter", "metervs", "fireball", "lightning", "flare" };

    // "g,l,t" and the like: the type's flags as letters.
    void flagletters(const partrenderer &r, char *out, size_t len)
    {
        // Each letter carries its own comma and the last comma is cut off at the end, so a type
        // with PT_GLARE and PT_LERP that collides reads "g,l,c". PT_FLIP covers three bits, and
        // one of them is enough for "f".
        struct { uint flag; const char *letter; } letters[] =
        {
            { PT_GLARE, "g," }, { PT_LERP, "l," }, { PT_MOD, "m," }, { PT_RND4, "r," }, { PT_TRACK, "t," }, { PT_FLIP, "f," },
        };
        out[0] = '\0';
        for(const auto &l : letters) if(r.type & l.flag) concatstring(out, l.letter, len);
        if(r.collide) concatstring(out, "c,", len);
        size_t n = strlen(out);
        if(n) out[n - 1] = '\0';
    }

    const char *texfile(const partrenderer &r)
    {
        if(!r.texname) return "";
        const char *slash = strrchr(r.texname, '/');
        return slash ? slash + 1 : r.texname;
    }
}

// The type indexes parts unchecked, so it must lie from 0 to MAXPARTYPES - 1. The names follow the
// order of the PT_ kinds, and a new kind needs its name at the same place.
void particledebugline(int type, char *buf, size_t len)
{
    partrenderer &r = *parts[type];
    string flags;
    flagletters(r, flags, sizeof(flags));
    stringformatter(buf, len)("%d\t%s(%s) %s", r.count(), partnames[r.kind() % 10], flags, texfile(r));
}

namespace
{
    void debugoverlay()
    {
        // The projection is 92 text lines high and as wide as the window's shape asks, so letters
        // keep their proportions. With a line height of 64 in a 1920 by 1080 window, h is 5888 and
        // w is 10467.
        int fh = curfont ? curfont->defaulth : 64, h = 92 * fh, w = scr_w > 0 && scr_h > 0 ? h * scr_w / scr_h : h;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        if(defaultshader) defaultshader->set();
        loopi(MAXPARTYPES)
        {
            string line;
            particledebugline(i, line, sizeof(line));
            // Row 23 of 92 starts the list a quarter of the way down the screen.
            draw_text(line, fh, (23 + i) * fh);
        }
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

    // PT_LERP wins over PT_MOD when a type has both; a type with neither adds its colour to the
    // scene.
    void setblend(uint flags)
    {
        if(flags & PT_LERP) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if(flags & PT_MOD) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }

    void setarrays(bool on)
    {
        if(on)
        {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
        }
        else
        {
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
    }

    // Tracks the GL state of one pass. lastflags starts as PT_LERP because that is what begin sets
    // up: alpha blending, the scene's own fog, no vertex arrays and the plain shader. The two must
    // stay in step, or change would skip a switch that is needed.
    struct passstate
    {
        uint lastflags = PT_LERP;
        bool rendered = false;
        GLfloat fogcolor[4] = { 0, 0, 0, 0 };

        void begin()
        {
            // Depth writes stay off until end, so particles are hidden by the scene but not by
            // each other.
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            float scale = glaring ? particleglare : 1;
            setenvparamf("colorscale", SHPARAM_VERTEX, 4, scale, scale, scale, 1);
            if(particleshader && renderpath != R_FIXEDFUNCTION) particleshader->set();
            glGetFloatv(GL_FOG_COLOR, fogcolor);
            rendered = true;
        }

        void change(uint flags)
        {
            uint changed = flags ^ lastflags;
            if(changed & 1) setarrays(flags & 1);
            if(changed & PT_LERP)
            {
                // Black fog lets distant particles vanish when they add or modulate, since black
                // leaves the scene as it is under both blends. Alpha-blended ones need the real
                // fog colour.
                static const GLfloat zerofog[4] = { 0, 0, 0, 0 };
                glFogfv(GL_FOG_COLOR, flags & PT_LERP ? fogcolor : zerofog);
            }
            if(changed & (PT_LERP | PT_MOD)) setblend(flags);
            if(changed & PT_SOFT)
            {
                if(flags & PT_SOFT) bindsoftparticleshader();
                else if(particleshader && renderpath != R_FIXEDFUNCTION) particleshader->set();
            }
            lastflags = flags;
        }

        void end()
        {
            // Undoes just what the last renderer left changed. The blend function ends as
            // additive, which it already is when neither flag is set.
            if(lastflags & (PT_LERP | PT_MOD)) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            if(!(lastflags & PT_LERP)) glFogfv(GL_FOG_COLOR, fogcolor);
            if(lastflags & 1) setarrays(false);
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    };

    bool inpass(const partrenderer &r) { return !glaring || r.type & PT_GLARE; }
}

void renderparticles(bool mainpass)
{
    canstep = mainpass;
    if(debugparticles && !glaring && !reflecting && !refracting) debugoverlay();
    if(glaring && !particleglare) return;
    // Updates run in a loop of their own, so each renderer of the pass is up to date before the
    // first one draws.
    loopi(MAXPARTYPES) if(inpass(*parts[i])) parts[i]->update();
    passstate state;
    // PT_SOFT survives the mask only if the depth texture could be bound; otherwise soft types are
    // drawn with the plain shader.
    uint flagmask = PT_LERP | PT_MOD | (binddepthfxtex() ? PT_SOFT : 0);
    loopi(MAXPARTYPES)
    {
        partrenderer &r = *parts[i];
        if(!inpass(r) || !r.haswork()) continue;
        if(!state.rendered) state.begin();
        // The mask strips the kind from the low byte, which leaves bit 0 free to say that the
        // renderer uses vertex arrays.
        uint flags = (r.type & flagmask) | (r.usesvertexarray() ? 1 : 0);
        if(flags != state.lastflags) state.change(flags);
        r.render();
    }
    if(state.rendered) state.end();
}
