// Replaying an edit that another player announced: the one entry through
// which received edit messages reach the editor's operations, on every
// client and on the server. The selection comes from a peer, so it is
// checked before any cell is looked up; the server decides beforehand
// whether the sender may edit at all (its edit-rights check sits in front
// of this call), and every operation refuses an edit that costs more than
// MAXEDITCUBES.
#include "cube.h"
#include "editor.h"
#include "octa.h"
#include "octaedit.h"
#include "gameprotocol.h"

// The part of the selection an operation walks: a face edit works on the
// layer at the selected face, a turn on the square its face area grows to.
static block3 walkedblock(int op, const selinfo &sel)
{
    block3 b(sel);
    int d = dimension(sel.orient);
    if(op == EDIT_FACE)
    {
        if(dimcoord(sel.orient)) b.o[d] += sel.grid * (sel.s[d] - 1);
        b.s[d] = 1;
    }
    else if(op == EDIT_ROTATE) b.s[R[d]] = b.s[C[d]] = max(sel.s[R[d]], sel.s[C[d]]);
    return b;
}

// A paste replaces the cells its block covers, from the selection's
// origin, and the block's cubes come on top of theirs.
static int64_t pastecost(const selinfo &sel, const blockmeasure *paste)
{
    if(!paste || paste->cubes < 0) return MAXEDITCUBES;
    selinfo covered = sel;
    covered.s = paste->s;
    if(!validsel(covered, false)) return MAXEDITCUBES + 1;
    return min(measureedit(block3(covered), MAXEDITCUBES).cubes + paste->cubes, int64_t(MAXEDITCUBES) + 1);
}

int64_t replaycost(int op, const selinfo &sel, int, int, int arg3, const blockmeasure *paste)
{
    if(!validsel(sel, false)) return MAXEDITCUBES + 1;
    if(op == EDIT_PASTE) return pastecost(sel, paste);
    if(op == EDIT_REPLACE && arg3 <= 0) return MAXEDITCUBES;
    block3 b = walkedblock(op, sel);
    selinfo walked = sel;
    walked.o = b.o;
    walked.s = b.s;
    if(!validsel(walked, false)) return MAXEDITCUBES + 1;
    return min(measureedit(b, MAXEDITCUBES).cubes, int64_t(MAXEDITCUBES) + 1);
}

int64_t wholeworldcost()
{
    return int64_t(allocnodes) * 8 + WORLDREBUILD;
}

bool announceedit(int op, const selinfo &sel, int arg1, int arg2, int arg3)
{
    // A selection no program takes is refused by the operation itself,
    // which says why; one that costs too much is not even announced.
    if(validsel(sel, false) && replaycost(op, sel, arg1, arg2, arg3) > MAXEDITCUBES)
    {
        conoutf(CON_ERROR, "selection too large to edit");
        return false;
    }
    game::edittrigger(sel, op, arg1, arg2, arg3);
    return true;
}

bool replayedit(int op, selinfo &sel, int arg1, int arg2, int arg3, editinfo *&edit)
{
    // Another player's edit is theirs to undo, not the local user's.
    undopause pause;
    if(op == EDIT_REMIP)
    {
        mpremip(false);
        return true;
    }
    if(!validsel(sel, false))
    {
        conoutf(CON_WARN, "refused an edit with a bad selection");
        return false;
    }
    switch(op)
    {
        case EDIT_FACE: mpeditface(arg1, arg2, sel, false); break;
        case EDIT_TEX: mpedittex(arg1, arg2, sel, false); break;
        case EDIT_MAT: mpeditmat(arg1, arg2, sel, false); break;
        case EDIT_FLIP: mpflip(sel, false); break;
        case EDIT_COPY: mpcopy(edit, sel, false); break;
        case EDIT_PASTE: mppaste(edit, sel, false); break;
        case EDIT_ROTATE: mprotate(arg1, sel, false); break;
        case EDIT_REPLACE: mpreplacetex(arg1, arg2, arg3 > 0, sel, false); break;
        case EDIT_DELCUBE: mpdelcube(sel, false); break;
        default: return false;
    }
    return true;
}
