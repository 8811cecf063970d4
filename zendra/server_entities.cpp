// The dedicated server's player entities, the rights of their clients, and
// the engine sides of its characters and extents. Every player and NPC has
// a script entity whose engine side is a game entity of its own client
// number; the script store asks for it through the script API. Names,
// classes and rights reach the scripts as call arguments and table fields
// only, never inside script text.
#include "clientinfo.h"
#include "cube.h"
#include "editing_system.h"
#include "game.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "messages.h"
#include "scriptcall.h"
#include "server.h"
#include "world.h"

// Administrator rights go to clients on this machine only (the local
// server's case): a client from elsewhere may play but not change the map
// nor the entities. Set only by the server's "-a1" option, never by scripts.
VAR(remoteadmins, 1, 0, 0);

namespace server
{
    static void createforeveryplayer()
    {
        for(int cn = 0; cn < getnumclients(); cn++)
        {
            clientinfo *ci = getinfo(cn);
            if(!ci || ci->uniqueId == UID_SERVER_CLIENT || ci->local || !ci->loggedin) continue;
            logger::log(logger::DEBUG, "luaEntities creation: Adding %d\r\n", cn);
            int ref = createluaEntity(cn, "", nullptr);
            if(ref >= 0) lua::engine.unref(ref);
        }
    }

    static int newuid()
    {
        scriptcall call(STORE, "generate_uid");
        call.run(1);
        return call.resultint(1, 0);
    }

    // The script entity under uid as a registry reference, or -1.
    static int storedentity(int uid)
    {
        scriptcall call(STORE, "get");
        call.arg(uid).run(1);
        return call.resultref();
    }

    bool fromthismachine(int cn)
    {
        client *c = ::getclient(cn);
        if(!c) return false;
        if(c->type == ST_LOCAL) return true;
        return c->type == ST_TCPIP && c->peer && thismachine(c->peer->address.host);
    }

    // The rights a login gives, kept in the client's record.
    static void decideatlogin(int cn, clientinfo *ci)
    {
        if(!fromthismachine(cn) && !remoteadmins)
        {
            logger::log(logger::INFO, "Client %d logs in from another machine, without administrator rights\r\n", cn);
            return;
        }
        // Worded as this line always was: readers of the server's log look for it.
        logger::log(logger::DEBUG, "setAdmin for client %d\r\n", cn);
        ci->isAdmin = true;
    }

    // Edit rights are a field of the player's script entity, set through
    // the table like any other, never by script text made here.
    static void giveeditrights(int cn, int uid)
    {
        int ref = storedentity(uid);
        if(ref < 0)
        {
            logger::log(logger::WARNING, "client %d has no player entity %d to give edit rights\r\n", cn, uid);
            return;
        }
        scripttable(ref).set("can_edit", true);
        lua::engine.unref(ref);
    }

    void grantrights(int cn, rightsmoment when)
    {
        clientinfo *ci = getinfo(cn);
        if(!ci) return;
        if(when == AT_LOGIN) decideatlogin(cn, ci);
        if(ci->isAdmin && ci->uniqueId >= 0) giveeditrights(cn, ci->uniqueId);
    }

    static void newcharacter(const char *_class, int cn, int uid)
    {
        scriptcall call(STORE, "new");
        call.arg(_class).argtable();
        lua::engine.t_set("cn", cn);
        call.arg(uid).arg(true).run(0);
    }

    // An NPC's body is steered by the server and starts where players do.
    static bool takecontrol(int cn)
    {
        fpsent *d = game::getclient(cn);
        if(!d) return false;
        d->serverControlled = true;
        game::spawnplayer(d);
        return true;
    }

    // The script store did not make the character the engine asked for: the
    // client stays without an entity rather than with a wrong one.
    static int notcreated(int ref, int cn, const char *why)
    {
        logger::log(logger::ERROR, "createluaEntity(%d): %s; the client has no entity\r\n", cn, why);
        if(ref >= 0) lua::engine.unref(ref);
        return -1;
    }

    // A player that names itself nothing is still told apart from the
    // others in chat and the scores, by its client number. The result is
    // overwritten by the next call.
    static const char *defaultname(int cn)
    {
        static string name;
        formatstring(name)("player %d", cn);
        return name;
    }

    int createluaEntity(int cn, const char *_class, const char *name)
    {
        if(cn == -1)
        {
            createforeveryplayer();
            return -1;
        }
        clientinfo *ci = getinfo(cn);
        if(!ci)
        {
            logger::log(logger::WARNING, "Asked to create a player entity for %d, but no clientinfo (perhaps disconnected meanwhile)\r\n", cn);
            return -1;
        }
        if(game::getclient(cn))
        {
            logger::log(logger::WARNING, "createluaEntity(%d): already have fpsEntity, and hence lua entity. Kicking.\r\n", cn);
            if(!ci->local) disconnect_client(cn, DISC_KICK);
            return -1;
        }
        if(!_class || !*_class) _class = player_class;
        logger::log(logger::DEBUG, "Creating player entity: %s, %d", _class, cn);
        int uid = newuid();
        if(!ci->local) MessageSystem::send_YourUniqueId(cn, uid);
        ci->uniqueId = uid;
        newcharacter(_class, cn, uid);
        int ref = storedentity(uid);
        if(ref < 0 || scripttable(ref).field<int>("cn") != cn) return notcreated(ref, cn, "the scripts did not create the character");
        grantrights(cn, AT_ENTITY);
        scripttable(ref).set("_name", name ? name : defaultname(cn));
        if(ci->local && !takecontrol(cn)) return notcreated(ref, cn, "the NPC has no game entity");
        return ref;
    }
}

namespace LogicSystem
{
    // A character's client number must name a client of its own: the
    // server's own client in slot 0 never becomes a character.
    static bool characterslot(int cn)
    {
        int *uid = server::getUniqueId(cn);
        if(cn >= 0 && !(uid && *uid == server::UID_SERVER_CLIENT)) return true;
        logger::log(logger::ERROR, "A character cannot have client number %d; refused\r\n", cn);
        return false;
    }

    void setupCharacter(int ref)
    {
        int uid;
        int cn = charactercn(ref, uid);
        logger::logindent indent(logger::DEBUG);
        logger::log(logger::DEBUG, "(b) cn: %d\r\n", cn);
        if(!characterslot(cn) || !mayregister(uid, 'D')) return;
        if(game::getclient(cn))
        {
            logger::log(logger::ERROR, "Client %d has a game entity already; character %d refused\r\n", cn, uid);
            return;
        }
        logger::log(logger::DEBUG, "This is a remote client or NPC, do a newClient for the fpsent\r\n");
        fpsent *d = game::newclient(cn);
        if(!d) return;
        setUniqueId(d, uid);
        // A body made for an entity that is then refused would belong to
        // nothing and never be freed.
        if(!registerLogicEntity(d)) game::clientdisconnected(cn, false);
    }

    void dismantleCharacter(int ref)
    {
        int cn = tableint(ref, "cn");
        logger::log(logger::DEBUG, "Dismantling other client %d\r\n", cn);
        if(!characterslot(cn)) return;
        fpsent *d = game::getclient(cn);
        bool npc = d && d->serverControlled;
        game::clientdisconnected(cn, true);
        if(npc) localdisconnect(true, cn);
    }

    // The server plays no map sounds to stop.
    void dismantleExtent(int ref) { removeextent(ref, nullptr); }
}

// The server plays no sound; the clients play a world entity's as a map
// sound.
void CLogicEntity::setSound(const char *name)
{
    if(!name) name = "";
    logger::log(logger::DEBUG, "setSound: %s\r\n", name);
    if(!hasbody()) return;
    logger::log(logger::DEBUG, "(2) setSound: %s\r\n", name);
    keepsoundname(name);
    if(staticEntity) MessageSystem::send_MapSoundToClients(-1, name, getUniqueId());
}

namespace EditingSystem
{
    // An entity at the editor's cursor needs a selection and a cursor, which
    // the server has not got.
    void newent(const char *_class, const char *stateData, bool atface)
    {
        logger::log(logger::ERROR, "The server has no edit cursor: entity %s not created\r\n", _class ? _class : "");
    }
}
