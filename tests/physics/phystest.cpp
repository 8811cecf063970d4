/*
 * Builds the bodies, map models and player records the physics tests collide with, and sets up and
 * clears the world around each test. The fixture brings up the octree world first, then the Lua
 * engine with its entity store, because entities registered later get their script tables from
 * that store. Bodies are plain values, while map models and clients enter global lists and have to
 * be taken out again.
 */
#include "phystest.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "kx_lua.h"
#include "game.h"
#include "physics.h"
#include "movement.h"
#include "world.h"
#include "entities.h"
#include "logic_system.h"

namespace physicstest
{
    physent body(const vec &o, int type, int collidetype)
    {
        physent d;
        d.o = o;
        d.type = uchar(type);
        d.collidetype = uchar(collidetype);
        d.state = CS_ALIVE;
        // Comes after the position is set, so that interpolation starts from there.
        d.resetinterp();
        return d;
    }

    // The model stays the caller's and must outlive the entity. It is bound before addentity links
    // the entity into the octree.
    extentity *mapmodel(int uid, const vec &o, int yaw, model *m, int flags)
    {
        extentity *e = new extentity;
        e->type = ET_MAPMODEL;
        e->o = o;
        e->attr1 = short(yaw);
        e->attr2 = -1;
        e->flags = uchar(flags);
        e->uniqueId = uid;
        entities::storage.add(e);
        CLogicEntity *entity = LogicSystem::registerLogicEntity(e);
        if(entity) entity->theModel = m;
        addentity(e);
        return e;
    }

    fpsent *addclient(int cn, int uid, const vec &o)
    {
        fpsent *d = game::newclient(cn);
        d->uniqueId = uid;
        d->o = o;
        d->state = CS_ALIVE;
        capturestdout([&] { LogicSystem::registerLogicEntity(d); });
        // Makes later lookups of moving bodies take in the new player.
        cleardynentcache();
        return d;
    }

    void dropclient(int cn)
    {
        capturestdout([&] { game::clientdisconnected(cn, false); });
    }

    void phystestbase::SetUp()
    {
        octatest::worldtest::SetUp();
        // Every registered entity gets a script table of its own.
        lua::engine.destroy();
        capturestdout([] { lua::engine.create(); });
        ASSERT_TRUE(lua::engine.hashandle());
        std::string printed;
        // The first request for an id creates its table; later requests return that same one.
        scriptrun::eval("entity_store = { tables = {} }\n"
                        "function entity_store.get(uid)\n"
                        "  local t = entity_store.tables[uid] or { uid = uid }\n"
                        "  entity_store.tables[uid] = t\n"
                        "  return t\n"
                        "end", printed);
        GRAVITY = 0;
        resetclipplanes();
        cleardynentcache();
    }

    void phystestbase::TearDown()
    {
        // Logic entities go while the script engine and the storage still exist; only then are the
        // entities unlinked by index and the list emptied.
        capturestdout([] { LogicSystem::clear(); });
        loopv(entities::storage) removeentity(i);
        entities::clear();
        GRAVITY = 0;
        resetclipplanes();
        cleardynentcache();
        lua::engine.pop(0);
        octatest::worldtest::TearDown();
    }

    std::string phystestbase::eval(const std::string &code)
    {
        std::string printed;
        return scriptrun::eval(code, printed);
    }
}
