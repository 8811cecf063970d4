// The variant slot table and the interned shader parameter names.
#include "vslot.h"

// Owns the slot and variant slot tables, resolves a variant index to a record, with one shared
// dummy for indices out of range, and interns shader parameter names.
vector<Slot *> slots;
vector<VSlot *> vslots;

static VSlot dummyvslot;

void clearslots()
{
    slots.deletecontents();
    vslots.deletecontents();
}

int compactvslots()
{
    return vslots.length();
}

const char *getshaderparamname(const char *name)
{
    // The set and its copies are never freed, so equal names yield one lasting address, even after
    // the caller's string is gone.
    static hashset<const char *> *names = nullptr;
    if(!names) names = new hashset<const char *>(256);
    const char **interned = names->access(name);
    if(interned) return *interned;
    char *copy = newstring(name);
    names->access(copy, copy);
    return copy;
}

VSlot &lookupvslot(int index, bool load)
{
    return vslots.inrange(index) ? *vslots[index] : dummyvslot;
}
