// Replaying an edit that another player announced: the one entry through
// which received edit messages reach the editor's operations, on every
// client and on the server. The selection comes from a peer, so it is
// checked before any cell is looked up; the server decides beforehand
// whether the sender may edit at all (its edit-rights check sits in front
// of this call).
#include "cube.h"
#include "editseam.h"
#include "octa.h"
#include "octaedit.h"

bool replayedit(int op, selinfo &sel, int arg1, int arg2, int arg3, editinfo *&edit)
{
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
