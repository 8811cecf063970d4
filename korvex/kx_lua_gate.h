// Bindings that code arriving with a map may not call. A map's own script
// comes with maps people download, so it runs in an environment of its own,
// and every function it makes and every chunk it compiles keeps that
// environment. The withheld bindings write files, mount archives, change or
// end the session, end the program or keep code to run later.
//
// Who is on the stack does not tell whether a map chose a call: a map can
// store any function it can reach (a library function, a native binding)
// wherever the engine or the library calls it later, and then no map code
// runs when it is called. The gate therefore follows where each call comes
// from, and where each withheld binding was taken from:
//   - the rights of the map hold while its code is active on the call chain
//     (in the running coroutine or any that resumed it), in every call the
//     engine makes into a hook or library entry once a map's script has run
//     (whatever is stored there and however it got there), and in every
//     function or text the engine keeps to run later that was handed over
//     under those rights (widget callbacks, key-release actions, a deferred
//     shader's definition), wherever the engine runs it from; what is
//     compiled under them is the map's code, and so is what the engine
//     compiles of its own accord, with nobody's rights on the chain;
//   - the user's rights hold in what the user does: key binds (which only the
//     user can make), the console's line, and the interface's widgets;
//   - before any map's script has run, nothing can have been left behind by
//     one, and every binding works.
// Each withheld binding exists three times. The map's view of CAPI holds
// refusals. The library's view of CAPI holds copies that stop working once
// a map's script has run: the library keeps them in tables maps can reach
// (engine.write_config), so a map may have put them anywhere. The
// program's CAPI, which the user's scripts, binds and console see, holds
// copies that work when the user's own code calls them, and no code of a
// map is on the call chain: a map that stored one where the engine calls it
// gets it refused, as it gets a map's own function or the library's copy. A
// function of the user's own scripts that a map moved still does what it
// does for the user. The list is by name: a binding added later is gated by
// adding its name here.
#ifndef KORVEX_KX_LUA_GATE_H
#define KORVEX_KX_LUA_GATE_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    // Runs a map's script file (an engine path), errors reported, in a new
    // environment of that map (named by mapname, else by the path); false
    // when it could not be loaded or failed.
    bool runmapscript(const char *path, const char *mapname = nullptr);

    // Whether the binding of this name is withheld from map scripts.
    bool deniedtomaps(const char *name);

    // On whose behalf the engine calls into the scripts: its own (the
    // rights of what is already running), a hook or library entry (the
    // rights of the map whose script ran last), or the user's own action.
    enum class onbehalf { program, map, user };

    namespace gate
    {
        // The copy of a withheld binding: the program's (the user's) or the
        // library's.
        enum copy { USERCOPY, LIBRARYCOPY };

        // Sets the state up for map environments: their registry and the
        // coroutine functions that keep track of who resumed whom.
        void install(lua_State *state);

        // Takes the table on top (the library's copies of the withheld
        // bindings, by name) and makes the library's environment from it,
        // whose CAPI reads those first and the program's CAPI for the rest.
        void makelibraryenv(lua_State *state);

        // Gives the function on top the library's environment.
        void libraryfunction(lua_State *state);

        // Whether a map's script has run in this state, and how many have.
        bool maphasrun();
        int mapsrun();

        // The name of the map whose script ran last, or null.
        const char *currentmap(lua_State *state);

        // The name of the map whose rights hold on the call chain of state,
        // or null when none do.
        const char *activemap(lua_State *state);

        // Returns when a copy of a withheld binding may run now; otherwise
        // raises its refusal as a script error. Once a map's script has run,
        // the library's copy never runs, and the program's only when the
        // user's own code calls it with no code of a map on the call chain.
        void admit(lua_State *state, copy which, const char *name);

        // For a chunk just compiled onto the top of the stack: under a map's
        // rights, the chunk becomes code of that map. Once a map's script
        // has run, what is compiled neither for the user (foruser, or under
        // the user's rights) nor under a map's is compiled by the engine of
        // its own accord, from a text a map may have left: it becomes code
        // of the map whose script ran last. False, with a message in its
        // place, when it could not be made the map's.
        bool adopt(lua_State *state, bool foruser = false);

        // For the function at index, about to be called with nargs
        // arguments above it: puts below it what makes the call run on
        // behalf of who. The number of arguments the call then has.
        int prepare(lua_State *state, int nargs, onbehalf who);

        // For a value the engine keeps to call later, on top of the stack:
        // a function handed over under a map's rights is replaced by one
        // that keeps them; with current set, under the rights of the map
        // whose script ran last (once one has).
        void keeprights(lua_State *state, bool current = false);

        // The rights of a text the engine keeps to run later (a deferred
        // shader's definition), taken when the text is handed over: the
        // program's own before any map's script has run; then the user's
        // under the user's rights, else a map's (the innermost whose rights
        // hold, or the one whose script ran last), which the text keeps
        // even once that map is gone. A number to keep beside the text.
        enum { USERSTEXT = -1, PROGRAMSTEXT = 0 };
        int textrights(lua_State *state);

        // For rights from textrights: pushes the function that runs a call
        // (its first argument, given the rest) with them; false, with
        // nothing pushed, for the program's own.
        bool pushrunner(lua_State *state, int rights);

        // A map's refusal of a withheld binding, raised as a script error.
        int refuse(lua_State *state, const char *name);

        // Whose script a stop of the budget names.
        struct author
        {
            enum { PROGRAM, MAP, USER } kind;
            char name[260];
        };

        // Whose code runs on the call chain of state: the innermost map's;
        // else the user's (the source of its innermost function), even
        // where a map's rights hold (a hook of the user's start-up script
        // runs with them); else the map's whose rights hold; else the
        // program's own (the library).
        void whoruns(lua_State *state, author &who);

        // The same for the function at index alone, called with the rights
        // of the map whose script ran last when maprights is set.
        void whosefunction(lua_State *state, int index, bool maprights, author &who);
    }
}

#endif
