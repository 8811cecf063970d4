// The game module's answers to the movement code: whether a body may move
// and how many fixed steps it runs this frame, the sounds of jumps, landings
// and liquids, whether a segment hits a body, and where a tracked particle
// starts.
#include "cube.h"
#include "game.h"
#include "gamehooks.h"
#include "logic_system.h"
#include "octa.h"
#include "physics.h"
#include "server.h"
#include "targeting.h"
#ifdef CLIENT
#include "sound.h"
#include "messages.h"
#include "camera_control.h"
#endif

namespace game
{
    bool allowmove(physent *d) { return true; }

    // The bodies that logic entities hold are the game's own players and
    // characters, which keep their pacing in their fpsent records.
    bool physicspacing(physent *pl, int &steps, int &frametime, int &lastframe)
    {
        // Must come before the cast, since a body without a logic entity need not be an fpsent. On
        // false the three outputs keep the caller's values.
        if(!LogicSystem::getLogicEntity(pl)) return false;
        fpsent *d = static_cast<fpsent *>(pl);
        TargetingControl::calcPhysicsFrames(pl);
        steps = d->physsteps;
        frametime = d->physframetime;
        lastframe = d->lastphysframe;
        return true;
    }

    // Takes the body as an upright cylinder with d->o at eye level: with o.z 100, eyeheight 14 and
    // aboveeye 1 it spans 86 to 101. The distance to the hit is dropped.
    bool intersect(dynent *d, const vec &from, const vec &to)
    {
        vec bottom(d->o), top(d->o);
        bottom.z -= d->eyeheight;
        top.z += d->aboveeye;
        float dist;
        return linecylinderintersect(from, to, bottom, top, d->radius, dist);
    }

    void particletrack(physent *owner, vec &o, vec &d)
    {
        if(owner->type != ENT_PLAYER && owner->type != ENT_AI) return;
        // Measured before o is cleared, since the new d is built from this distance and the
        // owner's view.
        float dist = o.dist(d);
        o = vec(0, 0, 0);
        if(dist <= 0)
        {
            d = vec(0, 0, 0);
            return;
        }
        vec dir;
        vecfromyawpitch(owner->yaw, owner->pitch, 1, 0, dir);
        // The smaller value below keeps d from passing either the obstacle or the old distance:
        // with dist 50 and a hit at 30, d lies 30 units along the owner's view.
        float hit = raycube(owner->o, dir, dist, RAY_CLIPMAT | RAY_ALPHAPOLY);
        d = vec(dir).mul(min(dist, hit)).add(owner->o);
    }

#ifdef CLIENT
    fpsent *followingplayer()
    {
        if(!player1 || player1->state != CS_SPECTATOR || following < 0) return nullptr;
        fpsent *target = getclient(following);
        return target && target->state != CS_SPECTATOR ? target : nullptr;
    }

    fpsent *hudplayer()
    {
        if(thirdperson) return player1;
        fpsent *target = followingplayer();
        return target ? target : player1;
    }

    // In third person this depends on player1's death, otherwise on that of the followed player if
    // there is one, because hudplayer picks the body.
    bool detachcamera()
    {
        fpsent *d = hudplayer();
        return d && d->state == CS_DEAD;
    }

    void setupcamera()
    {
        fpsent *target = followingplayer();
        if(!target) return;
        player1->yaw = target->yaw;
        player1->pitch = target->state == CS_DEAD ? 0 : target->pitch;
        player1->o = target->o;
        player1->resetinterp();
    }

    bool collidecamera()
    {
        if(!player1) return true;
        if(player1->state == CS_EDITING) return false;
        // A spectator's camera collides only while it is tied to a followed player; flying free,
        // it passes through walls.
        if(player1->state == CS_SPECTATOR) return followingplayer() != nullptr;
        return true;
    }

    // A null d counts as the own player: the sound goes to the server and plays without a
    // position. Sounds of other bodies are only played here.
    void playsoundc(int sound, fpsent *d)
    {
        if(d && d != player1)
        {
            playsound(sound, &d->o);
            return;
        }
        MessageSystem::send_SoundToServer(sound);
        playsound(sound);
    }

    void physicstrigger(physent *d, bool local, int floorlevel, int waterlevel, int material)
    {
        if(d->type == ENT_INANIMATE) return;
        const vec *at = d == player1 ? nullptr : &d->o;
        if(waterlevel > 0 && material != MAT_LAVA) playsound(S_SPLASH1, at);
        else if(waterlevel < 0) playsound(material == MAT_LAVA ? S_BURN : S_SPLASH2, at);
        // Another player's jump or landing is silent here; that player's own client, where the
        // body is player1, sends it through playsoundc.
        bool sounds = d == player1 || d->type != ENT_PLAYER;
        fpsent *body = d->type == ENT_PLAYER || d->type == ENT_AI ? static_cast<fpsent *>(d) : nullptr;
        if(floorlevel > 0 && sounds) playsoundc(S_JUMP, body);
        else if(floorlevel < 0 && sounds) playsoundc(S_LAND, body);
    }
#else
    // A server plays no sounds.
    void physicstrigger(physent *d, bool local, int floorlevel, int waterlevel, int material) {}
#endif
}
