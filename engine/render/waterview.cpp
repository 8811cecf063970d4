// The world seen in a water plane: mirrored at its surface, or through it.
// The view keeps the main view's camera and projection; the plane clips it
// by replacing the projection's near plane, so nothing on the wrong side of
// the surface leaks into the texture.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "lighting.h"
#include "localplayer.h"
#include "particlesystem.h"
#include "rendercull.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "effectpasses.h"
#include "renderer.h"
#include "renderreflect.h"
#include "renderva.h"
#include "shader.h"

VARP(reflectmms, 0, 1, 1);
VARR(refractsky, 0, 0, 1);

namespace
{
    struct savedfog
    {
        GLfloat start, end, colour[4];

        savedfog()
        {
            glGetFloatv(GL_FOG_START, &start);
            glGetFloatv(GL_FOG_END, &end);
            glGetFloatv(GL_FOG_COLOR, colour);
        }

        ~savedfog()
        {
            glFogf(GL_FOG_START, start);
            glFogf(GL_FOG_END, end);
            glFogfv(GL_FOG_COLOR, colour);
        }
    };

    float sgn(float x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

    // The projection whose near plane is the world plane p (keeping what
    // lies on its positive side).
    void obliqueclip(const vec4 &p, const glmatrixf &proj, glmatrixf &clip)
    {
        vec4 c;
        loopj(4) c[j] = p.x * invmvmatrix.v[j * 4] + p.y * invmvmatrix.v[j * 4 + 1] + p.z * invmvmatrix.v[j * 4 + 2] +
                        p.w * invmvmatrix.v[j * 4 + 3];
        const float *P = proj.v;
        vec4 q((sgn(c.x) + P[8]) / P[0], (sgn(c.y) + P[9]) / P[5], -1, (1 + P[10]) / P[14]);
        float s = 2 / c.dot(q);
        clip = proj;
        clip.v[2] = c.x * s;
        clip.v[6] = c.y * s;
        clip.v[10] = c.z * s + 1;
        clip.v[14] = c.w * s;
    }

    // The plane that keeps the view's side of the surface at z.
    bool clipplane(float z, vec4 &p)
    {
        if(!reflectclip || z < 0) return false;
        float r = reflectclip / 4.0f, cz = camera1->o.z;
        if(refracting < 0)
        {
            float h = z + r >= cz ? z : z + r;
            p = vec4(0, 0, -1, h);
            return true;
        }
        float h = cz >= z - r && cz <= z + 4 ? z : z - r;
        p = reflecting ? vec4(0, 0, -1, 2 * z - h) : vec4(0, 0, 1, -h);
        return true;
    }

    void setstate(float z, bool refract)
    {
        reflectz = z < 0 ? 1e16f : z;
        reflecting = !refract;
        refracting = !refract ? 0 : z < 0 || camera1->o.z >= z ? -1 : 1;
        fading = renderpath != R_FIXEDFUNCTION && waterrefract && waterfade && hasFBO && z >= 0;
        fogging = refracting < 0 && z >= 0;
    }

    void clearstate()
    {
        reflectz = 1e16f;
        refracting = 0;
        fogging = fading = reflecting = false;
    }

    // Under the surface the fog thickens with the depth below the camera:
    // eye space becomes world space moved to the camera, so GL's fog
    // distance is the height difference.
    void beginfog(float z)
    {
        if(!fogging) return;
        glFogf(GL_FOG_START, camera1->o.z - z);
        glFogf(GL_FOG_END, camera1->o.z - (z - waterfog));
        GLfloat colour[4] = { watercolor.x / 255.0f, watercolor.y / 255.0f, watercolor.z / 255.0f, 1 };
        glFogfv(GL_FOG_COLOR, colour);
        fogmatrix.identity();
        fogmatrix.translate(-camera1->o.x, -camera1->o.y, -camera1->o.z);
        invfogmatrix.identity();
        invfogmatrix.translate(camera1->o.x, camera1->o.y, camera1->o.z);
        pushprojection();
        glPushMatrix();
        glLoadMatrixf(fogmatrix.v);
    }

    void endfog()
    {
        if(!fogging) return;
        popprojection();
        glPopMatrix();
    }

    void setfadeparams(float z)
    {
        if(!fading) return;
        float g = fogging ? -0.25f : 0.25f, c = -g, m = 0.5f - z * g;
        setenvparamf("waterfadeparams", SHPARAM_VERTEX, 8, g, m, c, camera1->o.z * g + m);
        setenvparamf("waterfadeparams", SHPARAM_PIXEL, 8, g, m, c, camera1->o.z * g + m);
    }

    void drawsky(bool clipped, float z)
    {
        if(!reflecting && refracting < 0 && !refractsky && z >= 0) return;
        if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if(clipped) popprojection();
        endfog();
        drawskybox(farplane, false);
        if(fogging)
        {
            pushprojection();
            glPushMatrix();
            glLoadMatrixf(fogmatrix.v);
        }
        if(clipped) pushprojection(clipmatrix);
    }
}

void drawreflection(float z, bool refract)
{
    if(!camera1) return;
    setstate(z, refract);
    savedfog fog;
    beginfog(z);
    setfadeparams(z);
    if(reflecting)
    {
        glPushMatrix();
        glTranslatef(0, 0, 2 * z);
        glScalef(1, 1, -1);
        glFrontFace(GL_CCW);
    }
    setenvmatrix();
    vec4 plane;
    bool clipped = clipplane(z, plane);
    if(clipped)
    {
        obliqueclip(plane, projmatrix, clipmatrix);
        pushprojection(clipmatrix);
    }
    renderreflectedgeom(refracting < 0 && z >= 0 && caustics, fogging);
    drawsky(clipped, z);
    if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    renderdecals(false);
    if(reflectmms) renderreflectedmapmodels();
    rendergame(false);
    if(refracting) rendergrass();
    rendermaterials();
    renderalphageom(fogging);
    renderparticles(false);
    if(fading) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if(clipped) popprojection();
    if(reflecting)
    {
        glPopMatrix();
        glFrontFace(GL_CW);
    }
    endfog();
    clearstate();
    setenvmatrix();
}
