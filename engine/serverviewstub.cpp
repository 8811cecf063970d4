// What the server program has in place of the client's world update until
// its game module has its own.
#include "gameseam.h"
#include "game.h"

namespace game
{
    // The server's world update (its moving entities and the store's frame)
    // comes with its game module; until then the loop's update does nothing.
    void updateworld() {}
}
