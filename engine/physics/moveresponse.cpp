// One collision sub-step of a walking, falling or sliding body: the move,
// stairs up and small drops down, the floor beneath, sliding along what it
// met, and the physics state it ends in.
#include "cube.h"
#include "gamehooks.h"
#include "physics.h"

namespace
{
    // Probes below the feet lower the body and let collide reach deeper;
    // every probe puts both back before the step goes on.
    struct lowered
    {
        physent *d;
        vec old;

        lowered(physent *d, float depth, float zmargin) : d(d), old(d->o)
        {
            d->o.z -= depth;
            d->zmargin = zmargin;
        }
        ~lowered()
        {
            d->o = old;
            // The margin goes back to 0, not to an earlier value, so a probe must not be nested
            // inside another one.
            d->zmargin = 0;
        }
    };

    // True when the downward probe is free. The position is unchanged, but the probe can overwrite
    // wall, so callers that still need an earlier normal must hold a copy.
    bool standsonnothing(physent *d) { return collide(d, vec(0, 0, -1), SLOPEZ); }

    void takefloor(physent *d, vec &dir, const vec &floor)
    {
        if(d->physstate == PHYS_FALL || d->floor != floor)
        {
            d->timeinair = 0;
            // Stored before the call, so switchfloor compares dir with the new floor; landing
            // stores it afterwards and has the old one compared.
            d->floor = floor;
            switchfloor(d, dir, floor);
        }
    }
}

// Rebuilds the step after the velocity changed, keeping the step's duration. If a speed of 100
// gave a step of 2, a speed of 60 now gives 1.2. Without any earlier speed the ratio is undefined
// and dir stays as it was.
void recalcdir(physent *d, const vec &oldvel, vec &dir)
{
    float speed = oldvel.magnitude();
    if(speed > 1e-6f)
    {
        float step = dir.magnitude();
        dir = d->vel;
        dir.add(d->falling);
        dir.mul(step / speed);
    }
}

void slideagainst(physent *d, vec &dir, const vec &obstacle, bool foundfloor, bool slidecollide)
{
    vec wall(obstacle);
    // Dropping the vertical part makes the body slide along the obstacle as along an upright wall,
    // so a slanted face does not lift it.
    if(foundfloor ? wall.z > 0 : slidecollide)
    {
        wall.z = 0;
        if(!wall.iszero()) wall.normalize();
    }
    // Taken before the projections, since recalcdir needs the speed that belonged to the current
    // dir.
    vec oldvel(d->vel);
    oldvel.add(d->falling);
    d->vel.project(wall);
    d->falling.project(wall);
    recalcdir(d, oldvel, dir);
}

void switchfloor(physent *d, vec &dir, const vec &floor)
{
    // Cleared before oldvel is summed, so the lost fall speed does not count as old speed in
    // recalcdir.
    if(floor.z >= FLOORZ) d->falling = vec(0, 0, 0);
    vec oldvel(d->vel);
    oldvel.add(d->falling);
    if(dir.dot(floor) >= 0)
    {
        // A motion that does not press into the new floor is bent along it only if the body was
        // already following its old floor, to within one percent of the step. Otherwise it is
        // leaving the ground and keeps its course.
        if(d->physstate < PHYS_SLIDE || fabsf(dir.dot(d->floor)) > 0.01f * dir.magnitude()) return;
        d->vel.projectxy(floor, 0.0f);
    }
    else d->vel.projectxy(floor);
    d->falling.project(floor);
    recalcdir(d, oldvel, dir);
}

bool trystepup(physent *d, vec &dir, const vec &obstacle, float maxstep, const vec &floor)
{
    // A wall-like obstacle gives the climbing direction straight into it; for anything else the
    // horizontal motion does.
    vec old(d->o), stairdir = obstacle.z >= 0 && obstacle.z < SLOPEZ ? vec(-obstacle.x, -obstacle.y, 0) : vec(dir.x, dir.y, 0);
    stairdir.rescale(1);
    bool cansmooth = true;
    if(d->physstate != PHYS_STEP_UP)
    {
        // Tests for room on top of the step, slightly forward and above its full height. If there
        // is none but ground lies below, only the straight lift at the end is tried.
        d->o.add(vec(stairdir).mul(0.1f));
        d->o.z += maxstep + 0.1f;
        if(!collide(d))
        {
            d->o = old;
            if(standsonnothing(d)) return false;
            cansmooth = false;
        }
    }
    if(cansmooth)
    {
        vec checkdir = stairdir;
        checkdir.z += 1;
        checkdir.mul(maxstep);
        d->o = old;
        d->o.add(checkdir);
        // The ramp rises 1 for every 2 across at scale 2, and 1 for 1 at scale 1. The probes ahead
        // and behind pick the steeper ramp where the stairs call for it.
        int scale = 2;
        if(!collide(d, checkdir))
        {
            if(standsonnothing(d))
            {
                d->o = old;
                return false;
            }
            d->o.add(checkdir);
            if(!standsonnothing(d)) scale = 1;
        }
        if(scale != 1)
        {
            d->o = old;
            d->o.sub(vec(checkdir.x * 2, checkdir.y * 2, checkdir.z));
            scale = standsonnothing(d) ? 1 : 2;
        }
        d->o = old;
        vec smoothdir(dir.x, dir.y, 0);
        float magxy = smoothdir.magnitude();
        if(magxy > 1e-9f)
        {
            // A motion flatter than the ramp is turned onto it at equal length: a level step of 2
            // at scale 2 becomes about 1.79 across and 0.89 up.
            if(magxy > scale * dir.z)
            {
                smoothdir.mul(1 / magxy);
                smoothdir.z = 1.0f / scale;
                smoothdir.mul(dir.magnitude() / smoothdir.magnitude());
            }
            else smoothdir.z = dir.z;
            d->o.add(smoothdir);
            // The space is tested a full step higher, because at its real height the body may
            // still cut into the stair's edge while it climbs.
            d->o.z += maxstep + 0.1f;
            if(collide(d, smoothdir))
            {
                d->o.z -= maxstep + 0.1f;
                takefloor(d, dir, floor);
                d->physstate = PHYS_STEP_UP;
                return true;
            }
        }
    }
    // With no ramp possible, the whole step length goes into rising straight up.
    d->o = old;
    d->o.z += dir.magnitude();
    if(collide(d, vec(0, 0, 1)))
    {
        takefloor(d, dir, floor);
        if(cansmooth) d->physstate = PHYS_STEP_UP;
        return true;
    }
    d->o = old;
    return false;
}

bool trystepdown(physent *d, vec &dir, float step, float xy, float z, bool init)
{
    vec stepdir(dir.x, dir.y, 0);
    // With xy 4 and z 1, a level step of 2 drops by 0.5. Without horizontal motion the drop is 0
    // and there is nothing to descend.
    stepdir.z = -stepdir.magnitude2() * z / xy;
    if(!stepdir.z) return false;
    stepdir.normalize();
    vec old(d->o);
    // Looks ahead to where the ramp has dropped one stair height, then one stair height lower
    // still. With no floor there, this is a ledge and not a stair.
    d->o.add(vec(stepdir).mul(STAIRHEIGHT / fabsf(stepdir.z))).z -= STAIRHEIGHT;
    d->zmargin = -STAIRHEIGHT;
    if(standsonnothing(d))
    {
        d->o = old;
        d->zmargin = 0;
        return false;
    }
    d->o = old;
    d->o.add(vec(stepdir).mul(step));
    d->zmargin = 0;
    if(!collide(d, vec(0, 0, -1)))
    {
        d->o = old;
        return false;
    }
    vec stepfloor(stepdir);
    // Turns the descent direction into the ramp's upward normal: (0.97, 0, -0.24) gives about
    // (0.24, 0, 0.97).
    stepfloor.mul(-stepfloor.z).z += 1;
    stepfloor.normalize();
    if(d->physstate >= PHYS_SLOPE && d->floor != stepfloor)
    {
        vec stepped(d->o);
        d->o.z -= 0.5f;
        d->zmargin = -0.5f;
        // If the current floor is still in the way half a unit lower, the body follows that floor
        // with its plain motion and not the ramp.
        if(!collide(d, stepdir) && wall == d->floor)
        {
            d->o = old;
            if(!init)
            {
                d->o.x += dir.x;
                d->o.y += dir.y;
                if(dir.z <= 0 || !collide(d, dir)) d->o.z += dir.z;
            }
            d->zmargin = 0;
            d->physstate = PHYS_STEP_DOWN;
            d->timeinair = 0;
            return true;
        }
        // With init set, the state and velocity change but the position does not, as the caller
        // has already made its move.
        d->o = init ? old : stepped;
        d->zmargin = 0;
    }
    else if(init) d->o = old;
    switchfloor(d, dir, stepfloor);
    d->floor = stepfloor;
    d->physstate = PHYS_STEP_DOWN;
    d->timeinair = 0;
    return true;
}

bool trystepdown(physent *d, vec &dir, bool init)
{
    if(!game::allowmove(d) || (!d->move && !d->strafe)) return false;
    {
        // The inner block ends the probe, so position and margin are restored before the longer
        // test starts.
        lowered probe(d, STAIRHEIGHT, -STAIRHEIGHT);
        if(standsonnothing(d)) return false;
    }
    return trystepdown(d, dir, dir.magnitude(), 4, 1, init);
}

void falling(physent *d, vec &dir, const vec &floor)
{
    // Ground too steep to stand on but not a ceiling or a wall without slope: the body slides and
    // its time in the air restarts.
    if(floor.z > 0 && floor.z < SLOPEZ)
    {
        if(floor.z >= WALLZ) switchfloor(d, dir, floor);
        d->timeinair = 0;
        d->physstate = PHYS_SLIDE;
        d->floor = floor;
    }
    else if(d->physstate < PHYS_SLOPE || dir.dot(d->floor) > 0.01f * dir.magnitude() ||
            (floor.z != 0 && floor.z != 1) || !trystepdown(d, dir, true))
        d->physstate = PHYS_FALL;
}

void landing(physent *d, vec &dir, const vec &floor, bool collided)
{
    // Must come before d->floor is replaced, because switchfloor checks the motion against the
    // floor being left.
    switchfloor(d, dir, floor);
    d->timeinair = 0;
    if((d->physstate != PHYS_STEP_UP && d->physstate != PHYS_STEP_DOWN) || !collided)
        d->physstate = floor.z >= FLOORZ ? PHYS_FLOOR : PHYS_SLOPE;
    d->floor = floor;
}

bool findfloor(physent *d, bool collided, const vec &obstacle, bool &slide, vec &floor)
{
    bool found = false;
    vec moved(d->o);
    d->o.z -= 0.1f;
    if(!collide(d, vec(0, 0, -1), d->physstate == PHYS_SLOPE || d->physstate == PHYS_STEP_DOWN ? SLOPEZ : FLOORZ))
    {
        floor = wall;
        found = true;
    }
    else if(collided && obstacle.z >= SLOPEZ)
    {
        floor = obstacle;
        found = true;
        slide = false;
    }
    else if(d->physstate == PHYS_STEP_UP || d->physstate == PHYS_SLIDE)
    {
        if(!collide(d, vec(0, 0, -1)) && wall.z > 0)
        {
            // Handed back even when it is too steep to count as found, so that move and falling
            // can still slide on it.
            floor = wall;
            if(floor.z >= SLOPEZ) found = true;
        }
    }
    else if(d->physstate >= PHYS_SLOPE && d->floor.z < 1.0f)
    {
        // Presses against the old slope first and only then straight down; wall holds the result
        // of whichever probe was blocked.
        if(!collide(d, vec(d->floor).neg(), 0.95f) || !collide(d, vec(0, 0, -1)))
        {
            floor = wall;
            if(floor.z >= SLOPEZ && floor.z < 1.0f) found = true;
        }
    }
    // The obstacle replaces the floor when none was found or when it is the flatter of the two.
    if(collided && (!found || obstacle.z > floor.z))
    {
        floor = obstacle;
        slide = !found && (floor.z < WALLZ || floor.z >= SLOPEZ);
    }
    d->o = moved;
    return found;
}

bool move(physent *d, vec &dir)
{
    vec old(d->o);
    bool collided = false, slidecollide = false;
    vec obstacle(0, 0, 0);
    d->o.add(dir);
    if(!collide(d, dir) || ((d->type == ENT_AI || d->type == ENT_INANIMATE) && !collide(d, vec(0, 0, 0), 0, false)))
    {
        obstacle = wall;
        // A player moving across while hitting a floor or ceiling may also face a wall. Testing
        // the level motion alone finds that wall, which then becomes the obstacle.
        if(d->type == ENT_PLAYER && ((wall.z >= SLOPEZ && dir.z < 0) || (wall.z <= -SLOPEZ && dir.z > 0)) &&
           (dir.x || dir.y) && !collide(d, vec(dir.x, dir.y, 0)))
        {
            if(wall.dot(dir) >= 0) slidecollide = true;
            obstacle = wall;
        }
        d->o = old;
        d->o.z -= STAIRHEIGHT;
        d->zmargin = -STAIRHEIGHT;
        if(d->physstate == PHYS_SLOPE || d->physstate == PHYS_FLOOR)
        {
            d->o = old;
            d->zmargin = 0;
            if(trystepup(d, dir, obstacle, STAIRHEIGHT, d->floor)) return true;
        }
        else
        {
            bool ground = !collide(d, vec(0, 0, -1), SLOPEZ);
            // Copied at once, since the collision tests inside trystepup write wall again.
            vec groundwall = wall;
            d->o = old;
            d->zmargin = 0;
            if(ground && (d->physstate == PHYS_STEP_UP || d->physstate == PHYS_STEP_DOWN || groundwall.z >= FLOORZ) &&
               trystepup(d, dir, obstacle, STAIRHEIGHT, groundwall))
                return true;
        }
        collided = true;
    }
    else if(d->physstate == PHYS_STEP_UP)
    {
        if(!collide(d, vec(0, 0, -1), SLOPEZ))
        {
            d->o = old;
            // The upward obstacle makes trystepup climb along the motion. The floor is passed as a
            // copy because a reference to wall would change during its probes.
            if(trystepup(d, dir, vec(0, 0, 1), STAIRHEIGHT, vec(wall))) return true;
            d->o = old;
            d->o.add(dir);
        }
    }
    else if(d->physstate == PHYS_STEP_DOWN && dir.dot(d->floor) <= 1e-6f)
    {
        vec moved(d->o);
        d->o = old;
        if(trystepdown(d, dir)) return true;
        d->o = moved;
    }
    vec floor(0, 0, 0);
    // When collided, the body is back at its starting point here, and findfloor may still withdraw
    // the slide.
    bool slide = collided, found = findfloor(d, collided, obstacle, slide, floor);
    if(slide || (!collided && floor.z > 0 && floor.z < WALLZ))
    {
        slideagainst(d, dir, slide ? obstacle : floor, found, slidecollide);
        d->blocked = true;
    }
    if(found) landing(d, dir, floor, collided);
    else falling(d, dir, floor);
    return !collided;
}
