// The sound family of CAPI: playing, stopping and preloading sounds and
// music. The server plays nothing, so there the family only logs its calls, but
// for playsound, which it passes on to the clients.
// Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#ifdef CLIENT
#include "sound.h"
#else
#include "messages.h"
#endif

#ifdef CLIENT

// A sound at (0, 0, 0) has no position, and then plays at the default volume.
LUA_BIND(playsoundname)
{
    const char *name = e.get<const char *>(1);
    float z = e.get<float>(4), y = e.get<float>(3), x = e.get<float>(2);
    if(x == 0 && y == 0 && z == 0)
    {
        playsoundname(name, nullptr, 0, 0, 0, -1, 0, -1);
        return;
    }
    vec at(x, y, z);
    playsoundname(name, &at, e.get<int>(5), 0, 0, -1, 0, -1);
}

LUA_BIND(stopsoundname)
{
    stopsoundbyid(getsoundid(e.get<const char *>(1), e.get<int>(2)));
}

LUA_BIND(music)
{
    startmusic(e.get<const char *>(1), "sound.music_callback()");
}

LUA_BIND(preloadsound)
{
    const char *name = e.get<const char *>(1);
    defformatstring(caption)("preloading sound '%s'...", name ? name : "");
    renderprogress(0, caption);
    e.push(preload_sound(name, min(e.get<int>(2), 100)));
}

LUA_BIND(playsound)
{
    playsound(e.get<int>(1), nullptr, nullptr, 0, 0, -1, 0, -1, 0);
}
#else
LUA_BIND_STUB(playsoundname)
LUA_BIND_STUB(stopsoundname)
LUA_BIND_STUB(music)
LUA_BIND_STUB(preloadsound)

// The server has no speakers: it tells every client to play the sound, as
// nobody's.
LUA_BIND(playsound)
{
    MessageSystem::send_SoundToClients(-1, e.get<int>(1), -1);
}
#endif
