// The client's forms of the registry operations that touch other clients'
// bodies, map sounds and what the session holds: a character is this
// client's own player or a body made for another client number; a
// dismantled extent falls silent; a freed entity is no longer the player's
// or the target.
#include "cube.h"
#include "game.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "scriptcall.h"
#include "server.h"
#include "clientsession.h"
#include "sound.h"
#include "targeting.h"


namespace LogicSystem
{
    void releaseclientholds(CLogicEntity *entity)
    {
        if(ClientSystem::playerLogicEntity == entity) ClientSystem::playerLogicEntity = nullptr;
        if(TargetingControl::targetLogicEntity == entity) TargetingControl::targetLogicEntity = nullptr;
    }

    // The own player keeps its body, found by this client's own number
    // (which the table now carries too); it only loses the id it carried,
    // so that the new one can be given.
    static fpsent *ownbody()
    {
        logger::log(logger::DEBUG, "This is the player, use existing clientnumber for fpsent (should use player1?) \r\n");
        int cn = ClientSystem::playerNumber;
        fpsent *d = game::getclient(cn);
        if(!d)
        {
            logger::log(logger::ERROR, "setupCharacter: no body for the own client number %d, refused\r\n", cn);
            return nullptr;
        }
        d->uniqueId = UID_OWNPLAYER_BINDING;
        return d;
    }

    static fpsent *otherbody(int cn)
    {
        logger::log(logger::DEBUG, "This is a remote client or NPC, do a newClient for the fpsent\r\n");
        return game::newclient(cn);
    }

    void setupCharacter(int ref)
    {
        int uid;
        int clientNumber = charactercn(ref, uid);
        logger::logindent indent(logger::DEBUG);
        logger::log(logger::DEBUG, "client numbers: %d, %d\r\n", ClientSystem::playerNumber, clientNumber);
        bool own = uid == ClientSystem::uniqueId;
        if(own && lua::engine.hashandle()) scripttable(ref).set("cn", ClientSystem::playerNumber);
        logger::log(logger::DEBUG, "(b) cn: %d\r\n", clientNumber);
        if(clientNumber < 0)
        {
            logger::log(logger::ERROR, "setupCharacter: character %d has no client number (clientNumber >= 0), refused\r\n", uid);
            return;
        }
        logger::log(logger::DEBUG, "UIDS: in ClientSystem %d, and given to us%d\r\n", ClientSystem::uniqueId, uid);
        // Checked before any body is touched: a refused id must not cost
        // the own player the id it has.
        if(!mayregister(uid, 'D')) return;
        bool made = !own && !game::getclient(clientNumber);
        fpsent *d = own ? ownbody() : otherbody(clientNumber);
        if(!d) return;
        setUniqueId(d, uid);
        // A body made for an entity that is then refused would belong to
        // nothing and never be freed.
        if(!registerLogicEntity(d) && made) game::clientdisconnected(clientNumber, false);
    }

    // A silent world sound entity plays no more.
    static void silence(extentity *e)
    {
        if(e->type == ET_SOUND) stopmapsound(e);
    }

    void dismantleExtent(int ref) { removeextent(ref, silence); }

    void dismantleCharacter(int ref)
    {
        int cn = tableint(ref, "cn");
        if(cn == ClientSystem::playerNumber)
        {
            logger::log(logger::DEBUG, "Not dismantling own client\r\n");
            return;
        }
        logger::log(logger::DEBUG, "Dismantling other client %d\r\n", cn);
        game::clientdisconnected(cn, true);
    }
}
