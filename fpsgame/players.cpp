// The game module's records of moving entities: the own player, every other
// player or NPC in creation order, and the table of them by client number.
#include "cube.h"
#include "editor.h"
#include "game.h"
#include "gamehooks.h"
#include "gameserver.h"
#include "netclient.h"
#include "particlesystem.h"
#include "movement.h"
#include "gameprotocol.h"
#include "server.h"
#include "world.h"

namespace game
{
    void (*sendchat)(char *text) = toserver;

    fpsent *player1 = nullptr;
    vector<fpsent *> players;
    vector<fpsent *> clients;
    int maptime = 0, maprealtime = 0;
    bool spectator = false;

    VARP(smoothmove, 0, 75, 100);
    VARP(smoothdist, 0, 32, 64);

    // How the minimap looks: the game module's settings in both programs,
    // so that scripts and saved settings set them the same way everywhere.
    VAR(useminimap, 0, 0, 1);
    VARP(minminimapzoom, 0, 384, 10000);
    VARP(maxminimapzoom, 1, 1024, 10000);
    VAR(forceminminimapzoom, -1, -1, 10000);
    VAR(forcemaxminimapzoom, -1, -1, 10000);
    FVAR(minimapradius, 0, 0.3f, 10);
    FVAR(minimapxpos, -10000, 0.1f, 10000);
    FVAR(minimapypos, -10000, 0.1f, 10000);
    FVAR(minimaprotation, 0, 0, 360);
    VAR(minimapsides, 3, 10, 1000);
    VAR(minimaprightalign, 0, 1, 1);

    static string clientmap = "";

    enum { MAXCLIENTNUM = 255 };

    const char *getclientmapname() { return clientmap; }

#ifdef CLIENT
    // The record's reset stops its movement too.
    void spawnplayer(fpsent *d)
    {
        d->reset();
        if(spectator) d->state = CS_SPECTATOR;
        else if(d == player1 && editmode) d->state = CS_EDITING;
        else d->state = CS_ALIVE;
    }
#else
    // Only the movement starts again: the body keeps its physics clock, and
    // the server has no spectator or editor of its own.
    void spawnplayer(fpsent *d)
    {
        d->physent::reset();
        d->stopmoving();
        d->state = CS_ALIVE;
    }
#endif

    static fpsent *spawnedrecord()
    {
        fpsent *d = new fpsent;
        spawnplayer(d);
        return d;
    }

    void initclient()
    {
        clientmap[0] = '\0';
        if(player1) return;
        player1 = spawnedrecord();
        players.add(player1);
    }

    // The own player before it has a number (-1) is not the record of a
    // message's "no client" (-1).
    fpsent *getclient(int cn)
    {
        if(player1 && cn >= 0 && cn == player1->clientnum) return player1;
        return clients.inrange(cn) ? clients[cn] : nullptr;
    }

    // An occupied number gives the record that is there: replacing it would
    // leave its logic entity and the body list pointing at a freed record.
    fpsent *newclient(int cn)
    {
        logger::log(logger::DEBUG, "fps::newclient: %d\r\n", cn);
        if(cn < 0 || cn > MAXCLIENTNUM)
        {
            neterr("clientnum", false);
            return nullptr;
        }
        if(player1 && cn == player1->clientnum)
        {
            player1->uniqueId = UID_OWNPLAYER;
            return player1;
        }
        while(cn >= clients.length()) clients.add(nullptr);
        if(clients[cn])
        {
#ifdef SERVER
            // A second logic entity would be bound to the same body.
            logger::log(logger::ERROR, "fps::newclient: %d already has an entity; no second one is made\r\n", cn);
            return nullptr;
#else
            logger::log(logger::DEBUG, "fps::newclient: %d already has a record, which is kept\r\n", cn);
            return clients[cn];
#endif
        }
        fpsent *d = spawnedrecord();
        d->clientnum = cn;
        clients[cn] = d;
        players.add(d);
        return d;
    }

    static void leavefollowed(int cn)
    {
        if(following != cn) return;
        if(followdir) nextfollow(followdir);
        else stopfollowing();
    }

    void clientdisconnected(int cn, bool notify)
    {
        logger::log(logger::DEBUG, "fps::clientdisconnected: %d\r\n", cn);
        if(!clients.inrange(cn)) return;
        leavefollowed(cn);
        fpsent *d = clients[cn];
        if(d)
        {
            if(notify && d->name[0]) conoutf("player %s disconnected", colorname(d));
            // The body list may hold it more than once; every entry goes.
            for(int i = players.find(d); i >= 0; i = players.find(d)) players.remove(i);
            clients[cn] = nullptr;
            // Particles that follow the body must not outlive it.
            removetrackedparticles(d);
            delete d;
        }
        cleardynentcache();
    }

    int numdynents() { return players.length(); }

    dynent *iterdynents(int i) { return players.inrange(i) ? players[i] : nullptr; }

    void startmap(const char *name)
    {
        if(player1) spawnplayer(player1);
        copystring(clientmap, name ? name : "");
        if(var::cvar *zoom = var::get("zoom")) zoom->set(-1, true, false);
        maptime = 0;
#ifdef SERVER
        server::resetScenario();
#endif
    }
}
