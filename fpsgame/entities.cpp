// The world-entity storage of the game module.
#include "entities.h"
#include "cube.h"

namespace entities
{
    vector<extentity *> storage;

    void clear()
    {
        // Frees the entities as well as emptying the list, so pointers taken from it dangle
        // afterwards.
        storage.deletecontents();
    }

    const char *getname(int type)
    {
        static const char *const names[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight" };
        // Types outside the table give an empty string, never null.
        return type >= 0 && size_t(type) < sizeofarray(names) ? names[type] : "";
    }
}
