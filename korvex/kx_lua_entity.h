// The entity family of CAPI: the set-up and dismantling of a script
// entity's engine side, and the accessors of its engine fields (animation,
// model, sound, attachments, world-entity attributes, collision radii,
// position and movement). Included once, by kx_lua_capi.cpp, at this family's
// place in CAPI.
#include "kx_lua_entityparts.h"
#include "logic_system.h"
#include "game.h"
#include "kx_world.h"
#include "world.h"
#ifdef CLIENT
#include "targeting.h"
#endif

namespace lua_binds
{
    // A registry reference to argument 1, which must be a table, for the
    // registry operation to read its fields through; released afterwards.
    static int tableref(lua::lua_Engine &e, const char *name)
    {
        if(logger::should_log(logger::INFO)) logger::log(logger::INFO, "Getting reference unique ID for Lua function: %s\r\n", name);
        if(!e.is<void **>(1))
        {
            e.typeerror(1, "table");
            return -1;
        }
        e.push_index(1);
        return e.ref();
    }

    template<class F> static void withtableref(lua::lua_Engine &e, const char *name, F operation)
    {
        int ref = tableref(e, name);
        if(ref < 0) return;
        operation(ref);
        e.unref(ref);
    }

    // Arrays are plain tables with the components under 1, 2 and 3.
    static void pusharray(lua::lua_Engine &e, const vec &v)
    {
        e.t_new();
        e.t_set(1, double(v.x)).t_set(2, double(v.y)).t_set(3, double(v.z));
    }

    // A vector argument: the last argument, a table of three numbers.
    static vec readvector(lua::lua_Engine &e)
    {
        e.push_index(e.gettop());
        vec v(e.t_get<float>(1), e.t_get<float>(2), e.t_get<float>(3));
        e.pop(1);
        return v;
    }

    // A change that moves the entity in the octree is made with the entity
    // taken out and put back, except while a map loads (the load links
    // every entity once it is complete).
    template<class F> static void relinked(extentity *ext, F change)
    {
        if(!world::loading) removeentity(ext);
        change();
        if(!world::loading) addentity(ext);
    }
}

LUA_BIND(unregister_entity)
{
    LogicSystem::unregisterLogicEntityByUniqueId(e.get<int>(1));
}

LUA_BIND(setupextent)
{
    lua_binds::withtableref(e, "setupextent", [&e](int ref) {
        int attr4 = e.get<int>(9), attr3 = e.get<int>(8), attr2 = e.get<int>(7), attr1 = e.get<int>(6);
        float z = e.get<float>(5), y = e.get<float>(4), x = e.get<float>(3);
        int type = e.get<int>(2);
        LogicSystem::setupExtent(ref, type, x, y, z, attr1, attr2, attr3, attr4);
    });
}

LUA_BIND(setupcharacter)
{
    lua_binds::withtableref(e, "setupcharacter", LogicSystem::setupCharacter);
}

LUA_BIND(setupnonmekel)
{
    lua_binds::withtableref(e, "setupnonmekel", LogicSystem::setupNonMekel);
}

LUA_BIND(dismantleextent)
{
    lua_binds::withtableref(e, "dismantleextent", LogicSystem::dismantleExtent);
}

LUA_BIND(dismantlecharacter)
{
    lua_binds::withtableref(e, "dismantlecharacter", LogicSystem::dismantleCharacter);
}

LUA_BIND_LE(setanim)
{
    self->setAnimation(e.get<int>(2));
}

LUA_BIND_LE(getstarttime)
{
    e.push(self->getStartTime());
}

LUA_BIND_LE(setmodelname)
{
    const char *name = e.get<const char *>(2);
    if(logger::should_log(logger::DEBUG)) logger::log(logger::DEBUG, "setmodelname(%s, %s)\n", self->getClass(), name ? name : "");
    self->setModel(name ? name : "");
}

LUA_BIND_LE(setsoundname)
{
    const char *name = e.get<const char *>(2);
    logger::log(logger::DEBUG, "setsoundname(%s)\n", name ? name : "");
    self->setSound(name);
}

LUA_BIND_LE(setsoundvol)
{
    extentity *ext = lua_binds::staticpart(e, self, "setsoundvol");
    if(!ext) return;
    int volume = e.get<int>(2);
    logger::log(logger::DEBUG, "setsoundvol(%i)\n", volume);
    lua_binds::relinked(ext, [&] { ext->attr4 = short(volume); });
    self->setSound(self->sndname);
}

LUA_BIND_LE(setattachments)
{
    int top = e.gettop();
    e.getg("table").t_getraw("concat").shift().pop(1);
    e.push_index(2).push("|");
    const char *joined = e.pcall(2, 1, lua::onbehalf::map) ? e.get<const char *>(-1) : nullptr;
    self->setAttachments(joined ? joined : "");
    e.popto(top);
}

LUA_BIND_LE(getattachmentpos)
{
    const char *tag = e.get<const char *>(2);
    e.push(self->getAttachmentPosition(tag ? tag : ""));
}

LUA_BIND_LE(setcanmove)
{
    self->setCanMove(e.get<bool>(2));
}

// The four world-entity attributes: read, set with relinking, and set fast
// (the caller relinks later or knows placement does not change).
#define ATTRIBUTE_ACCESSORS(n) \
    LUA_BIND_LE(getattr##n) \
    { \
        if(extentity *ext = lua_binds::staticpart(e, self, "getattr" #n)) e.push(int(ext->attr##n)); \
    } \
    LUA_BIND_LE(setattr##n) \
    { \
        extentity *ext = lua_binds::staticpart(e, self, "setattr" #n); \
        if(!ext) return; \
        int value = e.get<int>(2); \
        lua_binds::relinked(ext, [&] { ext->attr##n = short(value); }); \
    } \
    LUA_BIND_LE(FAST_setattr##n) \
    { \
        extentity *ext = lua_binds::staticpart(e, self, "FAST_setattr" #n); \
        if(!ext) return; \
        ext->attr##n = short(e.get<int>(2)); \
    }

ATTRIBUTE_ACCESSORS(1)
ATTRIBUTE_ACCESSORS(2)
ATTRIBUTE_ACCESSORS(3)
ATTRIBUTE_ACCESSORS(4)

#define COLLISION_RADIUS_ACCESSORS(getname, setname, field) \
    LUA_BIND_LE(getname) \
    { \
        e.push(double(self->field)); \
    } \
    LUA_BIND_LE(setname) \
    { \
        extentity *ext = lua_binds::staticpart(e, self, #setname); \
        if(!ext) return; \
        float value = e.get<float>(2); \
        logger::log(logger::DEBUG, "ACCESSOR: Setting %s to %f\n", #field, value); \
        lua_binds::relinked(ext, [&] { self->field = value; }); \
    }

COLLISION_RADIUS_ACCESSORS(getcollisionradw, setcollisionradw, collisionRadiusWidth)
COLLISION_RADIUS_ACCESSORS(getcollisionradh, setcollisionradh, collisionRadiusHeight)

LUA_BIND_LE(getextent0)
{
    extentity *ext = lua_binds::staticpart(e, self, "getextent0");
    if(!ext) return;
    // The class name costs a script call: only asked for when it is logged.
    if(logger::should_log(logger::INFO))
        logger::log(logger::INFO, "getextent0(%s): x: %f, y: %f, z: %f\n", self->getClass(), ext->o.x, ext->o.y, ext->o.z);
    lua_binds::pusharray(e, ext->o);
}

LUA_BIND_LE(setextent0)
{
    extentity *ext = lua_binds::staticpart(e, self, "setextent0");
    if(!ext) return;
    vec o = lua_binds::readvector(e);
    removeentity(ext);
    ext->o = o;
    addentity(ext);
}

// A field of the moving body, read and written as the script kind T and
// stored as the field's own type (numbers narrowed, integers cut to the
// field's bits).
#define BODY_ACCESSORS(getname, setname, field, T) \
    LUA_BIND_LE(getname) \
    { \
        if(fpsent *d = lua_binds::dynamicpart(e, self, #getname)) e.push(T(d->field)); \
    } \
    LUA_BIND_LE(setname) \
    { \
        fpsent *d = lua_binds::dynamicpart(e, self, #setname); \
        if(d) d->field = decltype(d->field)(e.get<T>(2)); \
    }

BODY_ACCESSORS(getmaxspeed, setmaxspeed, maxspeed, double)
BODY_ACCESSORS(getradius, setradius, radius, double)
BODY_ACCESSORS(geteyeheight, seteyeheight, eyeheight, double)
BODY_ACCESSORS(getaboveeye, setaboveeye, aboveeye, double)
BODY_ACCESSORS(getyaw, setyaw, yaw, double)
BODY_ACCESSORS(getpitch, setpitch, pitch, double)
BODY_ACCESSORS(getmove, setmove, move, int)
BODY_ACCESSORS(getstrafe, setstrafe, strafe, int)
BODY_ACCESSORS(getyawing, setyawing, turn_move, int)
BODY_ACCESSORS(getpitching, setpitching, look_updown_move, int)
BODY_ACCESSORS(getjumping, setjumping, jumping, bool)
BODY_ACCESSORS(getblocked, setblocked, blocked, bool)
BODY_ACCESSORS(getmapdefinedposdata, setmapdefinedposdata, mapDefinedPositionData, int)
BODY_ACCESSORS(getclientstate, setclientstate, state, int)
BODY_ACCESSORS(getphysstate, setphysstate, physstate, int)
BODY_ACCESSORS(getinwater, setinwater, inwater, int)
BODY_ACCESSORS(gettimeinair, settimeinair, timeinair, int)

// Scripts give and take the position of the feet; the engine keeps the eyes.
LUA_BIND_LE(getdynent0)
{
    fpsent *d = lua_binds::dynamicpart(e, self, "getdynent0");
    if(d) lua_binds::pusharray(e, d->feetpos());
}

LUA_BIND_LE(setdynent0)
{
    fpsent *d = lua_binds::dynamicpart(e, self, "setdynent0");
    if(!d) return;
    vec feet = lua_binds::readvector(e);
    d->o = vec(feet.x, feet.y, feet.z + d->eyeheight);
    // No interpolation may move it back.
    d->resetinterp();
    logger::log(logger::INFO, "(%d).setdynent0(%f, %f, %f)\n", d->uniqueId, d->o.x, d->o.y, d->o.z);
}

#define BODY_VECTOR_ACCESSORS(getname, setname, field) \
    LUA_BIND_LE(getname) \
    { \
        if(fpsent *d = lua_binds::dynamicpart(e, self, #getname)) lua_binds::pusharray(e, d->field); \
    } \
    LUA_BIND_LE(setname) \
    { \
        fpsent *d = lua_binds::dynamicpart(e, self, #setname); \
        if(d) d->field = lua_binds::readvector(e); \
    }

BODY_VECTOR_ACCESSORS(getdynentvel, setdynentvel, vel)
BODY_VECTOR_ACCESSORS(getdynentfalling, setdynentfalling, falling)

#ifdef CLIENT
LUA_BIND(get_target_entity_uid)
{
    CLogicEntity *target = TargetingControl::targetLogicEntity;
    if(target && target->getType() != LE_NONE) e.push(target->getUniqueId());
    else e.push();
}
#else
// The server has no mouse and so no target.
LUA_BIND_STUB(get_target_entity_uid)
#endif

LUA_BIND_LE(getplag)
{
    if(fpsent *d = lua_binds::dynamicpart(e, self, "getplag")) e.push(d->plag);
}

LUA_BIND_LE(getping)
{
    if(fpsent *d = lua_binds::dynamicpart(e, self, "getping")) e.push(d->ping);
}

#undef ATTRIBUTE_ACCESSORS
#undef COLLISION_RADIUS_ACCESSORS
#undef BODY_ACCESSORS
#undef BODY_VECTOR_ACCESSORS
