// The server program's game module: once a slice it moves the NPCs its
// scripts made, runs the entity store's frame and announces the NPCs'
// positions through its own packet processing. Remote players are never
// moved here: their positions arrive from the network and are only applied.
// The server has no own player: the hooks of one follow nobody, and what
// they queue for the server is never sent.
#include "clientinfo.h"
#include "clientqueue.h"
#include "cube.h"
#include "editing_system.h"
#include "editor.h"
#include "game.h"
#include "gamehooks.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "messages.h"
#include "netclient.h"
#include "network_system.h"
#include "movement.h"
#include "gameprotocol.h"
#include "scriptcall.h"

namespace game
{
    // The server's own entity is server-controlled too, but it is a
    // stand-in for the server itself: nothing moves or announces it.
    static bool npc(const fpsent *d)
    {
        return d->serverControlled && d->uniqueId != server::UID_SERVER_CLIENT;
    }

    // Scripts may set any number; a whole number of turns is taken off
    // without a loop, which would never end for a huge or infinite angle.
    static float halfturn(float degrees)
    {
        if(!std::isfinite(degrees)) return 0;
        degrees = fmodf(degrees, 360.0f);
        if(degrees > 180) degrees -= 360;
        else if(degrees < -180) degrees += 360;
        return degrees;
    }

    void moveControlledEntities()
    {
        loopv(players)
        {
            fpsent *d = players[i];
            if(!npc(d)) continue;
            d->yaw = halfturn(d->yaw);
            d->pitch = halfturn(d->pitch);
            moveplayer(d, 10, false);
            logger::log(logger::INFO, "updateworld, server-controlled client %d: moved to %f,%f,%f\r\n", i, d->o.x, d->o.y, d->o.z);
        }
    }

    static void callstore(const char *function)
    {
        scriptcall(STORE, function).perframe().run(0);
    }

    void updateworld()
    {
        logger::log(logger::INFO, "updateworld(?, %d)\r\n", curtime);
        logger::logindent indent(logger::INFO);
        // Nothing sends the queue here; kept, it would grow for as long as
        // the server runs.
        discardmessages();
        if(!maptime)
        {
            maptime = lastmillis;
            maprealtime = totalmillis;
            return;
        }
        if(!curtime) return;
        if(lua::engine.hashandle())
        {
            moveControlledEntities();
            callstore("manage_triggering_collisions");
            callstore("start_frame");
            LogicSystem::manageActions(curtime);
        }
        c2sinfo(false);
    }

    int lastc2s = -1000;

    void c2sinfo(bool force)
    {
        logger::log(logger::INFO, "c2sinfo: %d,%d\r\n", totalmillis, lastc2s);
        if(!force && totalmillis - lastc2s < server::WORLDSTATE_PERIOD) return;
        lastc2s = totalmillis;
        loopv(players) if(npc(players[i])) sendposition(players[i], false);
        flushclient();
    }

    // The NPC's local client "sends" it: the packet goes through the
    // server's own processing, which relays it like any client's position.
    void sendposition(fpsent *d, bool reliable)
    {
        logger::log(logger::INFO, "sendposition?, %d)\r\n", curtime);
        if(d->uniqueId == server::UID_SERVER_CLIENT) return;
        logger::log(logger::INFO, "sendpacketclient: Sending for client %d: %f,%f,%f\r\n", d->clientnum, d->o.x, d->o.y, d->o.z);
        NetworkSystem::PositionUpdater::send(d, reliable);
    }

    void gameconnect(bool isremote)
    {
        connected = true;
        remote = isremote;
    }

    void gamedisconnect(bool cleanup) { connected = false; }

    // The server's scripts have no player to chat as; their line is shown
    // in the server's output.
    void toserver(char *text) { conoutf(CON_CHAT, "%s", text); }

    void edittoggled(bool on) { MessageSystem::send_EditModeC2S(on); }

    // Edits the server's scripts make change the server's world alone: the
    // queue they go into is never sent.
    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3)
    {
        queueedit(sel, op, arg1, arg2, arg3);
        EditingSystem::madeChanges = true;
    }

    // The server's scripts cannot undo (multiplayer refuses it below), so
    // no undo step of the server's travels.
    bool sharesedits() { return false; }
    bool othersshareworld() { return false; }
    void announceblock(const selinfo &, bool, int, const uchar *, int) {}

    fpsent *followingplayer() { return nullptr; }
}

// The operations this guards (shrinking, compacting slots on save, undo,
// height and blend maps) would leave the server's world apart from the one
// its clients hold or are about to be sent, whether or not one is connected
// at this moment; the server refuses them always.
bool multiplayer(bool msg)
{
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}
