// The game module's answers to the engine's start-up and map code: its
// options, pause, map requests, the configuration file names and the
// game's own part of map files. This game keeps its rules in scripts, so
// most answers are constants.
#include "cube.h"
#include "gamehooks.h"

namespace game
{
    // Each game option's letter on standard output; the game has no
    // options of its own.
    void parseoptions(vector<const char *> &args)
    {
        loopv(args) printf("parseoptions: %c\r\n", args[i][0] && args[i][1] ? args[i][1] : ' ');
        fflush(stdout);
    }

    bool ispaused() { return false; }

    // Maps are played through the script function map(name), which starts
    // a server for them; the client's -l option only names one.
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

    // The game's entities live beside the map (entities.json), so map
    // files carry no game data.
    void newmap(int size) {}
    const char *gameident() { return "fps"; }
    void readgamedata(vector<char> &extras) {}
    void writegamedata(vector<char> &extras) {}
    const char *getmapinfo() { return ""; }
    void preload() {}
}
