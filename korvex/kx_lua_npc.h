// The server's non-player characters: each is a local client of the server
// with a character entity of the script store. Included once, by
// kx_lua_edit.h, at the place of npcadd and npcdel in CAPI. The client has
// none and registers both as stubs.
#ifdef CLIENT
LUA_BIND_STUB(npcadd)
LUA_BIND_STUB(npcdel)
#else
#include "kx_lua_entityparts.h"
#include "logic_system.h"
#include "server.h"
#include "gameserver.h"
#include "game.h"
#include "scriptcall.h"

namespace lua_binds
{
    // A character npcadd made: its body is server-controlled and its client
    // is one of the server's local clients other than its own (slot 0).
    static bool isnpc(const fpsent *d)
    {
        const client *c = d ? getclient(d->clientnum) : nullptr;
        return c && c->type == ST_LOCAL && d->clientnum != 0 && d->serverControlled;
    }
}

// The class is read before anything is made, so a wrong argument leaves no
// client behind; so does a character the store cannot make.
LUA_BIND(npcadd)
{
    const char *classname = e.get<const char *>(1, "");
    char *name = newstring(classname);
    int cn = localconnect();
    defformatstring(botname)("Bot.%i", cn);
    logger::log(logger::DEBUG, "New NPC with client number: %d\r\n", cn);
    int ref = server::createluaEntity(cn, name, botname);
    delete[] name;
    if(ref < 0)
    {
        localdisconnect(true, cn);
        e.push();
        return;
    }
    // The reference was made for this answer.
    e.getref(ref).unref(ref);
}

// Removed through the script store, so that the script entity and its
// engine side go together; the store's dismantling ends the character's
// client, and whatever it left is ended here.
LUA_BIND_LE(npcdel)
{
    fpsent *d = lua_binds::dynamicpart(e, self, "npcdel");
    if(!d) return;
    if(!lua_binds::isnpc(d))
    {
        defformatstring(msg)("npcdel: entity %i is not a non-player character", self->getUniqueId());
        e.error(msg);
        return;
    }
    int cn = d->clientnum, uid = self->getUniqueId();
    scriptcall(STORE, "del").arg(uid).run(0);
    const client *c = getclient(cn);
    if(c && c->type == ST_LOCAL) localdisconnect(true, cn);
}
#endif
