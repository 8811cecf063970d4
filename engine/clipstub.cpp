// Stand-in for the collision code's point test until physics exists.
#include "octa.h"

// Weak, so that the real definition replaces it at link time.
#define STANDIN __attribute__((weak))

STANDIN bool pointincube(const clipplanes &p, const vec &v)
{
    if(fabsf(v.x - p.o.x) > p.r.x || fabsf(v.y - p.o.y) > p.r.y || fabsf(v.z - p.o.z) > p.r.z) return false;
    loopi(p.size) if(p.p[i].dist(v) > 1e-3f) return false;
    return true;
}
