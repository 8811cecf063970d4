// What the server program has its own forms of, until it has them: the
// set-up and dismantling of characters and extents, an entity's sound, the
// handling of the messages clients send, and the editor's change mark. Weak,
// so the server's definitions replace them at link time.
#include "logic_system.h"
#include "messages.h"
#include "game.h"
#include "world.h"

#define STANDIN __attribute__((weak))

namespace EditingSystem
{
    STANDIN bool madeChanges = false;
}

namespace LogicSystem
{
    STANDIN void setupCharacter(int ref)
    {
        int uid = tableint(ref, "uid"), cn = tableint(ref, "cn");
        logger::log(logger::DEBUG, "setupCharacter: %d (cn %d)\r\n", uid, cn);
        if(!mayregister(uid, 'D')) return;
        fpsent *d = game::newclient(cn);
        if(!d) return;
        setUniqueId(d, uid);
        registerLogicEntity(d);
    }

    STANDIN void dismantleExtent(int ref)
    {
        CLogicEntity *entity = getLogicEntity(tableint(ref, "uid"));
        extentity *e = entity ? entity->staticEntity : nullptr;
        if(!e) return;
        removeentity(e);
        e->type = ET_EMPTY;
    }

    STANDIN void dismantleCharacter(int ref)
    {
        game::clientdisconnected(tableint(ref, "cn"), true);
    }
}

STANDIN void CLogicEntity::setSound(const char *name)
{
    if(hasbody()) keepsoundname(name);
}

// Until the server handles them, the messages from clients are refused as
// the base type refuses them.
#define UNHANDLED(name) \
    STANDIN void MessageSystem::name::receive(int receiver, int sender, ucharbuf &p) { MessageType::receive(receiver, sender, p); }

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
