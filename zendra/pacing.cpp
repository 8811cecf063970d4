// How many fixed physics steps of how many milliseconds each moving entity
// runs this frame, so that simulation keeps up with the clock.
#include "cube.h"
#include "game.h"
#include "localplayer.h"
#include "physics.h"
#include "targeting.h"

namespace TargetingControl
{
    float calculateMovement(physent *entity)
    {
        fpsent *d = static_cast<fpsent *>(entity);
        vec m(d->lastPhysicsPosition);
        m.sub(d->o).mul(curtime / 1024.0f).add(d->vel).mul(0.5f);
        return m.magnitude();
    }

    // The client steps its own player in 5 ms and everybody else in 10; the
    // server steps what moves in 15 ms and what stands still in 30.
    static int steplength(physent *entity)
    {
#ifdef CLIENT
        return entity == player ? 5 : 10;
#else
        return calculateMovement(entity) >= 0.001f ? 15 : 30;
#endif
    }

    void calcPhysicsFrames(physent *entity)
    {
        fpsent *d = static_cast<fpsent *>(entity);
        logger::log(logger::INFO, "physicsframe() lastmillis: %d  curtime: %d  lastphysframe: %d\r\n", lastmillis, curtime,
                    d->lastphysframe);
        int diff = 0;
        if(!d->lastphysframe)
        {
            d->lastphysframe = lastmillis;
            d->physsteps = 0;
        }
        else if((diff = lastmillis - d->lastphysframe) <= 0) d->physsteps = 0;
        else
        {
            int previous = d->lastphysframe;
            d->physframetime = steplength(entity);
            d->physsteps = (diff + d->physframetime - 1) / d->physframetime;
            d->lastphysframe += d->physsteps * d->physframetime;
            d->lastPhysicsPosition = d->o;
            if(d->physsteps * d->physframetime > 2000)
            {
                logger::log(logger::WARNING,
                            "Trying to run over 2 seconds of physics prediction at once for %d: %d/%d (%d fps) (diff: %d ; %d, %d). Aborting physics for this round.\r\n",
                            d->uniqueId, d->physframetime, d->physsteps, 1000 / d->physframetime, diff, lastmillis, previous);
                d->physsteps = 1;
            }
        }
        logger::log(logger::INFO, "physicsframe() Decided on physframetime/physsteps: %d/%d (%d fps) (diff: %d)\r\n",
                    d->physframetime, d->physsteps, d->physframetime > 0 ? 1000 / d->physframetime : 0, diff);
    }
}
