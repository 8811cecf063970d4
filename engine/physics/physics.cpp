// The movement integrator: movement inputs into velocity with friction,
// gravity along the floor, each fixed step split into collision sub-steps,
// water and landing events, and the displayed position of the local player
// between steps.
#include "physics.h"
#include "cube.h"
#include "editor.h"
#include "frame.h"
#include "gamehooks.h"
#include "kx_lua.h"
#include "localplayer.h"
#include "logicentity.h"
#include "octa.h"
#include "movement.h"
#include "scriptcall.h"

// Nothing falls until a script sets it.
float GRAVITY = 0;
// The step clock in milliseconds: physicsframe sets it once a frame, and the movers and interppos
// read it. lastphysframe may run ahead of lastmillis by less than one step.
int physsteps = 0, physframetime = 5, lastphysframe = 0;

namespace
{
    bool isliquid(int material) { return (material & MATF_VOLUME) == MAT_WATER || (material & MATF_VOLUME) == MAT_LAVA; }

    // Grows with the body's top speed: a maxspeed of 100 gives 200 * 1.25 * 0.5 = 125.
    float jumpspeed(const physent *pl) { return (pl->maxspeed + 100) * 1.25f * 0.5f; }

    bool finitevec(const vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // A body whose state a script or a peer made unusable is stopped where it
    // last was sound, so no such value reaches the octree.
    bool soundbody(physent *pl, const vec &lastgood)
    {
        if(finitevec(pl->o) && finitevec(pl->vel) && finitevec(pl->falling)) return true;
        logger::log(logger::WARNING, "moveplayer: refusing a body with a non-finite position or velocity\n");
        // A bad velocity alone leaves a sound position in place; the map origin serves only when
        // lastgood is unusable too.
        pl->o = finitevec(lastgood) ? lastgood : vec(0, 0, 0);
        pl->vel = pl->falling = vec(0, 0, 0);
        return false;
    }

    // The off-map hook of the scripts, with the body's script table.
    void offmap(physent *pl)
    {
        if(!lua::engine.hashandle()) return;
        CLogicEntity *entity = LogicSystem::getLogicEntity(pl);
        if(!entity) return;
        int top = lua::engine.gettop();
        lua::engine.getg("client_on_ent_offmap");
        bool function = lua::engine.is<void *>(-1);
        // The lookup was only to learn whether the hook exists; the stack goes back to its old
        // height before the real call.
        lua::engine.popto(top);
        if(function) scriptcall(nullptr, "client_on_ent_offmap").argref(entity->luaRef).run(0);
    }

    bool floatingbody(const physent *pl)
    {
        // Players float only while editing or spectating, and a camera only as the active one in
        // third person edit mode.
        if(pl->type == ENT_PLAYER) return pl->state == CS_EDITING || pl->state == CS_SPECTATOR;
        return pl->type == ENT_CAMERA && editmode && thirdperson && pl == camera1;
    }
}

bool validvelocity(const vec &v)
{
    const float limit = 1e6f;
    // Also rejects NaN, for which each comparison is false.
    loopi(3) if(!(fabsf(v[i]) < limit)) return false;
    return true;
}

void modifyvelocity(physent *pl, bool local, bool water, bool floating, int curtime)
{
    if(floating)
    {
        if(pl->jumping)
        {
            pl->jumping = false;
            pl->vel.z = max(pl->vel.z, jumpspeed(pl));
        }
    }
    else if(pl->physstate >= PHYS_SLOPE || water)
    {
        // inwater still holds the previous step's state, as moveplayer updates it last. The drag
        // therefore strikes once, on entry: a speed of 80 drops to 10.
        if(water && !pl->inwater) pl->vel.mul(0.125f);
        if(pl->jumping)
        {
            pl->jumping = false;
            // max keeps a faster rise the body already has; a jump never slows it.
            pl->vel.z = max(pl->vel.z, jumpspeed(pl));
            if(water)
            {
                pl->vel.x *= 0.125f;
                pl->vel.y *= 0.125f;
            }
            game::physicstrigger(pl, local, 1, 0, 0);
        }
    }
    // Counts only real falling; updatephysstate sets it back to 0 on contact with ground.
    if(!floating && pl->physstate == PHYS_FALL) pl->timeinair += curtime;
    vec m(0, 0, 0);
    bool moves = game::allowmove(pl) && (pl->move || pl->strafe);
    if(moves)
    {
        // Pitch steers only bodies that can move freely up and down. A walker looking at the
        // ground keeps full speed.
        vecfromyawpitch(pl->yaw, floating || water || pl->type == ENT_CAMERA ? pl->pitch : 0, pl->move, pl->strafe, m);
        if(!floating && pl->physstate >= PHYS_SLOPE)
        {
            // Tilt the wish along the floor so that its dot product with the floor normal is zero.
            // On a floor of (0.6, 0, 0.8), walking along +x gives dz = -0.75. This divides by
            // floor.z, which updatephysstate keeps above 0. In water the larger value wins, so a
            // swimmer can leave the ground.
            float dz = -(m.x * pl->floor.x + m.y * pl->floor.y) / pl->floor.z;
            m.z = water ? max(m.z, dz) : dz;
        }
        m.normalize();
    }
    vec d(m);
    d.mul(pl->maxspeed);
    if(pl->type == ENT_PLAYER)
    {
        if(floating)
        {
            if(pl == player) d.mul(floatspeed / 100.0f);
        }
        else if(!water && game::allowmove(pl))
            d.mul((pl->move && !pl->strafe ? 1.3f : 1.0f) * (pl->physstate < PHYS_SLOPE ? 1.3f : 1.0f));
    }
    float fric = water && !floating ? 20.0f : (pl->physstate >= PHYS_SLOPE || floating ? 6.0f : 30.0f);
    // 1 - 1 / fric is the share of the speed gap left after 20 ms, and the power fits it to the
    // step length. With fric 6 the share is 0.833 after 20 ms and 0.955 after 5, so four short
    // steps equal one long one.
    float k = float(pow(1 - 1 / fric, curtime / 20.0));
    // Close the gap to the wished velocity d; with no input d is zero and the same line brakes the
    // body.
    pl->vel.sub(d).mul(k).add(d);
}

void modifygravity(physent *pl, bool water, int curtime)
{
    float secs = curtime / 1000.0f;
    vec g(0, 0, 0);
    // Full gravity in the air, nothing extra on floors from FLOORZ up, and on steeper ones the
    // same strength but directed down the slope.
    if(pl->physstate == PHYS_FALL) g.z -= GRAVITY * secs;
    else if(pl->floor.z > 0 && pl->floor.z < FLOORZ)
    {
        g.z = -1;
        g.project(pl->floor);
        g.normalize();
        g.mul(GRAVITY * secs);
    }
    // A swimmer who is pressing a movement key does not sink.
    if(!water || !game::allowmove(pl) || (!pl->move && !pl->strafe)) pl->falling.add(g);
    if(water || pl->physstate >= PHYS_SLOPE)
    {
        // Ground friction on the falling part grows with flatness: c is 0 at SLOPEZ, so a body
        // there keeps sliding, and 1 at FLOORZ, where a sixth is lost per 20 ms. Water takes half
        // in that time.
        float fric = water ? 2.0f : 6.0f, c = water ? 1.0f : clamp((pl->floor.z - SLOPEZ) / (FLOORZ - SLOPEZ), 0.0f, 1.0f);
        pl->falling.mul(float(pow(1 - c / fric, curtime / 20.0)));
    }
}

bool moveplayer(physent *pl, int moveres, bool local, int curtime)
{
    vec start(pl->o);
    if(!soundbody(pl, start)) return true;
    // A point a quarter of the height below the top. With eyeheight 14 and aboveeye 2 that is (6 -
    // 14) / 4 = -2 from o.z.
    vec point(pl->o.x, pl->o.y, pl->o.z + (3 * pl->aboveeye - pl->eyeheight) / 4);
    int material = lookupmaterial(point);
    bool water = isliquid(material), floating = floatingbody(pl);
    float secs = curtime / 1000.0f;
    if(!floating) modifygravity(pl, water, curtime);
    modifyvelocity(pl, local, water, floating, curtime);
    vec d(pl->vel);
    // Water halves this step's displacement only; the stored velocity is untouched, and falling is
    // added after the halving.
    if(!floating && water) d.mul(0.5f);
    d.add(pl->falling);
    d.mul(secs);
    pl->blocked = false;
    pl->moving = true;
    pl->onplayer = nullptr;
    if(floating)
    {
        if(pl->physstate != PHYS_FLOAT)
        {
            pl->physstate = PHYS_FLOAT;
            pl->timeinair = 0;
            pl->falling = vec(0, 0, 0);
        }
        pl->o.add(d);
    }
    else
    {
        // Remember the air time now, because a landing during the moves clears it and the landing
        // event below needs the old value.
        int collisions = 0, timeinair = pl->timeinair;
        if(moveres > 0) d.mul(1.0f / moveres);
        for(int i = 0; i < moveres; i++)
            if(!move(pl, d) && ++collisions < 5) i--;
        if(timeinair > 800 && !pl->timeinair && !water) game::physicstrigger(pl, local, -1, 0, 0);
    }
    // Checked again because the step itself may have produced a bad value; start is known to be
    // finite by now.
    if(!soundbody(pl, start)) return true;
    if(pl->state == CS_ALIVE) updatedynentcache(pl);
    // A body at rest on the ground, slower than 0.01, is marked as not moving.
    if(!pl->timeinair && pl->physstate >= PHYS_FLOOR && pl->vel.squaredlen() < 1e-4f) pl->moving = false;
    pl->lastmoveattempt = lastmillis;
    if(pl->o != start) pl->lastmove = lastmillis;
    if(pl->strafe)
    {
        pl->roll -= pl->strafe * curtime * straferoll;
        pl->roll = clamp(pl->roll, float(-maxroll), float(maxroll));
    }
    else pl->roll = pl->roll / (1 + sqrtf(float(curtime)) / 25);
    // Entering depends on the upper point alone, but leaving also asks at the middle of the body.
    // The gap between the two keeps a body at the surface from switching back and forth.
    if(pl->inwater && !water)
    {
        material = lookupmaterial(vec(pl->o.x, pl->o.y, pl->o.z + (pl->aboveeye - pl->eyeheight) / 2));
        water = isliquid(material);
    }
    if(!pl->inwater && water) game::physicstrigger(pl, local, 0, -1, material & MATF_VOLUME);
    else if(pl->inwater && !water) game::physicstrigger(pl, local, 0, 1, pl->inwater);
    // Stored last: the entry drag and both events above compare against the old value.
    pl->inwater = water ? material & MATF_VOLUME : MAT_AIR;
    if(pl->o.z < 0) offmap(pl);
    return true;
}

void interppos(physent *pl)
{
    pl->o = pl->newpos;
    // How far the simulation is ahead of the clock. deltapos points from the newest position back
    // to the one before, so 3 ms ahead with 5 ms steps shows the body 3 / 5 of the way back.
    int diff = lastphysframe - lastmillis;
    if(diff <= 0 || !physinterp || physframetime <= 0) return;
    vec deltapos(pl->deltapos);
    deltapos.mul(min(diff, physframetime) / float(physframetime));
    pl->o.add(deltapos);
}

bool moveplayer(physent *pl, int moveres, bool local)
{
    if(!pl || !game::physicspacing(pl, physsteps, physframetime, lastphysframe)) return false;
    if(physsteps <= 0)
    {
        if(local) interppos(pl);
        return false;
    }
    // o holds the blended position shown last frame; simulating from it would lose motion, so the
    // true one is put back first.
    if(local) pl->o = pl->newpos;
    loopi(physsteps - 1) moveplayer(pl, moveres, local, physframetime);
    // Only the last step is needed for blending, so the position is noted just before it and
    // turned into a difference afterwards.
    if(local) pl->deltapos = pl->o;
    moveplayer(pl, moveres, local, physframetime);
    if(local)
    {
        pl->newpos = pl->o;
        pl->deltapos.sub(pl->newpos);
        interppos(pl);
    }
    return true;
}

void updatephysstate(physent *d)
{
    if(d->physstate == PHYS_FALL) return;
    d->timeinair = 0;
    vec old(d->o);
    switch(d->physstate)
    {
        case PHYS_SLOPE:
        case PHYS_FLOOR:
        case PHYS_STEP_DOWN:
            // Lower the body a little so that the ground under it registers as a hit, then take
            // its normal from wall. The position is restored at the end.
            d->o.z -= 0.15f;
            if(!collide(d, vec(0, 0, -1), d->physstate == PHYS_FLOOR ? FLOORZ : SLOPEZ)) d->floor = wall;
            break;
        case PHYS_STEP_UP:
            // After a step up the ground may be a whole stair lower, so the probe reaches that
            // much further.
            d->o.z -= STAIRHEIGHT + 0.15f;
            if(!collide(d, vec(0, 0, -1), SLOPEZ)) d->floor = wall;
            break;
        case PHYS_SLIDE:
            d->o.z -= 0.15f;
            if(!collide(d, vec(0, 0, -1)) && wall.z < SLOPEZ) d->floor = wall;
            break;
    }
    // A floor must point upwards, as modifyvelocity divides by its z; level ground stands in when
    // the probe found nothing usable.
    if(d->physstate > PHYS_FALL && d->floor.z <= 0) d->floor = vec(0, 0, 1);
    d->o = old;
}

void physicsframe()
{
    int diff = lastmillis - lastphysframe;
    if(diff <= 0) physsteps = 0;
    else
    {
        physframetime = clamp(gamespeed / 20, 1, 5);
        // Rounded up, so the simulation ends at or just ahead of the clock: 12 ms with steps of 5
        // gives 3 steps and a lead of 3 ms, which interppos blends away.
        physsteps = (diff + physframetime - 1) / physframetime;
        lastphysframe += physsteps * physframetime;
    }
    cleardynentcache();
}

// ---------------------------------------------------------------------------
// Projectiles and platforms: kept for callers to come

bool bounce(physent *d, float secs, float elasticity, float waterfric)
{
    // A body not yet bouncing that already overlaps the world counts as having hit at once.
    if(d->physstate != PHYS_BOUNCE && !collide(d, vec(0, 0, 0), 0, false)) return true;
    int mat = lookupmaterial(vec(d->o.x, d->o.y, d->o.z + (d->aboveeye - d->eyeheight) / 2));
    if(mat == MAT_WATER || mat == MAT_LAVA)
    {
        d->vel.z -= GRAVITY / 16 * secs;
        d->vel.mul(max(1.0f - secs / waterfric, 0.0f));
    }
    else d->vel.z -= GRAVITY * secs;
    vec old(d->o);
    // A second try lets the body use its reflected velocity within the same step.
    loopi(2)
    {
        vec dir(d->vel);
        dir.mul(secs);
        d->o.add(dir);
        if(collide(d, dir, 0, true))
        {
            // The move was allowed but ended inside a cell with no face to reflect from, so the
            // body goes back and its velocity is reversed, scaled by elasticity.
            if(inside)
            {
                d->o = old;
                d->vel.mul(-elasticity);
            }
            break;
        }
        else if(hitplayer) break;
        d->o = old;
        float c = wall.dot(d->vel), speed = d->vel.magnitude();
        // A body at rest against a wall has nothing to reflect.
        if(speed <= 0) break;
        // Slow the body by how squarely it hit, then mirror it on the wall. With velocity (0, 0,
        // -10), wall (0, 0, 1) and elasticity 0.5, c is -10: the first factor leaves -5 and the
        // second term adds 10, so it leaves at +5.
        d->vel.mul(1 + (1 - elasticity) * c / speed).sub(vec(wall).mul(2 * elasticity * c));
    }
    if(d->physstate != PHYS_BOUNCE)
    {
        // A body that could not move stays out of the bounce state, so the overlap check at the
        // top runs again next time.
        if(d->o == old) return !hitplayer;
        d->physstate = PHYS_BOUNCE;
    }
    return hitplayer != nullptr;
}

bool bounce(physent *d, float elasticity, float waterfric)
{
    if(physsteps <= 0)
    {
        interppos(d);
        return false;
    }
    // This local hides the shared hitplayer and gathers the results of all the steps.
    bool hitplayer = false;
    d->o = d->newpos;
    loopi(physsteps - 1) if(bounce(d, physframetime / 1000.0f, elasticity, waterfric)) hitplayer = true;
    d->deltapos = d->o;
    if(bounce(d, physframetime / 1000.0f, elasticity, waterfric)) hitplayer = true;
    d->newpos = d->o;
    d->deltapos.sub(d->newpos);
    interppos(d);
    return hitplayer;
}

bool moveplatform(physent *p, const vec &dir)
{
    // Phrased as a negated range check so that a NaN position is refused too.
    if(!(p->newpos.x >= 0 && p->newpos.x < worldsize && p->newpos.y >= 0 && p->newpos.y < worldsize &&
         p->newpos.z >= 0 && p->newpos.z < worldsize))
        return false;
    vec oldpos(p->o);
    p->o = p->newpos;
    p->o.add(dir);
    // Bodies block the platform only when it is not rising; on the way up they are left to the
    // rider pass.
    bool free = collide(p, dir, 0, dir.z <= 0);
    p->o = oldpos;
    if(!free) return false;
    // Riders: bodies resting on the platform, gathered from the columns
    // under it; they move with it when they have room to.
    vector<physent *> riders;
    float top = p->newpos.z + p->aboveeye;
    for(int x = max(int(p->o.x - p->radius - 10), 0) >> dynentsize,
            x1 = min(int(p->o.x + p->radius + 10), worldsize - 1) >> dynentsize; x <= x1; x++)
        for(int y = max(int(p->o.y - p->radius - 10), 0) >> dynentsize,
                y1 = min(int(p->o.y + p->radius + 10), worldsize - 1) >> dynentsize; y <= y1; y++)
        {
            const vector<physent *> &bodies = checkdynentcache(x, y);
            loopv(bodies)
            {
                physent *d = bodies[i];
                // Passes over the platform, bodies whose feet are below its top, and those already
                // found, since one body can be listed in several columns.
                if(d == p || d->o.z - d->eyeheight < top || riders.find(d) >= 0) continue;
                if(!platformcollide(d, p, vec(0, 0, 1), 0.2f)) riders.add(d);
            }
        }
    loopv(riders)
    {
        physent *d = riders[i];
        vec old(d->o);
        d->o = d->newpos;
        d->o.add(dir);
        bool room = collide(d, dir, 0, false);
        d->o = old;
        if(!room) continue;
        // Displayed and simulated positions shift together, so that the blending in interppos
        // shows no jump.
        d->o.add(dir);
        d->newpos.add(dir);
        d->lastmove = lastmillis;
        if(dir.x || dir.y) updatedynentcache(d);
    }
    return true;
}
