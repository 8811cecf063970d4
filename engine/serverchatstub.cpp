// Stand-in for the server's chat until the server's game module exists: a
// chat line from a server script goes nowhere.
#include "cube.h"

namespace game
{
    __attribute__((weak)) void toserver(char *text) {}
}
