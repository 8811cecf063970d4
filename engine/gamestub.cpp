// Stand-in for the game module's hooks until the game module has them: the
// hooks keep to themselves (no pause, map requests and options only logged,
// no game data in map files), and the current map's world path comes from
// the current map id.
#include "neighbours.h"
#include "world.h"
#include "worldio.h"

#define STANDIN __attribute__((weak))

namespace game
{
    STANDIN void parseoptions(vector<const char *> &args)
    {
        loopv(args) printf("parseoptions: %c\r\n", args[i][0] ? args[i][1] : ' ');
        fflush(stdout);
    }

    STANDIN bool ispaused() { return false; }
    STANDIN bool allowedittoggle() { return true; }

    STANDIN void changemap(const char *name)
    {
        logger::log(logger::INFO, "Client: Requesting map: %s\r\n", name);
    }

    STANDIN int clipconsole(int w, int h) { return 0; }
    STANDIN void loadconfigs() {}
    STANDIN const char *savedservers() { return nullptr; }

    STANDIN void newmap(int size) {}
    STANDIN const char *gameident() { return "fps"; }
    STANDIN void readgamedata(vector<char> &extras) {}
    STANDIN void writegamedata(vector<char> &extras) {}
    STANDIN const char *getmapinfo() { return ""; }
    STANDIN void preload() {}

    // The current map's world path: the asset id base/NAME.tar.gz less its
    // extension, then "\map". Ids of any other form give no path at all.
    STANDIN const char *getclientmap()
    {
        static char mapname[512];
        const char *id = world::get_curr_mapid();
        mapname[0] = '\0';
        if(validmapid(id)) snprintf(mapname, sizeof(mapname), "%.*s\\map", int(strlen(id)) - 7, id);
        return mapname;
    }
}
