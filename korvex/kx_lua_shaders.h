// The shader family of CAPI: shader definitions and their variants, the
// pending shader parameters and the post-processing passes. Included once,
// by kx_lua_capi.cpp, at this family's place in CAPI.
#include "vslot.h"
#ifdef CLIENT
#include "shader.h"

namespace lua_binds
{
    // The four values that follow the first argument at position first.
    static void readparam(lua::lua_Engine &e, int first, float *v)
    {
        // With first = 2 this reads arguments 2 to 5. An absent or nil one reads as 0, so a script
        // may leave trailing values out.
        loopi(4) v[i] = e.get<float>(first + i);
    }

    // The caller settles name, type and index; only the four values are read here, from first on.
    // A binding that takes one argument before them passes 2, one that takes two passes 3.
    static void addparam(lua::lua_Engine &e, const char *name, int type, int index, int first)
    {
        float v[4];
        readparam(e, first, v);
        addshaderparam(name, type, index, v[0], v[1], v[2], v[3]);
    }

    // A name given as the empty string means no name.
    static const char *optionalname(const char *name) { return *name ? name : nullptr; }
}

LUA_BIND(shader)
{
    // The "" default matters: without it an absent or nil string would read as a null pointer.
    shader(e.get<int>(1), e.get<const char *>(2, ""), e.get<const char *>(3, ""), e.get<const char *>(4, ""));
}

LUA_BIND(variantshader)
{
    variantshader(e.get<int>(1), e.get<const char *>(2, ""), e.get<int>(3), e.get<const char *>(4, ""),
                  e.get<const char *>(5, ""));
}

LUA_BIND(setshader)
{
    setshader(e.get<const char *>(1, ""));
}

LUA_BIND(altshader)
{
    altshader(e.get<const char *>(1, ""), e.get<const char *>(2, ""));
}

LUA_BIND(fastshader)
{
    fastshader(e.get<const char *>(1, ""), e.get<const char *>(2, ""), e.get<int>(3));
}

LUA_BIND(defershader)
{
    defershader(e.get<int>(1), e.get<const char *>(2, ""), e.get<const char *>(3, ""));
}

LUA_BIND(forceshader)
{
    forceshader(e.get<const char *>(1, ""));
}

LUA_BIND(isshaderdefined)
{
    e.push(isshaderdefined(e.get<const char *>(1, "")));
}

LUA_BIND(isshadernative)
{
    e.push(isshadernative(e.get<const char *>(1, "")));
}

LUA_BIND(setvertexparam)
{
    // Addressed by index alone, so the name is null: arguments (3, 1, 0, 0, 1) set index 3 to (1,
    // 0, 0, 1).
    lua_binds::addparam(e, nullptr, SHPARAM_VERTEX, e.get<int>(1), 2);
}

LUA_BIND(setpixelparam)
{
    lua_binds::addparam(e, nullptr, SHPARAM_PIXEL, e.get<int>(1), 2);
}

LUA_BIND(setuniformparam)
{
    // Addressed by name, so the index is fixed at -1 and the values start at argument 2.
    lua_binds::addparam(e, e.get<const char *>(1, ""), SHPARAM_UNIFORM, -1, 2);
}

LUA_BIND(setshaderparam)
{
    lua_binds::addparam(e, e.get<const char *>(1, ""), SHPARAM_LOOKUP, -1, 2);
}

LUA_BIND(defvertexparam)
{
    // Name and index come first, so the values are arguments 3 to 6. The "" default is needed here
    // because optionalname reads the first character; it then turns an absent name into null.
    lua_binds::addparam(e, lua_binds::optionalname(e.get<const char *>(1, "")), SHPARAM_VERTEX, e.get<int>(2), 3);
}

LUA_BIND(defpixelparam)
{
    lua_binds::addparam(e, lua_binds::optionalname(e.get<const char *>(1, "")), SHPARAM_PIXEL, e.get<int>(2), 3);
}

LUA_BIND(defuniformparam)
{
    // Unlike the two above, an empty name stays an empty string, since there is no index to go by.
    lua_binds::addparam(e, e.get<const char *>(1, ""), SHPARAM_UNIFORM, -1, 2);
}

LUA_BIND(addpostfx)
{
    float v[4];
    lua_binds::readparam(e, 5, v);
    // The values come last in the script's call too, as arguments 5 to 8.
    addpostfx(e.get<const char *>(1, ""), e.get<int>(2), e.get<int>(3), e.get<const char *>(4, ""), v[0], v[1], v[2], v[3]);
}

LUA_BIND(setpostfx)
{
    float v[4];
    lua_binds::readparam(e, 2, v);
    setpostfx(e.get<const char *>(1, ""), v[0], v[1], v[2], v[3]);
}

LUA_BIND(clearpostfx)
{
    clearpostfx();
}
#else
// These names mirror the bindings above one for one; a binding added there needs its stub here to
// exist in builds without CLIENT.
LUA_BIND_STUB(shader)
LUA_BIND_STUB(variantshader)
LUA_BIND_STUB(setshader)
LUA_BIND_STUB(altshader)
LUA_BIND_STUB(fastshader)
LUA_BIND_STUB(defershader)
LUA_BIND_STUB(forceshader)
LUA_BIND_STUB(isshaderdefined)
LUA_BIND_STUB(isshadernative)
LUA_BIND_STUB(setvertexparam)
LUA_BIND_STUB(setpixelparam)
LUA_BIND_STUB(setuniformparam)
LUA_BIND_STUB(setshaderparam)
LUA_BIND_STUB(defvertexparam)
LUA_BIND_STUB(defpixelparam)
LUA_BIND_STUB(defuniformparam)
LUA_BIND_STUB(addpostfx)
LUA_BIND_STUB(setpostfx)
LUA_BIND_STUB(clearpostfx)
#endif
