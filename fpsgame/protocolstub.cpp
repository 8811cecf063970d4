// Stand-ins for the game module's hooks until they exist: nobody is
// followed, a name is shown as it is, and every received position may move
// its body. Weak where they were before; allowmove and followingplayer are
// not: the game module removes them from here when it defines its own.
#include "game.h"

#define STANDIN __attribute__((weak))

namespace game
{
    STANDIN int following = -1;
    STANDIN int followdir = 0;

    STANDIN void nextfollow(int dir) { following = -1; followdir = 0; }
    STANDIN void stopfollowing() { following = -1; followdir = 0; }
    STANDIN const char *colorname(fpsent *d, const char *name, const char *prefix) { return name ? name : d->name; }

    bool allowmove(physent *d) { return true; }
    fpsent *followingplayer() { return following >= 0 ? getclient(following) : nullptr; }
}
