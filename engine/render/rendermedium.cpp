// The medium the camera is in: air, or the water or lava it is under, with
// the fog that goes with it and the sway of the view inside a liquid.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "octa.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderpasses.h"
#include "shader.h"

static uchar fogcolor[3] = { 0x80, 0x99, 0xB3 };
VARFR(fogcolour, 0, 0x8099B3, 0xFFFFFF,
{
    fogcolor[0] = (fogcolour >> 16) & 0xFF;
    fogcolor[1] = (fogcolour >> 8) & 0xFF;
    fogcolor[2] = fogcolour & 0xFF;
});

bool isliquid(int mat)
{
    return mat == MAT_WATER || mat == MAT_LAVA;
}

// The top of the liquid column over the camera: the first cube upwards whose
// volume material differs, or the top of the world.
static float liquidsurface(const vec &camera, int fogmat, int &abovemat)
{
    ivec p(int(camera.x), int(camera.y), int(camera.z));
    abovemat = MAT_AIR;
    while(p.z < worldsize)
    {
        ivec co;
        int csize;
        cube &c = lookupcube(p.x, p.y, p.z, 0, co, csize);
        int mat = c.material & MATF_VOLUME;
        if(mat != fogmat)
        {
            abovemat = isliquid(mat) ? mat : MAT_AIR;
            return p.z;
        }
        if(csize <= 0) break;
        p.z = co.z + csize;
    }
    return worldsize;
}

framemedium findmedium(const vec &camera)
{
    framemedium m = { lookupmaterial(camera) & MATF_VOLUME, MAT_AIR, 1, 0 };
    if(!isliquid(m.fogmat))
    {
        m.fogmat = MAT_AIR;
        return m;
    }
    float surface = liquidsurface(camera, m.fogmat, m.abovemat) - 1.1f;
    if(camera.z < surface + 1) m.fogblend = min(surface + 1 - camera.z, 1.0f);
    else m.fogmat = m.abovemat;
    if(caustics && m.fogmat == MAT_WATER && camera.z < surface)
        m.causticspass = renderpath == R_FIXEDFUNCTION ? 1 : min(surface - camera.z, 1.0f);
    return m;
}

void wobbleview(const framemedium &m, float &fovy, float &aspect)
{
    if(!isliquid(m.fogmat)) return;
    float blend = m.abovemat == MAT_AIR ? m.fogblend : 1, t = lastmillis / 1000.0f;
    fovy += blend * sinf(t) * 2;
    aspect += blend * sinf(t + 3.1415927f) * 0.1f;
}

static const uchar *liquidcolour(int mat)
{
    return mat == MAT_WATER ? watercolor.v : mat == MAT_LAVA ? lavacolor.v : fogcolor;
}

// One material's share of the fog: colours add linearly, distances by the
// logarithmic weight, so that a little liquid quickly shortens the fog.
static void addfog(int mat, float b, float lb, float &start, float &end, float *colour)
{
    const uchar *c = liquidcolour(mat);
    loopi(3) colour[i] += b * c[i] / 255.0f;
    if(mat == MAT_WATER) end += lb * min(fog, max(4 * waterfog, 32));
    else if(mat == MAT_LAVA) end += lb * min(fog, max(4 * lavafog, 32));
    else
    {
        start += lb * (fog + 64) / 8;
        end += lb * fog;
    }
}

void setfog(int fogmat, float blend, int abovemat)
{
    float start = 0, end = 0, colour[4] = { 0, 0, 0, 1 };
    float logblend = logf(1 + 255 * blend) / logf(256);
    addfog(fogmat, blend, logblend, start, end, colour);
    if(blend < 1) addfog(abovemat, 1 - blend, 1 - logblend, start, end, colour);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, colour);
    glClearColor(colour[0], colour[1], colour[2], 1);
}

// The tint a liquid multiplies the screen by, weighted by b.
static void addtint(int mat, float b, float *tint)
{
    if(!isliquid(mat))
    {
        loopi(3) tint[i] += b;
        return;
    }
    const uchar *c = liquidcolour(mat);
    float m = max(c[0], max(c[1], c[2]));
    loopi(3) tint[i] += b * max(c[i] / min(m * 7 / 8 + 32, 255.0f), 0.4f);
}

void drawfogoverlay(int fogmat, float fogblend, int abovemat)
{
    if(notextureshader) notextureshader->set();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    float tint[3] = { 0, 0, 0 };
    addtint(fogmat, fogblend, tint);
    addtint(abovemat, 1 - fogblend, tint);
    glColor3fv(tint);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    if(defaultshader) defaultshader->set();
}
