// The water pass: the tops of every water plane claimed in the frame, tinted
// by the water colour the more the deeper the water under them, with the
// planes' reflections and refractions where they are rendered. Planes seen
// from below draw with the underwater shader; the fixed path builds the
// same look from texture-unit combiners.
#include "environment.h"
#include "editor.h"
#include "glcaps.h"
#include "keepblend.h"
#include "lighting.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderer.h"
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

    // The environment map takes the place of the 2D texture on the active
    // unit, or gives it back.
    void envmapunit(bool on)
    {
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

    void bindenvmap(bool on)
    {
        if(env()) envmapunit(on);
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

    // ---------------------------------------------------------------------
    // The fixed path: texture units and their combiners give the same look.
    // The planes' textures take the world position as their coordinates,
    // projected by the texture matrix as they were rendered.

    // What reflects on the surfaces of the fixed path: the plane's
    // reflection texture, or without it the water slot's environment map.
    bool ffenvmapped() { return !waterreflect && waterenvmap && hasCM && envmaptex(); }
    bool reflective() { return waterreflect || ffenvmapped(); }
    GLenum reflecttarget() { return waterreflect ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_ARB; }

    // Object-linear coordinates from the first n of s, t, r, q on the
    // active unit, or none.
    void texgen(const GLfloat (*planes)[4], int n, bool on)
    {
        static const GLenum coords[4] = { GL_S, GL_T, GL_R, GL_Q };
        static const GLenum gens[4] = { GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q };
        loopi(n)
        {
            if(!on)
            {
                glDisable(gens[i]);
                continue;
            }
            glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glTexGenfv(coords[i], GL_OBJECT_PLANE, planes[i]);
            glEnable(gens[i]);
        }
    }

    void projtexgen(bool on)
    {
        static const GLfloat planes[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
        texgen(planes, 4, on);
    }

    // The environment map is looked up along the view ray mirrored in the
    // level surface: (x - camera x, y - camera y, camera z - z).
    void envtexgen(bool on)
    {
        const vec &cam = camera1->o;
        const GLfloat planes[3][4] = { { 1, 0, 0, -cam.x }, { 0, 1, 0, -cam.y }, { 0, 0, -1, cam.z } };
        texgen(planes, 3, on);
    }

    // The reflection's coordinates on the active unit.
    void reflecttexgen(bool on)
    {
        if(waterreflect) projtexgen(on);
        else envtexgen(on);
    }

    void textureunit(int unit) { glActiveTexture_(GL_TEXTURE0_ARB + unit); }

    // The refraction replaces the colour on unit 0; a reflection on unit 1
    // mixes over it by the vertex alpha.
    void setuprefractTMUs()
    {
        setuptmu(0, "= T");
        projtexgen(true);
        if(!reflective()) return;
        textureunit(1);
        glEnable(reflecttarget());
        if(!waterreflect) glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, envmaptex());
        setuptmu(1, "T , P @ Ca");
        reflecttexgen(true);
        textureunit(0);
    }

    // The reflection mixed with the constant colour (the water colour by
    // depth) by the vertex alpha, over what lies behind.
    void setupreflectTMUs()
    {
        setuptmu(0, "T , K @ Ca", "Ka * C~a");
        reflecttexgen(true);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        if(!waterreflect) envmapunit(true);
    }

    void cleanupwaterTMUs(bool refract)
    {
        resettmu(0);
        if(refract) projtexgen(false);
        else
        {
            reflecttexgen(false);
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            return;
        }
        if(!reflective()) return;
        textureunit(1);
        resettmu(1);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glDisable(reflecttarget());
        reflecttexgen(false);
        textureunit(0);
    }

    enum ffmode { FF_MINIMAP, FF_PLAIN, FF_REFRACT, FF_REFLECT };

    ffmode fixedmode()
    {
        if(minimapping) return FF_MINIMAP;
        if(nowater || !drawingwaterviews()) return FF_PLAIN;
        if(waterrefract) return FF_REFRACT;
        if(reflective()) return FF_REFLECT;
        return FF_PLAIN;
    }

    void beginff(ffmode mode)
    {
        glDisable(GL_CULL_FACE);
        switch(mode)
        {
            case FF_MINIMAP: glDisable(GL_TEXTURE_2D); break;
            case FF_REFRACT: setuprefractTMUs(); glMatrixMode(GL_TEXTURE); break;
            case FF_REFLECT: setupreflectTMUs(); glMatrixMode(GL_TEXTURE); break;
            default:
                glDisable(GL_TEXTURE_2D);
                glDepthMask(GL_FALSE);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                break;
        }
    }

    void endff(ffmode mode, bool wasbelow)
    {
        switch(mode)
        {
            case FF_MINIMAP: glEnable(GL_TEXTURE_2D); break;
            case FF_REFRACT: case FF_REFLECT:
                if(mode == FF_REFLECT && wasbelow) glEnable(GL_TEXTURE_2D);
                else if(mode == FF_REFLECT && !waterreflect) envmapunit(false);
                cleanupwaterTMUs(mode == FF_REFRACT);
                glMatrixMode(GL_TEXTURE);
                glLoadIdentity();
                glMatrixMode(GL_MODELVIEW);
                break;
            default:
                glEnable(GL_TEXTURE_2D);
                glDepthMask(GL_TRUE);
                glDisable(GL_BLEND);
                break;
        }
        glEnable(GL_CULL_FACE);
    }

    // The reflection's unit for one plane: off from below (where the plane
    // shows no reflection), from above the plane's texture projected, or
    // the environment map. Returns whether the plane's matrix was taken.
    bool reflectunit(Reflection &ref, bool &wasbelow)
    {
        if(below(ref))
        {
            if(!wasbelow)
            {
                glDisable(reflecttarget());
                if(!waterrefract) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            wasbelow = true;
            return false;
        }
        if(wasbelow)
        {
            glEnable(reflecttarget());
            if(!waterrefract) glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        }
        wasbelow = false;
        if(!waterreflect) return false;
        glBindTexture(GL_TEXTURE_2D, ref.tex);
        setprojtexmatrix(ref, true);
        return true;
    }

    void bindplaneff(Reflection &ref, bool &wasbelow)
    {
        if(reflective() && waterrefract)
        {
            bool projected = false;
            if(!(below(ref) && wasbelow))
            {
                textureunit(1);
                projected = reflectunit(ref, wasbelow);
                textureunit(0);
            }
            glBindTexture(GL_TEXTURE_2D, ref.refracttex);
            setprojtexmatrix(ref, !projected);
        }
        else if(reflective()) reflectunit(ref, wasbelow);
        else
        {
            glBindTexture(GL_TEXTURE_2D, ref.refracttex);
            setprojtexmatrix(ref, true);
        }
    }

    // The share of the water colour: as it is under refraction (the
    // refraction itself shows the depth), at least 0.3 where the
    // reflection shows, else 0.6.
    float ffdepthfactor(const Reflection &ref, int depth, ffmode mode)
    {
        if(mode == FF_REFRACT) return depthfactor(depth, 0);
        if(mode == FF_REFLECT && !below(ref)) return depthfactor(depth, 0.3f);
        return depthfactor(depth, 0.6f);
    }

    void drawplaneff(const Reflection &ref, ffmode mode)
    {
        int lastdepth = -1;
        loopv(ref.matsurfs)
        {
            const materialsurface &m = *ref.matsurfs[i];
            if(m.depth != lastdepth)
            {
                float f = ffdepthfactor(ref, m.depth, mode);
                watervertexcolor[3] = uchar(f * 255);
                if(mode == FF_REFLECT && !below(ref))
                {
                    xtraverts += varray::end();
                    const uchar *c = watervertexcolor;
                    colortmu(0, c[0] * f / 255, c[1] * f / 255, c[2] * f / 255, 1 - f);
                }
                lastdepth = m.depth;
            }
            renderwatertop(m, MAT_WATER, false);
        }
        xtraverts += varray::end();
    }

    void renderwaterff()
    {
        ffmode mode = fixedmode();
        beginff(mode);
        if(mode == FF_PLAIN && notextureshader) notextureshader->set();
        else if(defaultshader) defaultshader->set();
        memcpy(watervertexcolor, watercolor.v, 3);
        varray::enable();
        bool wasbelow = false, textured = mode == FF_REFRACT || mode == FF_REFLECT;
        loopi(MAXREFLECTIONS)
        {
            Reflection &ref = reflections[i];
            if(!planeinuse(ref)) continue;
            if(textured)
            {
                if(!planevisible(ref)) continue;
                bindplaneff(ref, wasbelow);
            }
            drawplaneff(ref, mode);
        }
        varray::disable();
        endff(mode, wasbelow);
    }
}

// Set once a world with water asked for the shaders: later changes of the
// settings ask again only then.
static bool waterneeded = false;

void preloadwatershaders(bool force)
{
    if(force) waterneeded = true;
    if(!waterneeded) return;
    useshaderbyname("waterglare");
    bool fade = waterfade && hasFBO, envmapped = waterenvmap && !waterreflect && hasCM;
    if(waterrefract)
    {
        if(envmapped) useshaderbyname(fade ? "waterenvfade" : "waterenvrefract");
        else useshaderbyname(fade ? "waterfade" : "waterrefract");
        useshaderbyname(fade ? "underwaterfade" : "underwaterrefract");
    }
    else
    {
        useshaderbyname(envmapped ? "waterenv" : waterreflect ? "waterreflect" : "water");
        useshaderbyname("underwater");
    }
    bool fallsenv = waterfallenv && hasCM;
    if(fallsenv) useshaderbyname("waterfallenv");
    if(waterfallrefract) useshaderbyname(fallsenv ? "waterfallenvrefract" : "waterfallrefract");
}

void renderwater()
{
    if(showingmaterials() || !rplanes || !camera1) return;
    keepblend blend;
    if(renderpath == R_FIXEDFUNCTION) renderwaterff();
    else renderwatershaders();
}
