// What the editor needs of the texture slots until variant editing exists
// (each goes when the texture slots define it): no variant is
// ever derived, so variant-slot edits leave faces as they are, and indices
// keep their numbers through compaction.
#include "octaedit.h"
#include "vslot.h"

VSlot *editvslot(const VSlot &src, const VSlot &delta) { return nullptr; }

void mergevslot(VSlot &dst, const VSlot &src, const VSlot &delta)
{
    dst.changed = 0;
}

void compactvslot(int &index) {}
void compactvslots(cube *c, int n) {}
