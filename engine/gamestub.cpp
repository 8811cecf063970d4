// Stand-in for the game module's hooks until the game module has them: the
// hooks keep to themselves (no pause, map requests and options only logged,
// no game data in map files), and the configuration files have their usual
// names.
#include "gameseam.h"

namespace game
{
    // Each game option's letter on standard output, and nothing else.
    void parseoptions(vector<const char *> &args)
    {
        loopv(args) printf("parseoptions: %c\r\n", args[i][0] && args[i][1] ? args[i][1] : ' ');
        fflush(stdout);
    }

    bool ispaused() { return false; }
    bool allowedittoggle() { return true; }

    void changemap(const char *name)
    {
        logger::log(logger::INFO, "Client: Requesting map: %s\r\n", name);
    }

    int clipconsole(int w, int h) { return 0; }
    void loadconfigs() {}
    const char *savedservers() { return nullptr; }

    const char *savedconfig() { return "config.lua"; }
    const char *restoreconfig() { return "restore.lua"; }
    const char *defaultconfig() { return "data/cfg/defaults.lua"; }
    const char *autoexec() { return "autoexec.lua"; }

    void newmap(int size) {}
    const char *gameident() { return "fps"; }
    void readgamedata(vector<char> &extras) {}
    void writegamedata(vector<char> &extras) {}
    const char *getmapinfo() { return ""; }
    void preload() {}
}
