// The CAPI table: every native function offered to scripts, registered from
// static initialisers in the order of the table. Within one source file
// static initialisers run in the order they are written, so the table is
// defined first and the binding families are included after it, each at its
// place in CAPI; the engine variables registered among them keep their place
// in the variable order too. The script state (kx_lua.cpp) publishes the
// table when it is created.
#include "kx_lua.h"
#include "kx_lua_capi.h"
#ifdef CLIENT
#include "ui.h"
#endif

namespace lua
{
    vector<LE_reg> CAPI;

    bool addcommand(LE_reg record)
    {
        CAPI.add(record);
        return true;
    }
}

// The scoreboard variable, then the binding families in the order of CAPI,
// with the ragdoll and blood variables between the families that read them.
#ifdef CLIENT
static void var_scoreboard();
int &showscoreboard = *var::regivar("scoreboard", 0, 0, 1, nullptr, var_scoreboard, 0, __FILE__, __LINE__);
static void var_scoreboard() { scorebshow(showscoreboard != 0); }
#endif

#include "kx_lua_base.h"
#include "kx_lua_entity.h"
#include "kx_lua_world.h"
#include "kx_lua_sound.h"

VARP(ragdoll, 0, 1, 1);

#include "kx_lua_model.h"

#include "kx_lua_tex.h"
#include "kx_lua_shaders.h"

VARP(blood, 0, 1, 1);

#include "kx_lua_parthud.h"

#include "kx_lua_gui.h"
#include "kx_lua_edit.h"
#include "kx_lua_blend.h"
#include "kx_lua_messages.h"
#include "kx_lua_input.h"
#include "kx_lua_textedit.h"
#include "kx_lua_network.h"
#include "kx_lua_camera.h"
