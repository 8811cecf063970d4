// The world entities of the loaded map. The storage owns the records; an
// entity's id is its index, and a dismantled entity keeps its slot with the
// empty type, so ids stay valid until the map is reset. The game module
// keeps them (fpsgame/entities.cpp); the editor, the world, the lighting and
// the renderer read them through this header.
#ifndef KORVEX_ENTITIES_H
#define KORVEX_ENTITIES_H

#include "cube.h"

namespace entities
{
    extern vector<extentity *> storage;

    // Frees every record and empties the storage.
    void clear();
    // The type name of a world entity type; "" for unknown types.
    const char *getname(int type);
}

#endif
