// The draw front end of models: by name, culled by the view, distance,
// fog, water plane and occlusion (earlier queries and known geometry), lit,
// optionally shown with its bounding box in edit mode, then drawn at once
// or added to the pass's batch; while the shadow map is drawn, those that
// ask for a shadow and lie in its reach are counted as its casters and
// drawn into it unlit. And the avatar of a moving entity.
#include "modelbatch.h"
#include "animmodel.h"
#include "editor.h"
#include "environment.h"
#include "gamehooks.h"
#include "lighting.h"
#include "localplayer.h"
#include "logicentity.h"
#include "movement.h"
#include "pvsview.h"
#include "ragdoll.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "vtxarray.h"

VARP(oqdynent, 0, 1, 1);
VAR(showboundingbox, 0, 0, 2);
VARP(maxmodelradiusdistance, 10, 200, 1000);
VAR(animoverride, -1, 0, NUMANIMS - 1);
VAR(testanims, 0, 0, 1);
VAR(testpitch, -90, 0, 90);

namespace
{
    void render2dbox(const vec &o, float x, float y, float z)
    {
        glBegin(GL_LINE_LOOP);
        glVertex3f(o.x, o.y, o.z);
        glVertex3f(o.x, o.y, o.z + z);
        glVertex3f(o.x + x, o.y + y, o.z + z);
        glVertex3f(o.x + x, o.y + y, o.z);
        glEnd();
    }

    void linestart(float grey)
    {
        if(lineshader) lineshader->set();
        glDisable(GL_TEXTURE_2D);
        glColor3f(grey, grey, grey);
    }

    void lineend()
    {
        glEnable(GL_TEXTURE_2D);
        if(defaultshader) defaultshader->set();
    }

    void render3dbox(const vec &o, float tofloor, float toceil, float xradius, float yradius)
    {
        if(yradius <= 0) yradius = xradius;
        linestart(1);
        vec c(o.x - xradius, o.y - yradius, o.z - tofloor);
        float xw = 2 * xradius, yw = 2 * yradius, h = tofloor + toceil;
        render2dbox(c, xw, 0, h);
        render2dbox(c, 0, yw, h);
        vec far(c.x + xw, c.y + yw, c.z);
        render2dbox(far, -xw, 0, h);
        render2dbox(far, 0, -yw, h);
        xtraverts += 16;
        lineend();
    }

    void renderellipse(const vec &o, float xradius, float yradius, float yaw)
    {
        linestart(0.5f);
        glBegin(GL_LINE_LOOP);
        loopi(16)
        {
            float a = i * 2 * 3.1415927f / 16, x = xradius * cosf(a), y = yradius * sinf(a);
            float r = (yaw + 90) * RAD, c = cosf(r), s = sinf(r);
            glVertex3f(o.x + x * c - y * s, o.y + x * s + y * c, o.z);
        }
        glEnd();
        lineend();
    }

    void showbox(model *m, const vec &o, float yaw, CLogicEntity *entity, dynent *d)
    {
        if(d && showboundingbox == 1)
        {
            render3dbox(d->o, d->eyeheight, d->aboveeye, d->radius, 0);
            renderellipse(d->o, d->xradius, d->yradius, d->yaw);
            return;
        }
        vec center, radius;
        if(showboundingbox == 1) m->collisionbox(0, center, radius, entity);
        else m->boundbox(0, center, radius, nullptr);
        rotatebb(center, radius, int(yaw));
        center.add(o);
        render3dbox(center, radius.z, radius.z, radius.x, radius.y);
    }

    bool modeloccluded(const vec &center, float radius)
    {
        int r = boundedint(radius * 2) + 1;
        ivec bo(boundedint(center.x - radius), boundedint(center.y - radius), boundedint(center.z - radius)), br(r, r, r);
        return pvsoccluded(bo, br) || bboccluded(bo, br);
    }

    bool ownsquery(dynent *d) { return d && d->query && d->query->owner == d; }

    // Whether, while what lies below the water is drawn, the sphere is wholly
    // above the surface: then at most the blob on the ground under it shows.
    bool abovewater(const vec &center, float radius) { return refracting < 0 && center.z - radius >= reflectz; }

    // Whether a water view leaves the sphere out; one with a blob shadow
    // keeps it above the water for the blob's sake.
    bool waterculled(const vec &center, float radius, bool shadow)
    {
        if(!reflecting && !refracting) return false;
        if((reflecting || refracting > 0) && center.z + radius <= reflectz) return true;
        if(refracting < 0)
        {
            if(fogging && center.z + radius < reflectz - waterfog) return true;
            if(!shadow && abovewater(center, radius)) return true;
        }
        return camera1 && center.dist(camera1->o) - radius > reflectdist;
    }

    // Whether geometry or the entity's last query hides the model from the
    // view; a hidden entity has its box queried in the model's stead, to
    // learn when it shows again.
    bool hiddenfromview(model *m, dynent *d, int flags, bool doOQ, const vec &center, float radius)
    {
        if(flags & MDL_CULL_OCCLUDED && modeloccluded(center, radius))
        {
            if(reflecting || refracting || !d) return true;
            d->occluded = OCCLUDE_PARENT;
            if(doOQ) rendermodelquery(m, d, center, radius);
            return true;
        }
        if(!doOQ || !ownsquery(d) || !checkquery(d->query)) return false;
        if(reflecting || refracting) return true;
        if(d->occluded <= 1) d->occluded++;
        rendermodelquery(m, d, center, radius);
        return true;
    }

    // Whether a body casts into the shadow map: one found hidden from the
    // view in the last frame, behind geometry or by its own query, is
    // taken to be out of the light's reach as well.
    bool castsshadow(dynent *d, int flags, bool doOQ)
    {
        if(!d) return true;
        if(flags & MDL_CULL_OCCLUDED && d->occluded > 2) return false;
        return !(doOQ && d->occluded > 0 && ownsquery(d) && checkquery(d->query));
    }

    // The light of a draw: the entity's cached sample, the given one, or full.
    void drawlight(entitylight *light, dynent *d, int flags, vec &color, vec &dir)
    {
        color = vec(1, 1, 1);
        dir = vec(0, 0, 1);
        if(shadowmapping) return;
        if(d)
        {
            if(!reflecting && !refracting) d->occluded = OCCLUDE_NOTHING;
            if(!light) light = &d->light;
        }
        if(light)
        {
            if(flags & MDL_LIGHT && light->millis != lastmillis) light->millis = lastmillis;
            color = light->color;
            dir = light->dir;
        }
    }
}

void rendermodel(entitylight *light, const char *mdl, int anim, const vec &o, CLogicEntity *entity, float yaw, float pitch,
                 int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    if(!mdl || (shadowmapping && !(flags & (MDL_SHADOW | MDL_DYNSHADOW)))) return;
    model *m = loadmodel(mdl);
    if(!m) return;
    bool doOQ = flags & MDL_CULL_QUERY && hasOQ && oqfrags && oqdynent;
    // A blob shadow under the model unless the shadow map or the glare pass
    // stands in for it.
    bool shadow = !shadowmap && !glaring && flags & (MDL_SHADOW | MDL_DYNSHADOW) && showblobs;
    vec center(0, 0, 0);
    float radius = 0;
    if(flags & (MDL_CULL_VFC | MDL_CULL_DIST | MDL_CULL_OCCLUDED | MDL_CULL_QUERY | MDL_SHADOW | MDL_DYNSHADOW))
    {
        if(m->bbradius.iszero()) m->calcbb(0, m->bbcenter, m->bbradius);
        radius = vec(m->bbradius).add(m->bbextend).magnitude();
        if(d && d->ragdoll)
        {
            radius = max(radius, d->ragdoll->radius);
            center = d->ragdoll->center;
        }
        else
        {
            float c = cosf(yaw * RAD), s = sinf(yaw * RAD);
            const vec &bc = m->bbcenter;
            center = vec(bc.x * c - bc.y * s, bc.x * s + bc.y * c, bc.z).add(o);
        }
        if(flags & MDL_CULL_DIST && camera1 && (radius <= 0 || center.dist(camera1->o) / radius > maxmodelradiusdistance)) return;
        if(flags & MDL_CULL_VFC)
        {
            if(waterculled(center, radius, shadow) || isfoggedsphere(radius, center)) return;
            if(shadowmapping && !isshadowmapcaster(center, radius)) return;
        }
        if(shadowmapping)
        {
            if(!castsshadow(d, flags, doOQ) || !addshadowmapcaster(center, radius, radius)) return;
        }
        else if(hiddenfromview(m, d, flags, doOQ, center, radius)) return;
    }
    if(flags & MDL_NORENDER) anim |= ANIM_NORENDER;
    else if(showboundingbox && !shadowmapping && !reflecting && !refracting && editmode) showbox(m, o, yaw, entity, d);
    vec color, dir;
    drawlight(light, d, flags, color, dir);
    for(modelattach *at = a; at && at->tag; at++) if(at->name) at->m = loadmodel(at->name);
    doOQ = doOQ && d && !reflecting && !refracting && !shadowmapping;
    // No blob in a mirrored view or the view above water; in the view below
    // it a model wholly above the surface is drawn as its blob alone.
    bool blob = shadow && !reflecting && refracting <= 0;
    bool blobonly = blob && flags & MDL_CULL_VFC && abovewater(center, radius);
    if(numbatches >= 0)
    {
        modelbatch *b = addbatchedmodel(m);
        batchedmodel &bm = b->batched.add();
        bm.query = modelquery;
        bm.pos = o;
        bm.color = color;
        bm.dir = dir;
        bm.anim = anim;
        bm.yaw = yaw;
        bm.pitch = pitch;
        bm.basetime = basetime;
        bm.basetime2 = basetime2;
        bm.transparent = trans;
        bm.flags = flags & ~(MDL_CULL_VFC | MDL_CULL_DIST | MDL_CULL_OCCLUDED | (blob ? 0 : MDL_SHADOW | MDL_DYNSHADOW));
        // The batch draws the blob of such an entry and passes over its model.
        if(blobonly) bm.flags |= MDL_CULL_VFC;
        b->flags |= bm.flags;
        bm.d = d;
        bm.attached = -1;
        if(a)
        {
            bm.attached = modelattached.length();
            for(modelattach *at = a;; at++)
            {
                modelattached.add(*at);
                if(!at->tag) break;
            }
        }
        if(doOQ) bm.query = d->query = newquery(d);
        return;
    }
    if(blob)
    {
        float r = d ? d->radius : max(m->bbradius.x + m->bbextend.x, m->bbradius.y + m->bbextend.y);
        renderblob(flags & MDL_DYNSHADOW ? BLOB_DYNAMIC : BLOB_STATIC, d && d->ragdoll ? d->ragdoll->center : o, r, trans);
        flushblobs();
        if(blobonly) return;
    }
    m->startrender();
    if(shadowmapping)
    {
        anim |= ANIM_NOSKIN;
        if(renderpath != R_FIXEDFUNCTION) setenvparamf("shadowintensity", SHPARAM_VERTEX, 1, trans);
    }
    else
    {
        if(flags & MDL_FULLBRIGHT) anim |= ANIM_FULLBRIGHT;
        if(flags & MDL_GHOST) anim |= ANIM_GHOST;
    }
    if(doOQ)
    {
        d->query = newquery(d);
        if(d->query) startquery(d->query);
        m->render(anim, basetime, basetime2, o, yaw, pitch, d, a, color, dir, trans);
        if(d->query)
        {
            endquery(d->query);
            if(ati_oq_bug) glFlush();
        }
    }
    else m->render(anim, basetime, basetime2, o, yaw, pitch, d, a, color, dir, trans);
    m->endrender();
}

// The secondary animation of a moving avatar from its movement and state.
static int movementanim(dynent *d)
{
    if(d->inwater && d->physstate <= PHYS_FALL)
    {
        bool swimming = (game::allowmove(d) && (d->move || d->strafe)) || d->vel.z + d->falling.z > 0;
        return (swimming ? ANIM_SWIM : ANIM_SINK) | ANIM_LOOP;
    }
    if(d->timeinair > 100) return ANIM_JUMP | ANIM_END;
    if(!game::allowmove(d) || !(d->move || d->strafe)) return 0;
    if(d->move > 0) return ANIM_FORWARD | ANIM_LOOP;
    if(d->strafe) return (d->strafe > 0 ? ANIM_LEFT : ANIM_RIGHT) | ANIM_LOOP;
    if(d->move < 0) return ANIM_BACKWARD | ANIM_LOOP;
    return 0;
}

void renderclient(dynent *d, const char *mdlname, CLogicEntity *entity, modelattach *attachments, int hold, int attack,
                  int attackdelay, int lastaction, int lastpain, float fade, bool ragdoll)
{
    bool self = d == player;
    float yaw = testanims && self ? 0 : d->yaw + 90, pitch = testpitch && self ? testpitch : d->pitch;
    vec o = d->feetpos();
    int anim, basetime = 0;
    if(animoverride) anim = (animoverride < 0 ? ANIM_ALL : animoverride) | ANIM_LOOP;
    else if(d->state == CS_EDITING || d->state == CS_SPECTATOR) anim = ANIM_EDIT | ANIM_LOOP;
    else if(d->state == CS_LAGGED) anim = ANIM_LAG | ANIM_LOOP;
    else
    {
        anim = attack;
        int secondary = movementanim(d);
        if(secondary) anim |= secondary << ANIM_SECONDARY;
        if((anim & ANIM_INDEX) == ANIM_IDLE && (anim >> ANIM_SECONDARY) & ANIM_INDEX) anim >>= ANIM_SECONDARY;
        basetime = lastaction;
    }
    if(!((anim >> ANIM_SECONDARY) & ANIM_INDEX)) anim |= (ANIM_IDLE | ANIM_LOOP) << ANIM_SECONDARY;
    if(d->ragdoll && (!ragdoll || (anim & ANIM_INDEX) != ANIM_DYING)) cleanragdoll(d);
    int flags = MDL_LIGHT;
    if(!self && !(anim & ANIM_RAGDOLL)) flags |= MDL_CULL_VFC | MDL_CULL_OCCLUDED | MDL_CULL_QUERY;
    if(d->type == ENT_PLAYER) flags |= MDL_FULLBRIGHT;
    else flags |= MDL_CULL_DIST;
    if(d->state == CS_LAGGED) fade = min(fade, 0.3f);
    else flags |= MDL_DYNSHADOW;
    if(anim & 0xF && entity) basetime = entity->getStartTime();
    rendermodel(nullptr, mdlname, anim, o, entity, yaw, pitch, flags, d, attachments, basetime, 0, fade);
}
