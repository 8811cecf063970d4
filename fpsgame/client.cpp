// The client's sending side of the game stream: its position and queued
// messages every 33 ms, chat, the edits it announces, its clipboard, and
// the game module's connect and disconnect hooks.
#include "protocolseam.h"
#include "clientqueue.h"
#include "client_system.h"
#include "gamecodes.h"
#include "gameserver.h"
#include "messages.h"
#include "netclient.h"
#include "network_system.h"
#include "octa.h"
#include "packetbuf.h"
#include "world.h"

namespace EditingSystem
{
    extern bool madeChanges;
}
extern bool editmode;

namespace game
{
    int needclipboard = -1;
    int lastc2s = -1000;

    SVARP(chat_sound, "zodi/ArdelMonsk/Vla_G_Major");

    void sendposition(fpsent *d, bool reliable)
    {
        logger::log(logger::INFO, "sendposition?, %d)\r\n", curtime);
        if(!ClientSystem::loggedIn || !ClientSystem::scenarioStarted()) return;
        logger::log(logger::INFO, "sendpacketclient: Sending for client %d: %f,%f,%f\r\n", d->clientnum, d->o.x, d->o.y, d->o.z);
        packetbuf q(100, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        NetworkSystem::PositionUpdater::QuantizedInfo info;
        info.generateFrom(d);
        info.applyToBuffer(q);
        sendclientpacket(q.finalize(), CHAN_POSITIONS, d->clientnum);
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

    void sendclipboard()
    {
        int inlen = 0, outlen = 0;
        uchar *outbuf = nullptr;
        if(!packeditinfo(localedit, inlen, outbuf, outlen))
        {
            outbuf = nullptr;
            inlen = outlen = 0;
        }
        packetbuf p(16 + outlen, ENET_PACKET_FLAG_RELIABLE);
        putint(p, N_CLIPBOARD);
        putint(p, inlen);
        putint(p, outlen);
        if(outlen > 0) p.put(outbuf, outlen);
        delete[] outbuf;
        sendclientpacket(p.finalize(), CHAN_MESSAGES, -1);
        needclipboard = -1;
    }

    // The selection's 13 integers in their wire order.
    static void selfields(const selinfo &sel, int *v)
    {
        const int fields[] = { sel.o.x, sel.o.y, sel.o.z, sel.s.x, sel.s.y, sel.s.z, sel.grid, sel.orient,
                               sel.cx, sel.cxs, sel.cy, sel.cys, sel.corner };
        memcpy(v, fields, sizeof(fields));
    }

    static void sendedit(int code, const selinfo &sel, int nargs, int arg1, int arg2, int arg3)
    {
        int v[13];
        selfields(sel, v);
        switch(nargs)
        {
            case 0: addmsg(code, "ri9i4", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]); break;
            case 1: addmsg(code, "ri9i5", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1); break;
            case 2: addmsg(code, "ri9i6", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1, arg2); break;
            case 3: addmsg(code, "ri9i7", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], arg1, arg2, arg3); break;
        }
    }

    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3)
    {
        if(!ClientSystem::isAdmin()) logger::log(logger::WARNING, "vartrigger invalid\r\n");
        else switch(op)
        {
            case EDIT_FACE: case EDIT_TEX: case EDIT_MAT: sendedit(N_EDITF + op, sel, 2, arg1, arg2, 0); break;
            case EDIT_FLIP: case EDIT_DELCUBE: sendedit(N_EDITF + op, sel, 0, 0, 0, 0); break;
            case EDIT_COPY:
                needclipboard = 0;
                sendedit(N_COPY, sel, 0, 0, 0, 0);
                break;
            case EDIT_PASTE:
                if(needclipboard > 0)
                {
                    c2sinfo(true);
                    sendclipboard();
                }
                sendedit(N_PASTE, sel, 0, 0, 0, 0);
                break;
            case EDIT_ROTATE: sendedit(N_ROTATE, sel, 1, arg1, 0, 0); break;
            case EDIT_REPLACE: sendedit(N_REPLACE, sel, 3, arg1, arg2, arg3); break;
            case EDIT_REMIP: addmsg(N_REMIP, "r"); break;
        }
        EditingSystem::madeChanges = true;
    }

    void gameconnect(bool isremote)
    {
        connected = true;
        remote = isremote;
        if(editmode) toggleedit(true);
    }

    void gamedisconnect(bool cleanup)
    {
        logger::log(logger::DEBUG, "client: gamedisconnect()\r\n");
        connected = false;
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
