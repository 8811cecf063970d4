// The check of a selection received in an edit message.
#include "editsel.h"

namespace
{
    enum { OX, OY, OZ, SX, SY, SZ, GRID, ORIENT, CX, CXS, CY, CYS, CORNER };

    // The in-plane axes of a face's dimension.
    const int R[3] = { 1, 2, 0 }, C[3] = { 2, 0, 1 };

    bool poweroftwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

    // Origin and size along one axis stay inside the world, in 64 bits.
    bool inworld(int o, int s, int grid, int worldsize)
    {
        if(o < 0 || s < 1 || o % grid) return false;
        return (long long)o + (long long)s * grid <= worldsize;
    }

    bool halfcubes(int c, int cs, int s)
    {
        return (c == 0 || c == 1) && cs >= 0 && (long long)cs <= 2LL * s;
    }
}

bool validselection(const int f[EDITSEL_FIELDS], int worldsize)
{
    int grid = f[GRID];
    if(!poweroftwo(grid) || grid > worldsize) return false;
    if(f[ORIENT] < 0 || f[ORIENT] > 5 || f[CORNER] < 0 || f[CORNER] > 3) return false;
    for(int k = 0; k < 3; k++) if(!inworld(f[OX + k], f[SX + k], grid, worldsize)) return false;
    if((long long)f[SX] * f[SY] * f[SZ] > MAXEDITSELCUBES) return false;
    int d = f[ORIENT] >> 1;
    return halfcubes(f[CX], f[CXS], f[SX + R[d]]) && halfcubes(f[CY], f[CYS], f[SX + C[d]]);
}
