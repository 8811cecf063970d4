// The messages family of CAPI: the scripts' senders of logic-entity
// messages. Each reads its arguments and hands them, unchanged and in
// order, to one send operation of the message system. Included once, by
// kx_lua_capi.cpp, at this family's place in CAPI. The recipient in
// argument 1 of a send to clients is checked by the send itself.
#include "messages.h"

namespace lua_binds
{
    // The reliable and the unreliable form of a message, and the plain and
    // the regular splash, take the same arguments: one reading serves both.
    typedef void (*splashsender)(int cn, int type, int num, int fade, float x, float y, float z);
    typedef void (*changerequestsender)(int uid, int key, const char *value);
    typedef void (*statedataupdatesender)(int cn, int uid, int key, const char *value, int originating);

    static void sendsplash(lua::lua_Engine &e, splashsender send)
    {
        int cn = e.get<int>(1);
        int type = e.get<int>(2), num = e.get<int>(3), fade = e.get<int>(4);
        float x = e.get<float>(5), y = e.get<float>(6), z = e.get<float>(7);
        send(cn, type, num, fade, x, y, z);
    }

    static void sendchangerequest(lua::lua_Engine &e, changerequestsender send)
    {
        int uid = e.get<int>(1), key = e.get<int>(2);
        send(uid, key, e.get<const char *>(3));
    }

    static void sendstatedataupdate(lua::lua_Engine &e, statedataupdatesender send)
    {
        int cn = e.get<int>(1);
        int uid = e.get<int>(2), key = e.get<int>(3);
        const char *value = e.get<const char *>(4);
        int originating = e.get<int>(5);
        send(cn, uid, key, value, originating);
    }
}

LUA_BIND(personal_servmsg)
{
    int cn = e.get<int>(1);
    const char *title = e.get<const char *>(2), *content = e.get<const char *>(3);
    MessageSystem::send_PersonalServerMessage(cn, title, content);
}

LUA_BIND(particle_splash_toclients)
{
    lua_binds::sendsplash(e, MessageSystem::send_ParticleSplashToClients);
}

LUA_BIND(particle_regularsplash_toclients)
{
    lua_binds::sendsplash(e, MessageSystem::send_ParticleSplashRegularToClients);
}

LUA_BIND(sound_toclients_byname)
{
    int cn = e.get<int>(1);
    float x = e.get<float>(2), y = e.get<float>(3), z = e.get<float>(4);
    const char *name = e.get<const char *>(5);
    int originating = e.get<int>(6);
    MessageSystem::send_SoundToClientsByName(cn, x, y, z, name, originating);
}

LUA_BIND(statedata_changerequest)
{
    lua_binds::sendchangerequest(e, MessageSystem::send_StateDataChangeRequest);
}

LUA_BIND(statedata_changerequest_unreliable)
{
    lua_binds::sendchangerequest(e, MessageSystem::send_UnreliableStateDataChangeRequest);
}

LUA_BIND(notify_numents)
{
    int cn = e.get<int>(1);
    int num = e.get<int>(2);
    MessageSystem::send_NotifyNumEntities(cn, num);
}

LUA_BIND(le_notification_complete)
{
    int cn = e.get<int>(1);
    int othercn = e.get<int>(2), otheruid = e.get<int>(3);
    const char *_class = e.get<const char *>(4), *statedata = e.get<const char *>(5);
    MessageSystem::send_LogicEntityCompleteNotification(cn, othercn, otheruid, _class, statedata);
}

LUA_BIND(le_removal)
{
    int cn = e.get<int>(1);
    int uid = e.get<int>(2);
    MessageSystem::send_LogicEntityRemoval(cn, uid);
}

LUA_BIND(statedata_update)
{
    lua_binds::sendstatedataupdate(e, MessageSystem::send_StateDataUpdate);
}

LUA_BIND(statedata_update_unreliable)
{
    lua_binds::sendstatedataupdate(e, MessageSystem::send_UnreliableStateDataUpdate);
}

LUA_BIND(do_click)
{
    int button = e.get<int>(1), down = e.get<int>(2);
    float x = e.get<float>(3), y = e.get<float>(4), z = e.get<float>(5);
    int uid = e.get<int>(6);
    MessageSystem::send_DoClick(button, down, x, y, z, uid);
}

LUA_BIND(extent_notification_complete)
{
    int cn = e.get<int>(1);
    int otheruid = e.get<int>(2);
    const char *_class = e.get<const char *>(3), *statedata = e.get<const char *>(4);
    float x = e.get<float>(5), y = e.get<float>(6), z = e.get<float>(7);
    int attr1 = e.get<int>(8), attr2 = e.get<int>(9), attr3 = e.get<int>(10), attr4 = e.get<int>(11);
    MessageSystem::send_ExtentCompleteNotification(cn, otheruid, _class, statedata, x, y, z, attr1, attr2, attr3, attr4);
}
