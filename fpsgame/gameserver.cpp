// The game server's records of clients: their life from connection to
// disconnection, administrators and which of them run the current scenario.
#include "gameserver.h"
#include "clientinfo.h"
#include "cube.h"
#include "gamecodes.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "messages.h"
#include "scriptcall.h"
#include "server.h"

namespace server
{
    vector<clientinfo *> clients;
    int gamemillis = 0;
    bool shutdown_if_empty = false, emptied = false;
    static string smapname = "";

    void *newclientinfo() { return new clientinfo; }

    static void releaseclipboard(clientinfo *ci)
    {
        if(!ci->clipboard) return;
        if(!--ci->clipboard->referenceCount) enet_packet_destroy(ci->clipboard);
        ci->clipboard = nullptr;
    }

    // The player's script entity goes with its client.
    void deleteclientinfo(void *info)
    {
        clientinfo *ci = (clientinfo *)info;
        if(!ci) return;
        if(lua::engine.hashandle() && !ci->local && ci->uniqueId >= 0)
            scriptcall(STORE, "del").arg(ci->uniqueId).run(0);
        releaseclipboard(ci);
        releaseheld(ci);
        ci->lastclipboard = 0;
        clients.removeobj(ci);
        delete ci;
    }

    clientinfo *getinfo(int cn)
    {
        if(cn < 0 || cn >= MAXCLIENTNUM) return nullptr;
        return (clientinfo *)getclientinfo(cn);
    }

    int *getUniqueId(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci ? &ci->uniqueId : nullptr;
    }

    // What goes to everyone reaches the players, not the connections that
    // have yet to log in.
    bool allowbroadcast(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci && ci->connected && !awaitinglogin(cn);
    }

    static int stamp() { return totalmillis ? totalmillis : 1; }

    int remoteclients()
    {
        int n = 0;
        loopv(clients) if(!clients[i]->local && clients[i]->loggedin) n++;
        return n;
    }

    bool playsalone(int cn)
    {
        loopv(clients) if(clients[i]->clientnum != cn && !clients[i]->local && clients[i]->loggedin) return false;
        return true;
    }

    bool loggedin(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci && (ci->local || ci->loggedin);
    }

    bool awaitinglogin(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci && !ci->local && !ci->loggedin;
    }

    // Every player hears how many others are logged in whenever that
    // changes: its client allows the edits that never travel only while it
    // hears of none. NPCs edit nothing and are not counted.
    static void announceplayers()
    {
        int players = remoteclients();
        loopv(clients)
            if(!clients[i]->local && clients[i]->loggedin) MessageSystem::send_NotifyOtherPlayers(clients[i]->clientnum, players - 1);
    }

    bool takeplace(int cn)
    {
        clientinfo *ci = getinfo(cn);
        if(!ci) return false;
        if(ci->local || ci->loggedin) return true;
        if(remoteclients() >= maxclients) return false;
        ci->loggedin = true;
        announceplayers();
        return true;
    }

    bool thismachine(uint address) { return address == ENET_HOST_TO_NET_32(0x7F000001); }

    static int connectionsfrom(uint address)
    {
        int n = 0;
        loopv(clients) if(!clients[i]->local && clients[i]->address == address) n++;
        return n;
    }

    static clientinfo *join(int cn, bool local, uint address)
    {
        clientinfo *ci = getinfo(cn);
        if(!ci) return nullptr;
        ci->clientnum = cn;
        ci->local = local;
        ci->address = address;
        ci->connectmillis = enet_time_get();
        ci->needclipboard = stamp();
        ci->connected = true;
        clients.add(ci);
        return ci;
    }

    // A connection takes no player's place until it logs in (takeplace);
    // one address elsewhere cannot hold many of them.
    int clientconnect(int cn, uint address)
    {
        logger::log(logger::DEBUG, "server::clientconnect: %d\r\n", cn);
        if(!thismachine(address) && connectionsfrom(address) >= MAXPERADDRESS)
        {
            logger::log(logger::WARNING, "client %d: its address holds %d connections already; refused\r\n", cn, int(MAXPERADDRESS));
            return DISC_MAXCLIENTS;
        }
        if(!join(cn, false, address)) return DISC_CN;
        MessageSystem::send_InitS2C(cn, cn, MessageSystem::PROTOCOL_VERSION);
        return DISC_NONE;
    }

    void localconnect(int cn) { join(cn, true, 0); }

    // How long the client has had to log in, 0 while it may still: its
    // greeting is taken as arrived once the client acknowledged all that it
    // was sent.
    static int loginwait(clientinfo &ci, enet_uint32 now)
    {
        if(!ci.greetmillis && clientacknowledged(ci.clientnum)) ci.greetmillis = now;
        if(ci.greetmillis && now - ci.greetmillis > enet_uint32(LOGIN_TIMEOUT)) return LOGIN_TIMEOUT;
        if(now - ci.connectmillis > enet_uint32(LOGIN_TIMEOUT_MAX)) return LOGIN_TIMEOUT_MAX;
        return 0;
    }

    // Collected first: sending one away changes the list.
    void checklogins()
    {
        enet_uint32 now = enet_time_get();
        vector<int> late, waited;
        loopv(clients)
        {
            clientinfo *ci = clients[i];
            if(ci->local || ci->loggedin) continue;
            if(int wait = loginwait(*ci, now))
            {
                late.add(ci->clientnum);
                waited.add(wait);
            }
        }
        loopv(late)
        {
            logger::log(logger::WARNING, "client %d did not log in within %d seconds; disconnected\r\n", late[i], waited[i] / 1000);
            disconnect_client(late[i], DISC_TIMEOUT, true);
        }
    }

    void clientdisconnect(int cn)
    {
        logger::log(logger::DEBUG, "server::clientdisconnect: %d\r\n", cn);
        if(clientinfo *ci = getinfo(cn))
        {
            bool played = !ci->local && ci->loggedin;
            clients.removeobj(ci);
            if(played) announceplayers();
        }
        // The record that remains is the server's own client.
        if(shutdown_if_empty && clients.length() <= 1) emptied = true;
    }

    void localdisconnect(int cn)
    {
        if(clientinfo *ci = getinfo(cn)) clients.removeobj(ci);
    }

    bool spendwholeworld(int cn)
    {
        clientinfo *ci = getinfo(cn);
        if(!ci || ci->local || ::spendwholeworld(ci->editwork, totalmillis)) return true;
        if(int n = ci->editwork.refused(totalmillis))
            logger::log(logger::WARNING, "client %d asked to rebuild the world beyond what its edits may cost; %d dropped\r\n", cn, n);
        return false;
    }

    bool isAdmin(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci && ci->isAdmin;
    }

    bool mayedit(clientinfo *ci)
    {
        return ci && (ci->local || ci->isAdmin || ci->uniqueId == UID_SERVER_CLIENT);
    }

    void resetScenario()
    {
        loopv(clients)
        {
            clientinfo *ci = clients[i];
            if(ci->state.state != CS_SPECTATOR) ci->state.state = ci->state.editstate = CS_DEAD;
            ci->state.lifesequence = 0;
            ci->timesync = false;
            ci->lastevent = 0;
            ci->overflow = 0;
            ci->runningCurrentScenario = false;
        }
    }

    // Without a running map there is no scenario to run.
    void setClientScenario(int cn, const char *code)
    {
        clientinfo *ci = getinfo(cn);
        if(!ci) return;
        const char *current = world::get_scenario_code();
        ci->runningCurrentScenario = code && current && !strcmp(code, current);
    }

    bool isRunningCurrentScenario(int cn)
    {
        clientinfo *ci = getinfo(cn);
        return ci && ci->runningCurrentScenario;
    }

    void serverupdate() { gamemillis += curtime; }
    void serverinit() { smapname[0] = '\0'; }

#ifdef CLIENT
    // Only the dedicated server makes player entities; no path of the
    // client program reaches this.
    int createluaEntity(int cn, const char *_class, const char *name) { return -1; }
#endif

    void sendservmsg(const char *text) { sendf(-1, CHAN_MESSAGES, "ris", N_SERVMSG, text); }
}
