// The water pass: the tops of every water plane claimed in the frame, tinted
// by the water colour the more the deeper the water under them. Planes seen
// from below draw with the underwater shader.
#include "environmentseam.h"
#include "editseam.h"
#include "glcaps.h"
#include "keepblend.h"
#include "lightingseam.h"
#include "localplayer.h"
#include "rendercull.h"
#include "rendererseam.h"
#include "shader.h"
#include "texture.h"
#include "varray.h"
#include "vslot.h"
#include "waterplanes.h"
#include "watersurface.h"

VARR(waterspec, 0, 150, 1000);

namespace
{
    // The shaders by name, looked up once found.
    struct shadercache
    {
        const char *name;
        Shader *s;

        Shader *get()
        {
            if(!s) s = lookupshaderbyname(name);
            return s;
        }
    };

    shadercache water = { "water", nullptr }, underwater = { "underwater", nullptr },
                waterreflectshader = { "waterreflect", nullptr }, waterrefractshader = { "waterrefract", nullptr },
                waterfadeshader = { "waterfade", nullptr }, underwaterrefract = { "underwaterrefract", nullptr },
                underwaterfade = { "underwaterfade", nullptr }, waterenvshader = { "waterenv", nullptr },
                waterenvrefract = { "waterenvrefract", nullptr }, waterenvfade = { "waterenvfade", nullptr },
                waterglare = { "waterglare", nullptr };

    // Whether the planes' own textures dress the surfaces this frame.
    bool textured() { return drawingwaterviews() && !glaring && !minimapping && (waterreflect || waterrefract); }
    bool fade() { return waterfade && hasFBO; }
    // Without the reflection texture the water slot's environment map takes
    // its place on unit 0, when there is one: with none (no map of its own
    // and no sky box) the water would reflect black.
    GLuint envmaptex() { return lookupenvmap(lookupmaterialslot(MAT_WATER)); }
    bool env() { return waterenvmap && !waterreflect && hasCM && !glaring && !minimapping && envmaptex(); }

    Shader *aboveshader()
    {
        if(minimapping) return notextureshader;
        if(glaring) return waterglare.get();
        if(env()) return !textured() ? waterenvshader.get() : fade() ? waterenvfade.get() : waterenvrefract.get();
        if(!textured()) return water.get();
        if(waterrefract) return fade() ? waterfadeshader.get() : waterrefractshader.get();
        return waterreflectshader.get();
    }

    Shader *belowshader()
    {
        // The glare scene sees only the planes below the camera.
        if(minimapping || glaring) return nullptr;
        if(textured() && waterrefract) return fade() ? underwaterfade.get() : underwaterrefract.get();
        return underwater.get();
    }

    // How much of the water colour covers what lies below: more with depth,
    // never so little that the surface disappears.
    float depthfactor(int depth, float least = 0.6f)
    {
        float f = waterfog ? min(0.75f * depth / waterfog, 0.95f) : 1.0f;
        return max(f, least);
    }

    inline bool below(const Reflection &ref) { return camera1->o.z < ref.height - WATER_OFFSET; }

    // The plane's textures on their units, projected as they were rendered.
    void bindplane(Reflection &ref)
    {
        glBindTexture(GL_TEXTURE_2D, waterreflect ? ref.tex : ref.refracttex);
        setprojtexmatrix(ref, true);
        if(!waterrefract) return;
        glActiveTexture_(GL_TEXTURE3_ARB);
        glBindTexture(GL_TEXTURE_2D, ref.refracttex);
        glActiveTexture_(GL_TEXTURE0_ARB);
        if(!waterfade) return;
        float h = ref.height - WATER_OFFSET + (below(ref) ? -2 : 2);
        setlocalparamf("waterheight", SHPARAM_VERTEX, 7, h, h, h);
    }

    bool showingmaterials() { return editmode && showmat && !envmapping; }

    // The light the shader's highlight comes from: lighting gives the
    // surfaces none yet, so the world's centre high above, in the ambient
    // colour.
    void setdefaultlight()
    {
        setlocalparamf("lightpos", SHPARAM_VERTEX, 2, worldsize / 2, worldsize / 2, worldsize);
        float specular = waterspec / 100.0f;
        setlocalparamf("lightcolor", SHPARAM_PIXEL, 3, ambientcolor.x / 255.0f * specular, ambientcolor.y / 255.0f * specular,
                       ambientcolor.z / 255.0f * specular);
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
                    if(!textured() || !waterrefract)
                    {
                        if((textured() || env()) && !below(ref)) f = depthfactor(m.depth, 0.3f);
                        setlocalparamf("depth", SHPARAM_PIXEL, 5, f, 1 - f);
                    }
                }
                else watervertexcolor[3] = uchar(f * 255);
                lastdepth = m.depth;
            }
            renderwatertop(m, MAT_WATER, flat);
        }
        xtraverts += varray::end();
    }

    // Refracted water is opaque: it writes depth, and blends only to fade
    // at its edges. Otherwise the surface tints what lies behind it.
    void beginblend(bool on)
    {
        bool refracted = textured() && waterrefract;
        if(refracted)
        {
            glActiveTexture_(GL_TEXTURE3_ARB);
            if(on) glEnable(GL_TEXTURE_2D);
            else glDisable(GL_TEXTURE_2D);
            glActiveTexture_(GL_TEXTURE0_ARB);
        }
        else glDepthMask(on ? GL_FALSE : GL_TRUE);
        if(refracted && !fade()) return;
        if(on)
        {
            glEnable(GL_BLEND);
            if(refracted) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            else glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        }
        else glDisable(GL_BLEND);
    }

    void textureprojection(bool on)
    {
        if(!textured()) return;
        glMatrixMode(GL_TEXTURE);
        if(!on)
        {
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
        }
    }

    void bindenvmap(bool on)
    {
        if(!env()) return;
        if(on)
        {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_TEXTURE_CUBE_MAP_ARB);
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, envmaptex());
        }
        else
        {
            glDisable(GL_TEXTURE_CUBE_MAP_ARB);
            glEnable(GL_TEXTURE_2D);
        }
    }

    void renderwatershaders()
    {
        glDisable(GL_CULL_FACE);
        glColor3ubv(watercolor.v);
        beginblend(true);
        bindenvmap(true);
        const vec &cam = camera1->o;
        setenvparamf("camera", SHPARAM_VERTEX, 0, cam.x, cam.y, cam.z);
        float secs = lastmillis / 1000.0f;
        setenvparamf("millis", SHPARAM_VERTEX, 1, secs, secs, secs);
        Shader *above = aboveshader(), *under = belowshader();
        textureprojection(true);
        varray::enable();
        loopi(MAXREFLECTIONS)
        {
            Reflection &ref = reflections[i];
            if(!planeinuse(ref) || (!glaring && !planevisible(ref))) continue;
            Shader *s = below(ref) ? under : above;
            if(below(ref) && !s) continue;
            if(s) s->set();
            if(textured()) bindplane(ref);
            // The minimap sees the water from above, flat, in its colour.
            drawplane(ref, minimapping, true);
        }
        varray::disable();
        textureprojection(false);
        bindenvmap(false);
        beginblend(false);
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
