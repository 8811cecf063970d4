// The pushes of plain values, inline because most bindings end with one.
// Included by kx_lua.h only.
#ifndef KORVEX_KX_LUA_PUSHES_H
#define KORVEX_KX_LUA_PUSHES_H

namespace lua
{
    inline lua_Engine &lua_Engine::push(int v)
    {
        if(m_hashandle) lua_pushinteger(m_handle, v);
        return *this;
    }

    inline lua_Engine &lua_Engine::push(double v)
    {
        if(m_hashandle) lua_pushnumber(m_handle, v);
        return *this;
    }

    inline lua_Engine &lua_Engine::push(float v)
    {
        return push(double(v));
    }

    inline lua_Engine &lua_Engine::push(bool v)
    {
        if(m_hashandle) lua_pushboolean(m_handle, v);
        return *this;
    }

    inline lua_Engine &lua_Engine::push()
    {
        if(m_hashandle) lua_pushnil(m_handle);
        return *this;
    }
}

#endif
