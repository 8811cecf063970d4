// The water pass: the tops of every water plane claimed in the frame, tinted
// by the water colour the more the deeper the water under them. Planes seen
// from below draw with the underwater shader.
#include "environmentseam.h"
#include "editseam.h"
#include "glcaps.h"
#include "keepblend.h"
#include "lightingseam.h"
#include "localplayer.h"
#include "rendererseam.h"
#include "shader.h"
#include "varray.h"
#include "waterplanes.h"
#include "watersurface.h"

VARR(waterspec, 0, 150, 1000);

namespace
{
    struct watershaders
    {
        Shader *above = nullptr, *below = nullptr;

        void find()
        {
            if(!above) above = lookupshaderbyname("water");
            if(!below) below = lookupshaderbyname("underwater");
        }
    } shaders;

    // How much of the water colour covers what lies below: more with depth,
    // never so little that the surface disappears.
    float depthfactor(int depth)
    {
        float f = waterfog ? min(0.75f * depth / waterfog, 0.95f) : 1.0f;
        return max(f, 0.6f);
    }

    inline bool below(const Reflection &ref) { return camera1->o.z < ref.height - WATER_OFFSET; }

    bool showingmaterials() { return editmode && showmat && !envmapping; }

    // The light the shader's highlight comes from: lighting gives the
    // surfaces none yet, so the world's centre high above, in the ambient
    // colour.
    void setdefaultlight()
    {
        setlocalparamf("lightpos", SHPARAM_VERTEX, 2, worldsize / 2, worldsize / 2, worldsize);
        float spec = waterspec / 100.0f;
        setlocalparamf("lightcolor", SHPARAM_PIXEL, 3, ambientcolor.x / 255.0f * spec, ambientcolor.y / 255.0f * spec,
                       ambientcolor.z / 255.0f * spec);
        setlocalparamf("lightradius", SHPARAM_PIXEL, 4, 8 * worldsize, 8 * worldsize, 8 * worldsize);
    }

    void drawplane(const Reflection &ref, bool flat, bool shaderpath)
    {
        int lastdepth = -1;
        loopv(ref.matsurfs)
        {
            const materialsurface &m = *ref.matsurfs[i];
            if(m.depth != lastdepth)
            {
                float f = depthfactor(m.depth);
                if(shaderpath)
                {
                    xtraverts += varray::end();
                    setdefaultlight();
                    setlocalparamf("depth", SHPARAM_PIXEL, 5, f, 1 - f);
                }
                else watervertexcolor[3] = uchar(f * 255);
                lastdepth = m.depth;
            }
            renderwatertop(m, MAT_WATER, flat);
        }
        xtraverts += varray::end();
    }

    void renderwatershaders()
    {
        shaders.find();
        glDisable(GL_CULL_FACE);
        glColor3ubv(watercolor.v);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        const vec &cam = camera1->o;
        setenvparamf("camera", SHPARAM_VERTEX, 0, cam.x, cam.y, cam.z);
        float secs = lastmillis / 1000.0f;
        setenvparamf("millis", SHPARAM_VERTEX, 1, secs, secs, secs);
        varray::enable();
        loopi(MAXREFLECTIONS)
        {
            const Reflection &ref = reflections[i];
            if(!planeinuse(ref) || (!glaring && !planevisible(ref))) continue;
            // The minimap sees the water from above, flat, in its colour.
            if(minimapping && below(ref)) continue;
            Shader *s = minimapping ? notextureshader : below(ref) ? shaders.below : shaders.above;
            if(below(ref) && !s) continue;
            if(s) s->set();
            drawplane(ref, minimapping, true);
        }
        varray::disable();
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }

    // The fixed path without textures on the water: vertex colours whose
    // alpha is the depth factor.
    void renderwaterff()
    {
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if(notextureshader) notextureshader->set();
        memcpy(watervertexcolor, watercolor.v, 3);
        varray::enable();
        loopi(MAXREFLECTIONS)
        {
            const Reflection &ref = reflections[i];
            if(planeinuse(ref)) drawplane(ref, false, false);
        }
        varray::disable();
        glEnable(GL_TEXTURE_2D);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }
}

void renderwater()
{
    if(showingmaterials() || !rplanes || !camera1) return;
    keepblend blend;
    if(renderpath == R_FIXEDFUNCTION) renderwaterff();
    else renderwatershaders();
}
