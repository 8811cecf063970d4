// The direction the shadow map looks along: fixed by the map's
// shadowmapangle, or guessed on every rebuild from the sun or from where
// the lights without fall-off stand against the map models. The
// vertex-array builder marks the faces that face it, in both programs.
#include "cube.h"
#include "entities.h"
#include "lighting.h"

static const float SHADOWSLOPE = 0.7071068f;

vec shadowdir(0, SHADOWSLOPE, 1);

void setshadowdir(int angle)
{
    float a = angle * RAD;
    shadowdir = vec(-sinf(a) * SHADOWSLOPE, cosf(a) * SHADOWSLOPE, 1);
}

static void shadowmapanglechanged();
VARFN(shadowmapangle, 0, 0, 360, shadowmapanglechanged, VAR_OVERRIDE);
static void shadowmapanglechanged() { setshadowdir(shadowmapangle); }

void guessshadowdir()
{
    if(shadowmapangle) return;
    vec2 dir;
    if(sunlight) dir = vec2(sunlightdir);
    else
    {
        vec lights(0, 0, 0), models(0, 0, 0);
        int numlights = 0, nummodels = 0;
        const vector<extentity *> &ents = entities::storage;
        loopv(ents)
        {
            const extentity *e = ents[i];
            if(!e) continue;
            if(e->type == ET_LIGHT && !e->attr1)
            {
                lights.add(e->o);
                numlights++;
            }
            else if(e->type == ET_MAPMODEL)
            {
                models.add(e->o);
                nummodels++;
            }
        }
        if(!numlights || !nummodels) return;
        dir = vec2(lights.div(numlights).sub(models.div(nummodels)));
    }
    if(dir.iszero()) return;
    dir.normalize();
    shadowdir = vec(dir.x * SHADOWSLOPE, dir.y * SHADOWSLOPE, 1);
}
