// The script state: its creation and binding, the stack and table
// operations, running code, registry references and script errors. The
// argument readers live in kx_lua_readers.h and kx_lua_readers.cpp.
//
// Native code calls into the state from two places: from inside a binding,
// where a script error unwinds to the script's protected call, and from the
// engine's top level, where no script is running and an error would have
// nothing to unwind to (Lua would end the program). Every operation that can
// raise on script-made values therefore takes a protected path at the top
// level, and the error is logged instead.
#include "kx_lua.h"
#include "platform.h"
#include "kx_lua_budget.h"
#include "kx_lua_counted.h"
#include "kx_lua_finalizers.h"
#include "kx_lua_framehooks.h"
#include "kx_lua_gate.h"
#include "kx_lua_patterns.h"
#include "kx_lua_sandbox.h"

namespace lua
{
    lua_Engine engine;

    // One text for the most recent failure of the program's one state, so that
    // a handle's last error stays readable after the message is popped and
    // copying a handle never duplicates ownership.
    static char lasterror[4096];

    static const char *const SCRIPTDIR = "data/library/core/";
    static const char *const VERSION = "0.0.5";

    lua_Engine::lua_Engine()
        : m_handle(nullptr), m_retcount(-1), m_hashandle(false), m_runtests(false), m_rantests(false),
          m_scriptdir(SCRIPTDIR), m_version("0.0"), m_lasterror(nullptr), m_stopasked(false)
    {
    }

    lua_Engine::lua_Engine(lua_State *state)
        : m_handle(state), m_retcount(lua_gettop(state)), m_hashandle(true), m_runtests(false), m_rantests(false),
          m_scriptdir(nullptr), m_version(nullptr), m_lasterror(nullptr), m_stopasked(false)
    {
    }

    lua_Engine &lua_Engine::create()
    {
        if(m_hashandle) return *this;
        logger::log(logger::DEBUG, "Creating lua_Engine state handler.\n");
        m_handle = budget::newstate();
        if(!m_handle)
        {
            logger::log(logger::ERROR, "Handler creation failed: cannot make a Lua state.\n");
            return *this;
        }
        m_hashandle = true;
        logger::log(logger::DEBUG, "Handler created properly, finalizing.\n");
        m_version = VERSION;
        openlibs();
        bind();
        logger::log(logger::DEBUG, "Handler creation went properly.\n");
        return *this;
    }

    int lua_Engine::close()
    {
        if(!m_hashandle) return -1;
        logger::log(logger::DEBUG, "Destroying lua_Engine class and its handler.\n");
        // What the scripts left to collect runs only through their
        // finalizers, each within a budget of its own (kx_lua_finalizers.h).
        lua_close(m_handle);
        m_handle = nullptr;
        m_hashandle = false;
        return -1;
    }

    void lua_Engine::openlibs()
    {
        static const lua_CFunction libs[] = { luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_package, luaopen_debug };
        for(lua_CFunction lib : libs)
        {
            lua_pushcfunction(m_handle, lib);
            lua_call(m_handle, 0, 0);
        }
        patterns::install(m_handle);
        counted::install(m_handle);
        finalizers::install(m_handle);
        sandbox::install(m_handle);
        gate::install(m_handle);
        budget::install(m_handle);
    }

    // The dispatcher of a CAPI closure, whose one upvalue is the binding's
    // record. Nearly every call a script makes is to an open binding, which
    // never asks who is calling; a withheld binding asks the gate first,
    // as the copy it is (the program's, or the library's).
    enum gating { OPEN, USERS, LIBRARYS };
    template<gating gated> static int dispatch(lua_State *state)
    {
        const LE_reg *r = (const LE_reg *)lua_touserdata(state, lua_upvalueindex(1));
        if(!r || !r->f) return luaL_error(state, "not a native function");
        budget::atbinding(state);
        if(gated != OPEN) gate::admit(state, gated == USERS ? gate::USERCOPY : gate::LIBRARYCOPY, r->n);
        lua_Engine e(state);
        r->f(e);
        // Lua takes a negative count for a yield and silently abandons the
        // calling chunk: a binding that took its arguments off the stack
        // returns what it left instead.
        int results = e.destroy();
        return results >= 0 ? results : lua_gettop(state);
    }

    static bool isdispatcher(lua_CFunction f)
    {
        return f == dispatch<OPEN> || f == dispatch<USERS> || f == dispatch<LIBRARYS>;
    }

    static void pushbinding(lua_State *state, const LE_reg *r, gating gated)
    {
        lua_pushlightuserdata(state, (void *)r);
        lua_pushcclosure(state, gated == USERS ? dispatch<USERS> : gated == LIBRARYS ? dispatch<LIBRARYS> : dispatch<OPEN>, 1);
    }

    // The library's own copies of the withheld bindings become its
    // environment's.
    static void makelibrarycopies(lua_State *state, const LE_reg *records)
    {
        lua_newtable(state);
        for(const LE_reg *r = records; r->n; r++)
        {
            if(!deniedtomaps(r->n)) continue;
            pushbinding(state, r, LIBRARYS);
            lua_setfield(state, -2, r->n);
        }
        gate::makelibraryenv(state);
    }

    lua_Engine &lua_Engine::bind()
    {
        if(!m_hashandle) return *this;
        logger::log(logger::DEBUG, "Setting up lua engine embedding\n");
        m_runtests = false;

        if(CAPI.empty() || CAPI.last().n) CAPI.add(LE_reg { nullptr, nullptr });
        setup_namespace("CAPI", CAPI.getbuf());
        makelibrarycopies(m_handle, CAPI.getbuf());
        t_set("INFO", logger::INFO);
        t_set("DEBUG", logger::DEBUG);
        t_set("WARNING", logger::WARNING);
        t_set("ERROR", logger::ERROR);
        pop(1);

        setup_namespace("obj", objbinds);
        setup_namespace("md5", md5binds);
        setup_namespace("iqm", iqmbinds);
        setup_namespace("smd", smdbinds);
        pop(4);

#ifdef CLIENT
        const bool client = true;
#else
        const bool client = false;
#endif
        push("run_tests").push(m_runtests).setg();
        push("CLIENT").push(client).setg();
        push("SERVER").push(!client).setg();
        push("VERSION").push(m_version).setg();

        setup_module("init");
        return *this;
    }

    lua_Engine &lua_Engine::setup_namespace(const char *name, const LE_reg *records)
    {
        if(!m_hashandle) return *this;
        logger::log(logger::DEBUG, "Setting up Lua embed namespace \"%s\"\n", name);
        int size = 0;
        while(records[size].n) size++;
        logger::log(logger::DEBUG, "Future namespace size: %i\n", size);

        logger::log(logger::DEBUG, "Trying to get if the embed namespace is already registered.\n");
        luaL_findtable(m_handle, LUA_REGISTRYINDEX, "_LOADED", 1);
        lua_getfield(m_handle, -1, name);
        if(!lua_istable(m_handle, -1))
        {
            logger::log(logger::DEBUG, "Namespace not found in _LOADED, trying global variable.\n");
            lua_pop(m_handle, 1);
            lua_getglobal(m_handle, name);
            if(lua_isnil(m_handle, -1))
            {
                lua_pop(m_handle, 1);
                lua_createtable(m_handle, 0, size);
                lua_pushvalue(m_handle, -1);
                lua_setglobal(m_handle, name);
            }
            else if(!lua_istable(m_handle, -1))
            {
                lua_pop(m_handle, 2);
                defformatstring(msg)("name conflict for module %s", name);
                error(msg);
                // Only reached outside a script call: the caller still finds
                // one value where the table would be.
                lua_pushnil(m_handle);
                return *this;
            }
            logger::log(logger::DEBUG, "pushing the namespace into _LOADED.\n");
            lua_pushvalue(m_handle, -1);
            lua_setfield(m_handle, -3, name);
        }
        lua_remove(m_handle, -2);

        logger::log(logger::DEBUG, "Registering functions into namespace.\n");
        for(const LE_reg *r = records; r->n; r++)
        {
            logger::log(logger::INFO, "Registering: %s\n", r->n);
            pushbinding(m_handle, r, deniedtomaps(r->n) ? USERS : OPEN);
            lua_setfield(m_handle, -2, r->n);
        }
        logger::log(logger::DEBUG, "Namespace \"%s\" registration went properly, leaving on stack.\n", name);
        return *this;
    }

    lua_Engine &lua_Engine::setup_module(const char *name, bool istest)
    {
        if(!m_hashandle) return *this;
        logger::log(logger::DEBUG, "Setting up module: %s%s.lua\n", m_scriptdir, name);
        defformatstring(file)("%s%s.lua", m_scriptdir, name);
        int top = gettop();
        if(loadf(file, true))
        {
            gate::libraryfunction(m_handle);
            run(true, onbehalf::program);
        }
        popto(top);
        return *this;
    }

    // ------------------------------------------------------------------------
    // Stack

    // No function is running: nothing would catch a script error raised now.
    bool lua_Engine::toplevel()
    {
        lua_Debug ar;
        return !lua_getstack(m_handle, 0, &ar);
    }

    lua_Engine &lua_Engine::push_index(int i)
    {
        if(!m_hashandle) return *this;
        if(absent(i)) lua_pushnil(m_handle);
        else lua_pushvalue(m_handle, i);
        return *this;
    }

    lua_Engine &lua_Engine::push(const char *v)
    {
        if(!m_hashandle) return *this;
        if(v) lua_pushstring(m_handle, v);
        else lua_pushnil(m_handle);
        return *this;
    }

    lua_Engine &lua_Engine::push(const char *v, size_t len)
    {
        if(!m_hashandle) return *this;
        if(v) lua_pushlstring(m_handle, v, len);
        else lua_pushnil(m_handle);
        return *this;
    }

    // Script vectors are made by the library's math.vec3 and math.vec4.
    static void pushvectormaker(lua_Engine &e, const char *maker)
    {
        e.getg("math");
        e.t_getraw(maker);
        e.shift().pop(1);
    }

    lua_Engine &lua_Engine::push(const vec &v)
    {
        if(!m_hashandle) return *this;
        pushvectormaker(*this, "vec3");
        push(v.x).push(v.y).push(v.z);
        return call(3, 1, onbehalf::map);
    }

    lua_Engine &lua_Engine::push(const vec4 &v)
    {
        if(!m_hashandle) return *this;
        pushvectormaker(*this, "vec4");
        push(v.x).push(v.y).push(v.z).push(v.w);
        return call(4, 1, onbehalf::map);
    }

    lua_Engine &lua_Engine::shift()
    {
        if(m_hashandle && lua_gettop(m_handle) >= 2) lua_insert(m_handle, -2);
        return *this;
    }

    lua_Engine &lua_Engine::pop(int n)
    {
        if(!m_hashandle) return *this;
        int top = lua_gettop(m_handle);
        lua_settop(m_handle, n <= 0 || n >= top ? 0 : top - n);
        return *this;
    }

    int lua_Engine::gettop()
    {
        return m_hashandle ? lua_gettop(m_handle) : 0;
    }

    lua_Engine &lua_Engine::popto(int top)
    {
        if(m_hashandle && top >= 0 && lua_gettop(m_handle) > top) lua_settop(m_handle, top);
        return *this;
    }

    // ------------------------------------------------------------------------
    // Globals and tables

    static int l_gettable(lua_State *state)
    {
        lua_gettable(state, 1);
        return 1;
    }

    static int l_settable(lua_State *state)
    {
        lua_settable(state, 1);
        return 0;
    }

    // table[key] with the table below the key on top; the key is replaced by
    // the value. Outside a script call a failed lookup gives nil and is logged.
    void lua_Engine::guardedget()
    {
        if(!toplevel())
        {
            lua_gettable(m_handle, -2);
            return;
        }
        lua_pushcfunction(m_handle, l_gettable);
        lua_pushvalue(m_handle, -3);
        lua_pushvalue(m_handle, -3);
        if(protectedcall(2, 1))
        {
            keeperror(true, "%s\n");
            lua_pop(m_handle, 1);
            lua_pushnil(m_handle);
        }
        lua_remove(m_handle, -2);
    }

    // table[key] = value with key and value on top and the table at index
    // table; both are popped.
    void lua_Engine::guardedset(int table)
    {
        if(!toplevel())
        {
            lua_settable(m_handle, table);
            return;
        }
        lua_pushcfunction(m_handle, l_settable);
        lua_pushvalue(m_handle, table < 0 && table > LUA_REGISTRYINDEX ? table - 1 : table);
        lua_pushvalue(m_handle, -4);
        lua_pushvalue(m_handle, -4);
        if(protectedcall(3, 0))
        {
            keeperror(true, "%s\n");
            lua_pop(m_handle, 1);
        }
        lua_pop(m_handle, 2);
    }

    lua_Engine &lua_Engine::getg(const char *name)
    {
        if(!m_hashandle) return *this;
        lua_pushvalue(m_handle, LUA_GLOBALSINDEX);
        lua_pushstring(m_handle, name);
        guardedget();
        lua_remove(m_handle, -2);
        return *this;
    }

    lua_Engine &lua_Engine::setg()
    {
        if(m_hashandle && lua_gettop(m_handle) >= 2) guardedset(LUA_GLOBALSINDEX);
        return *this;
    }

    lua_Engine &lua_Engine::t_new()
    {
        if(m_hashandle) lua_newtable(m_handle);
        return *this;
    }

    lua_Engine &lua_Engine::t_set()
    {
        if(m_hashandle && lua_gettop(m_handle) >= 3) guardedset(-3);
        return *this;
    }

    lua_Engine &lua_Engine::t_getraw(int key)
    {
        if(!m_hashandle || !lua_gettop(m_handle)) return *this;
        lua_pushinteger(m_handle, key);
        guardedget();
        return *this;
    }

    lua_Engine &lua_Engine::t_getraw(const char *key)
    {
        if(!m_hashandle || !lua_gettop(m_handle)) return *this;
        lua_pushstring(m_handle, key);
        guardedget();
        return *this;
    }

    bool lua_Engine::t_next(int i)
    {
        if(!m_hashandle || !lua_istable(m_handle, i)) return false;
        return lua_next(m_handle, i) != 0;
    }

    // ------------------------------------------------------------------------
    // Running code

    void lua_Engine::keeperror(bool report, const char *fmt)
    {
        copystring(lasterror, geterror(), sizeof(lasterror));
        m_lasterror = lasterror;
        if(report) logger::log(m_stopasked ? logger::WARNING : logger::ERROR, fmt, lasterror);
        m_stopasked = false;
    }

    bool lua_Engine::load(const char *text, bool report, onbehalf who)
    {
        if(!m_hashandle) return false;
        if(!text) text = "";
        if(!sandbox::loadtext(m_handle, text, strlen(text), text, who == onbehalf::user)) return true;
        keeperror(report, "%s");
        return false;
    }

    // The first bytes of a file tell a precompiled chunk (after a first line
    // starting with '#', which the loader skips).
    static bool precompiledfile(const char *file)
    {
        FILE *f = fopen(file, "rb");
        if(!f) return false;
        int c = fgetc(f);
        if(c == '#')
        {
            while((c = fgetc(f)) != EOF && c != '\n');
            if(c == '\n') c = fgetc(f);
        }
        fclose(f);
        return c == LUA_SIGNATURE[0];
    }

    // Lua opens the file itself, so the engine's backslash paths become the
    // system's here; a missing name must not fall through to standard input.
    bool lua_Engine::loadf(const char *path, bool report, onbehalf who)
    {
        if(!m_hashandle) return false;
        char native[2 * MAXSTRLEN];
        const char *file = path && *path ? platform::nativepath(path, native, sizeof(native)) : nullptr;
        if(!file) lua_pushfstring(m_handle, "cannot open script %s", path ? path : "(no name)");
        else if(precompiledfile(file)) lua_pushfstring(m_handle, "%s: precompiled chunks are not accepted", path);
        else if(!luaL_loadfile(m_handle, file) && gate::adopt(m_handle, who == onbehalf::user)) return true;
        keeperror(report, "%s");
        return false;
    }

    // Lua's own message for an error of memory.
    static bool memoryerror(lua_State *state)
    {
        const char *message = lua_tostring(state, -1);
        return message && !strcmp(message, "not enough memory");
    }

    // Every protected call into the scripts counts against the budget, and
    // runs with the rights of whom it is made for. A copy of the function
    // stays below it: a call past its memory whose error reaches here has
    // no script left to ask who ran it.
    int lua_Engine::protectedcall(int nargs, int nresults, onbehalf who)
    {
        int function = lua_gettop(m_handle) - nargs;
        lua_pushvalue(m_handle, function);
        lua_insert(m_handle, function);
        nargs = gate::prepare(m_handle, nargs, who);
        budget::call counted(m_handle, who != onbehalf::map);
        int failed = lua_pcall(m_handle, nargs, nresults, 0);
        if(failed && budget::now.cause == budget::OUTOFMEMORY && memoryerror(m_handle))
        {
            lua_pop(m_handle, 1);
            budget::pushstop(m_handle, function, who == onbehalf::map);
        }
        lua_remove(m_handle, function);
        m_stopasked = failed && budget::now.cause == budget::SIGNALLED;
        return failed;
    }

    // Runs the chunk on top with no arguments, keeping all its results.
    bool lua_Engine::run(bool report, onbehalf who)
    {
        if(!protectedcall(0, LUA_MULTRET, who)) return true;
        keeperror(report, "%s\n");
        return false;
    }

    bool lua_Engine::exec(const char *text, bool report, onbehalf who)
    {
        return load(text, report, who) && run(report, who);
    }

    bool lua_Engine::execf(const char *path, bool report, onbehalf who)
    {
        return loadf(path, report, who) && run(report, who);
    }

    bool lua_Engine::exec_discard(const char *text, bool report, onbehalf who)
    {
        int top = gettop();
        bool ok = exec(text, report, who);
        popto(top);
        return ok;
    }

    bool lua_Engine::execf_discard(const char *path, bool report, onbehalf who)
    {
        int top = gettop();
        bool ok = execf(path, report, who);
        popto(top);
        return ok;
    }

    int lua_Engine::textrights()
    {
        return m_hashandle ? gate::textrights(m_handle) : gate::PROGRAMSTEXT;
    }

    // Compiles the text given and runs it: called through a runner, both
    // happen with the runner's rights on the call chain.
    static int l_compileandrun(lua_State *state)
    {
        size_t len;
        const char *text = lua_tolstring(state, 1, &len);
        if(sandbox::loadtext(state, text, len, text)) return lua_error(state);
        lua_replace(state, 1);
        lua_call(state, 0, LUA_MULTRET);
        return lua_gettop(state);
    }

    bool lua_Engine::exec_as(const char *text, int rights, bool report)
    {
        if(!m_hashandle) return false;
        int top = gettop();
        bool ran;
        if(gate::pushrunner(m_handle, rights))
        {
            lua_pushcfunction(m_handle, l_compileandrun);
            push(text ? text : "");
            ran = !protectedcall(2, 0);
            if(!ran) keeperror(report, "%s\n");
        }
        // Handed over before any map's script ran: the program's own.
        else if((ran = load(text, report)))
        {
            gate::libraryfunction(m_handle);
            ran = run(report, onbehalf::program);
        }
        popto(top);
        return ran;
    }

    const char *lua_Engine::geterror()
    {
        if(!m_hashandle || absent(-1) || !lua_isstring(m_handle, -1)) return "Unknown Lua error";
        return lua_tostring(m_handle, -1);
    }

    const char *lua_Engine::geterror_last()
    {
        return m_hashandle ? m_lasterror : nullptr;
    }

    // The number of arguments of a call of the function below them (all the
    // stack above the function at 1 for a negative count); false, logged,
    // when there is no function below.
    bool lua_Engine::callable(int &nargs)
    {
        int top = lua_gettop(m_handle);
        if(nargs < 0) nargs = top - 1;
        if(nargs >= 0 && nargs < top) return true;
        logger::log(logger::ERROR, "No function to call below %d arguments.\n", nargs);
        return false;
    }

    bool lua_Engine::pcall(int nargs, int nresults, onbehalf who)
    {
        if(!m_hashandle || !callable(nargs)) return false;
        if(!protectedcall(nargs, nresults < 0 ? LUA_MULTRET : nresults, who)) return true;
        keeperror(true, "%s\n");
        return false;
    }

    // The frame hooks tell how their calls end, and log what fails as the
    // frame hook's record says (a failure repeated every frame once).
    bool lua_Engine::framecall(const char *table, const char *function, int nargs, int nresults, onbehalf who)
    {
        if(!m_hashandle || !framehooks::on(table, function)) return false;
        // Made inside another call, it shares that call's budget, and its
        // stop is that call's.
        if(budget::now.depth) return pcall(nargs, nresults, who);
        budget::perframe frame;
        if(!callable(nargs)) return false;
        if(!protectedcall(nargs, nresults < 0 ? LUA_MULTRET : nresults, who))
        {
            framehooks::ended(table, function, false, nullptr, false);
            return true;
        }
        bool stopasked = m_stopasked;
        keeperror(false, "");
        framehooks::ended(table, function, budget::overranlast(), lasterror, stopasked);
        return false;
    }

    lua_Engine &lua_Engine::call(int nargs, int nresults, onbehalf who)
    {
        pcall(nargs, nresults, who);
        return *this;
    }

    // ------------------------------------------------------------------------
    // Registry references: slot 0 heads the list of released numbers, each
    // released slot holding the next one, so the last released is reused first.

    enum { FREELIST = 0, NOREF = -1 };

    int lua_Engine::ref()
    {
        if(!m_hashandle) return 0;
        if(absent(-1) || lua_isnil(m_handle, -1))
        {
            if(!absent(-1)) lua_pop(m_handle, 1);
            return NOREF;
        }
        // Kept to be called later: a function keeps the rights it was
        // handed over under.
        gate::keeprights(m_handle);
        lua_rawgeti(m_handle, LUA_REGISTRYINDEX, FREELIST);
        int r = (int)lua_tointeger(m_handle, -1);
        lua_pop(m_handle, 1);
        if(r)
        {
            lua_rawgeti(m_handle, LUA_REGISTRYINDEX, r);
            lua_rawseti(m_handle, LUA_REGISTRYINDEX, FREELIST);
        }
        else r = (int)lua_objlen(m_handle, LUA_REGISTRYINDEX) + 1;
        lua_rawseti(m_handle, LUA_REGISTRYINDEX, r);
        return r;
    }

    int lua_Engine::ref_keep_stack()
    {
        int r = ref();
        getref(r);
        return r;
    }

    lua_Engine &lua_Engine::getref(int r)
    {
        if(m_hashandle) lua_rawgeti(m_handle, LUA_REGISTRYINDEX, r);
        return *this;
    }

    lua_Engine &lua_Engine::unref(int r)
    {
        // 0 is the list head itself: releasing it would lose the list.
        if(!m_hashandle || r <= FREELIST) return *this;
        lua_rawgeti(m_handle, LUA_REGISTRYINDEX, FREELIST);
        lua_rawseti(m_handle, LUA_REGISTRYINDEX, r);
        lua_pushinteger(m_handle, r);
        lua_rawseti(m_handle, LUA_REGISTRYINDEX, FREELIST);
        return *this;
    }

    // ------------------------------------------------------------------------
    // Script errors

    void lua_Engine::error(const char *message)
    {
        if(!m_hashandle) return;
        lua_Debug ar;
        if(lua_getstack(m_handle, 1, &ar) && lua_getinfo(m_handle, "Sl", &ar) && ar.currentline > 0)
            lua_pushfstring(m_handle, "%s:%d: %s", ar.short_src, ar.currentline, message);
        else lua_pushstring(m_handle, message);
        logger::log(logger::ERROR, "%s\n", lua_tostring(m_handle, -1));
        if(toplevel())
        {
            copystring(lasterror, lua_tostring(m_handle, -1), sizeof(lasterror));
            m_lasterror = lasterror;
            lua_pop(m_handle, 1);
            return;
        }
        lua_error(m_handle);
    }

    // The script name of the binding running at ar (level 0), for a call
    // that does not name it (through pcall, or from native code).
    static const char *bindingname(lua_State *state, lua_Debug &ar)
    {
        const char *name = "?";
        if(!lua_getinfo(state, "f", &ar)) return name;
        if(isdispatcher(lua_tocfunction(state, -1)) && lua_getupvalue(state, -1, 1))
        {
            const LE_reg *r = (const LE_reg *)lua_touserdata(state, -1);
            if(r && r->n) name = r->n;
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
        return name;
    }

    void lua_Engine::typeerror(int n, const char *expected)
    {
        if(!m_hashandle) return;
        defformatstring(what)("%s expected, got %s", expected, lua_typename(m_handle, argtype(n)));
        string msg;
        lua_Debug ar;
        if(!lua_getstack(m_handle, 0, &ar)) formatstring(msg)("bad argument #%i (%s)", n, what);
        else
        {
            lua_getinfo(m_handle, "n", &ar);
            const char *fname = ar.name ? ar.name : bindingname(m_handle, ar);
            if(ar.namewhat && !strcmp(ar.namewhat, "method"))
            {
                if(n == 1)
                {
                    formatstring(msg)("calling %s on bad self (%s)", fname, what);
                    error(msg);
                    return;
                }
                n--;
            }
            formatstring(msg)("bad argument #%i to %s (%s)", n, fname, what);
        }
        error(msg);
    }

    bool lua_Engine::stoppedatbudget()
    {
        return budget::now.depth == 0 && budget::overranlast();
    }

    int lua_Engine::mapsrun()
    {
        return gate::mapsrun();
    }

    const char *lua_Engine::stopauthor()
    {
        return budget::lastauthor();
    }
}
