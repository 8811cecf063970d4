// The dedicated server started in the benchmark's own process, as the server
// program starts itself: its host on 127.0.0.1 and a port, its script start,
// its own client with the body the program gives it, and a map; peers then
// reach it over ENet and log in as any client does. Needs the script state
// and the message types, made once by the benchmark.
#ifndef KORVEX_BENCH_OWNSERVER_H
#define KORVEX_BENCH_OWNSERVER_H

#include "cube.h"
#include "entities.h"
#include "game.h"
#include "gameserver.h"
#include "kx_world.h"
#include "logic_system.h"
#include "server.h"
#include "servermain.h"

namespace ownserver
{
    // False when the host could not listen or the map did not load.
    inline bool start(int port, int players, const char *map)
    {
        maxclients = players + 4;
        var::get("serverip")->set("127.0.0.1", true);
        var::get("serverport")->set(port, true, false);
        return servermain::startlistening() && world::set_map(map);
    }

    // One turn of the program's main loop: the host waited on until the
    // next world state is due, then the slice and the world's update.
    inline void slice()
    {
        for(int left; (left = server::untilworldstate()) > 0;) servicehost(left);
        serverslice(true, 0);
        if(lastmillis) game::updateworld();
    }

    // The peers told and let go, the map's entities and every body freed,
    // as the program ends.
    inline void stop()
    {
        cleanupserver();
        LogicSystem::clear();
        entities::clear();
        loopv(game::clients) if(game::clients[i]) game::clientdisconnected(i, false);
    }
}

#endif
