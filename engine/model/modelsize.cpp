// A moving entity sized from its model, and a position raised to a model's
// top.
#include "model.h"
#include "models.h"
#include "logicentity.h"

// The frame-0 box, computed the first time it is asked for.
static void framebox(model *m)
{
    // A zero radius means not computed yet; a model whose box really has no size is computed again
    // on every call.
    if(m->bbradius.iszero()) m->calcbb(0, m->bbcenter, m->bbradius);
}

void setbbfrommodel(dynent *d, const char *mdl, CLogicEntity *entity)
{
    model *m = loadmodel(mdl);
    if(!m) return;
    float xr, yr, cz, rz;
    if(m->perentitycollisionboxes && entity)
    {
        vec center, radius;
        m->collisionbox(0, center, radius, entity);
        xr = yr = radius.x;
        cz = center.z;
        rz = radius.z;
    }
    else
    {
        framebox(m);
        // The half width grows by the centre's offset, so a box around the origin still covers the
        // model: centre 2 and radius 3 span -1 to 5, giving 5.
        xr = m->collideradius ? m->collideradius : m->bbradius.x + m->bbextend.x + fabsf(m->bbcenter.x);
        yr = m->collideradius ? m->collideradius : m->bbradius.y + m->bbextend.y + fabsf(m->bbcenter.y);
        if(m->collideheight)
        {
            // Centre and half height are equal, so the box stands on the origin.
            cz = rz = m->collideheight * 0.5f;
        }
        else
        {
            cz = m->bbcenter.z;
            rz = m->bbradius.z + m->bbextend.z;
        }
    }
    d->xradius = xr;
    d->yradius = yr;
    if(d->type == ENT_INANIMATE && !m->ellipsecollide) d->collidetype = COLLIDE_OBB;
    // A box that turns needs its half diagonal: 3 and 4 give 5, otherwise 4.
    d->radius = d->collidetype == COLLIDE_OBB ? sqrtf(xr * xr + yr * yr) : max(xr, yr);
    // With cz 1, rz 2 and an eye fraction of 0.9, eyeheight is 2.6 and aboveeye 0.4, together the
    // top at 3.
    d->eyeheight = cz - rz + 2 * rz * m->eyeheight;
    d->aboveeye = 2 * rz * (1 - m->eyeheight);
}

void abovemodel(vec &o, const char *mdl)
{
    model *m = loadmodel(mdl);
    if(!m) return;
    framebox(m);
    o.z += m->bbcenter.z + m->bbradius.z + m->bbextend.z;
}
