// What the server program has its own forms of, until it has them: the
// set-up and dismantling of characters and extents, an entity's sound and
// the handling of the messages clients send.
#include "serverseam.h"
#include "game.h"
#include "world.h"
#include "gameserver.h"

// ---------------------------------------------------------------------------
// Logic entities

namespace LogicSystem
{
    void setupCharacter(int ref)
    {
        int uid = tableint(ref, "uid"), cn = tableint(ref, "cn");
        logger::log(logger::DEBUG, "setupCharacter: %d (cn %d)\r\n", uid, cn);
        if(!mayregister(uid, 'D')) return;
        fpsent *d = game::newclient(cn);
        if(!d) return;
        setUniqueId(d, uid);
        registerLogicEntity(d);
    }

    void dismantleExtent(int ref)
    {
        CLogicEntity *entity = getLogicEntity(tableint(ref, "uid"));
        extentity *e = entity ? entity->staticEntity : nullptr;
        if(!e) return;
        removeentity(e);
        e->type = ET_EMPTY;
    }

    void dismantleCharacter(int ref)
    {
        game::clientdisconnected(tableint(ref, "cn"), true);
    }
}

void CLogicEntity::setSound(const char *name)
{
    if(hasbody()) keepsoundname(name);
}

// Until the server handles them, the messages from clients are refused as
// the base type refuses them.
#define UNHANDLED(name) \
    void MessageSystem::name::receive(int receiver, int sender, ucharbuf &p) { MessageType::receive(receiver, sender, p); }

UNHANDLED(RequestServerMessageToAll)
UNHANDLED(LoginRequest)
UNHANDLED(RequestCurrentScenario)
UNHANDLED(RestartMap)
UNHANDLED(NewEntityRequest)
UNHANDLED(StateDataChangeRequest)
UNHANDLED(UnreliableStateDataChangeRequest)
UNHANDLED(ActiveEntitiesRequest)
UNHANDLED(RequestLogicEntityRemoval)
UNHANDLED(SoundToServer)
UNHANDLED(EditModeC2S)
UNHANDLED(RequestMap)
UNHANDLED(DoClick)
UNHANDLED(RequestPrivateEditMode)

// No player entity is made for a client until the server program makes them.
int server::createluaEntity(int cn, const char *_class, const char *name) { return -1; }
