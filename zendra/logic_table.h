// The registry's table from unique id to logic entity: open addressing with
// linear probing, doubling when seven eighths full, so a lookup costs the
// same for a hundred entities as for a hundred thousand. Each slot holds an
// id beside its entity, so that a hit in a large registry costs one cache
// miss, not one for the id and another for the entity; an empty slot holds
// the id -1 (ids are 0 or more) and no entity.
#ifndef KORVEX_LOGIC_TABLE_H
#define KORVEX_LOGIC_TABLE_H

#include "cube.h"

#include <vector>

struct CLogicEntity;

struct logictable
{
    logictable();
    ~logictable();
    logictable(const logictable &) = delete;
    logictable &operator=(const logictable &) = delete;

    CLogicEntity *find(int id) const
    {
        for(unsigned i = home(id);; i = (i + 1) & mask)
        {
            const slot &s = slots[i];
            if(s.id == id) return s.entity;
            if(s.id < 0) return nullptr;
        }
    }
    // False (and nothing changed) when id is already there or invalid, or
    // entity is null.
    bool insert(int id, CLogicEntity *entity);
    // The entity that was under id, now taken out; null when there was none.
    CLogicEntity *remove(int id);
    int count() const { return used; }
    // The ids present, in no particular order.
    std::vector<int> ids() const;

private:
    struct slot
    {
        int id;
        CLogicEntity *entity;
    };

    slot *slots;
    unsigned mask, shift; // size - 1, and 32 - log2(size)
    int used;

    // Fibonacci hashing, the top bits of the product: it spreads runs of ids
    // and their multiples alike.
    unsigned home(int id) const { return unsigned(id) * 2654435769u >> shift; }
    static slot *emptyslots(unsigned size);
    void grow();
};

#endif
