// The check of a selection received in an edit message, and what its
// sender may still have relayed.
#include "editsel.h"
#include "cube.h"
#include "gamecodes.h"

namespace
{
    // Each triple must stay consecutive, because validselection reaches the axes as OX + k and SX
    // + k.
    enum { OX, OY, OZ, SX, SY, SZ, GRID, ORIENT, CX, CXS, CY, CYS, CORNER };

    bool poweroftwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

    // Origin and size along one axis stay inside the world, in 64 bits.
    bool inworld(int o, int s, int grid, int worldsize)
    {
        // The remainder needs a nonzero grid, which validselection has established before it calls
        // this.
        if(o < 0 || s < 1 || o % grid) return false;
        return (long long)o + (long long)s * grid <= worldsize;
    }

    bool halfcubes(int c, int cs, int s)
    {
        // cs counts half cubes, so a side of 3 cells admits 0 to 6.
        return (c == 0 || c == 1) && cs >= 0 && (long long)cs <= 2LL * s;
    }
}

bool validselection(const int f[EDITSEL_FIELDS], int worldsize)
{
    int grid = f[GRID];
    if(!poweroftwo(grid) || grid > worldsize) return false;
    if(f[ORIENT] < 0 || f[ORIENT] > 5 || f[CORNER] < 0 || f[CORNER] > 3) return false;
    for(int k = 0; k < 3; k++) if(!inworld(f[OX + k], f[SX + k], grid, worldsize)) return false;
    if((long long)f[SX] * f[SY] * f[SZ] > MAXEDITCUBES) return false;
    // Orients pair up by axis, so 5 gives 2; R and C then pick the sizes along the face's two
    // other axes.
    int d = f[ORIENT] >> 1;
    return halfcubes(f[CX], f[CXS], f[SX + R[d]]) && halfcubes(f[CY], f[CYS], f[SX + C[d]]);
}

selinfo selectionof(const int f[EDITSEL_FIELDS])
{
    selinfo sel;
    sel.o = ivec(f[OX], f[OY], f[OZ]);
    sel.s = ivec(f[SX], f[SY], f[SZ]);
    sel.grid = f[GRID];
    sel.orient = f[ORIENT];
    sel.cx = f[CX];
    sel.cxs = f[CXS];
    sel.cy = f[CY];
    sel.cys = f[CYS];
    sel.corner = f[CORNER];
    return sel;
}

int64_t editallowance::left(int now)
{
    int64_t elapsed = max(now - stamp, 0);
    stamp = now;
    // Credit left below zero by a costly edit is earned back here first; the cap stops idle time
    // from piling up.
    credit = min(credit + elapsed * MAXEDITCUBES / max(refill, 1), int64_t(MAXEDITCUBES));
    return credit;
}

bool editallowance::spend(int64_t cost, int now)
{
    // Any positive credit is enough: with 10 left, a cost of 50 passes and leaves -40.
    if(left(now) <= 0) return false;
    credit -= cost;
    return true;
}

int editallowance::refused(int now)
{
    refusals++;
    // Refusals at 5000, 5300 and 5600 return 1, 0 and 0, and one at 6000 returns 3.
    if(reported >= 0 && now - reported < 1000 && now >= reported) return 0;
    int n = refusals;
    refusals = 0;
    reported = now;
    return n;
}

bool spendwholeworld(editallowance &work, int now)
{
    return work.left(now) > 0 && work.spend(wholeworldcost(), now);
}

bool spendedit(editallowance &work, int code, const int *fields, int now, const blockmeasure *paste)
{
    if(code == N_REMIP) return spendwholeworld(work, now);
    if(work.left(now) <= 0) return false;
    // Three arguments are read whatever the code, so the caller's array must hold 16 integers.
    const int *args = fields + EDITSEL_FIELDS;
    int64_t cost = replaycost(code - N_EDITF, selectionof(fields), args[0], args[1], args[2], paste);
    // No program would replay it: it costs nothing, and is not relayed.
    return cost <= MAXEDITCUBES && work.spend(cost, now);
}
