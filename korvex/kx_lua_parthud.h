// The particle and HUD family of CAPI: decals, particle effects, dynamic
// lights, the damage kick and this frame's HUD rectangles, images and texts.
// The server draws none of them, so there the family only logs its calls;
// the client's bindings are in kx_lua_parthud_client.h.
// Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#include "lighting.h"
#include "particlesystem.h"
#ifdef CLIENT
#include "kx_lua_parthud_client.h"
#else
LUA_BIND_STUB(adddecal)
LUA_BIND_STUB(particle_splash)
LUA_BIND_STUB(regular_particle_splash)
LUA_BIND_STUB(particle_fireball)
LUA_BIND_STUB(particle_explodesplash)
LUA_BIND_STUB(particle_flare)
LUA_BIND_STUB(particle_flying_flare)
LUA_BIND_STUB(particle_trail)
LUA_BIND_STUB(particle_flame)
LUA_BIND_STUB(adddynlight)
LUA_BIND_STUB(particle_meter)
LUA_BIND_STUB(particle_text)
LUA_BIND_STUB(client_damage_effect)
LUA_BIND_STUB(showhudrect)
LUA_BIND_STUB(showhudimage)
LUA_BIND_STUB(showhudtext)
#endif
