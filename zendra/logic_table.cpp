#include "logic_table.h"
#include "cube.h"
#include "logic_system.h"

enum { FIRSTSIZE = 1024, FIRSTSHIFT = 32 - 10, EMPTY = -1 };

static int *emptykeys(unsigned size)
{
    int *keys = new int[size];
    for(unsigned i = 0; i < size; i++) keys[i] = EMPTY;
    return keys;
}

logictable::logictable()
    : keys(emptykeys(FIRSTSIZE)), entities(new CLogicEntity *[FIRSTSIZE]()), mask(FIRSTSIZE - 1), shift(FIRSTSHIFT), used(0)
{
}

logictable::~logictable()
{
    delete[] keys;
    delete[] entities;
}

bool logictable::insert(int id, CLogicEntity *entity)
{
    if(id < 0 || !entity || find(id)) return false;
    if((used + 1) * 8 > int(mask + 1) * 7) grow();
    unsigned i = home(id);
    while(keys[i] != EMPTY) i = (i + 1) & mask;
    keys[i] = id;
    entities[i] = entity;
    used++;
    return true;
}

// The entries after the freed slot move back into it where their probe
// sequences allow, so no lookup ever stops early at a hole.
CLogicEntity *logictable::remove(int id)
{
    if(id < 0) return nullptr;
    unsigned i = home(id);
    while(keys[i] != EMPTY && keys[i] != id) i = (i + 1) & mask;
    if(keys[i] == EMPTY) return nullptr;
    CLogicEntity *entity = entities[i];
    for(unsigned j = (i + 1) & mask; keys[j] != EMPTY; j = (j + 1) & mask)
    {
        unsigned k = home(keys[j]);
        // Whether the entry at j may sit at i: its home is not in (i, j].
        bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
        if(!movable) continue;
        keys[i] = keys[j];
        entities[i] = entities[j];
        i = j;
    }
    keys[i] = EMPTY;
    entities[i] = nullptr;
    used--;
    return entity;
}

std::vector<int> logictable::ids() const
{
    std::vector<int> all;
    all.reserve(used);
    for(unsigned i = 0; i <= mask; i++) if(keys[i] != EMPTY) all.push_back(keys[i]);
    return all;
}

void logictable::grow()
{
    int *oldkeys = keys;
    CLogicEntity **oldentities = entities;
    unsigned oldsize = mask + 1;
    keys = emptykeys(oldsize * 2);
    entities = new CLogicEntity *[oldsize * 2]();
    mask = oldsize * 2 - 1;
    shift--;
    for(unsigned i = 0; i < oldsize; i++)
    {
        if(oldkeys[i] == EMPTY) continue;
        unsigned j = home(oldkeys[i]);
        while(keys[j] != EMPTY) j = (j + 1) & mask;
        keys[j] = oldkeys[i];
        entities[j] = oldentities[i];
    }
    delete[] oldkeys;
    delete[] oldentities;
}
