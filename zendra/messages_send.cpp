// The send operation of every message and the registration of all types.
// Sends to the server are queued with the client's messages; sends to
// clients go to each recipient in turn, on channel 1.
#include "messages.h"
#include "netseam.h"

namespace EditingSystem
{
    extern bool madeChanges;
}
extern bool editmode;

namespace MessageSystem
{
    enum { MESSAGE_CHANNEL = 1 };

    static void logsending(const char *name, int code)
    {
        logger::log(logger::DEBUG, "Sending a message of type %s (%d)\r\n", name, code);
    }

    // The client numbers a send to clients reaches: one client, or with -1
    // every client number in turn; never the excluded one (the client a
    // relayed change came from).
    struct recipients
    {
        int cn, last, exclude;

        recipients(int clientNumber, int exclude = -1)
            : cn(clientNumber < 0 ? -1 : clientNumber - 1),
              last(clientNumber < 0 ? getnumclients() - 1 : clientNumber), exclude(exclude) {}

        bool next()
        {
            do cn++; while(cn == exclude && cn <= last);
            return cn <= last;
        }
    };

    // The server program has its own forms of the sends to clients, with
    // recipient filters of their own; these serve it until it has them.
#ifdef SERVER
#define TOCLIENTS __attribute__((weak))
#else
#define TOCLIENTS
#endif

    TOCLIENTS void send_PersonalServerMessage(int clientNumber, const char *title, const char *content)
    {
        logsending("PersonalServerMessage", PERSONAL_SERVER_MESSAGE);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riss", PERSONAL_SERVER_MESSAGE, title, content);
    }

    TOCLIENTS void send_YourUniqueId(int clientNumber, int uniqueId)
    {
        logsending("YourUniqueId", YOUR_UNIQUE_ID);
        *server::getUniqueId(clientNumber) = uniqueId;
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "rii", YOUR_UNIQUE_ID, uniqueId);
    }

    TOCLIENTS void send_LoginResponse(int clientNumber, bool success, bool local)
    {
        logsending("LoginResponse", LOGIN_RESPONSE);
        if(success) server::createluaEntity(clientNumber, "", "local_editor");
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riii", LOGIN_RESPONSE, int(success), int(local));
    }

    TOCLIENTS void send_PrepareForNewScenario(int clientNumber, const char *scenarioCode)
    {
        logsending("PrepareForNewScenario", PREPARE_FOR_NEW_SCENARIO);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "ris", PREPARE_FOR_NEW_SCENARIO, scenarioCode);
    }

    TOCLIENTS void send_NotifyAboutCurrentScenario(int clientNumber, const char *mid, const char *sc)
    {
        logsending("NotifyAboutCurrentScenario", NOTIFY_ABOUT_CURRENT_SCENARIO);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riss", NOTIFY_ABOUT_CURRENT_SCENARIO, mid, sc);
    }

    TOCLIENTS void send_StateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        logsending("StateDataUpdate", STATE_DATA_UPDATE);
        for(recipients r(clientNumber, originalClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riiisi", STATE_DATA_UPDATE, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    TOCLIENTS void send_UnreliableStateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        logsending("UnreliableStateDataUpdate", UNRELIABLE_STATE_DATA_UPDATE);
        for(recipients r(clientNumber, originalClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "iiisi", UNRELIABLE_STATE_DATA_UPDATE, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    TOCLIENTS void send_NotifyNumEntities(int clientNumber, int num)
    {
        logsending("NotifyNumEntities", NOTIFY_NUM_ENTITIES);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "rii", NOTIFY_NUM_ENTITIES, num);
    }

    TOCLIENTS void send_AllActiveEntitiesSent(int clientNumber)
    {
        logsending("AllActiveEntitiesSent", ALL_ACTIVE_ENTITIES_SENT);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "ri", ALL_ACTIVE_ENTITIES_SENT);
    }

    TOCLIENTS void send_LogicEntityCompleteNotification(int clientNumber, int otherClientNumber, int otherUniqueId, const char *otherClass, const char *stateData)
    {
        logsending("LogicEntityCompleteNotification", LOGIC_ENTITY_COMPLETE_NOTIFICATION);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riiiss", LOGIC_ENTITY_COMPLETE_NOTIFICATION, otherClientNumber, otherUniqueId, otherClass, stateData);
    }

    TOCLIENTS void send_LogicEntityRemoval(int clientNumber, int uniqueId)
    {
        logsending("LogicEntityRemoval", LOGIC_ENTITY_REMOVAL);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "rii", LOGIC_ENTITY_REMOVAL, uniqueId);
    }

    TOCLIENTS void send_ExtentCompleteNotification(int clientNumber, int otherUniqueId, const char *otherClass, const char *stateData,
                                                   float x, float y, float z, int attr1, int attr2, int attr3, int attr4)
    {
        logsending("ExtentCompleteNotification", EXTENT_COMPLETE_NOTIFICATION);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riissiiiiiii", EXTENT_COMPLETE_NOTIFICATION, otherUniqueId, otherClass, stateData,
                  tox16(x), tox16(y), tox16(z), attr1, attr2, attr3, attr4);
    }

    TOCLIENTS void send_InitS2C(int clientNumber, int explicitClientNumber, int protocolVersion)
    {
        logsending("InitS2C", INIT_S2C);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riii", INIT_S2C, explicitClientNumber, protocolVersion);
    }

    TOCLIENTS void send_SoundToClients(int clientNumber, int soundId, int originalClientNumber)
    {
        logsending("SoundToClients", SOUND_TO_CLIENTS);
        for(recipients r(clientNumber, originalClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "iii", SOUND_TO_CLIENTS, soundId, originalClientNumber);
    }

    TOCLIENTS void send_MapSoundToClients(int clientNumber, const char *soundName, int entityUniqueId)
    {
        logsending("MapSoundToClients", MAP_SOUND_TO_CLIENTS);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "isi", MAP_SOUND_TO_CLIENTS, soundName, entityUniqueId);
    }

    TOCLIENTS void send_SoundToClientsByName(int clientNumber, float x, float y, float z, const char *soundName, int originalClientNumber)
    {
        logsending("SoundToClientsByName", SOUND_TO_CLIENTS_BY_NAME);
        for(recipients r(clientNumber, originalClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "iiiisi", SOUND_TO_CLIENTS_BY_NAME, tox16(x), tox16(y), tox16(z), soundName, originalClientNumber);
    }

    TOCLIENTS void send_SoundStopToClientsByName(int clientNumber, int volume, const char *soundName, int originalClientNumber)
    {
        logsending("SoundStopToClientsByName", SOUND_STOP_TO_CLIENTS_BY_NAME);
        for(recipients r(clientNumber, originalClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "iisi", SOUND_STOP_TO_CLIENTS_BY_NAME, volume, soundName, originalClientNumber);
    }

    TOCLIENTS void send_EditModeS2C(int clientNumber, int otherClientNumber, int mode)
    {
        logsending("EditModeS2C", EDIT_MODE_S2C);
        for(recipients r(clientNumber, otherClientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "riii", EDIT_MODE_S2C, otherClientNumber, mode);
    }

    static void sendsplash(int code, int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "iiiiiii", code, _type, num, fade, tox16(x), tox16(y), tox16(z));
    }

    TOCLIENTS void send_ParticleSplashToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        logsending("ParticleSplashToClients", PARTICLE_SPLASH_TO_CLIENTS);
        sendsplash(PARTICLE_SPLASH_TO_CLIENTS, clientNumber, _type, num, fade, x, y, z);
    }

    TOCLIENTS void send_ParticleSplashRegularToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        logsending("ParticleSplashRegularToClients", PARTICLE_SPLASH_REGULAR_TO_CLIENTS);
        sendsplash(PARTICLE_SPLASH_REGULAR_TO_CLIENTS, clientNumber, _type, num, fade, x, y, z);
    }

    TOCLIENTS void send_NotifyPrivateEditMode(int clientNumber)
    {
        logsending("NotifyPrivateEditMode", NOTIFY_PRIVATE_EDIT_MODE);
        for(recipients r(clientNumber); r.next();)
            sendf(r.cn, MESSAGE_CHANNEL, "ri", NOTIFY_PRIVATE_EDIT_MODE);
    }

    // ------------------------------------------------------------------------
    // Client to server

    void send_RequestServerMessageToAll(const char *message)
    {
        logsending("RequestServerMessageToAll", REQUEST_SERVER_MESSAGE_TO_ALL);
        game::addmsg(REQUEST_SERVER_MESSAGE_TO_ALL, "rs", message);
    }

    void send_LoginRequest()
    {
        logsending("LoginRequest", LOGIN_REQUEST);
        game::addmsg(LOGIN_REQUEST, "r");
    }

    void send_RequestCurrentScenario()
    {
        logsending("RequestCurrentScenario", REQUEST_CURRENT_SCENARIO);
        game::addmsg(REQUEST_CURRENT_SCENARIO, "r");
    }

    void send_RestartMap()
    {
        logsending("RestartMap", RESTART_MAP);
        game::addmsg(RESTART_MAP, "r");
    }

    void send_NewEntityRequest(const char *_class, float x, float y, float z, const char *stateData)
    {
        EditingSystem::madeChanges = true;
        logsending("NewEntityRequest", NEW_ENTITY_REQUEST);
        game::addmsg(NEW_ENTITY_REQUEST, "rsiiis", _class, tox16(x), tox16(y), tox16(z), stateData);
    }

    void send_StateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        if(editmode) EditingSystem::madeChanges = true;
        logsending("StateDataChangeRequest", STATE_DATA_CHANGE_REQUEST);
        game::addmsg(STATE_DATA_CHANGE_REQUEST, "riis", uniqueId, keyProtocolId, value);
    }

    void send_UnreliableStateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        logsending("UnreliableStateDataChangeRequest", UNRELIABLE_STATE_DATA_CHANGE_REQUEST);
        game::addmsg(UNRELIABLE_STATE_DATA_CHANGE_REQUEST, "iis", uniqueId, keyProtocolId, value);
    }

    void send_ActiveEntitiesRequest(const char *scenarioCode)
    {
        logsending("ActiveEntitiesRequest", ACTIVE_ENTITIES_REQUEST);
        game::addmsg(ACTIVE_ENTITIES_REQUEST, "rs", scenarioCode);
    }

    void send_RequestLogicEntityRemoval(int uniqueId)
    {
        EditingSystem::madeChanges = true;
        logsending("RequestLogicEntityRemoval", REQUEST_LOGIC_ENTITY_REMOVAL);
        game::addmsg(REQUEST_LOGIC_ENTITY_REMOVAL, "ri", uniqueId);
    }

    void send_SoundToServer(int soundId)
    {
        logsending("SoundToServer", SOUND_TO_SERVER);
        game::addmsg(SOUND_TO_SERVER, "i", soundId);
    }

    void send_EditModeC2S(int mode)
    {
        logsending("EditModeC2S", EDIT_MODE_C2S);
        game::addmsg(EDIT_MODE_C2S, "ri", mode);
    }

    void send_RequestMap()
    {
        logsending("RequestMap", REQUEST_MAP);
        game::addmsg(REQUEST_MAP, "r");
    }

    void send_DoClick(int button, int down, float x, float y, float z, int uniqueId)
    {
        logsending("DoClick", DO_CLICK);
        game::addmsg(DO_CLICK, "riiiiii", button, down, tox16(x), tox16(y), tox16(z), uniqueId);
    }

    void send_RequestPrivateEditMode()
    {
        logsending("RequestPrivateEditMode", REQUEST_PRIVATE_EDIT_MODE);
        game::addmsg(REQUEST_PRIVATE_EDIT_MODE, "r");
    }

    // ------------------------------------------------------------------------

    namespace MessageManager
    {
        void registerAll()
        {
            registerMessageType(new PersonalServerMessage);
            registerMessageType(new RequestServerMessageToAll);
            registerMessageType(new LoginRequest);
            registerMessageType(new YourUniqueId);
            registerMessageType(new LoginResponse);
            registerMessageType(new PrepareForNewScenario);
            registerMessageType(new RequestCurrentScenario);
            registerMessageType(new NotifyAboutCurrentScenario);
            registerMessageType(new RestartMap);
            registerMessageType(new NewEntityRequest);
            registerMessageType(new StateDataUpdate);
            registerMessageType(new StateDataChangeRequest);
            registerMessageType(new UnreliableStateDataUpdate);
            registerMessageType(new UnreliableStateDataChangeRequest);
            registerMessageType(new NotifyNumEntities);
            registerMessageType(new AllActiveEntitiesSent);
            registerMessageType(new ActiveEntitiesRequest);
            registerMessageType(new LogicEntityCompleteNotification);
            registerMessageType(new RequestLogicEntityRemoval);
            registerMessageType(new LogicEntityRemoval);
            registerMessageType(new ExtentCompleteNotification);
            registerMessageType(new InitS2C);
            registerMessageType(new SoundToServer);
            registerMessageType(new SoundToClients);
            registerMessageType(new MapSoundToClients);
            registerMessageType(new SoundToClientsByName);
            registerMessageType(new SoundStopToClientsByName);
            registerMessageType(new EditModeC2S);
            registerMessageType(new EditModeS2C);
            registerMessageType(new RequestMap);
            registerMessageType(new DoClick);
            registerMessageType(new ParticleSplashToClients);
            registerMessageType(new ParticleSplashRegularToClients);
            registerMessageType(new RequestPrivateEditMode);
            registerMessageType(new NotifyPrivateEditMode);
        }
    }
}
