// The client's handlers of the messages the server sends. Each reads all
// its fields first, so the stream stays aligned whatever it then decides,
// and acts on none of a message that was cut short; data that contradict
// what this client knows are logged and ignored.
#include "clientnumber.h"
#include "cube.h"
#include "editor.h"
#include "game.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "message_system.h"
#include "messages.h"
#include "netclient.h"
#include "particlesystem.h"
#include "scriptcall.h"
#include "server.h"
#include "clientsession.h"
#include "sound.h"

// What the handlers drive in the rest of the program.


namespace MessageSystem
{
    // What the server says is shown without its control characters, each
    // text one line: it can neither lay out the box nor forge lines of the
    // console, where the box's text goes too.
    static void guimessage(const char *title, const char *content)
    {
        // The arguments are const, so the filtering works on local copies. Each row holds
        // MAXMESSAGETEXT bytes, and copystring cuts a longer text to fit.
        char shown[2][MAXMESSAGETEXT];
        copystring(shown[0], title, MAXMESSAGETEXT);
        copystring(shown[1], content, MAXMESSAGETEXT);
        // Each row decays to a char pointer, so filtercontrols edits the copy in place.
        for(char *text : shown) filtercontrols(text);
        scriptcall(GUI, "message").arg(shown[0]).arg(shown[1]).run(0);
    }

    // A relayed change never comes back to the client it came from.
    static bool fromself(const MessageType &type, int originalClientNumber)
    {
        // The test for -1 comes first, so a message without an origin is never taken for our own,
        // even if playerNumber were -1 too. With playerNumber 3, origin 3 gives true, while
        // origins 5 and -1 give false.
        if(originalClientNumber == -1 || originalClientNumber != ClientSystem::playerNumber) return false;
        logger::log(logger::ERROR, "%s (%d) names this client (%d) as its origin; ignored\r\n", type.type_name, type.type_code, originalClientNumber);
        return true;
    }

    void PersonalServerMessage::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        guimessage(text(0), text(1));
    }

    // The ID kept here decides later which entity is the player's own: ownedelsewhere and
    // LogicEntityCompleteNotification both compare against it. It therefore has to arrive before
    // the player's entity does, or that entity is handled like any other and is not linked.
    void YourUniqueId::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        int uid = number(0);
        logger::log(logger::DEBUG, "Told my unique ID: %d\r\n", uid);
        ClientSystem::uniqueId = uid;
    }

    void LoginResponse::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        bool success = number(0) != 0, local = number(1) != 0;
        if(success)
        {
            // The login is completed before the next request is queued. That request leads to
            // NotifyAboutCurrentScenario, which starts the map.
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
        if(!readfields(p)) return;
        guimessage("Server", "Map being prepared on the server, please wait ..");
        ClientSystem::prepareForNewScenario(text(0));
    }

    void NotifyAboutCurrentScenario::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        // The code is stored before the map is started, so whatever set_map runs finds the new
        // scenario's code and not the previous one.
        ClientSystem::currScenarioCode = text(1);
        if(world::set_map(text(0))) return;
        // Without the map the loading screen would wait for it for ever.
        conoutf(CON_ERROR, "Could not start the map %s; disconnecting", text(0));
        disconnect(false, true);
    }

    // 1011 and 1013 differ only in how they travelled.
    static void statedataupdate(const MessageType &type, int uid, int key, const char *value, int originalClientNumber)
    {
        // Both handlers pass themselves as the type, so a refusal in the log names the message
        // that really came. Nothing reaches the scripts for a change of our own.
        if(fromself(type, originalClientNumber)) return;
        logger::log(logger::DEBUG, "StateDataUpdate: %d, %d, %s \r\n", uid, key, value);
        scriptcall(STORE, "set_state_data").arg(uid).arg(key).arg(value).run(0);
    }

    // The field numbers follow the order of the arguments in send_StateDataUpdate: entity, key,
    // value, origin. A change to one side needs the same change in the other.
    void StateDataUpdate::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) statedataupdate(*this, number(0), number(1), text(2), number(3));
    }

    void UnreliableStateDataUpdate::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) statedataupdate(*this, number(0), number(1), text(2), number(3));
    }

    // Sets the total that loading works towards. The two handlers of complete entities report each
    // entity they accept with world::trigger_received_entity.
    void NotifyNumEntities::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) world::set_num_expected_entities(number(0));
    }

    // Nothing from the message is used but its arrival: it ends the loading of the world.
    void AllActiveEntitiesSent::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) ClientSystem::finishLoadWorld();
    }

    // ------------------------------------------------------------------------
    // Complete entities

    static void updatestatedata(CLogicEntity *entity, const char *stateData)
    {
        // The call goes to the entity's own Lua object through luaRef, not to the global store,
        // and hands over the whole state as one string for the script to take apart.
        scriptcall(entity->luaRef, "update_complete_state_data").arg(stateData).run(0);
    }

    // An entity that is already known is no error. Its state data are still refreshed by the
    // caller, but the class, position and attributes in the message are not applied to it.
    static void logexisting(CLogicEntity *entity, int uid)
    {
        logger::log(logger::DEBUG, "Existing LogicEntity %d,%d,%d, no need to create\r\n", 1, entity->getUniqueId(), uid);
    }

    // The own player's entity belongs to this client's number and no other.
    static bool ownedelsewhere(int uid, int otherClientNumber)
    {
        // With uniqueId 12 and playerNumber 3, entity 12 for client 3 passes, entity 12 for client
        // 5 is refused, and entity 40 passes whatever client it names.
        if(uid != ClientSystem::uniqueId) return false;
        logger::log(logger::DEBUG, "This is the player's entity (%d), validating client num: %d,%d\r\n", uid, otherClientNumber, ClientSystem::playerNumber);
        if(otherClientNumber == ClientSystem::playerNumber) return false;
        logger::log(logger::ERROR, "The player's own entity %d is given to client %d, not to this one (%d); ignored\r\n",
            uid, otherClientNumber, ClientSystem::playerNumber);
        return true;
    }

    // Creation happens in the scripts, which return nothing here. The result is found by looking
    // the ID up afterwards, and is null if the scripts registered no such entity.
    static CLogicEntity *createcharacter(int uid, int otherClientNumber, const char *otherClass)
    {
        logger::log(logger::DEBUG, "Creating new active LogicEntity\r\n");
        {
            // The inner block ends the script call before the lookup below. The t_set writes into
            // the table that argtable has just opened as the last argument, so it has to stand
            // between argtable and run.
            scriptcall add(STORE, "add");
            add.arg(otherClass).arg(uid).argtable();
            // An entity that belongs to no client has a negative number; its table then has no
            // "cn" at all, so the script can tell the two apart.
            if(otherClientNumber >= 0) lua::engine.t_set("cn", otherClientNumber);
            add.run(0);
        }
        CLogicEntity *entity = LogicSystem::getLogicEntity(uid);
        if(!entity)
            logger::log(logger::ERROR, "Received a LogicEntityCompleteNotification for a LogicEntity that cannot be created: %d - %s. Ignoring\r\n", uid, otherClass);
        return entity;
    }

    // Tells both halves of the program which entity is the player: the C++ side keeps the pointer,
    // the scripts get the ID. The caller has made sure by then that the entity exists.
    static void linkplayer(int uid)
    {
        logger::log(logger::DEBUG, "Linking player information, uid: %d\r\n", uid);
        ClientSystem::playerLogicEntity = LogicSystem::getLogicEntity(uid);
        scriptcall(STORE, "set_player_uid").arg(uid).run(0);
    }

    void LogicEntityCompleteNotification::receive(int receiver, int sender, ucharbuf &p)
    {
        // The fields are read on the left of the test, so they are consumed even when there is no
        // Lua engine to act on them.
        if(!readfields(p) || !lua::engine.hashandle()) return;
        int otherClientNumber = number(0), otherUniqueId = number(1);
        const char *otherClass = text(2), *stateData = text(3);
        logger::log(logger::DEBUG, "RECEIVING LE: %d,%d,%s\r\n", otherClientNumber, otherUniqueId, otherClass);
        // The indentation lasts as long as this object, so the log lines of the helpers called
        // below are indented too, on whichever path the method returns.
        logger::logindent indent(logger::DEBUG);
        // This check precedes the lookup, so a refused message neither creates an entity nor
        // touches the state of an existing one.
        if(ownedelsewhere(otherUniqueId, otherClientNumber)) return;
        CLogicEntity *entity = LogicSystem::getLogicEntity(otherUniqueId);
        if(entity) logexisting(entity, otherUniqueId);
        else if(!(entity = createcharacter(otherUniqueId, otherClientNumber, otherClass))) return;
        logger::log(logger::DEBUG, "Updating stateData with: %s\r\n", stateData);
        // New and existing entities both get their state here; createcharacter passes none of it
        // to the script.
        updatestatedata(entity, stateData);
        // Linking comes after the state data, so set_player_uid runs on an entity that is already
        // filled in. It is repeated if the player's entity is sent again.
        if(otherUniqueId == ClientSystem::uniqueId) linkplayer(otherUniqueId);
        world::trigger_received_entity();
    }

    // The ID goes to the script's store without a lookup here, so an unknown ID is left to the
    // script to deal with.
    void LogicEntityRemoval::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) scriptcall(STORE, "del").arg(number(0)).run(0);
    }

    // The world entity type of a class, as the scripts name it. A class
    // they cannot place becomes an empty entity.
    static int extenttype(const char *otherClass)
    {
        // Unlike the other script calls here this one asks for a result, hence run(1). The call
        // object stays in scope while its text is read.
        scriptcall call(CLASSES, "get_mekel_type");
        call.arg(otherClass).run(1);
        const char *text = call.resulttext();
        if(!text) return ET_EMPTY;
        string name;
        // The name is copied out of the script's result into a buffer of its own, which also
        // limits its length, before findtype gets it.
        copystring(name, text);
        return findtype(name);
    }

    // The counterpart of createcharacter for entities with a place in the world. The attrs pointer
    // must lead to at least four values.
    static CLogicEntity *createextent(int uid, const char *otherClass, const vec &o, const int *attrs)
    {
        logger::log(logger::DEBUG, "Creating new active LogicEntity\r\n");
        // The type is fetched before the next call is begun, because extenttype runs a script of
        // its own and must not do so while the arguments of "add" are being put together.
        int type = extenttype(otherClass);
        {
            scriptcall add(STORE, "add");
            add.arg(otherClass).arg(uid).argtable();
            // These go into the table opened by argtable, so the script has type, place and
            // attributes at hand when it creates the entity.
            lua::engine.t_set("_type", type).t_set("x", double(o.x)).t_set("y", double(o.y)).t_set("z", double(o.z));
            lua::engine.t_set("attr1", attrs[0]).t_set("attr2", attrs[1]).t_set("attr3", attrs[2]).t_set("attr4", attrs[3]);
            add.run(0);
        }
        CLogicEntity *entity = LogicSystem::getLogicEntity(uid);
        if(!entity)
            logger::log(logger::ERROR, "Received an ExtentCompleteNotification for an extent that cannot be created: %d - %s. Ignoring\r\n", uid, otherClass);
        return entity;
    }

    // Works like LogicEntityCompleteNotification, but an extent belongs to no client, so there is
    // neither a check of the owner nor a link to the player.
    void ExtentCompleteNotification::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !lua::engine.hashandle()) return;
        int otherUniqueId = number(0);
        const char *otherClass = text(1), *stateData = text(2);
        // A position takes three fields, here 3 to 5, which is why the attributes start at 6.
        vec o = position(3);
        const int attrs[4] = { number(6), number(7), number(8), number(9) };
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
        if(!readfields(p)) return;
        int explicitClientNumber = number(0), protocolVersion = number(1);
        logger::log(logger::DEBUG, "client: N_INITS2C gave us cn/protocol: %d/%d\r\n", explicitClientNumber, protocolVersion);
        // The version is checked before the client number is used, so with a differing protocol
        // neither player1 nor the login is touched.
        if(protocolVersion != PROTOCOL_VERSION)
        {
            conoutf(CON_ERROR, "You are using a different network protocol (you: %d, server: %d)", int(PROTOCOL_VERSION), protocolVersion);
            disconnect(false, true);
            return;
        }
        // A server that names no slot of ours cannot be played with: waiting
        // on would only idle.
        if(!validclientnumber(explicitClientNumber, "N_INITS2C: our client number", false))
        {
            conoutf(CON_ERROR, "The server gave an impossible client number (%d); disconnecting", explicitClientNumber);
            disconnect(false, true);
            return;
        }
        // player1 gets its number before the login starts, so whatever login runs already finds it
        // there.
        if(game::player1) game::player1->clientnum = explicitClientNumber;
        ClientSystem::login(explicitClientNumber);
    }

    // A sound name from the network names a file to load: only the names
    // the scripts registered are played.
    static bool registeredname(const MessageType &type, const char *name)
    {
        // Shared by the handlers that play a sound by name; the type passed in makes the warning
        // name the message that brought it.
        if(registeredsound(name)) return true;
        logger::log(logger::WARNING, "%s (%d) names the sound \"%s\", which is not registered; ignored\r\n", type.type_name, type.type_code, name);
        return false;
    }

    // There are three outcomes: origin -1 plays the sound without a position, a known client plays
    // it at that client's entity, and any other number plays nothing.
    void SoundToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        int soundId = number(0), originalClientNumber = number(1);
        if(fromself(*this, originalClientNumber)) return;
        fpsent *d = game::getclient(originalClientNumber);
        if(!d)
        {
            // Only -1 means a sound from nobody in particular. A number that getclient does not
            // know, such as that of a player who has just left, stays silent.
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
        if(!readfields(p)) return;
        CLogicEntity *entity = LogicSystem::getLogicEntity(number(1));
        // The order matters: the entity must exist and have a static entity before its pointer is
        // used, and the name is checked last, so the warning appears only when the sound could
        // otherwise have played.
        if(entity && entity->staticEntity && registeredname(*this, text(0))) restartmapsound(entity->staticEntity, text(0));
    }

    void SoundToClientsByName::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || fromself(*this, number(4))) return;
        vec o = position(0);
        // A position of exactly 0,0,0 stands for no position, so the sound then plays without a
        // place in the world.
        if(registeredname(*this, text(3))) playsoundname(text(3), o.iszero() ? nullptr : &o);
    }

    void SoundStopToClientsByName::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || fromself(*this, number(2))) return;
        // Stopping works by sound ID, so the name is first turned into one, together with the
        // volume that was sent.
        stopgamesound(getsoundid(text(1), number(0)));
    }

    // The splash fields: type, number, fade time, position. A peer's values
    // are brought into the particle system's ranges.
    enum { NUMPARTTYPES = 46, MAXSPLASHPARTS = 1000, MAXSPLASHFADE = 60000 };

    // Carries the three limited values from clampedsplash to the two splash handlers, so both
    // apply the same ranges.
    struct splash
    {
        int type, num, fade;
    };

    static splash clampedsplash(int type, int num, int fade)
    {
        // The type ends at 45, as types count from 0. A message with type 60, number 5000 and fade
        // -1 becomes 45, 1000 and 0. The int casts give clamp arguments of one type, where a bare
        // enum constant would not match.
        return splash { clamp(type, 0, NUMPARTTYPES - 1), clamp(num, 0, int(MAXSPLASHPARTS)), clamp(fade, 0, int(MAXSPLASHFADE)) };
    }

    void ParticleSplashToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        splash s = clampedsplash(number(0), number(1), number(2));
        // Only type, number, fade and position come from the message. The colour and the remaining
        // arguments are fixed here.
        particle_splash(s.type, s.num, s.fade, position(3), 0xFFFFFF, 1.0f, 150, 2, false, 0, false, 0);
    }

    void ParticleSplashRegularToClients::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        splash s = clampedsplash(number(0), number(1), number(2));
        // The argument list is one shorter than that of particle_splash: it has no flag after the
        // 2, so the two calls cannot be copied over each other.
        regular_particle_splash(s.type, s.num, s.fade, position(3), 0xFFFFFF, 1.0f, 150, 2, 0, false, 0);
    }

    void NotifyPrivateEditMode::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        conoutf("Server: You are now in private edit mode");
        ClientSystem::editingAlone = true;
    }

    void NotifyOtherPlayers::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        // A negative count is stored as 0, so readers of otherPlayers never see less than none
        // from here.
        ClientSystem::otherPlayers = max(number(0), 0);
    }
}
