// The network family of CAPI: the functions whose operations exist (making
// the current map ready for upload, asking the server to restart the map).
// Included once, by kx_lua.cpp, at this family's place in CAPI.
#include "kx_world.h"
#include "messages.h"
#include "platform.h"
#include "scriptcall.h"
#include "world.h"
#include "worldio.h"

namespace lua_binds
{
    // Null when the current map's script compiles, else why it does not
    // (the compiler's message, logged by the compiler). Nothing of the
    // compiled chunk stays on the stack.
    static const char *mapscripterror()
    {
        static const char NOMAP[] = "There is no current map to upload.";
        char *script = world::get_mapscript_filename();
        char native[512];
        // The compiler opens the file itself, so it needs the system's form.
        bool named = script && platform::nativepath(script, native, sizeof(native));
        delete[] script;
        if(!named)
        {
            logger::log(logger::ERROR, "%s\n", NOMAP);
            return NOMAP;
        }
        int top = lua::engine.gettop();
        bool ok = lua::engine.loadf(native, true);
        lua::engine.popto(top);
        return ok ? nullptr : lua::engine.geterror_last();
    }
}

// Checks that the map script compiles, then saves the map and its entities.
LUA_BIND(do_upload)
{
    renderprogress(0.1f, "compiling scripts ..");
    if(const char *why = lua_binds::mapscripterror())
    {
        scriptcall(GUI, "message").arg("Compilation failed").arg(why).run(0);
        return;
    }
    renderprogress(0.3f, "generating map ..");
    save_world(game::getclientmap(), false);
    renderprogress(0.4f, "exporting entities ..");
    world::export_ents("entities.json");
}

LUA_BIND(restart_map)
{
    MessageSystem::send_RestartMap();
}
