// Applying a received position record to a body. The client smooths the
// body from where it was towards where it is over the next frames; the
// server applies it at once, and never to the bodies it moves itself.
#include "clientqueue.h"
#include "cube.h"
#include "game.h"
#include "gamehooks.h"
#include "network_system.h"
#include "movement.h"
#include "server.h"

namespace NetworkSystem
{
    namespace PositionUpdater
    {
        // When no body was found, body is 0 and own and life are -1; otherwise own is the body's
        // life bit and life its full lifesequence.
        static void notapplied(int cn, unsigned long body, int received, int own, int life)
        {
            logger::log(logger::WARNING, "Not applying position update for client %d, reasons: %lu,%d,%d (real:%d)\r\n",
                cn, body, received, own, life);
        }

        // Meant for the small finite angles decodeangle returns, which need one turn at most: yaw
        // byte 64 decodes to -90 and becomes 270. An infinite angle would never leave the loops.
        static float inrange(float a, float lo)
        {
            while(a < lo) a += 360;
            while(a > lo + 360) a -= 360;
            return a;
        }

        static void applyorientation(const QuantizedInfo &q, fpsent *d)
        {
            if(q.hasYaw) d->yaw = inrange(decodeangle(q.yaw), 0);
            if(q.hasPitch) d->pitch = inrange(decodeangle(q.pitch), -180);
            if(q.hasRoll) d->roll = inrange(decodeangle(q.roll), -180);
            if(q.hasMisc)
            {
                // applyToEntity has already found the two life bits equal, so this keeps the
                // parity and drops the higher bits.
                d->lifesequence = q.getLifeSequence();
                // Undoes the + 1 of the sender: a misc of 44 gives move 2 - 1 = 1 and strafe 0 - 1
                // = -1.
                d->move = ((q.misc >> 4) & 3) - 1;
                d->strafe = ((q.misc >> 6) & 3) - 1;
            }
            if(q.hasMapDefinedPositionData) d->mapDefinedPositionData = q.mapDefinedPositionData;
        }

        static void applymotion(const QuantizedInfo &q, fpsent *d)
        {
            if(q.hasPosition) d->o = vec(q.position.x, q.position.y, q.position.z).div(16);
            if(q.hasVelocity) d->vel = vec(q.velocity.x, q.velocity.y, q.velocity.z);
            d->falling = q.hasFalling ? vec(q.falling.x, q.falling.y, q.falling.z) : vec(0, 0, 0);
            if(q.hasMisc) d->physstate = q.misc & 7;
            // Both calls come last, so that they work on the position, velocity, falling and
            // physstate just stored.
            updatephysstate(d);
            game::updatepos(d);
        }

#ifdef CLIENT
        // The body stays where it was and is moved towards the new values
        // by the game module over the next frames.
        static void smooth(fpsent *d, const vec &oldpos, float oldyaw, float oldpitch)
        {
            // A jump of smoothdist or more is shown at once. A negative smoothmillis skips
            // smoothing for this record and is reset to 0, so the next one may be smoothed.
            if(!game::smoothmove || d->smoothmillis < 0 || oldpos.dist(d->o) >= game::smoothdist)
            {
                d->smoothmillis = 0;
                return;
            }
            // The received values must be saved as the target before the old ones are put back
            // into the body.
            d->newpos = d->o;
            d->newyaw = d->yaw;
            d->newpitch = d->pitch;
            d->o = oldpos;
            d->yaw = oldyaw;
            d->pitch = oldpitch;
            d->deltapos = vec(oldpos).sub(d->newpos);
            d->deltayaw = oldyaw - d->newyaw;
            // Takes the short way round: from 350 to 10 the difference 340 becomes -20, so the
            // body turns 20 degrees through north instead of 340 back.
            if(d->deltayaw > 180) d->deltayaw -= 360;
            else if(d->deltayaw < -180) d->deltayaw += 360;
            d->deltapitch = oldpitch - d->newpitch;
            d->smoothmillis = lastmillis;
        }

#else
        static void smooth(fpsent *d, const vec &oldpos, float oldyaw, float oldpitch) { d->smoothmillis = 0; }
#endif

        // An NPC's or the server's own position comes back in the relay of
        // what the server itself sent.
        static bool movedelsewhere(fpsent *d)
        {
#ifdef SERVER
            if(!d->serverControlled) return false;
            logger::log(logger::INFO, "Not applying position update for server NPC: (uid: %d , addr %d):\r\n", d->uniqueId, 1);
            return true;
#else
            return false;
#endif
        }

        void QuantizedInfo::applyToEntity(fpsent *d)
        {
            if(!d) d = game::getclient(clientNumber);
            if(!d)
            {
                notapplied(clientNumber, 0, getLifeSequence(), -1, -1);
                return;
            }
            // A record whose life bit differs from the body's is dropped whole, before anything is
            // changed: a body at lifesequence 5 refuses a record with bit 0. A record without misc
            // carries no life bit and skips this test.
            if(hasMisc && getLifeSequence() != (d->lifesequence & 1))
            {
                notapplied(clientNumber, (unsigned long)d, getLifeSequence(), d->lifesequence & 1, d->lifesequence);
                return;
            }
            logger::log(logger::INFO, "Applying position update for client %d\r\n", clientNumber);
            if(movedelsewhere(d)) return;
            float oldyaw = d->yaw, oldpitch = d->pitch;
            applyorientation(*this, d);
            // Must be taken before applymotion overwrites o; applyorientation leaves the position
            // alone. If allowmove refuses, the position stays put and the new angles still apply.
            vec oldpos = d->o;
            if(game::allowmove(d)) applymotion(*this, d);
            smooth(d, oldpos, oldyaw, oldpitch);
            // An accepted record ends spawning or lag, even when allowmove kept the body from
            // moving.
            if(d->state == CS_SPAWNING || d->state == CS_LAGGED) d->state = CS_ALIVE;
        }
    }
}
