// The client's handlers of the messages the server sends. Each reads all
// its fields first, so the stream stays aligned whatever it then decides;
// data that contradicts what this client knows is logged and ignored.
#include "messages.h"
#include "logic_system.h"
#include "client_system.h"
#include "game.h"
#include "sound.h"
#include "scriptcall.h"

// What the handlers drive in the rest of the program.
void disconnect(bool async, bool cleanup);
int findtype(char *what);
void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow);
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow);
namespace world
{
    bool set_map(const char *id);
    void set_num_expected_entities(int n);
    void trigger_received_entity();
}

namespace MessageSystem
{
    static void logreceiving(const MessageType &type)
    {
        logger::log(logger::DEBUG, "MessageSystem: Receiving a message of type %s (%d)\r\n", type.type_name, type.type_code);
    }

    static void guimessage(const char *title, const char *content)
    {
        scriptcall(GUI, "message").arg(title).arg(content).run(0);
    }

    // A relayed change never comes back to the client it came from.
    static bool fromself(const MessageType &type, int originalClientNumber)
    {
        if(originalClientNumber == -1 || originalClientNumber != ClientSystem::playerNumber) return false;
        logger::log(logger::ERROR, "%s (%d) names this client (%d) as its origin; ignored\r\n", type.type_name, type.type_code, originalClientNumber);
        return true;
    }

    static vec readposition(ucharbuf &p)
    {
        float x = fromx16(getint(p)), y = fromx16(getint(p));
        return vec(x, y, fromx16(getint(p)));
    }

    void PersonalServerMessage::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char title[MAXMESSAGETEXT], content[MAXMESSAGETEXT];
        if(!gettext(title, p) || !gettext(content, p)) return;
        guimessage(title, content);
    }

    void YourUniqueId::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int uid = getint(p);
        logger::log(logger::DEBUG, "Told my unique ID: %d\r\n", uid);
        ClientSystem::uniqueId = uid;
    }

    void LoginResponse::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        bool success = getint(p) != 0, local = getint(p) != 0;
        if(success)
        {
            ClientSystem::finishLogin(local);
            conoutf("Login was successful.\r\n");
            send_RequestCurrentScenario();
        }
        else
        {
            conoutf("Login failure. Please check your username and password.\r\n");
            disconnect(false, true);
        }
    }

    void PrepareForNewScenario::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char scenarioCode[MAXMESSAGETEXT];
        if(!gettext(scenarioCode, p)) return;
        guimessage("Server", "Map being prepared on the server, please wait ..");
        ClientSystem::prepareForNewScenario(scenarioCode);
    }

    void NotifyAboutCurrentScenario::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char mid[MAXMESSAGETEXT], sc[MAXMESSAGETEXT];
        if(!gettext(mid, p) || !gettext(sc, p)) return;
        ClientSystem::currScenarioCode = sc;
        world::set_map(mid);
    }

    // 1011 and 1013 differ only in how they travelled.
    static void statedataupdate(MessageType &type, ucharbuf &p, char *value)
    {
        int uid = getint(p), key = getint(p);
        if(!type.gettext(value, p)) return;
        int originalClientNumber = getint(p);
        if(fromself(type, originalClientNumber)) return;
        logger::log(logger::DEBUG, "StateDataUpdate: %d, %d, %s \r\n", uid, key, value);
        scriptcall(STORE, "set_state_data").arg(uid).arg(key).arg((const char *)value).run(0);
    }

    void StateDataUpdate::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char value[MAXMESSAGETEXT];
        statedataupdate(*this, p, value);
    }

    void UnreliableStateDataUpdate::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char value[MAXMESSAGETEXT];
        statedataupdate(*this, p, value);
    }

    void NotifyNumEntities::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        world::set_num_expected_entities(getint(p));
    }

    void AllActiveEntitiesSent::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        ClientSystem::finishLoadWorld();
    }

    // ------------------------------------------------------------------------
    // Complete entities

    static void updatestatedata(CLogicEntity *entity, const char *stateData)
    {
        scriptcall(entity->luaRef, "update_complete_state_data").arg(stateData).run(0);
    }

    static void logexisting(CLogicEntity *entity, int uid)
    {
        logger::log(logger::DEBUG, "Existing LogicEntity %d,%d,%d, no need to create\r\n", 1, entity->getUniqueId(), uid);
    }

    // The own player's entity belongs to this client's number and no other.
    static bool ownedelsewhere(int uid, int otherClientNumber)
    {
        if(uid != ClientSystem::uniqueId) return false;
        logger::log(logger::DEBUG, "This is the player's entity (%d), validating client num: %d,%d\r\n", uid, otherClientNumber, ClientSystem::playerNumber);
        if(otherClientNumber == ClientSystem::playerNumber) return false;
        logger::log(logger::ERROR, "The player's own entity %d is given to client %d, not to this one (%d); ignored\r\n",
            uid, otherClientNumber, ClientSystem::playerNumber);
        return true;
    }

    static CLogicEntity *createcharacter(int uid, int otherClientNumber, const char *otherClass)
    {
        logger::log(logger::DEBUG, "Creating new active LogicEntity\r\n");
        {
            scriptcall add(STORE, "add");
            add.arg(otherClass).arg(uid).argtable();
            if(otherClientNumber >= 0) lua::engine.t_set("cn", otherClientNumber);
            add.run(0);
        }
        CLogicEntity *entity = LogicSystem::getLogicEntity(uid);
        if(!entity)
            logger::log(logger::ERROR, "Received a LogicEntityCompleteNotification for a LogicEntity that cannot be created: %d - %s. Ignoring\r\n", uid, otherClass);
        return entity;
    }

    static void linkplayer(int uid)
    {
        logger::log(logger::DEBUG, "Linking player information, uid: %d\r\n", uid);
        ClientSystem::playerLogicEntity = LogicSystem::getLogicEntity(uid);
        scriptcall(STORE, "set_player_uid").arg(uid).run(0);
    }

    void LogicEntityCompleteNotification::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int otherClientNumber = getint(p), otherUniqueId = getint(p);
        static char otherClass[MAXMESSAGETEXT], stateData[MAXMESSAGETEXT];
        if(!gettext(otherClass, p) || !gettext(stateData, p)) return;
        if(!lua::engine.hashandle()) return;
        logger::log(logger::DEBUG, "RECEIVING LE: %d,%d,%s\r\n", otherClientNumber, otherUniqueId, otherClass);
        logger::logindent indent(logger::DEBUG);
        if(ownedelsewhere(otherUniqueId, otherClientNumber)) return;
        CLogicEntity *entity = LogicSystem::getLogicEntity(otherUniqueId);
        if(entity) logexisting(entity, otherUniqueId);
        else if(!(entity = createcharacter(otherUniqueId, otherClientNumber, otherClass))) return;
        logger::log(logger::DEBUG, "Updating stateData with: %s\r\n", stateData);
        updatestatedata(entity, stateData);
        if(otherUniqueId == ClientSystem::uniqueId) linkplayer(otherUniqueId);
        world::trigger_received_entity();
    }

    void LogicEntityRemoval::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int uid = getint(p);
        scriptcall(STORE, "del").arg(uid).run(0);
    }

    // The world entity type of a class, as the scripts name it. A class
    // they cannot place becomes an empty entity.
    static int extenttype(const char *otherClass)
    {
        scriptcall call(CLASSES, "get_mekel_type");
        call.arg(otherClass).run(1);
        char name[MAXSTRLEN];
        const char *text = lua::engine.is<const char *>(-1) ? call.result<const char *>() : nullptr;
        if(!text) return ET_EMPTY;
        copystring(name, text);
        return findtype(name);
    }

    static CLogicEntity *createextent(int uid, const char *otherClass, const vec &o, const int *attrs)
    {
        logger::log(logger::DEBUG, "Creating new active LogicEntity\r\n");
        int type = extenttype(otherClass);
        {
            scriptcall add(STORE, "add");
            add.arg(otherClass).arg(uid).argtable();
            lua::engine.t_set("_type", type).t_set("x", double(o.x)).t_set("y", double(o.y)).t_set("z", double(o.z));
            lua::engine.t_set("attr1", attrs[0]).t_set("attr2", attrs[1]).t_set("attr3", attrs[2]).t_set("attr4", attrs[3]);
            add.run(0);
        }
        CLogicEntity *entity = LogicSystem::getLogicEntity(uid);
        if(!entity)
            logger::log(logger::ERROR, "Received an ExtentCompleteNotification for an extent that cannot be created: %d - %s. Ignoring\r\n", uid, otherClass);
        return entity;
    }

    void ExtentCompleteNotification::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int otherUniqueId = getint(p);
        static char otherClass[MAXMESSAGETEXT], stateData[MAXMESSAGETEXT];
        if(!gettext(otherClass, p) || !gettext(stateData, p)) return;
        vec o = readposition(p);
        int attrs[4];
        loopi(4) attrs[i] = getint(p);
        if(!lua::engine.hashandle()) return;
        logger::log(logger::DEBUG, "RECEIVING Extent: %d,%s - %f,%f,%f  %d,%d,%d\r\n", otherUniqueId, otherClass, o.x, o.y, o.z, attrs[0], attrs[1], attrs[2]);
        logger::logindent indent(logger::DEBUG);
        CLogicEntity *entity = LogicSystem::getLogicEntity(otherUniqueId);
        if(entity) logexisting(entity, otherUniqueId);
        else if(!(entity = createextent(otherUniqueId, otherClass, o, attrs))) return;
        logger::log(logger::DEBUG, "Updating stateData\r\n");
        updatestatedata(entity, stateData);
        world::trigger_received_entity();
    }

    // ------------------------------------------------------------------------
    // Session, sounds, effects and edit modes

    void InitS2C::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int explicitClientNumber = getint(p), protocolVersion = getint(p);
        logger::log(logger::DEBUG, "client: N_INITS2C gave us cn/protocol: %d/%d\r\n", explicitClientNumber, protocolVersion);
        if(protocolVersion != PROTOCOL_VERSION)
        {
            conoutf(CON_ERROR, "You are using a different network protocol (you: %d, server: %d)", int(PROTOCOL_VERSION), protocolVersion);
            disconnect(false, true);
            return;
        }
        if(game::player1) game::player1->clientnum = explicitClientNumber;
        ClientSystem::login(explicitClientNumber);
    }

    void SoundToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int soundId = getint(p), originalClientNumber = getint(p);
        if(fromself(*this, originalClientNumber)) return;
        fpsent *d = game::getclient(originalClientNumber);
        if(!d)
        {
            if(originalClientNumber == -1) playsound(soundId);
            return;
        }
        CLogicEntity *entity = LogicSystem::getLogicEntity(d);
        if(!entity) return;
        vec o = entity->getOrigin();
        playsound(soundId, &o);
    }

    void MapSoundToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        static char soundName[MAXMESSAGETEXT];
        if(!gettext(soundName, p)) return;
        int entityUniqueId = getint(p);
        CLogicEntity *entity = LogicSystem::getLogicEntity(entityUniqueId);
        if(entity && entity->staticEntity) restartmapsound(entity->staticEntity, soundName);
    }

    void SoundToClientsByName::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        vec o = readposition(p);
        static char soundName[MAXMESSAGETEXT];
        if(!gettext(soundName, p)) return;
        int originalClientNumber = getint(p);
        if(fromself(*this, originalClientNumber)) return;
        playsoundname(soundName, o.iszero() ? nullptr : &o);
    }

    void SoundStopToClientsByName::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int volume = getint(p);
        static char soundName[MAXMESSAGETEXT];
        if(!gettext(soundName, p)) return;
        int originalClientNumber = getint(p);
        if(fromself(*this, originalClientNumber)) return;
        stopsoundbyid(getsoundid(soundName, volume));
    }

    void EditModeS2C::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int otherClientNumber = getint(p), mode = getint(p);
        fpsent *d = game::getclient(otherClientNumber);
        if(!d) return;
        if(mode)
        {
            d->editstate = d->state;
            d->state = CS_EDITING;
        }
        else d->state = d->editstate;
    }

    static vec readsplash(ucharbuf &p, int &type, int &num, int &fade)
    {
        type = getint(p);
        num = getint(p);
        fade = getint(p);
        return readposition(p);
    }

    void ParticleSplashToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int type, num, fade;
        vec o = readsplash(p, type, num, fade);
        particle_splash(type, num, fade, o, 0xFFFFFF, 1.0f, 150, 2, false, 0, false, 0);
    }

    void ParticleSplashRegularToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        int type, num, fade;
        vec o = readsplash(p, type, num, fade);
        regular_particle_splash(type, num, fade, o, 0xFFFFFF, 1.0f, 150, 2, 0, false, 0);
    }

    void NotifyPrivateEditMode::receive(int receiver, int sender, ucharbuf &p)
    {
        logreceiving(*this);
        conoutf("Server: You are now in private edit mode");
        ClientSystem::editingAlone = true;
    }
}
