// The server program's entry: its options, the start-up order, the paced
// main loop and the two shutdown rules.
#include "servermain.h"
#include "cube.h"
#include "entities.h"
#include "game.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logfile.h"
#include "logic_system.h"
#include "message_system.h"
#include "platform.h"
#include "registrations.h"
#include "server.h"
#include "stoprequest.h"

#include <enet/enet.h>
#include <csignal>

namespace servermain
{
    // The idle rule's stop.
    static bool should_quit = false;

    bool parseinterval(const char *text, int &seconds)
    {
        if(!text || !*text) return false;
        long value = 0;
        for(const char *p = text; *p; p++)
        {
            if(*p < '0' || *p > '9') return false;
            value = value * 10 + (*p - '0');
            if(value > 1000000) return false;
        }
        if(!value) return false;
        seconds = int(value);
        return true;
    }

    bool parseoptions(int argc, char **argv, options &opts)
    {
        for(int i = 1; i < argc; i++)
        {
            char *arg = argv[i];
            if(!arg || arg[0] != '-') continue;
            if(!strcmp(arg, "-shutdown-if-empty")) { opts.shutdown_if_empty = true; continue; }
            if(!strcmp(arg, "-shutdown-if-idle")) { opts.shutdown_if_idle = true; continue; }
            if(!strcmp(arg, "-shutdown-idle-interval"))
            {
                if(i + 1 < argc) parseinterval(argv[i + 1], opts.idle_interval);
                continue;
            }
            switch(arg[1])
            {
                case 'm':
                    copystring(opts.map, &arg[2]);
                    opts.hasmap = true;
                    logoutf("Setting map");
                    break;
                case 'q':
                    if(const char *dir = sethomedir(&arg[2]))
                    {
                        logoutf("Using home directory: %s", dir);
                        opts.homeusable = makehomedir();
                    }
                    break;
                case 'g':
                    copystring(opts.loglevel, &arg[2]);
                    logoutf("Setting logging level");
                    break;
                default:
                    // The host's own options (client limit, address, port,
                    // upload rate); everything else is ignored.
                    serveroption(arg);
                    break;
            }
        }
        return opts.hasmap;
    }

    // A stop request from outside (the launcher terminates its server) ends
    // the loop in order instead of cutting it off mid-slice, as the two
    // rules do.
    static bool stopping() { return should_quit || server::emptied || stoprequest::received(); }

    // Between slices the server waits on its socket, not blind: what comes
    // is taken as it comes, so the socket's buffer never overflows, and the
    // next slice starts when the next world state is due.
    static void waitforslice()
    {
        for(int left; !stopping() && (left = server::untilworldstate()) > 0;) servicehost(left);
    }

    static bool server_init()
    {
        setvbuf(stdout, nullptr, _IOLBF, 512);
        setlogfile(nullptr);
        if(enet_initialize() < 0) fatal("Unable to initialise network module");
        atexit(enet_deinitialize);
        enet_time_set(0);
        conoutf("Registering messages");
        MessageSystem::MessageManager::registerAll();
        return startlistening();
    }

    // What server_init made: the players' records (the own client's among
    // them) and the message types.
    static void server_free()
    {
        // The map's logic entities go first: dismantling a character lets go
        // of its client's game entity too; the world entities they leave are
        // freed with them.
        LogicSystem::clear();
        entities::clear();
        loopv(game::clients) if(game::clients[i]) game::clientdisconnected(i, false);
        MessageSystem::MessageManager::clear();
    }

    struct slicestate
    {
        int total_time = -1;
        long idle_last = -1;   // milliseconds
    };

    static void server_runslice(const options &opts, slicestate &st)
    {
        serverslice(true, 0);
        int now = int(enet_time_get());
        curtime = st.total_time < 0 ? 0 : now - st.total_time;
        st.total_time = now;
        if(lastmillis) game::updateworld();
        if(st.idle_last < 0) st.idle_last = now;
        if(!opts.shutdown_if_idle || now - st.idle_last < opts.idle_interval * 1000L) return;
        // Remote clients are counted as they are now, so the rule fires again
        // once the clients that came have left.
        if(!hasnonlocalclients()) should_quit = true;
        st.idle_last = now;
    }

    int run(int argc, char **argv)
    {
        setlogfile(nullptr);
        setvbuf(stdout, nullptr, _IOLBF, 512);
        options opts;
        parseoptions(argc, argv, opts);
        logger::setlevel(opts.loglevel);
        if(!opts.hasmap)
        {
            logger::log(logger::ERROR, "No map asset to run. Shutting down.\n");
            return 1;
        }
        if(!opts.homeusable)
        {
            logger::log(logger::ERROR, "Home directory %s cannot be used. Shutting down.\n", homedir);
            return 1;
        }
        server::shutdown_if_empty = opts.shutdown_if_empty;
        stoprequest::install();
        signal(SIGPIPE, SIG_IGN);
        lua::engine.create();
        if(!lua::engine.hashandle()) fatal("cannot initialize lua script engine");
        if(!server_init())
        {
            logger::log(logger::ERROR, "The server cannot listen on port %d, so no client could reach it. Shutting down.\n",
                        serverport > 0 ? serverport : int(DEFAULT_SERVER_PORT));
            server_free();
            var::flush();
            return EXIT_NOHOST;
        }
        slicestate st;
        logger::log(logger::DEBUG, "Running first slice.\n");
        server_runslice(opts, st);
        bool first = true;
        int status = 0;
        while(!stopping())
        {
            waitforslice();
            if(!stopping()) server_runslice(opts, st);
            if(first)
            {
                first = false;
                logger::log(logger::DEBUG, "Setting map to %s ..\n", opts.map);
                if(!world::set_map(opts.map))
                {
                    // A server without a world would only wait to be stopped.
                    logger::log(logger::ERROR, "The first map did not load. Shutting down.\n");
                    status = 2;
                    break;
                }
            }
        }
        logger::log(logger::WARNING, "Stopping main server.\n");
        cleanupserver();
        server_free();
        var::flush();
        return status;
    }
}

int main(int argc, char **argv)
{
    platform::boundheaps();
    registrations::report();
    return servermain::run(argc, argv);
}
