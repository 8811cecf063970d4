// Stand-in for the editor's selection and the game's edit announcement until
// the editor and the network game exist: nothing is sent anywhere.
#include "octa.h"

// Weak, so that the real definition replaces it at link time.
#define STANDIN __attribute__((weak))

struct selinfo
{
    int corner, cx, cxs, cy, cys;
    ivec o, s;
    int grid, orient;
};

STANDIN selinfo sel = { 0, 0, 0, 0, 0, ivec(0), ivec(0), 8, 0 };

namespace game
{
    STANDIN void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3) {}
}
