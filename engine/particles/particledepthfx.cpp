// Soft effects against the scene's depth: where explosions and soft
// particles meet the world this frame, for the depth-effect pass, and the
// shader that fades soft particles against what that pass drew.
#include "particles.h"
#include "effectpasses.h"
#include "shader.h"

void finddepthfxranges()
{
    depthfxmin = vec(1e16f, 1e16f, 1e16f);
    depthfxmax = vec(0, 0, 0);
    numdepthfxranges = parts[PART_EXPLOSION]->finddepthfxranges(depthfxowners, depthfxranges, 0, MAXDFXRANGES, depthfxmin, depthfxmax);
    numdepthfxranges = parts[PART_EXPLOSION_BLUE]->finddepthfxranges(depthfxowners, depthfxranges, numdepthfxranges, MAXDFXRANGES,
                                                                     depthfxmin, depthfxmax);
    numdepthfxranges = clamp(numdepthfxranges, 0, int(MAXDFXRANGES));
    loopk(3)
    {
        depthfxmin[k] -= depthfxmargin;
        depthfxmax[k] += depthfxmargin;
    }
    if(depthfxparts) loopi(MAXPARTYPES)
    {
        partrenderer &r = *parts[i];
        if(!(r.type & PT_SOFT) || !r.adddepthfx(depthfxmin, depthfxmax) || numdepthfxranges) continue;
        depthfxowners[0] = nullptr;
        depthfxranges[0] = 0;
        numdepthfxranges = 1;
    }
    if(depthfxscissor < 2 && numdepthfxranges > 0) depthfxaddscissor(depthfxmin, depthfxmax);
}

void bindsoftparticleshader()
{
    static Shader *shaders[4] = { nullptr, nullptr, nullptr, nullptr };
    static const char *const names[4] = { "particlesoft", "particlesoft8", "particlesoftrect", "particlesoft8rect" };
    int which = (depthfxrectangle() ? 2 : 0) + (depthfxhighprecision() ? 0 : 1);
    if(!shaders[which]) shaders[which] = lookupshaderbyname(names[which]);
    if(shaders[which]) shaders[which]->set();
    binddepthfxparams(depthfxpartblend, 0, true, nullptr);
}
