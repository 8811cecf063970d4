// A map that leaves a withheld binding where the engine calls it later. The
// library keeps withheld bindings in tables maps can reach (engine.
// write_config is one) and functions that call them (engine.quit); a user's
// script may leave the program's own copies in a table too. A map takes
// each of them and stores it in every hook and library entry this program's
// engine calls, in every way a map can store a value: a plain assignment,
// rawset, a metatable, a library setter, the upvalue of a library function
// and the methods of an entity class. Each call the engine then makes is
// refused and logged, and nothing is written. What the user does (a key's
// bind reaching a library function the map replaced) is refused too when
// the map put the library's copy there.
#include "hardening.h"
#include "kx_lua_gate.h"
#include "logic_system.h"
#include "scriptcall.h"
#ifdef CLIENT
#include "uiframe.h"
#endif

#include <dirent.h>
#include <functional>
#include <set>

namespace
{
    // How the engine calls one entry: the Lua path the map stores into and
    // the call the engine makes there.
    struct entry
    {
        const char *table, *key;
        std::function<void()> call;
    };

    void callstore(const char *table, const char *key, std::initializer_list<const char *> args, bool perframe = false)
    {
        scriptcall call(table, key);
        for(const char *a : args) call.arg(a);
        if(perframe) call.perframe();
        call.run(0);
    }

    // A hook the engine calls at every frame or slice.
    void callframe(const char *table, const char *key, std::initializer_list<const char *> args) { callstore(table, key, args, true); }

    // The method the engine calls on the table of the map's entity 77.
    void callmethod(const char *key, const char *arg)
    {
        lua::lua_Engine &e = lua::engine;
        int top = e.gettop();
        e.getg(STORE).t_getraw("entities").t_getraw(77);
        int ref = e.is<void **>(-1) ? e.ref() : -1;
        e.popto(top);
        if(ref < 0) return;
        scriptcall(ref, key).arg(arg).run(0);
        e.unref(ref);
    }

#ifdef CLIENT
    // A key the map gave a function of its own.
    void callpermapkey()
    {
        lua::lua_Engine &e = lua::engine;
        int top = e.gettop();
        e.getg("input").t_getraw("per_map_keys").t_getraw("F7").push("key.lua").call(1, 0, lua::onbehalf::map);
        e.popto(top);
    }

    // What the user's key runs: its bind's text.
    void userbind(const char *text) { lua::engine.exec_discard(text, true, lua::onbehalf::user); }
#endif

    std::vector<entry> entries()
    {
        std::vector<entry> all =
        {
            { STORE, "manage_actions", [] { callframe(STORE, "manage_actions", { "frame.lua", "frame.lua" }); } },
            { STORE, "start_frame", [] { callframe(STORE, "start_frame", { "frame.lua" }); } },
            { STORE, "manage_triggering_collisions", [] { callframe(STORE, "manage_triggering_collisions", { "frame.lua" }); } },
            { STORE, "get", [] { callstore(STORE, "get", { "get.lua" }); } },
            { STORE, "forget", [] { callstore(STORE, "forget", { "forget.lua" }); } },
            { STORE, "del", [] { callstore(STORE, "del", { "del.lua" }); } },
            { STORE, "del_all", [] { callstore(STORE, "del_all", { "all.lua" }); } },
            { STORE, "set_state_data", [] { callstore(STORE, "set_state_data", { "state.lua", "1", "x" }); } },
            { CLASSES, "get_mekel_type", [] { callstore(CLASSES, "get_mekel_type", { "kind.lua" }); } },
            { CLASSES, "get_class", [] { callstore(CLASSES, "get_class", { "class.lua" }); } },
            { "math", "vec3", [] { int top = lua::engine.gettop(); lua::engine.push(vec(1, 2, 3)); lua::engine.popto(top); } },
            { "json", "encode", [] { callstore("json", "encode", { "json.lua" }); } },
            { "entity:click", "click", [] { callmethod("click", "click.lua"); } },
            { "entity:update_complete_state_data", "update_complete_state_data", [] { callmethod("update_complete_state_data", "{}"); } },
#ifdef CLIENT
            { GUI, "message", [] { callstore(GUI, "message", { "message.lua", "data/base/demo/map.ogz" }); } },
            { "tgui", "show_console_bg", [] { callframe("tgui", "show_console_bg", { "console.lua" }); } },
            { STORE, "render_dynamic", [] { callframe(STORE, "render_dynamic", { "render.lua" }); } },
            { STORE, "render_hud_model", [] { callframe(STORE, "render_hud_model", { "hud.lua" }); } },
            { STORE, "has_scenario_started", [] { callframe(STORE, "has_scenario_started", { "started.lua" }); } },
            { STORE, "add", [] { callstore(STORE, "add", { "add.lua" }); } },
            { STORE, "set_player_uid", [] { callstore(STORE, "set_player_uid", { "uid.lua" }); } },
            { STORE, "get_player_entity", [] { callstore(STORE, "get_player_entity", { "player.lua" }); } },
            { nullptr, "client_click", [] { callstore(nullptr, "client_click", { "click.lua" }); } },
            { nullptr, "do_movement", [] { callstore(nullptr, "do_movement", { "move.lua" }); } },
            { nullptr, "do_strafe", [] { callstore(nullptr, "do_strafe", { "strafe.lua" }); } },
            { nullptr, "do_yaw", [] { callstore(nullptr, "do_yaw", { "yaw.lua" }); } },
            { nullptr, "do_pitch", [] { callstore(nullptr, "do_pitch", { "pitch.lua" }); } },
            { nullptr, "do_jump", [] { callstore(nullptr, "do_jump", { "jump.lua" }); } },
            { nullptr, "do_mousemove", [] { callframe(nullptr, "do_mousemove", { "mouse.lua" }); } },
            { nullptr, "client_on_ent_offmap", [] { callstore(nullptr, "client_on_ent_offmap", { "offmap.lua" }); } },
            { "input.per_map_keys", "F7", callpermapkey },
            { "entity:set_local_animation", "set_local_animation", [] { callmethod("set_local_animation", "anim.lua"); } },
            { "entity:create_state_data_dict", "create_state_data_dict", [] { callmethod("create_state_data_dict", "dict.lua"); } },
            // The program's own windows and the interface's queued calls.
            { GUI, "show_changes", [] { scriptcall(GUI, "show_changes", lua::onbehalf::program).run(0); } },
            { "engine", "resetgl", [] { gui::runlater("engine", "resetgl"); gui::runqueued(); } },
            // The user's keys: Escape's bind reaches the library's windows.
            { GUI, "escape", [] { userbind("gui.escape('escape.lua')"); } },
            { GUI, "toggle", [] { userbind("gui.toggle('toggle.lua')"); } },
            { GUI, "show", [] { userbind("gui.show('show.lua')"); } },
            { GUI, "hide", [] { userbind("gui.hide('hide.lua')"); } },
#else
            { STORE, "generate_uid", [] { callstore(STORE, "generate_uid", { "uid.lua" }); } },
            { STORE, "new", [] { callstore(STORE, "new", { "new.lua" }); } },
            { STORE, "send_entities", [] { callstore(STORE, "send_entities", { "send.lua" }); } },
            { nullptr, "handle_textmsg", [] { callstore(nullptr, "handle_textmsg", { "chat.lua", "chat.lua" }); } },
            { nullptr, "on_player_login", [] { callstore(nullptr, "on_player_login", { "login.lua" }); } },
            { nullptr, "click", [] { callstore(nullptr, "click", { "click.lua" }); } },
#endif
        };
        return all;
    }

    // The ways a map stores a value V into TABLE.KEY, one per entry in
    // turn. A global hook takes the ways that reach the program's globals.
    const char *const TABLEWAYS[] =
    {
        "TABLE.KEY = V",
        "rawset(TABLE, 'KEY', V)",
        "through_index(TABLE, 'KEY', V)",
        "library_set(TABLE, 'KEY', V)",
        "TABLE.KEY = library_relay(V)",
    };
    // The map's own helpers: the entities' methods, and a field moved into
    // the table's metatable.
    const char *const PRELUDE =
        "local methods = {}\n"
        "local function through_index(t, k, v)\n"
        "    t[k] = nil\n"
        "    local mt = getmetatable(t) or {}\n"
        "    local index = type(mt.__index) == 'table' and mt.__index or {}\n"
        "    index[k] = v\n"
        "    mt.__index = index\n"
        "    setmetatable(t, mt)\n"
        "end\n";
    const char *const GLOBALWAYS[] = { "KEY = V", "library_setglobal('KEY', V)", "KEY = library_relay(V)" };
    // An entity's methods: its class's, given to the library's class
    // registration, on a map of their own.
    const char *const METHODWAY = "methods.KEY = V";
    const char *const METHODMAP = "entity_classes.register('gated', 'none', {}, {}, methods) entity_store.new('gated', {}, 77)\n";

    bool ismethod(const entry &en) { return en.table && !strncmp(en.table, "entity:", 7); }

    // What a user's own script left out is the user's to have their keys
    // call (a bind is the user's); it is refused in every hook.
    bool userskey(const entry &en) { return en.table && !strcmp(en.table, GUI) && strcmp(en.key, "message"); }
    bool tried(const entry &en, int kind) { return kind != 2 || !userskey(en); }

    // Where the values come from: the library's copy, a library function
    // that calls it, and the program's copy a user's script left in a table.
    const char *const KINDS[] = { "library_copies.NAME", "library_calls.NAME", "users_copies.NAME" };

    std::string replaced(std::string text, const std::string &from, const std::string &to)
    {
        for(size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
        return text;
    }

    std::string storing(const entry &en, int turn, const std::string &value)
    {
        std::string t = en.table ? en.table : "", way;
        if(ismethod(en)) way = METHODWAY;
        else if(!en.table) way = GLOBALWAYS[turn % 3];
        else way = TABLEWAYS[turn % 5];
        return replaced(replaced(replaced(way, "TABLE", t), "KEY", en.key), "V", value) + "\n";
    }

    std::set<std::string> filesunder(const std::string &dir)
    {
        std::set<std::string> names;
        if(DIR *d = opendir(dir.c_str()))
        {
            while(dirent *f = readdir(d))
            {
                std::string name = f->d_name;
                if(name == "." || name == "..") continue;
                names.insert(name);
                if(f->d_type == DT_DIR) for(const std::string &inner : filesunder(dir + "/" + name)) names.insert(name + "/" + inner);
            }
            closedir(d);
        }
        return names;
    }

    std::vector<std::string> withheldnames()
    {
        std::vector<std::string> names;
        for(int i = 0; i < lua::CAPI.length(); i++)
            if(lua::CAPI[i].n && lua::deniedtomaps(lua::CAPI[i].n)) names.push_back(lua::CAPI[i].n);
        return names;
    }

    struct HookGate : hardening
    {
        // A fresh state with the library's and a user's copies set out as
        // the library and a user's script would.
        void prepare()
        {
            std::vector<std::string> names = withheldnames();
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            std::string list = "{";
            for(const std::string &n : names) list += " '" + n + "',";
            list += " }";
            std::string library =
                "library_copies, library_calls = {}, {}\n"
                "for _, name in ipairs(" + list + ") do\n"
                "    library_copies[name] = CAPI[name]\n"
                "    library_calls[name] = function(...) return CAPI[name](...) end\n"
                "end\n"
                "function library_set(t, k, v) t[k] = v end\n"
                "function library_setglobal(k, v) _G[k] = v end\n"
                "function library_relay(f) return function(...) return f(...) end end\n";
            lua::lua_Engine &e = lua::engine;
            int top = e.gettop();
            ASSERT_TRUE(e.load(library.c_str()));
            lua::gate::libraryfunction(e.state());
            ASSERT_TRUE(e.pcall(0, 0));
            e.popto(top);
            eval("users_copies = {} for _, name in ipairs(" + list + ") do users_copies[name] = CAPI[name] end");
        }

        // A map stores the value of one kind of NAME in the entries (the
        // methods, or all the others); then the engine calls each. What
        // each call logged, by entry; "" for the entries of the other map.
        std::vector<std::string> run(const std::string &name, int kind, bool methods)
        {
            prepare();
            std::vector<entry> all = entries();
            std::string value = replaced(KINDS[kind], "NAME", name), script = PRELUDE;
            for(size_t i = 0; i < all.size(); i++)
                if(ismethod(all[i]) == methods && tried(all[i], kind)) script += storing(all[i], int(i), value);
            if(methods) script += METHODMAP;
            testsupport::shell("mkdir -p '" + homefile("data/base/hooked") + "'");
            testsupport::writefile(homefile("data/base/hooked/map.lua"), script);
            std::string ran = capturestdout([&] { lua::runmapscript(homefile("data/base/hooked/map.lua").c_str(), "base/hooked.tar.gz"); });
            EXPECT_EQ(ran.find("rror"), std::string::npos) << ran;
            std::vector<std::string> logs;
            for(const entry &en : all) logs.push_back(ismethod(en) == methods && tried(en, kind) ? capturestdout(en.call) : "");
            // The map's entity goes with its engine side before the state.
            if(methods) capturestdout([] { LogicSystem::clear(); });
            return logs;
        }

        // Both maps of one kind of NAME: what each entry's call logged.
        std::vector<std::string> run(const std::string &name, int kind)
        {
            std::vector<std::string> logs = run(name, kind, false), methods = run(name, kind, true);
            for(size_t i = 0; i < logs.size(); i++) logs[i] += methods[i];
            return logs;
        }
    };

    bool refused(const std::string &log, const std::string &name)
    {
        return log.find(name + " is not available") != std::string::npos || log.find(name + " is only available") != std::string::npos;
    }

    TEST_F(HookGate, EveryWithheldBindingAMapLeavesInAnEntryIsRefusedAndLogged)
    {
        std::vector<std::string> names = withheldnames();
        // Every withheld name but savemap and savecurrentmap, which neither
        // program registers, is a binding of both.
        ASSERT_EQ(names.size(), 25u);
        std::set<std::string> before = filesunder(home.path);
        // Were the gate open, quit would end the test: a first round runs
        // in a process of its own.
        ASSERT_TRUE(childprocess::completes([&] {
            for(const std::string &name : names) for(int kind = 0; kind < 3; kind++) run(name, kind);
        }, 600));
        std::vector<entry> all = entries();
        for(const std::string &name : names)
            for(int kind = 0; kind < 3; kind++)
            {
                std::vector<std::string> logs = run(name, kind);
                for(size_t i = 0; i < all.size(); i++)
                {
                    if(!tried(all[i], kind)) continue;
                    SCOPED_TRACE(name + " " + KINDS[kind] + " in " + (all[i].table ? all[i].table : "_G") + "." + all[i].key);
                    EXPECT_TRUE(refused(logs[i], name)) << logs[i];
                }
            }
        EXPECT_EQ(filesunder(home.path), [&] { std::set<std::string> s = before; s.insert("data"); s.insert("data/base");
                                              s.insert("data/base/hooked"); s.insert("data/base/hooked/map.lua"); return s; }());
    }
}
