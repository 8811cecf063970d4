// The client's per-frame world update: other players by prediction, the own
// player by the movement integrator, ragdolls, the script entity store's
// frame hooks, then the network.
#include "cube.h"
#include "game.h"
#include "logic_system.h"
#include "models.h"
#include "netclient.h"
#include "movement.h"
#include "gameprotocol.h"
#include "scriptcall.h"
#include "clientsession.h"

namespace game
{
    // Bit 0 of an animation word keeps a character's ragdoll alive.
    enum { ANIM_RAGDOLL_BIT = 1 };

    // Clears the inputs only; position and velocity stay, so a held body still goes through the
    // moveplayer() call that follows.
    static void holdstill(fpsent *d)
    {
        d->jumping = false;
        d->strafe = d->move = 0;
        d->look_updown_move = d->turn_move = 0;
    }

    static bool maycontrolmove(fpsent *d)
    {
        return !d->logicEntity || d->logicEntity->getCanMove();
    }

    // Simulates from the unsmoothed position in newpos, then displaces the body by what remains of
    // deltapos, deltayaw and deltapitch, which fades linearly over smoothmove milliseconds. With
    // smoothmove 100 and 25 ms since smoothmillis, k is 0.75; from 100 ms on nothing is added. The
    // caller must rule out a smoothmove of 0, which is the divisor.
    void predictplayer(fpsent *d, bool move)
    {
        d->o = d->newpos;
        d->yaw = d->newyaw;
        d->pitch = d->newpitch;
        if(move)
        {
            moveplayer(d, 1, false);
            // Saved before the offset is added, or each frame would start from the displaced
            // position and the offset would pile up.
            d->newpos = d->o;
        }
        float k = 1.0f - float(lastmillis - d->smoothmillis) / smoothmove;
        if(k <= 0) return;
        d->o.add(vec(d->deltapos).mul(k));
        d->yaw += d->deltayaw * k;
        // One turn is enough while the sum is less than 360 degrees out of range: 350 plus 15
        // becomes 5.
        if(d->yaw < 0) d->yaw += 360;
        else if(d->yaw >= 360) d->yaw -= 360;
        d->pitch += d->deltapitch * k;
    }

    static bool predicted(fpsent *d)
    {
        return d && d != player1 && !d->ai && d->uniqueId >= 0;
    }

    static void moveother(fpsent *d)
    {
        // A lagged player matches neither branch and stays where it is; a dead one is moved for
        // two seconds after lastpain, then left alone.
        if(d->state == CS_ALIVE || d->state == CS_EDITING)
        {
            if(smoothmove && d->smoothmillis > 0) predictplayer(d, true);
            else moveplayer(d, 1, false);
        }
        else if(d->state == CS_DEAD && lastmillis - d->lastpain < 2000) moveplayer(d, 1, true);
    }

    void otherplayers(int curtime)
    {
        loopv(players)
        {
            fpsent *d = players[i];
            if(!predicted(d)) continue;
            logger::log(logger::INFO, "otherplayers: moving %d from %f,%f,%f\r\n", d->uniqueId, d->o.x, d->o.y, d->o.z);
            // A player updated in this very frame is already current and needs no prediction.
            if(lastmillis == d->lastupdate) continue;
            // After more than a second of silence a living player is marked lagged, which stops
            // moveother() from carrying it on along its last inputs.
            if(lastmillis - d->lastupdate > 1000 && d->state == CS_ALIVE)
            {
                d->state = CS_LAGGED;
                continue;
            }
            if(!maycontrolmove(d)) holdstill(d);
            moveother(d);
            logger::log(logger::INFO, "                                      to %f,%f,%f\r\n", d->o.x, d->o.y, d->o.z);
        }
    }

    void moveControlledEntities()
    {
        CLogicEntity *self = ClientSystem::playerLogicEntity;
        if(!self)
        {
            logger::log(logger::INFO, "Player does not yet exist, or scenario not started, do not run moveplayer() etc.\r\n");
            return;
        }
        if(!scripttable(self->luaRef).field<bool>("initialized"))
        {
            logger::log(logger::INFO, "Player is not yet initialized, do not run moveplayer() etc.\r\n");
            return;
        }
        logger::log(logger::INFO, "Player %d (%lu) is initialized, run moveplayer(): %f,%f,%f.\r\n",
            self->getUniqueId(), (unsigned long)player1, player1->o.x, player1->o.y, player1->o.z);
        if(!self->getCanMove()) holdstill(player1);
        moveplayer(player1, 10, true);
        logger::log(logger::INFO, "                              moveplayer(): %f,%f,%f.\r\n", player1->o.x, player1->o.y, player1->o.z);
    }

    static void updateragdolls()
    {
        loopv(players)
        {
            fpsent *d = players[i];
            CLogicEntity *entity = d->logicEntity;
            if(!entity || entity->getType() == LE_NONE || !d->ragdoll) continue;
            if(!(entity->getAnimation() & ANIM_RAGDOLL_BIT)) cleanragdoll(d);
            else moveragdoll(d);
        }
    }

    static void callstore(const char *function)
    {
        scriptcall(STORE, function).perframe().run(0);
    }

    // Bodies move first, so that the collision and frame hooks of the scripts see this frame's
    // positions.
    static void movescenario()
    {
        otherplayers(curtime);
        moveControlledEntities();
        updateragdolls();
        callstore("manage_triggering_collisions");
        callstore("start_frame");
        LogicSystem::manageActions(curtime);
    }

    void updateworld()
    {
        logger::log(logger::INFO, "updateworld(?, %d)\r\n", curtime);
        logger::logindent indent(logger::INFO);
        // A call with maptime still 0 only sets the map's clocks; movement and network wait for
        // the next one.
        if(!maptime)
        {
            maptime = lastmillis;
            maprealtime = totalmillis;
            return;
        }
        // A frame of zero length skips the simulation, but the network below is still served.
        if(curtime && ClientSystem::scenarioStarted()) movescenario();
        gets2c();
        if(player1 && player1->clientnum >= 0) c2sinfo(false);
    }
}
