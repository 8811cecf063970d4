// The client's sending side of the game stream: its position and queued
// messages every 33 ms, chat, the edits it announces, its clipboard, and
// the game module's connect and disconnect hooks.
#include "clientqueue.h"
#include "cube.h"
#include "editing_system.h"
#include "editor.h"
#include "game.h"
#include "gamecodes.h"
#include "gamehooks.h"
#include "gameserver.h"
#include "messages.h"
#include "netclient.h"
#include "network_system.h"
#include "packetbuf.h"
#include "gameprotocol.h"
#include "clientsession.h"

namespace game
{
    int lastc2s = -1000;

    // The sound of a chat line (under data/sounds/); empty for none.
    SVARP(chat_sound, "korvex/chat");

    void sendposition(fpsent *d, bool reliable)
    {
        logger::log(logger::INFO, "sendposition?, %d)\r\n", curtime);
        if(!ClientSystem::loggedIn || !ClientSystem::scenarioStarted()) return;
        logger::log(logger::INFO, "sendpacketclient: Sending for client %d: %f,%f,%f\r\n", d->clientnum, d->o.x, d->o.y, d->o.z);
        NetworkSystem::PositionUpdater::send(d, reliable);
    }

    void c2sinfo(bool force)
    {
        logger::log(logger::INFO, "c2sinfo: %d,%d\r\n", totalmillis, lastc2s);
        if(!force && totalmillis - lastc2s < server::WORLDSTATE_PERIOD) return;
        lastc2s = totalmillis;
        if(ClientSystem::scenarioStarted()) sendposition(player1);
        sendmessages(player1);
        flushclient();
    }

    void toserver(char *text)
    {
        if(!player1 || !ClientSystem::scenarioStarted()) return;
        conoutf(CON_CHAT, "%s:\f0 %s", colorname(player1), text);
        addmsg(N_TEXT, "rcs", player1, text);
    }

    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3)
    {
        if(!ClientSystem::isAdmin()) logger::log(logger::WARNING, "vartrigger invalid\r\n");
        else queueedit(sel, op, arg1, arg2, arg3);
        EditingSystem::madeChanges = true;
    }

    bool sharesedits() { return isconnected() && ClientSystem::isAdmin(); }

    // The server's NPCs move bodies in the world too, but edit nothing.
    bool othersshareworld() { return ClientSystem::otherPlayers > 0; }

    void announceblock(const selinfo &sel, bool clear, int unpacked, const uchar *packed, int len)
    {
        queueblock(sel, clear, unpacked, packed, len);
        EditingSystem::madeChanges = true;
    }

    void gameconnect(bool isremote)
    {
        // The new server's allowance for this client starts full, as the
        // pace of what it is sent does.
        discardmessages();
        connected = true;
        remote = isremote;
        ClientSystem::onConnect();
        if(editmode) toggleedit(true);
    }

    void gamedisconnect(bool cleanup)
    {
        logger::log(logger::DEBUG, "client: gamedisconnect()\r\n");
        connected = false;
        // What this connection queued and never sent (a held key's edits, a
        // chat line of the last frame) is no business of the next server's:
        // it would arrive there ahead of the login.
        discardmessages();
        if(player1)
        {
            player1->clientnum = -1;
            player1->lifesequence = 0;
            player1->privilege = 0;
        }
        spectator = false;
        logger::log(logger::WARNING, "Not doing normal Mekel disconnecting of other clients\r\n");
        ClientSystem::onDisconnect();
        if(player1 && player1->ragdoll) cleanragdoll(player1);
    }

    bool allowedittoggle()
    {
        if(ClientSystem::isAdmin()) return true;
        conoutf("You are not authorized to enter edit mode\r\n");
        return false;
    }

    void edittoggled(bool on)
    {
        MessageSystem::send_EditModeC2S(on);
        if(var::cvar *zoom = var::get("zoom")) zoom->set(-1, true, false);
        enthover = -1;
    }
}
