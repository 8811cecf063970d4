// Glare: the scene drawn again with only what glows (lava, glowing
// textures, the glare shaders of the sky, water, models and particles) and
// the rest black, into a small texture that is blurred and added over the
// finished frame, so bright things bleed light around their edges.
#include "effectpasses.h"
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "particlesystem.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderpasstargets.h"
#include "renderreflect.h"
#include "rendertarget.h"
#include "renderva.h"
#include "shader.h"

VARP(glare, 0, 0, 1);
VARFP(glaresize, 6, 8, 10, cleanupglare());
VARP(blurglare, 0, 4, 7);
VARP(blurglaresigma, 1, 50, 200);
FVARP(glarescale, 0, 1, 8);
VARP(skyboxglare, 0, 1, 1);
EXTVAR(debugglare);

namespace
{
    bool shaderpath() { return renderpath != R_FIXEDFUNCTION; }

    // The fog of the glare scene: the air's distances in black, so that
    // far glowing things fade out instead of glaring through the fog.
    struct glarefog
    {
        GLfloat start, end, colour[4], clear[4];

        glarefog()
        {
            glGetFloatv(GL_FOG_START, &start);
            glGetFloatv(GL_FOG_END, &end);
            glGetFloatv(GL_FOG_COLOR, colour);
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
            static const GLfloat black[4] = { 0, 0, 0, 1 };
            glFogf(GL_FOG_START, float((fog + 64) / 8));
            glFogf(GL_FOG_END, float(fog));
            glFogfv(GL_FOG_COLOR, black);
            glClearColor(0, 0, 0, 1);
        }

        ~glarefog()
        {
            glFogf(GL_FOG_START, start);
            glFogf(GL_FOG_END, end);
            glFogfv(GL_FOG_COLOR, colour);
            glClearColor(clear[0], clear[1], clear[2], clear[3]);
        }
    };

    struct glaretexture : rendertarget
    {
        bool dorender() override
        {
            drawglare();
            return true;
        }
    };

    glaretexture glaretex;
}

void drawglare()
{
    glaring = true;
    refracting = -1;
    {
        glarefog fogged;
        glClear((skyboxglare ? 0 : GL_COLOR_BUFFER_BIT) | GL_DEPTH_BUFFER_BIT);
        rendergeom(0, false);
        if(skyboxglare) drawskybox(farplane, false);
        renderreflectedmapmodels();
        rendergame(false);
        renderavatarview();
        renderwater();
        rendermaterials();
        renderalphageom(false);
        renderparticles(false);
    }
    refracting = 0;
    glaring = false;
}

void drawglaretex()
{
    if(!glare || !shaderpath()) return;
    glaretex.render(1 << glaresize, 1 << glaresize, blurglare, blurglaresigma / 100.0f);
}

void addglare()
{
    if(!glare || !shaderpath() || !glaretex.rendertex) return;
    static Shader *glareshader = nullptr;
    if(!glareshader) glareshader = lookupshaderbyname("glare");
    if(!glareshader) return;
    GLint blendsrc, blenddst;
    glGetIntegerv(GL_BLEND_SRC, &blendsrc);
    glGetIntegerv(GL_BLEND_DST, &blenddst);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glareshader->set();
    glBindTexture(GL_TEXTURE_2D, glaretex.rendertex);
    setlocalparamf("glarescale", SHPARAM_PIXEL, 0, glarescale, glarescale, glarescale);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0); glVertex3f(1, -1, 0);
    glTexCoord2f(0, 1); glVertex3f(-1, 1, 0);
    glTexCoord2f(1, 1); glVertex3f(1, 1, 0);
    glEnd();
    glDisable(GL_BLEND);
    glBlendFunc(blendsrc, blenddst);
    if(defaultshader) defaultshader->set();
}

int viewglaretex()
{
    return glare ? glaretex.debug() : 0;
}

void cleanupglare() { glaretex.cleanup(true); }

const rendertarget &glaretarget() { return glaretex; }
