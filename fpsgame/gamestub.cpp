// Stand-in for the game module's hooks until the game module has them: the
// hooks keep to themselves (no pause, map requests and options only logged,
// no game data in map files), and the configuration files have their usual
// names.
#include "cube.h"
#include "game.h"
#include "gameseam.h"
#include "notbuilt.h"
#include "renderpasses.h"
#include "world.h"

namespace game
{
    // Each game option's letter on standard output; the options themselves
    // change nothing yet, which the user who gave them is told.
    void parseoptions(vector<const char *> &args)
    {
        loopv(args) printf("parseoptions: %c\r\n", args[i][0] && args[i][1] ? args[i][1] : ' ');
        fflush(stdout);
        if(args.length()) notbuilt("parseoptions", KORVEX_MISSING_gamehooks);
    }

    bool ispaused() { return false; }

    // Only the client's -l option asks for a map this way.
    void changemap(const char *name)
    {
        logger::log(logger::INFO, "Client: Requesting map: %s\r\n", name);
        notbuilt("changemap", KORVEX_MISSING_gamehooks);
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

    int following = -1;
    int followdir = 0;

    void nextfollow(int dir) { following = -1; followdir = 0; }
    void stopfollowing() { following = -1; followdir = 0; }
    const char *colorname(fpsent *d, const char *name, const char *prefix) { return name ? name : d->name; }
}

#ifdef CLIENT
#include "client_system.h"

// No game entities or avatar to draw; the game's HUD is the scripts' queue.
namespace game
{
    void rendergame(bool mainpass) {}
    void renderavatar() {}
    void gameplayhud(int w, int h) { ClientSystem::drawHUD(w, h); }
    float abovegameplayhud() { return 1; }
}
#endif
