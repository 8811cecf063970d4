// The logic-entity registry: the engine side of every script entity, bound
// under the entity's unique id to a moving body (a character), a world
// entity (an extent) or nothing (an entity that lives only in scripts),
// and found in constant time from the id or from either engine side.
#ifndef KORVEX_LOGIC_SYSTEM_H
#define KORVEX_LOGIC_SYSTEM_H

#include "cube.h"
#include "logicentity.h"

// What the script API reads of logic entities: kind, unique id and script
// reference (neutral for none).
int logicentitytype(CLogicEntity *entity);
int logicentityuid(CLogicEntity *entity);
int logicentityref(CLogicEntity *entity);

// Restarts the map sound of a world sound entity with that name: it plays
// while the camera is within the entity's radius (attr2), at volume attr4.
void restartmapsound(extentity *e, const char *name);

namespace LogicSystem
{
    CLogicEntity *registerLogicEntity(physent *entity);
    CLogicEntity *registerLogicEntity(extentity *entity);
    CLogicEntity *registerLogicEntityNonMekel(int uniqueId);
    CLogicEntity *registerLogicEntity(CLogicEntity *newEntity);
    void unregisterLogicEntityByUniqueId(int uniqueId);
    // Whether an id can be registered: valid (0 or more) and not present.
    // A refusal is logged; kind is 'D', 'S' or 'N' for the log line.
    bool mayregister(int uniqueId, char kind);

    // How many logic entities are registered.
    int count();

    void setUniqueId(extentity *entity, int uniqueId);
    void setUniqueId(physent *entity, int uniqueId);

    // Reached from the scripts, each with a registry reference to the script
    // entity's table (held by the calling binding).
    void setupExtent(int ref, int type, float x, float y, float z, int attr1, int attr2, int attr3, int attr4);
    void setupCharacter(int ref);
    void setupNonMekel(int ref);
    void dismantleExtent(int ref);
    void dismantleCharacter(int ref);

    void manageActions(long millis);

    // Clears the client's own pointers to an entity about to be freed: the
    // own player's entity and the mouse target.
    void releaseclientholds(CLogicEntity *entity);

    // An integer field of a script table by reference: a missing field reads
    // 0, no script state -1.
    int tableint(int ref, const char *field);
    // The client number of a character's table (logged as its set-up
    // begins), with its unique id in uid.
    int charactercn(int ref, int &uid);
    // Takes the world entity of an extent out of the world (nothing when it
    // has none), handing it to silence first when that is given.
    void removeextent(int ref, void (*silence)(extentity *e));
}

#endif
