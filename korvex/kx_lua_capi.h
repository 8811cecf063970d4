// The engine variables that the CAPI table registers between its binding
// families (kx_lua_capi.cpp), for the families that read them.
#ifndef KORVEX_KX_LUA_CAPI_H
#define KORVEX_KX_LUA_CAPI_H

#ifdef CLIENT
extern int &showscoreboard;
#endif
extern int &ragdoll, &blood;

#endif
