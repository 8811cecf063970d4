// The server program's entry: its options, the start-up order, the paced
// main loop and the two shutdown rules.
#include "servermain.h"
#include "clientinfo.h"
#include "cube.h"
#include "entities.h"
#include "game.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logfile.h"
#include "logic_system.h"
#include "message_system.h"
#include "registrations.h"
#include "server.h"

#include <enet/enet.h>
#include <csignal>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace servermain
{
    static volatile sig_atomic_t should_quit = 0;

    // A stop request from outside (the launcher terminates its server) ends
    // the loop in order instead of cutting it off mid-slice.
    static void onsignal(int) { should_quit = 1; }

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

    static void sleepms(int ms)
    {
        timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
        while(nanosleep(&ts, &ts) < 0 && errno == EINTR && !should_quit) {}
    }

    static void server_init()
    {
        setvbuf(stdout, nullptr, _IOLBF, 512);
        setlogfile(nullptr);
        if(enet_initialize() < 0) fatal("Unable to initialise network module");
        atexit(enet_deinitialize);
        enet_time_set(0);
        conoutf("Registering messages");
        MessageSystem::MessageManager::registerAll();
        initserver(true, true);
        int cn = localconnect();
        if(fpsent *own = game::newclient(cn))
        {
            own->serverControlled = true;
            own->uniqueId = server::UID_SERVER_CLIENT;
        }
        if(int *uid = server::getUniqueId(cn)) *uid = server::UID_SERVER_CLIENT;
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
        serverslice(true, 5);
        int now = int(enet_time_get());
        curtime = st.total_time < 0 ? 0 : now - st.total_time;
        st.total_time = now;
        if(lastmillis) game::updateworld();
        if(st.idle_last < 0) st.idle_last = now;
        if(!opts.shutdown_if_idle || now - st.idle_last < opts.idle_interval * 1000L) return;
        // Remote clients are counted as they are now, so the rule fires again
        // once the clients that came have left.
        if(!hasnonlocalclients()) should_quit = 1;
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
        signal(SIGTERM, onsignal);
        signal(SIGINT, onsignal);
        signal(SIGPIPE, SIG_IGN);
        lua::engine.create();
        if(!lua::engine.hashandle()) fatal("cannot initialize lua script engine");
        server_init();
        slicestate st;
        logger::log(logger::DEBUG, "Running first slice.\n");
        server_runslice(opts, st);
        int servermillis = int(enet_time_get());
        bool first = true;
        int status = 0;
        while(!should_quit)
        {
            int waited = int(enet_time_get()) - servermillis;
            // Sleeping, not polling: an idle server costs next to no processor.
            if(waited < SLICE_PERIOD)
            {
                sleepms(SLICE_PERIOD - waited);
                continue;
            }
            servermillis = int(enet_time_get());
            if(server::emptied) should_quit = 1;
            if(!should_quit) server_runslice(opts, st);
            if(server::emptied) should_quit = 1;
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
    registrations::report();
    return servermain::run(argc, argv);
}
