// The input family of CAPI: the player's own actions, bound to keys as
// held-key bindings that run once when the key goes down and once more when
// it comes up. Each action is offered to a script hook first and falls back
// to a built-in behaviour. Included once, by kx_lua_capi.cpp, at this family's
// place in CAPI.
#include "ui.h"
#include "localplayer.h"
#include "logic_system.h"
#include "messages.h"
#include "clientsession.h"
#include "targeting.h"
#ifdef CLIENT
#include "binds.h"
#include "startup.h"

namespace lua_binds
{
    bool k_turn_left = false, k_turn_right = false, k_look_up = false, k_look_down = false;

    // Queues "CAPI.<name>()" for the key's release; true while the key is down.
    static bool held(const char *name)
    {
        defformatstring(source)("CAPI.%s()", name);
        return addreleaseaction(source) != nullptr;
    }

    // The global function name, left on the stack when it is one.
    static bool pushhook(lua::lua_Engine &e, const char *name)
    {
        e.getg(name);
        if(e.is<void *>(-1)) return true;
        e.pop(1);
        return false;
    }

    static void pushentity(lua::lua_Engine &e, CLogicEntity *entity)
    {
        if(entity) e.getref(logicentityref(entity));
        else e.push();
    }

    // ---------------------------------------------------------------------
    // Clicks

    // The hook's answer; a hook that fails has not handled the click.
    static bool answered(lua::lua_Engine &e, int nargs)
    {
        return e.pcall(nargs, 1, lua::onbehalf::map) && e.get<bool>(-1);
    }

    static bool clickhook(lua::lua_Engine &e, int button, bool pressed, const vec &pos, CLogicEntity *target)
    {
        float x, y;
        gui::getcursorpos(x, y);
        int top = e.gettop();
        bool handled = false;
        if(pushhook(e, "client_click"))
        {
            e.push(button).push(pressed).push(pos);
            pushentity(e, target);
            e.push(x).push(y);
            handled = answered(e, 6);
        }
        else if(target)
        {
            pushentity(e, target);
            e.t_getraw("client_click");
            if(e.is<void *>(-1))
            {
                e.push_index(-2).push(button).push(pressed).push(pos).push(x).push(y);
                handled = answered(e, 6);
            }
        }
        e.popto(top);
        return handled;
    }

    static void click(lua::lua_Engine &e, int button)
    {
        defformatstring(name)("mouse%dclick", button);
        bool pressed = held(name);
        logger::log(logger::INFO, "mouse click: %d (down: %d)\r\n", button, pressed ? 1 : 0);
        if(!lua::engine.hashandle() || !ClientSystem::scenarioStarted()) return;

        TargetingControl::determineMouseTarget(true);
        vec pos = TargetingControl::targetPosition;
        CLogicEntity *target = TargetingControl::targetLogicEntity;
        if(target && logicentitytype(target) == LE_NONE) target = nullptr;
        int uid = target ? logicentityuid(target) : -1;
        if(!clickhook(e, button, pressed, pos, target))
            MessageSystem::send_DoClick(button, pressed ? 1 : 0, pos.x, pos.y, pos.z, uid);
    }

    // ---------------------------------------------------------------------
    // Movement

    // A new action of the player drops the pending ones.
    static void clearactions(lua::lua_Engine &e)
    {
        int top = e.gettop();
        pushentity(e, ClientSystem::playerLogicEntity);
        e.t_getraw("action_system");
        e.t_getraw("clear");
        e.push_index(-2).call(1, 0, lua::onbehalf::map);
        e.popto(top);
    }

    // Leaves the player's script entity on the stack.
    static void pushplayer(lua::lua_Engine &e)
    {
        e.getg("entity_store").t_getraw("get_player_entity").call(0, 1, lua::onbehalf::map);
    }

    // The player's own movement keys; with no player yet, a key nobody reads.
    static bool &playerkey(bool dynent::*key)
    {
        static bool none = false;
        return player ? player->*key : none;
    }

    // One key of a pair (forward and backward, turn left and right...): the
    // key whose function runs gives the direction while it is held, else the
    // other key of the pair while that one is.
    struct movekey
    {
        const char *name;
        bool &flag, &other;
        int direction;
        const char *hook, *field;
    };

    static void move(lua::lua_Engine &e, const movekey &k)
    {
        if(!ClientSystem::scenarioStarted()) return;
        clearactions(e);
        k.flag = held(k.name);
        int value = k.flag ? k.direction : (k.other ? -k.direction : 0);

        int top = e.gettop();
        if(pushhook(e, k.hook)) e.push(value).push(k.flag).call(2, 0, lua::onbehalf::map);
        else
        {
            pushplayer(e);
            e.t_set(k.field, value);
        }
        e.popto(top);
    }
}

LUA_BIND(mouse1click) { lua_binds::click(e, 1); }
LUA_BIND(mouse2click) { lua_binds::click(e, 2); }
LUA_BIND(mouse3click) { lua_binds::click(e, 3); }

LUA_BIND(turn_left)
{
    lua_binds::move(e, { "turn_left", lua_binds::k_turn_left, lua_binds::k_turn_right, -1, "do_yaw", "yawing" });
}

LUA_BIND(turn_right)
{
    lua_binds::move(e, { "turn_right", lua_binds::k_turn_right, lua_binds::k_turn_left, 1, "do_yaw", "yawing" });
}

LUA_BIND(look_down)
{
    lua_binds::move(e, { "look_down", lua_binds::k_look_down, lua_binds::k_look_up, -1, "do_pitch", "pitching" });
}

LUA_BIND(look_up)
{
    lua_binds::move(e, { "look_up", lua_binds::k_look_up, lua_binds::k_look_down, 1, "do_pitch", "pitching" });
}

LUA_BIND(backward)
{
    lua_binds::move(e, { "backward", lua_binds::playerkey(&dynent::k_down), lua_binds::playerkey(&dynent::k_up), -1, "do_movement", "move" });
}

LUA_BIND(forward)
{
    lua_binds::move(e, { "forward", lua_binds::playerkey(&dynent::k_up), lua_binds::playerkey(&dynent::k_down), 1, "do_movement", "move" });
}

LUA_BIND(left)
{
    lua_binds::move(e, { "left", lua_binds::playerkey(&dynent::k_left), lua_binds::playerkey(&dynent::k_right), 1, "do_strafe", "strafe" });
}

LUA_BIND(right)
{
    lua_binds::move(e, { "right", lua_binds::playerkey(&dynent::k_right), lua_binds::playerkey(&dynent::k_left), -1, "do_strafe", "strafe" });
}

LUA_BIND(jump)
{
    if(!ClientSystem::scenarioStarted()) return;
    lua_binds::clearactions(e);
    bool pressed = lua_binds::held("jump");
    int top = e.gettop();
    if(lua_binds::pushhook(e, "do_jump")) e.push(pressed).call(1, 0, lua::onbehalf::map);
    else if(pressed)
    {
        lua_binds::pushplayer(e);
        e.t_getraw("jump");
        e.push_index(-2).call(1, 0, lua::onbehalf::map);
    }
    e.popto(top);
}

LUA_BIND(set_targeted_entity)
{
    TargetingControl::targetLogicEntity = lua::findlogicentity(e.get<int>(1));
    e.push(TargetingControl::targetLogicEntity != nullptr);
}
#else
LUA_BIND_STUB(mouse1click)
LUA_BIND_STUB(mouse2click)
LUA_BIND_STUB(mouse3click)
LUA_BIND_STUB(turn_left)
LUA_BIND_STUB(turn_right)
LUA_BIND_STUB(look_down)
LUA_BIND_STUB(look_up)
LUA_BIND_STUB(backward)
LUA_BIND_STUB(forward)
LUA_BIND_STUB(left)
LUA_BIND_STUB(right)
LUA_BIND_STUB(jump)
LUA_BIND_STUB(set_targeted_entity)
#endif
