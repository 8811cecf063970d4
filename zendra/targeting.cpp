// The mouse target: the camera's view ray through the cursor, the nearest
// logic entity along it (a moving body or a map model) and the world point
// it meets.
#include "targeting.h"
#include "cube.h"
#include "editor.h"
#include "entities.h"
#include "game.h"
#include "localplayer.h"
#include "logic_system.h"
#include "particlesystem.h"
#include "physics.h"
#include "renderer.h"
#include "clientsession.h"
#include "ui.h"

// Set to 1 only when a full entity search ends on a logic entity whose type is not LE_NONE. The
// short path through determineMouseTarget resets it to 0.
VAR(has_mouse_target, 0, 0, 1);

namespace TargetingControl
{
    // worldPosition copies where the view ray ended. targetPosition is the point at the target's
    // distance along that ray, or the same as worldPosition when there is no target.
    vec worldPosition(0, 0, 0), targetPosition(0, 0, 0);
    CLogicEntity *targetLogicEntity = nullptr;

    // The lastmillis of the last full entity search. The position-only path leaves it alone, so a
    // forced check later in the same millisecond still searches.
    static int lastEntityCheck = -1;

    // Updates camdir and worldpos, which the target search reads. camright must be set before the
    // direction is built, because the pitch rotation turns about it.
    void setupOrientation()
    {
        if(!camera1) return;
        vecfromyawpitch(camera1->yaw, 0, 0, -1, camright);
        vecfromyawpitch(camera1->yaw, camera1->pitch + 90, 1, 0, camup);
        float cx, cy;
        gui::getcursorpos(cx, cy);
        float factor = tanf(curfov * RAD * 0.5f);
        // The cursor runs from 0 to 1 with 0.5 at the centre, and y is forward. With curfov 90 the
        // factor is 1, so cx = 1 gives x = -1 against y = 1, 45 degrees off centre. A zero aspect
        // is replaced by 1 to avoid dividing by it.
        vec dir(-factor * (cx - 0.5f) * 2, 1, -factor * (cy - 0.5f) * 2 / (aspect ? aspect : 1));
        dir.normalize();
        dir.rotate_around_z(camera1->yaw * RAD);
        dir.rotate(-camera1->pitch * RAD, camright);
        camdir = dir;
        // When the ray hits nothing, a point two world sizes along it stands in, so worldpos still
        // gives a direction to search.
        if(raycubepos(camera1->o, camdir, worldpos, 0, RAY_CLIPMAT | RAY_SKIPFIRST) == -1)
            worldpos = vec(camdir).mul(2 * worldsize).add(camera1->o);
    }

    void intersectClosestDynamicEntity(vec &from, vec &to, physent *targeter, float &dist, dynent *&target)
    {
        // With no body hit, dist keeps this huge value, so callers must test target first.
        dist = 1e16f;
        target = nullptr;
        loopi(game::numdynents())
        {
            dynent *o = game::iterdynents(i);
            if(!o || o == targeter || !game::intersect(o, from, to)) continue;
            // Measured to the body's own position, not to where the ray enters it.
            float d = from.dist(o->o);
            if(d < dist)
            {
                dist = d;
                target = o;
            }
        }
    }

    void intersectClosestMapmodel(vec &from, vec &to, float &dist, extentity *&target)
    {
        vec unit(to);
        unit.sub(from);
        float mag = unit.magnitude();
        if(mag > 0) unit.div(mag);
        int orient, ent;
        dist = rayent(from, unit, 1000, RAY_CLIPMAT | RAY_ALPHAPOLY, 0, orient, ent);
        if(ent == -1 || !entities::storage.inrange(ent))
        {
            target = nullptr;
            dist = -1;
        }
        else target = entities::storage[ent];
    }

    void intersectClosest(vec &from, vec &to, physent *targeter, float &dist, CLogicEntity *&entity)
    {
        // A hovered entity wins before any ray is cast, even over a nearer body.
        if(entities::storage.inrange(enthover))
        {
            dist = -7654;
            entity = LogicSystem::getLogicEntity(*entities::storage[enthover]);
            return;
        }
        // Only characters have logic entities; a detached camera has none.
        CLogicEntity *self = targeter && targeter->type != ENT_CAMERA ? LogicSystem::getLogicEntity(targeter) : nullptr;
        physent *ignore = self ? self->dynamicEntity : nullptr;
        float dynamicdist, staticdist;
        dynent *body;
        extentity *mapmodel;
        intersectClosestDynamicEntity(from, to, ignore, dynamicdist, body);
        intersectClosestMapmodel(from, to, staticdist, mapmodel);
        dist = -1;
        entity = nullptr;
        // The null tests come first because staticdist is -1 without a map model, and a body at 30
        // would lose to it. On equal distances the body wins.
        if(body && (!mapmodel || dynamicdist <= staticdist))
        {
            dist = dynamicdist;
            entity = LogicSystem::getLogicEntity(body);
        }
        else if(mapmodel)
        {
            dist = staticdist;
            entity = LogicSystem::getLogicEntity(*mapmodel);
        }
    }

    static bool istarget(const CLogicEntity *e) { return e && e->getType() != LE_NONE; }

    static void findtarget(float &dist)
    {
        intersectClosest(camera1->o, worldpos, camera1, dist, targetLogicEntity);
        CLogicEntity *own = ClientSystem::playerLogicEntity;
        if(editmode || !istarget(targetLogicEntity) || targetLogicEntity->getUniqueId() != ClientSystem::uniqueId || !own ||
           !own->dynamicEntity)
            return;
        // Outside edit mode the player never targets itself: its body steps
        // aside while the ray looks again.
        physent *body = own->dynamicEntity;
        vec saved = body->o;
        body->o.add(10000);
        intersectClosest(camera1->o, worldpos, camera1, dist, targetLogicEntity);
        // Put back straight after the second search, so the displaced position never outlasts this
        // function.
        body->o = saved;
    }

    void determineMouseTarget(bool forceEntityCheck)
    {
        // A second query within one millisecond keeps the target found.
        if(lastEntityCheck == lastmillis && (editmode || forceEntityCheck)) return;
        targetLogicEntity = nullptr;
        worldPosition = worldpos;
        // A mark where the mouse points, for whoever follows the log closely.
        if(logger::should_log(logger::INFO)) particle_splash(0, 50, 100, worldPosition, 0xFFFFFF, 1.0f, 150, 2, false, 0, false, 0);
        if(!editmode && !forceEntityCheck)
        {
            targetPosition = worldPosition;
            has_mouse_target = 0;
            return;
        }
        float dist = -1;
        if(camera1) findtarget(dist);
        has_mouse_target = istarget(targetLogicEntity) ? 1 : 0;
        if(has_mouse_target && camera1)
        {
            vec dir(worldpos);
            dir.sub(camera1->o);
            float mag = dir.magnitude();
            if(mag > 0) dir.div(mag);
            // With the camera at the origin, worldpos (0, 100, 0) and dist 40, this gives (0, 40,
            // 0).
            targetPosition = dir.mul(dist).add(camera1->o);
        }
        else targetPosition = worldPosition;
        lastEntityCheck = lastmillis;
    }
}
