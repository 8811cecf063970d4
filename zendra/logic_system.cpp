// The logic-entity registry: the map from unique id to engine side, the
// registration and removal of entries, and the set-up the scripts ask for.
// Script code re-enters it: del_all of entity_store comes back here once
// per entity through unregister_entity.
#include "logic_system.h"
#include "cube.h"
#include "entities.h"
#include "game.h"
#include "kx_lua.h"
#include "logic_table.h"
#include "scriptcall.h"
#include "world.h"

namespace LogicSystem
{
    static logictable logicEntities;

    int count() { return logicEntities.count(); }

    int tableint(int ref, const char *field)
    {
        if(!lua::engine.hashandle()) return -1;
        return scripttable(ref).field<int>(field);
    }

    int charactercn(int ref, int &uid)
    {
        uid = tableint(ref, "uid");
        logger::log(logger::DEBUG, "setupCharacter: %d\r\n", uid);
        int cn = tableint(ref, "cn");
        logger::log(logger::DEBUG, "(a) cn: %d\r\n", cn);
        return cn;
    }

    void removeextent(int ref, void (*silence)(extentity *e))
    {
        int uid = tableint(ref, "uid");
        logger::log(logger::DEBUG, "Dismantle extent: %d\r\n", uid);
        CLogicEntity *entity = getLogicEntity(uid);
        extentity *e = entity ? entity->staticEntity : nullptr;
        if(!e) return;
        if(silence) silence(e);
        removeentity(e);
        e->type = ET_EMPTY;
    }

    // ------------------------------------------------------------------------
    // Unique ids on the engine sides

    int getUniqueId(extentity *entity) { return entity->uniqueId; }
    int getUniqueId(physent *entity) { return static_cast<fpsent *>(entity)->uniqueId; }

    // An id once given is never replaced: the registry and the scripts keep
    // finding the entity under it.
    static bool mayset(int current, int uniqueId, char kind)
    {
        if(current < 0) return true;
        logger::log(logger::ERROR, "Trying to set to %d a unique Id that has already been set, to %d (%c)\r\n", uniqueId, current, kind);
        return false;
    }

    void setUniqueId(extentity *entity, int uniqueId)
    {
        if(mayset(entity->uniqueId, uniqueId, 'S')) entity->uniqueId = uniqueId;
    }

    void setUniqueId(physent *entity, int uniqueId)
    {
        logger::log(logger::DEBUG, "Setting a unique ID: %d (of addr: %d)\r\n", uniqueId, int(size_t(entity)));
        fpsent *d = static_cast<fpsent *>(entity);
        if(mayset(d->uniqueId, uniqueId, 'D')) d->uniqueId = uniqueId;
    }

    // ------------------------------------------------------------------------
    // Registration

    static bool registered(int uniqueId)
    {
        if(!logicEntities.find(uniqueId)) return false;
        logger::log(logger::ERROR, "registerLogicEntity refused: unique Id %d is already registered (!logicEntities.access(uniqueId))\r\n", uniqueId);
        return true;
    }

    static bool validid(int uniqueId, char kind)
    {
        if(uniqueId >= 0) return true;
        logger::log(logger::ERROR, "Trying to register an entity with an invalid unique Id: %d (%c)\r\n", uniqueId, kind);
        return false;
    }

    // An id the engine refuses leaves no table in the script store either
    // (a taken id does: the table belongs to the entity that has it).
    bool mayregister(int uniqueId, char kind)
    {
        if(!validid(uniqueId, kind))
        {
            scriptcall(STORE, "forget").arg(uniqueId).run(0);
            return false;
        }
        return !registered(uniqueId);
    }

    // The pointers the rest of the program keeps to an entity go with it:
    // its body's link, and on the client the own player and the target.
    static void letgo(CLogicEntity *entity)
    {
        if(physent *body = entity->dynamicEntity)
        {
            fpsent *d = static_cast<fpsent *>(body);
            if(d->logicEntity == entity) d->logicEntity = nullptr;
        }
#ifdef CLIENT
        releaseclientholds(entity);
#endif
    }

    void forgetmodel(model *m)
    {
        for(int id : logicEntities.ids())
        {
            CLogicEntity *entity = logicEntities.find(id);
            if(!entity) continue;
            if(entity->theModel == m) entity->theModel = nullptr;
            for(modelattach *a = entity->attachments; a->tag; a++) if(a->m == m) a->m = nullptr;
        }
    }

    static void forget(int uniqueId)
    {
        CLogicEntity *entity = logicEntities.remove(uniqueId);
        if(!entity) return;
        letgo(entity);
        if(entity->luaRef >= 0) lua::engine.unref(entity->luaRef);
        delete entity;
    }

    // The entity's own reference to its script table, taken from the
    // store; an entity without one cannot reach its scripts and is refused.
    static bool bindscripttable(CLogicEntity *entity, int uniqueId)
    {
        scriptcall get(STORE, "get");
        get.arg(uniqueId).run(1);
        entity->luaRef = get.resultref();
        if(entity->luaRef >= 0) return true;
        logger::log(logger::ERROR, "registerLogicEntity refused: entity_store has no table for %d (newEntity->luaRef >= 0)\r\n", uniqueId);
        return false;
    }

    CLogicEntity *registerLogicEntity(CLogicEntity *newEntity)
    {
        int uniqueId = newEntity->getUniqueId();
        logger::log(logger::DEBUG, "registerLogicEntity: %d\r\n", uniqueId);
        logger::logindent indent(logger::DEBUG);
        if(registered(uniqueId))
        {
            delete newEntity;
            return nullptr;
        }
        logicEntities.insert(uniqueId, newEntity);
        if(!bindscripttable(newEntity, uniqueId))
        {
            forget(uniqueId);
            return nullptr;
        }
        logger::log(logger::DEBUG, "registerLogicEntity completes\r\n");
        return newEntity;
    }

    CLogicEntity *registerLogicEntity(physent *entity)
    {
        int uniqueId = getUniqueId(entity);
        if(!validid(uniqueId, 'D')) return nullptr;
        CLogicEntity *newEntity = new CLogicEntity(entity);
        logger::log(logger::DEBUG, "adding physent %d\r\n", uniqueId);
        newEntity = registerLogicEntity(newEntity);
        if(newEntity) static_cast<fpsent *>(entity)->logicEntity = newEntity;
        return newEntity;
    }

    CLogicEntity *registerLogicEntity(extentity *entity)
    {
        if(!validid(entity->uniqueId, 'S')) return nullptr;
        return registerLogicEntity(new CLogicEntity(entity));
    }

    CLogicEntity *registerLogicEntityNonMekel(int uniqueId)
    {
        logger::log(logger::DEBUG, "adding non-Mekel entity %d\r\n", uniqueId);
        return registerLogicEntity(new CLogicEntity(uniqueId));
    }

    void unregisterLogicEntityByUniqueId(int uniqueId)
    {
        logger::log(logger::DEBUG, "UNregisterLogicEntity by UniqueID: %d\r\n", uniqueId);
        forget(uniqueId);
    }

    // ------------------------------------------------------------------------
    // Lookups

    CLogicEntity *getLogicEntity(int uniqueId)
    {
        if(CLogicEntity *entity = logicEntities.find(uniqueId)) return entity;
        logger::log(logger::INFO, "Trying to get a non-existant logic entity %d\r\n", uniqueId);
        return nullptr;
    }

    CLogicEntity *getLogicEntity(const extentity &entity) { return getLogicEntity(entity.uniqueId); }
    CLogicEntity *getLogicEntity(physent *entity) { return getLogicEntity(getUniqueId(entity)); }

    // ------------------------------------------------------------------------
    // The registry's life cycle

    // del_all must have unregistered everything; what it left behind is
    // freed here rather than carried into the next map. The ids are taken
    // first, since freeing moves entries about in the table; each entity is
    // freed on its own, so their order changes nothing.
    static void freeleftovers()
    {
        if(!logicEntities.count()) return;
        logger::log(logger::ERROR, "clear(): %d logic entities were left after del_all, freeing them\r\n", logicEntities.count());
        for(int uniqueId : logicEntities.ids()) unregisterLogicEntityByUniqueId(uniqueId);
    }

    void clear()
    {
        logger::log(logger::DEBUG, "clear()ing LogicSystem\r\n");
        logger::logindent indent(logger::DEBUG);
        if(!lua::engine.hashandle()) return;
        scriptcall(STORE, "del_all").run(0);
        freeleftovers();
    }

    void init()
    {
        clear();
        lua::engine.create();
    }

    void manageActions(long millis)
    {
        logger::log(logger::INFO, "manageActions: %d\r\n", int(millis));
        logger::logindent indent(logger::INFO);
        scriptcall(STORE, "manage_actions").arg(double(millis) / 1000.0).arg(lastmillis).perframe().run(0);
        logger::log(logger::INFO, "manageActions complete\r\n");
    }

    // ------------------------------------------------------------------------
    // Set-up from the scripts

    void setupExtent(int ref, int type, float x, float y, float z, int attr1, int attr2, int attr3, int attr4)
    {
        int uid = tableint(ref, "uid");
        logger::log(logger::DEBUG, "setupExtent: %d,  %d : %f,%f,%f : %d,%d,%d,%d\r\n", uid, type, x, y, z, attr1, attr2, attr3, attr4);
        logger::logindent indent(logger::DEBUG);
        if(!mayregister(uid, 'S')) return;
        extentity *e = new extentity;
        entities::storage.add(e);
        e->type = uchar(type);
        e->o = vec(x, y, z);
        e->attr1 = short(attr1);
        e->attr2 = short(attr2);
        e->attr3 = short(attr3);
        e->attr4 = short(attr4);
        e->attr5 = 0;
        e->inoctanode = 0;
        addentity(e);
        attachentity(*e);
        setUniqueId(e, uid);
        if(registerLogicEntity(e)) return;
        // Without its logic entity the world entity would be in the world
        // with nothing to answer for it: it is left empty and unbound.
        removeentity(e);
        e->type = ET_EMPTY;
        e->uniqueId = -1;
    }

    // A refused id is forgotten by the store too, as for the other kinds: the
    // table would otherwise answer for an entity the engine does not have
    // (and the engine side made for it was lost).
    void setupNonMekel(int ref)
    {
        int uid = tableint(ref, "uid");
        logger::log(logger::DEBUG, "setupNonMekel: %d\r\n", uid);
        logger::logindent indent(logger::DEBUG);
        if(mayregister(uid, 'N')) registerLogicEntityNonMekel(uid);
    }
}

namespace lua
{
    CLogicEntity *findlogicentity(int uniqueid) { return LogicSystem::getLogicEntity(uniqueid); }
}
