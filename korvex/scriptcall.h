// Calls from the engine into script tables. Each is a protected call that
// leaves the script stack as it found it, whatever the script does; without
// a script state nothing is called and every result reads as neutral.
#ifndef KORVEX_SCRIPTCALL_H
#define KORVEX_SCRIPTCALL_H

#include "kx_lua.h"

// The script tables the engine calls into.
#define STORE "entity_store"
#define CLASSES "entity_classes"
#define GUI "gui"

// One call of table.function(args...), or of the global function when table
// is null: push the arguments with arg(), then run(); the results stay
// readable through the result readers until the call object goes out of
// scope. A map may have set whatever the engine calls here, so the call
// runs with the rights of the map whose script ran last (kx_lua_gate.h);
// the few calls that show the program's own windows say so.
class scriptcall
{
public:
    scriptcall(const char *table, const char *function, lua::onbehalf who = lua::onbehalf::map)
        : top(lua::engine.gettop()), nargs(0), who(who), table(table), function(function)
    {
        if(table) lua::engine.getg(table).t_getraw(function);
        else lua::engine.getg(function).push().shift();
    }
    // A method call, table:method(args...), on the table a registry
    // reference holds: the table is already the first argument.
    scriptcall(int ref, const char *method)
        : top(lua::engine.gettop()), nargs(0), who(lua::onbehalf::map), table("entity"), function(method)
    {
        lua::engine.getref(ref).t_getraw(method);
        argref(ref);
    }
    ~scriptcall() { lua::engine.popto(top); }
    scriptcall(const scriptcall &) = delete;
    scriptcall &operator=(const scriptcall &) = delete;

    template<class T> scriptcall &arg(T v) { lua::engine.push(v); nargs++; return *this; }
    scriptcall &argref(int ref) { lua::engine.getref(ref); nargs++; return *this; }

    // Pushes a new table as the next argument; fill it with lua::engine.t_set.
    scriptcall &argtable() { lua::engine.t_new(); nargs++; return *this; }

    // Marks a call the engine makes at every frame or slice: it gets the
    // frame's budget and is switched off once it overran too often
    // (kx_lua_framehooks.h).
    scriptcall &perframe() { frame = true; return *this; }

    bool run(int nresults)
    {
        if(!lua::engine.hashandle()) return false;
        results = nresults;
        if(frame) return ok = lua::engine.framecall(table, function, nargs, nresults, who);
        return ok = lua::engine.pcall(nargs, nresults, who);
    }

    // Result i (1 for the first) when it is a text, or a number, which
    // reads as one; null after a failed or absent call and for any other
    // kind, which the plain reader would answer with a script error.
    const char *resulttext(int i = 1)
    {
        if(!ok || i > results || !lua::engine.is<const char *>(top + 1 + i)) return nullptr;
        return lua::engine.get<const char *>(top + 1 + i);
    }
    // Result i when it is a number, else def.
    int resultint(int i, int def)
    {
        if(!ok || i > results || !lua::engine.is<int>(top + 1 + i)) return def;
        return lua::engine.get<int>(top + 1 + i);
    }
    // Result i as a script condition: false only for nil and false, and
    // after a failed or absent call.
    bool resulttrue(int i = 1)
    {
        return ok && i <= results && lua::engine.get<bool>(top + 1 + i);
    }
    // Whether the global name is a function.
    static bool isfunction(const char *name)
    {
        if(!lua::engine.hashandle()) return false;
        int top = lua::engine.gettop();
        bool is = lua::engine.getg(name).is<void *>(-1);
        lua::engine.popto(top);
        return is;
    }
    // Whether result i is a table.
    bool resulttable(int i = 1) { return ok && i <= results && lua::engine.is<void **>(top + 1 + i); }
    // Takes result i into the registry: the reference, or a negative number.
    int resultref(int i = 1)
    {
        if(!resulttable(i)) return -1;
        lua::engine.push_index(top + 1 + i);
        return lua::engine.ref();
    }

private:
    int top, nargs, results = 0;
    bool ok = false, frame = false;
    lua::onbehalf who;
    const char *table, *function;
};

// Field reads of a table held by a registry reference.
class scripttable
{
public:
    explicit scripttable(int ref) : top(lua::engine.gettop()) { lua::engine.getref(ref); }
    ~scripttable() { lua::engine.popto(top); }
    scripttable(const scripttable &) = delete;
    scripttable &operator=(const scripttable &) = delete;

    template<class T> T field(const char *name) { return lua::engine.t_get<T>(name); }
    template<class T> scripttable &set(const char *name, T v) { lua::engine.t_set(name, v); return *this; }

private:
    int top;
};

#endif
