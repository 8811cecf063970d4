// The client's particle and HUD family: the scripts' scattered numbers
// become positions and colours for the particle system, the decal and
// dynamic-light renderers and this frame's HUD queue. Three choices are made
// here rather than there: blood splashes obey the player's blood switch, a
// flare's owner must be a moving body, and the damage kick tilts the own
// player away from level. Included once, by kx_lua_parthud.h.
#include "localplayer.h"
#include "kx_lua_capi.h"
#include "particlesystem.h"
#include "lighting.h"
#include "renderpasses.h"
#include "client_system.h"
#include "logic_system.h"
#include "physics.h"

namespace lua_binds
{
    // Arguments first .. first + 2 as a position or direction.
    static vec threenumbers(lua::lua_Engine &e, int first)
    {
        return vec(e.get<float>(first), e.get<float>(first + 1), e.get<float>(first + 2));
    }

    // Light colours come in the scripts' 0..255 scale.
    static vec lightcolour(lua::lua_Engine &e, int first)
    {
        return threenumbers(e, first).div(255);
    }

    // What both kinds of splash take first: type, num, fade, the place,
    // color, size, radius and gravity.
    struct splash
    {
        int type, num, fade;
        vec p;
        int color;
        float size;
        int radius, gravity;
    };

    // Reads them; false when the splash is not to be spawned: players who
    // turned blood off see no blood splashes, whoever asks.
    static bool readsplash(lua::lua_Engine &e, splash &s)
    {
        s.type = e.get<int>(1);
        s.num = e.get<int>(2);
        s.fade = e.get<int>(3);
        s.p = threenumbers(e, 4);
        s.color = e.get<int>(7);
        s.size = e.get<float>(8);
        s.radius = e.get<int>(9);
        s.gravity = e.get<int>(10);
        return !(s.type == PART_BLOOD && !blood);
    }

    // The body a flare follows: none for a negative id, else the moving body
    // of that logic entity; a script error (and false) when there is none.
    static bool flareowner(lua::lua_Engine &e, int uniqueid, physent *&owner)
    {
        owner = nullptr;
        if(uniqueid < 0) return true;
        CLogicEntity *entity = LogicSystem::getLogicEntity(uniqueid);
        if(entity && entity->dynamicEntity)
        {
            owner = entity->dynamicEntity;
            return true;
        }
        defformatstring(msg)("particle_flare: no entity with a moving body has the unique id %d", uniqueid);
        e.error(msg);
        return false;
    }

    // Tilts the own player further from level by twice roll; a level player
    // tips to a random side. The kick is taken as a float, so that no roll a
    // script passes overflows it.
    static void damagekick(int roll)
    {
        if(!player) return;
        float kick = 2.0f * roll;
        if(player->roll > 0) player->roll += kick;
        else if(player->roll < 0) player->roll -= kick;
        else player->roll += (randomMT() & 1) ? kick : -kick;
    }
}

LUA_BIND(adddecal)
{
    int type = e.get<int>(1);
    vec centre = lua_binds::threenumbers(e, 2), surface = lua_binds::threenumbers(e, 5);
    float radius = e.get<float>(8);
    bvec colour(uchar(e.get<int>(9)), uchar(e.get<int>(10)), uchar(e.get<int>(11)));
    adddecal(type, centre, surface, radius, colour, e.get<int>(12));
}

LUA_BIND(particle_splash)
{
    lua_binds::splash s;
    if(!lua_binds::readsplash(e, s)) return;
    bool regfade = e.get<bool>(11);
    int flag = e.get<int>(12);
    bool fastsplash = e.get<bool>(13);
    particle_splash(s.type, s.num, s.fade, s.p, s.color, s.size, s.radius, s.gravity, regfade, flag, fastsplash, e.get<int>(14));
}

LUA_BIND(regular_particle_splash)
{
    lua_binds::splash s;
    if(!lua_binds::readsplash(e, s)) return;
    int delay = e.get<int>(11);
    bool hover = e.get<bool>(12);
    regular_particle_splash(s.type, s.num, s.fade, s.p, s.color, s.size, s.radius, s.gravity, delay, hover, e.get<int>(13));
}

LUA_BIND(particle_fireball)
{
    vec dest = lua_binds::threenumbers(e, 1);
    float maxsize = e.get<float>(4);
    int type = e.get<int>(5), fade = e.get<int>(6), color = e.get<int>(7);
    particle_fireball(dest, maxsize, type, fade, color, e.get<float>(8));
}

LUA_BIND(particle_explodesplash)
{
    vec o = lua_binds::threenumbers(e, 1);
    int fade = e.get<int>(4), type = e.get<int>(5), color = e.get<int>(6), size = e.get<int>(7);
    particle_explodesplash(o, fade, type, color, size, e.get<int>(8), e.get<int>(9));
}

LUA_BIND(particle_flare)
{
    vec p = lua_binds::threenumbers(e, 1), dest = lua_binds::threenumbers(e, 4);
    int fade = e.get<int>(7), type = e.get<int>(8), color = e.get<int>(9);
    float size = e.get<float>(10);
    int grow = e.get<int>(11);
    physent *owner;
    if(lua_binds::flareowner(e, e.get<int>(12), owner)) particle_flare(p, dest, fade, type, color, size, owner, grow);
}

LUA_BIND(particle_flying_flare)
{
    vec o = lua_binds::threenumbers(e, 1), d = lua_binds::threenumbers(e, 4);
    int fade = e.get<int>(7), type = e.get<int>(8), color = e.get<int>(9);
    float size = e.get<float>(10);
    particle_flying_flare(o, d, fade, type, color, size, e.get<int>(11));
}

LUA_BIND(particle_trail)
{
    int type = e.get<int>(1), fade = e.get<int>(2);
    vec s = lua_binds::threenumbers(e, 3), end = lua_binds::threenumbers(e, 6);
    int color = e.get<int>(9);
    float size = e.get<float>(10);
    int gravity = e.get<int>(11);
    particle_trail(type, fade, s, end, color, size, gravity, e.get<bool>(12));
}

LUA_BIND(particle_flame)
{
    int type = e.get<int>(1);
    vec p = lua_binds::threenumbers(e, 2);
    float radius = e.get<float>(5), height = e.get<float>(6);
    int color = e.get<int>(7), density = e.get<int>(8);
    float scale = e.get<float>(9), speed = e.get<float>(10), fade = e.get<float>(11);
    regular_particle_flame(type, p, radius, height, color, density, scale, speed, fade, e.get<int>(12));
}

LUA_BIND(adddynlight)
{
    vec o = lua_binds::threenumbers(e, 1);
    float radius = e.get<float>(4);
    vec colour = lua_binds::lightcolour(e, 5);
    int fade = e.get<int>(8), peak = e.get<int>(9), flags = e.get<int>(10);
    float initradius = e.get<float>(11);
    vec initcolour = lua_binds::lightcolour(e, 12);
    queuedynlight(o, radius, colour, fade, peak, flags, initradius, initcolour, nullptr);
}

LUA_BIND(particle_meter)
{
    vec s = lua_binds::threenumbers(e, 1);
    float val = e.get<float>(4);
    int type = e.get<int>(5), fade = e.get<int>(6);
    // White over a light cyan, as every meter is drawn.
    particle_meter(s, val, type, fade, 0xFFFFFF, 0x0FFFFF, 2.0f);
}

LUA_BIND(particle_text)
{
    vec s = lua_binds::threenumbers(e, 1);
    const char *text = e.get<const char *>(4, "");
    int type = e.get<int>(5), fade = e.get<int>(6), color = e.get<int>(7);
    float size = e.get<float>(8);
    particle_textcopy(s, text, type, fade, color, size, e.get<int>(9));
}

LUA_BIND(client_damage_effect)
{
    lua_binds::damagekick(e.get<int>(1));
    damageblend(e.get<int>(2));
}

LUA_BIND(showhudrect)
{
    float x1 = e.get<float>(1), y1 = e.get<float>(2), x2 = e.get<float>(3), y2 = e.get<float>(4);
    int color = e.get<int>(5);
    ClientSystem::addHUDRect(x1, y1, x2, y2, color, e.get<float>(6, 1.0f));
}

LUA_BIND(showhudimage)
{
    const char *tex = e.get<const char *>(1, "");
    float x = e.get<float>(2), y = e.get<float>(3), w = e.get<float>(4), h = e.get<float>(5);
    int color = e.get<int>(6);
    ClientSystem::addHUDImage(tex, x, y, w, h, color, e.get<float>(7, 1.0f));
}

LUA_BIND(showhudtext)
{
    const char *text = e.get<const char *>(1, "");
    float x = e.get<float>(2), y = e.get<float>(3), scale = e.get<float>(4);
    ClientSystem::addHUDText(text, x, y, scale, e.get<int>(5));
}
