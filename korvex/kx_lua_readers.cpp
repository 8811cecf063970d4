// The readers that allocate or look things up: boxed values for engine
// operations that take a pointer, and the engine side of an entity table.
#include "kx_lua.h"

namespace lua
{
    // Boxed readers, for engine operations that take their argument by
    // pointer: the caller frees the cell once the operation has returned.
    template<> int *lua_Engine::get<int *>(int i) { return new int(get<int>(i)); }
    template<> float *lua_Engine::get<float *>(int i) { return new float(get<float>(i)); }
    template<> double *lua_Engine::get<double *>(int i) { return new double(get<double>(i)); }

    template<> CLogicEntity *lua_Engine::get<CLogicEntity *>(int i)
    {
        if(!m_hashandle) return nullptr;
        push_index(i);
        t_getraw("uid");
        int uid = get<int>(-1);
        pop(2);
        CLogicEntity *entity = findlogicentity(uid);
        if(logger::should_log(logger::INFO)) logger::log(logger::INFO, "Lua: getting the CLE for UID %d\n", uid);
        if(!entity)
        {
            defformatstring(msg)("Cannot find CLE for entity %i", uid);
            error(msg);
        }
        return entity;
    }
}
