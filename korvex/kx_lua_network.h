// The network family of CAPI: connecting and disconnecting, the connected
// server's address, local play in the program's own server part, the
// followed player, making the current map ready for upload and asking the
// server to restart the map. Included once, by kx_lua_capi.cpp, at this family's
// place in CAPI.
#include "editor.h"
#include "gamehooks.h"
#include "clientsession.h"
#include "kx_world.h"
#include "messages.h"
#include "platform.h"
#include "scriptcall.h"
#include "world.h"
#include "worldio.h"
#include "server.h"
#include "game.h"
#include "netclient.h"
#ifdef CLIENT
#include "client_system.h"
#include "editing_system.h"
#include "localserverlink.h"

LUA_BIND(connect)
{
    ClientSystem::connect(e.get<const char *>(1), e.get<int>(2));
}
#else
// The server is not anybody's client.
LUA_BIND_STUB(connect)
#endif

// 1 or 0, not a boolean: both are true in a script condition.
LUA_BIND(isconnected)
{
    e.push(isconnected(e.get<int>(1) > 0) ? 1 : 0);
}

LUA_BIND(connectedip)
{
    const ENetAddress *address = connectedpeer();
    string ip;
    if(!address || enet_address_get_host_ip(address, ip, sizeof(ip)) < 0) ip[0] = '\0';
    e.push(ip);
}

LUA_BIND(connectedport)
{
    const ENetAddress *address = connectedpeer();
    e.push(address ? int(address->port) : -1);
}

LUA_BIND(connectserv)
{
    connectserv(e.get<const char *>(1), e.get<int>(2), e.get<const char *>(3));
}

LUA_BIND(lanconnect)
{
    connectserv(nullptr, e.get<int>(1), e.get<const char *>(2));
}

LUA_BIND(disconnect)
{
    trydisconnect();
}

LUA_BIND(localconnect)
{
    if(!isconnected(false) && !haslocalclients()) localconnect();
}

#ifdef CLIENT
LUA_BIND(localdisconnect)
{
    if(haslocalclients()) localdisconnect(true, -1);
}

LUA_BIND(getfollow)
{
    fpsent *f = game::followingplayer();
    e.push(f ? f->clientnum : -1);
}
#else
// The server's local clients are its own, which lives as long as it does,
// and its characters', which npcdel removes with their entities.
LUA_BIND_STUB(localdisconnect)
// The server follows nobody until its game module says otherwise.
LUA_BIND_STUB(getfollow)
#endif

#ifdef CLIENT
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

namespace lua_binds
{
    // Said where the user may not know it: a server this client did not
    // start, and every other player, loads the map from a copy of its own;
    // and once no server is left, the saved map is only in this home.
    static void tellwheresaved()
    {
        if(isconnected() && local_server::is_running()) return;
        char *folder = world::get_home_map_folder();
        char native[MAXSTRLEN];
        bool named = folder && platform::nativepath(folder, native, sizeof(native));
        delete[] folder;
        if(!named) return;
        if(isconnected())
            conoutf("the map is saved in this client's home only, in %s; the server and the other players keep their own copy",
                    native);
        else conoutf("the map is saved in this client's home, in %s", native);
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
    // What the last edits left stale is saved lit.
    relightedits(true);
    if(!world::save_map(game::getclientmap())) return;
    EditingSystem::madeChanges = false;
    lua_binds::tellwheresaved();
}

LUA_BIND(restart_map)
{
    MessageSystem::send_RestartMap();
}
#else
// The server uploads nothing and restarts its maps itself.
LUA_BIND_STUB(do_upload)
LUA_BIND_STUB(restart_map)
#endif
