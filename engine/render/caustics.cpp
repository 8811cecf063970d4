// The caustics: loaded once something that needs them (a world with water)
// asks, so that a dry world never reads the frames.
#include "caustics.h"
#include "glcaps.h"
#include "kx_vars.h"
#include "renderer.h"
#include "renderstate.h"
#include "shader.h"
#include "texture.h"
#include "vaneeds.h"

VARR(causticscale, 0, 100, 10000);
VARR(causticmillis, 0, 75, 1000);
VARFP(caustics, 0, 1, 1, loadcaustics());

namespace
{
    Texture *caustictex[NUMCAUSTICS] = { nullptr };
    bool needcaustics = false;

    bool fixedpath() { return renderpath == R_FIXEDFUNCTION; }

    // The planes that give the frames' coordinates in world units: the
    // pattern leans a little with height so walls do not show it smeared.
    void causticsplanes(GLfloat s[4], GLfloat t[4])
    {
        float scale = 100.0f / max(int(causticscale), 1);
        const GLfloat splane[4] = { 0.011f, 0, 0.0066f, 0 }, tplane[4] = { 0, 0.011f, 0.0066f, 0 };
        loopk(4)
        {
            s[k] = k < 3 ? splane[k] * scale : splane[k];
            t[k] = k < 3 ? tplane[k] * scale : tplane[k];
        }
    }

    GLuint frameid(int frame)
    {
        Texture *t = caustictex[frame % NUMCAUSTICS];
        if(!t) t = notexture;
        return t ? t->id : 0;
    }
}

void loadcaustics(bool force)
{
    if(force) needcaustics = true;
    if(!caustics || !needcaustics) return;
    useshaderbyname("caustic");
    if(caustictex[0]) return;
    // The shader path darkens by one minus the frame, the fixed path
    // multiplies by it: both leave the brightest lines as they are.
    const char *mad = fixedpath() ? "0.6,0.4" : "-0.6,0.6";
    loopi(NUMCAUSTICS)
    {
        defformatstring(name)("<grey><mad:%s>data/textures/caustics/caust%.2d.png", mad, i);
        caustictex[i] = textureload(name, 0, true, true);
    }
}

void cleanupcaustics() { loopi(NUMCAUSTICS) caustictex[i] = nullptr; }

void causticsframe(int millis, int &frame, float &between)
{
    int length = max(int(causticmillis), 1);
    millis = max(millis, 0);
    frame = (millis / length) % NUMCAUSTICS;
    between = float(millis % length) / length;
}

void setupcaustics(int tmu, float blend, float *color)
{
    if(!caustictex[0]) loadcaustics(true);
    int frame;
    float q;
    causticsframe(lastmillis, frame, q);
    if(color) color[3] = q;
    else glColor4f(1, 1, 1, q);
    GLfloat s[4], t[4];
    causticsplanes(s, t);
    loopk(2)
    {
        glActiveTexture_(GL_TEXTURE0_ARB + tmu + k);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, frameid(frame + k));
        if(!fixedpath()) continue;
        setuptexgen(2);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
        // Both blend the two frames by the primary alpha.
        if(color) setuptmu(tmu + k, k ? "= P" : "$1 , $0 @ Ca");
        else setuptmu(tmu + k, k ? "T , P @ Ca" : "= T");
    }
    if(fixedpath()) return;
    static Shader *causticshader = nullptr;
    if(!causticshader) causticshader = lookupshaderbyname("caustic");
    if(causticshader) causticshader->set();
    setlocalparamfv("texgenS", SHPARAM_VERTEX, 0, s);
    setlocalparamfv("texgenT", SHPARAM_VERTEX, 1, t);
    setlocalparamf("frameoffset", SHPARAM_PIXEL, 0, blend * (1 - q), blend * q, blend);
}
