// The script host: the program's one Lua 5.1 state and the handle through
// which native code touches it, the CAPI registry of native functions, and
// the macro every binding family uses to define its functions.
//
// A lua_Engine is either the owning handle (lua::engine, which creates and
// closes the state) or a short-lived per-call handle over the state of a
// running binding. Both use the same stack operations; the per-call handle
// remembers the stack height at entry so the dispatcher can tell how many
// results the binding pushed.
#ifndef KORVEX_KX_LUA_H
#define KORVEX_KX_LUA_H

#include "cube.h"
#include "kx_lua_gate.h"
#include "registrations.h"

extern "C"
{
#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>
}

struct CLogicEntity;

namespace lua
{
    class lua_Engine;

    // A native function offered to scripts. Its results are the values it
    // leaves pushed on the stack of the handle it is given. The handle is
    // the dispatcher's own, lent for the call.
    typedef void (*lua_Binding)(lua_Engine &);

    // One registration; a table of them ends with a record whose name is null.
    struct LE_reg
    {
        const char *n;
        lua_Binding f;
    };

    class lua_Engine
    {
    public:
        lua_Engine();
        explicit lua_Engine(lua_State *state);
        // Inline: the dispatcher makes and drops a per-call handle on every
        // script call, and only the owning handle has anything to close.
        ~lua_Engine() { if(m_version) destroy(); }

        lua_Engine &create();
        // The owning handle closes the state (-1); a per-call handle tells
        // how many values were pushed above the height it began at.
        int destroy() { return m_hashandle && m_retcount >= 0 ? lua_gettop(m_handle) - m_retcount : close(); }
        bool hashandle() const { return m_hashandle; }
        // The state operated on, for the script host's own parts.
        lua_State *state() const { return m_handle; }

        // Stack.
        lua_Engine &push_index(int i);
        lua_Engine &push(int v);
        lua_Engine &push(double v);
        lua_Engine &push(float v);
        lua_Engine &push(bool v);
        lua_Engine &push(const char *v);
        // A text of len bytes, NUL bytes included.
        lua_Engine &push(const char *v, size_t len);
        lua_Engine &push(const vec &v);
        lua_Engine &push(const vec4 &v);
        lua_Engine &push();
        lua_Engine &shift();
        lua_Engine &pop(int n);
        int gettop();
        // Pops whatever lies above the height top (what a call left behind).
        lua_Engine &popto(int top);

        // Globals and tables. The table operations work on the table on top
        // of the stack.
        lua_Engine &getg(const char *name);
        lua_Engine &setg();
        lua_Engine &t_new();
        lua_Engine &t_set();
        template<typename K, typename V> lua_Engine &t_set(K key, V value)
        {
            if(!m_hashandle) return *this;
            push(key);
            push(value);
            return t_set();
        }
        lua_Engine &t_getraw(int key);
        lua_Engine &t_getraw(const char *key);
        template<typename T, typename K> T t_get(K key)
        {
            if(!m_hashandle) return T();
            t_getraw(key);
            T v = get<T>(-1);
            pop(1);
            return v;
        }
        template<typename T, typename K> T t_get(K key, T def)
        {
            if(!m_hashandle) return def;
            t_getraw(key);
            T v = get<T>(-1, def);
            pop(1);
            return v;
        }
        bool t_next(int i);

        // Running code. Results of a chunk stay on the stack; on failure the
        // error message is left on top instead.
        bool load(const char *text, bool report = true, onbehalf who = onbehalf::program);
        bool loadf(const char *path, bool report = true, onbehalf who = onbehalf::program);
        // A chunk runs with the rights of whom it is run for (kx_lua_gate.h):
        // the user's own action, a hook, or by default what already runs.
        bool exec(const char *text, bool report = true, onbehalf who = onbehalf::program);
        bool execf(const char *path, bool report = true, onbehalf who = onbehalf::program);
        // The same for chunks run only for what they do: whatever they leave
        // on the stack, results or error message, is popped.
        bool exec_discard(const char *text, bool report = true, onbehalf who = onbehalf::program);
        bool execf_discard(const char *path, bool report = true, onbehalf who = onbehalf::program);
        // A text the engine keeps to run later keeps the rights it was
        // handed over under (kx_lua_gate.h): textrights when it is handed
        // over, exec_as with them when it runs; its results are popped.
        int textrights();
        bool exec_as(const char *text, int rights, bool report = true);
        const char *geterror();
        const char *geterror_last();
        lua_Engine &call(int nargs, int nresults, onbehalf who = onbehalf::program);
        lua_Engine &call() { return call(-1, -1); }
        // The same call, telling whether it ran without error (a failure is
        // logged and leaves its message in place of the results).
        bool pcall(int nargs, int nresults, onbehalf who = onbehalf::program);
        // The same for the hook table.function (a global when table is
        // null) that the engine calls at every frame or slice: it runs with
        // the frame's budget, and a hook stopped at it too often within a
        // few seconds (kx_lua_framehooks.h) is not called (false, the
        // function and arguments left in place) until another map's script
        // runs; what it failed with is logged once, then counted.
        bool framecall(const char *table, const char *function, int nargs, int nresults, onbehalf who = onbehalf::map);
        // Whether the last call made outside any other was stopped for
        // running past its budget (false while a call runs), and whose
        // script the stop named (" of map NAME", or ""); how many maps'
        // scripts have run in this state: what the server's record of the
        // hooks its peers' messages run needs (fpsgame/peerhooks.h).
        bool stoppedatbudget();
        const char *stopauthor();
        int mapsrun();

        // Registry references.
        int ref();
        int ref_keep_stack();
        lua_Engine &getref(int r);
        lua_Engine &unref(int r);

        // Script errors. Inside a script call they do not return to the
        // caller; when native code calls them outside any script call there
        // is nothing to unwind to, so they log and return.
        void error(const char *message);
        void typeerror(int n, const char *expected);

        template<typename T> bool is(int i);
        template<typename T> T get(int i);
        template<typename T> T get(int i, T def);

        // Building the script-visible world.
        lua_Engine &bind();
        lua_Engine &setup_namespace(const char *name, const LE_reg *records);
        lua_Engine &setup_module(const char *name, bool istest = false);

    private:
        lua_State *m_handle;
        int m_retcount;
        bool m_hashandle;
        bool m_runtests;
        bool m_rantests;
        const char *m_scriptdir;
        const char *m_version;
        const char *m_lasterror;
        // Whether the last protected call failed because a stop signal cut
        // it short: the program is stopping, which is no script error.
        bool m_stopasked;

        int close();
        bool absent(int i) { return argtype(i) == LUA_TNONE; }
        inline int argtype(int i);
        inline bool numberarg(int i, const char *expected);
        bool toplevel();
        bool callable(int &nargs);
        void keeperror(bool report, const char *fmt);
        bool run(bool report, onbehalf who);
        void guardedget();
        void guardedset(int table);
        void openlibs();
        int protectedcall(int nargs, int nresults, onbehalf who = onbehalf::program);
    };

    template<> int *lua_Engine::get<int *>(int i);
    template<> float *lua_Engine::get<float *>(int i);
    template<> double *lua_Engine::get<double *>(int i);
    template<> CLogicEntity *lua_Engine::get<CLogicEntity *>(int i);

    // The owning handle of the program's script state.
    extern lua_Engine engine;

    // Every binding in registration order; bind() closes it with a null record.
    extern vector<LE_reg> CAPI;
    bool addcommand(LE_reg record);

    // The model formats' own namespaces, null-terminated; the model code
    // defines them with its commands.
    extern LE_reg objbinds[];
    extern LE_reg md5binds[];
    extern LE_reg iqmbinds[];
    extern LE_reg smdbinds[];

    // The engine side of a script entity by unique id, or null (defined by
    // the logic-entity registry).
    CLogicEntity *findlogicentity(int uniqueid);

    static inline void logcall(const char *name)
    {
        if(logger::should_log(logger::INFO)) logger::log(logger::INFO, "Registering Lua function: %s\r\n", name);
    }
}

// Every binding reads its arguments on every call and most push a result,
// so the readers and the plain pushes are inline.
#include "kx_lua_readers.h"
#include "kx_lua_pushes.h"

// Defines the binding CAPI.name: the function lua_binds::_bind_name and its
// registration flag lua_binds::__dummy_name. The braces that follow are the
// body; it sees the per-call handle as e. Every call is logged at INFO first.
// Bindings are registered in the order kx_lua_capi.cpp includes the family
// headers, so a binding is defined only in a family header. A name that is
// taken already is refused (registrations.h).
#define LUA_BIND(name) \
    namespace lua_binds \
    { \
        void _bind_##name(lua::lua_Engine &e); \
        bool __dummy_##name = registrations::note("script function", #name, __FILE__, __LINE__) && \
                              lua::addcommand(lua::LE_reg { #name, _bind_##name }); \
    } \
    static void _body_##name(lua::lua_Engine &e); \
    void lua_binds::_bind_##name(lua::lua_Engine &e) { lua::logcall(#name); _body_##name(e); } \
    static void _body_##name(lua::lua_Engine &e)

// A binding whose first argument is an entity table: the body also sees the
// entity as self (a script error has already been raised when there is none).
#define LUA_BIND_LE(name) \
    static void _le_body_##name(lua::lua_Engine &e, CLogicEntity *self); \
    LUA_BIND(name) \
    { \
        if(logger::should_log(logger::INFO)) logger::log(logger::INFO, "Registering Lua CLogicEntity function: %s\r\n", #name); \
        CLogicEntity *self = e.get<CLogicEntity *>(1); \
        if(self) _le_body_##name(e, self); \
    } \
    static void _le_body_##name(lua::lua_Engine &e, CLogicEntity *self)

// A binding that one program registers under the other's name and that only
// logs its call.
#define LUA_BIND_STUB(name) LUA_BIND(name) {}

#endif
