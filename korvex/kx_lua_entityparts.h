// What the bindings of several families read of a logic entity: its script
// table and its engine parts. An accessor whose entity lacks the part it
// needs changes nothing and raises a script error.
#ifndef KORVEX_KX_LUA_ENTITYPARTS_H
#define KORVEX_KX_LUA_ENTITYPARTS_H

#include "kx_lua.h"
#include "logic_system.h"
#include "game.h"

namespace lua_binds
{
    // The script table of a logic entity that has one, else nil.
    static inline void pushentitytable(lua::lua_Engine &e, CLogicEntity *le)
    {
        if(le && le->getType() != LE_NONE && le->luaRef >= 0) e.getref(le->luaRef);
        else e.push();
    }

    static inline extentity *staticpart(lua::lua_Engine &e, CLogicEntity *self, const char *name)
    {
        if(self->staticEntity) return self->staticEntity;
        defformatstring(msg)("%s needs an entity with a world entity (entity %i has none)", name, self->getUniqueId());
        e.error(msg);
        return nullptr;
    }

    static inline fpsent *dynamicpart(lua::lua_Engine &e, CLogicEntity *self, const char *name)
    {
        if(self->dynamicEntity) return static_cast<fpsent *>(self->dynamicEntity);
        defformatstring(msg)("%s needs an entity with a moving body (entity %i has none)", name, self->getUniqueId());
        e.error(msg);
        return nullptr;
    }
}

#endif
