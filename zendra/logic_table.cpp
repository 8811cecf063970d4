#include "logic_table.h"
#include "cube.h"
#include "logic_system.h"

enum { FIRSTSIZE = 1024, FIRSTSHIFT = 32 - 10, EMPTY = -1 };

logictable::slot *logictable::emptyslots(unsigned size)
{
    slot *slots = new slot[size];
    for(unsigned i = 0; i < size; i++) slots[i] = slot { EMPTY, nullptr };
    return slots;
}

logictable::logictable()
    : slots(emptyslots(FIRSTSIZE)), mask(FIRSTSIZE - 1), shift(FIRSTSHIFT), used(0)
{
}

logictable::~logictable()
{
    delete[] slots;
}

bool logictable::insert(int id, CLogicEntity *entity)
{
    if(id < 0 || !entity || find(id)) return false;
    if((used + 1) * 8 > int(mask + 1) * 7) grow();
    unsigned i = home(id);
    while(slots[i].id != EMPTY) i = (i + 1) & mask;
    slots[i] = slot { id, entity };
    used++;
    return true;
}

// The entries after the freed slot move back into it where their probe
// sequences allow, so no lookup ever stops early at a hole.
CLogicEntity *logictable::remove(int id)
{
    if(id < 0) return nullptr;
    unsigned i = home(id);
    while(slots[i].id != EMPTY && slots[i].id != id) i = (i + 1) & mask;
    if(slots[i].id == EMPTY) return nullptr;
    CLogicEntity *entity = slots[i].entity;
    for(unsigned j = (i + 1) & mask; slots[j].id != EMPTY; j = (j + 1) & mask)
    {
        unsigned k = home(slots[j].id);
        // Whether the entry at j may sit at i: its home is not in (i, j].
        bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
        if(!movable) continue;
        slots[i] = slots[j];
        i = j;
    }
    slots[i] = slot { EMPTY, nullptr };
    used--;
    return entity;
}

std::vector<int> logictable::ids() const
{
    std::vector<int> all;
    all.reserve(used);
    for(unsigned i = 0; i <= mask; i++) if(slots[i].id != EMPTY) all.push_back(slots[i].id);
    return all;
}

void logictable::grow()
{
    slot *old = slots;
    unsigned oldsize = mask + 1;
    slots = emptyslots(oldsize * 2);
    mask = oldsize * 2 - 1;
    shift--;
    for(unsigned i = 0; i < oldsize; i++)
    {
        if(old[i].id == EMPTY) continue;
        unsigned j = home(old[i].id);
        while(slots[j].id != EMPTY) j = (j + 1) & mask;
        slots[j] = old[i];
    }
    delete[] old;
}
