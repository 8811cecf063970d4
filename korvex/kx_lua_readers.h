// The argument readers and type tests, inline because every binding calls
// them on every call. Absent and nil values read as a neutral value (or the
// given default); a value of the wrong kind raises the reader's type error.
// Included by kx_lua.h only.
#ifndef KORVEX_KX_LUA_READERS_H
#define KORVEX_KX_LUA_READERS_H

namespace lua
{
    // The type of the value at i, LUA_TNONE where there is none. Beyond the
    // top a positive index reads as none by itself; a negative one must be
    // checked first, as it would reach below the stack.
    inline int lua_Engine::argtype(int i)
    {
        if(i > 0 || i <= LUA_REGISTRYINDEX) return lua_type(m_handle, i);
        if(i == 0 || -i > lua_gettop(m_handle)) return LUA_TNONE;
        return lua_type(m_handle, i);
    }

    template<> inline bool lua_Engine::is<int>(int i) { return m_hashandle && !absent(i) && lua_isnumber(m_handle, i); }
    template<> inline bool lua_Engine::is<double>(int i) { return is<int>(i); }
    template<> inline bool lua_Engine::is<float>(int i) { return is<int>(i); }
    template<> inline bool lua_Engine::is<bool>(int i) { return m_hashandle && !absent(i) && lua_isboolean(m_handle, i); }
    template<> inline bool lua_Engine::is<const char *>(int i) { return m_hashandle && !absent(i) && lua_isstring(m_handle, i); }
    template<> inline bool lua_Engine::is<void **>(int i) { return m_hashandle && !absent(i) && lua_istable(m_handle, i); }
    template<> inline bool lua_Engine::is<void *>(int i) { return m_hashandle && !absent(i) && lua_isfunction(m_handle, i); }

    // Whether argument i holds a number (or a numeric string) to read; absent
    // and nil hold none, anything else raises the type error.
    inline bool lua_Engine::numberarg(int i, const char *expected)
    {
        switch(argtype(i))
        {
            case LUA_TNONE: case LUA_TNIL: return false;
            case LUA_TNUMBER: return true;
            case LUA_TSTRING: if(lua_isnumber(m_handle, i)) return true;
            // fall through
            default: typeerror(i, expected); return false;
        }
    }

    // Readers with a default: the default stands for an absent or nil value.
    template<> inline int lua_Engine::get<int>(int i, int def)
    {
        if(!m_hashandle || !numberarg(i, "integer")) return def;
        return (int)lua_tointeger(m_handle, i);
    }

    template<> inline double lua_Engine::get<double>(int i, double def)
    {
        if(!m_hashandle || !numberarg(i, "number")) return def;
        return lua_tonumber(m_handle, i);
    }

    template<> inline float lua_Engine::get<float>(int i, float def)
    {
        return (float)get<double>(i, (double)def);
    }

    template<> inline bool lua_Engine::get<bool>(int i, bool def)
    {
        if(!m_hashandle) return def;
        int type = argtype(i);
        if(type == LUA_TNONE || type == LUA_TNIL) return def;
        return lua_toboolean(m_handle, i) != 0;
    }

    template<> inline const char *lua_Engine::get<const char *>(int i, const char *def)
    {
        if(!m_hashandle) return def;
        switch(argtype(i))
        {
            case LUA_TNONE: case LUA_TNIL: return def;
            case LUA_TSTRING: case LUA_TNUMBER: return lua_tostring(m_handle, i);
            default: typeerror(i, "string"); return def;
        }
    }

    template<> inline char *lua_Engine::get<char *>(int i, char *def)
    {
        return (char *)get<const char *>(i, (const char *)def);
    }

    template<> inline int lua_Engine::get<int>(int i) { return get<int>(i, 0); }
    template<> inline double lua_Engine::get<double>(int i) { return get<double>(i, 0.0); }
    template<> inline float lua_Engine::get<float>(int i) { return get<float>(i, 0.0f); }
    template<> inline bool lua_Engine::get<bool>(int i) { return get<bool>(i, false); }
    template<> inline const char *lua_Engine::get<const char *>(int i) { return get<const char *>(i, nullptr); }
    template<> inline char *lua_Engine::get<char *>(int i) { return get<char *>(i, nullptr); }

}

#endif
