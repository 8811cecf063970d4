// The message catalogue: one type per message, codes 1001 to 1035, and one
// send operation per message, which writes the fields in the message's one
// fixed order. In each program the types that travel towards it handle
// their messages; the others keep the base receive, which refuses them.
#ifndef KORVEX_MESSAGES_H
#define KORVEX_MESSAGES_H

#include "message_system.h"

namespace MessageSystem
{
    enum
    {
        PERSONAL_SERVER_MESSAGE = 1001, REQUEST_SERVER_MESSAGE_TO_ALL, LOGIN_REQUEST, YOUR_UNIQUE_ID,
        LOGIN_RESPONSE, PREPARE_FOR_NEW_SCENARIO, REQUEST_CURRENT_SCENARIO, NOTIFY_ABOUT_CURRENT_SCENARIO,
        RESTART_MAP, NEW_ENTITY_REQUEST, STATE_DATA_UPDATE, STATE_DATA_CHANGE_REQUEST,
        UNRELIABLE_STATE_DATA_UPDATE, UNRELIABLE_STATE_DATA_CHANGE_REQUEST, NOTIFY_NUM_ENTITIES,
        ALL_ACTIVE_ENTITIES_SENT, ACTIVE_ENTITIES_REQUEST, LOGIC_ENTITY_COMPLETE_NOTIFICATION,
        REQUEST_LOGIC_ENTITY_REMOVAL, LOGIC_ENTITY_REMOVAL, EXTENT_COMPLETE_NOTIFICATION, INIT_S2C,
        SOUND_TO_SERVER, SOUND_TO_CLIENTS, MAP_SOUND_TO_CLIENTS, SOUND_TO_CLIENTS_BY_NAME,
        SOUND_STOP_TO_CLIENTS_BY_NAME, EDIT_MODE_C2S, EDIT_MODE_S2C, REQUEST_MAP, DO_CLICK,
        PARTICLE_SPLASH_TO_CLIENTS, PARTICLE_SPLASH_REGULAR_TO_CLIENTS, REQUEST_PRIVATE_EDIT_MODE,
        NOTIFY_PRIVATE_EDIT_MODE
    };

    // The protocol version InitS2C carries.
    enum { PROTOCOL_VERSION = 1001 };

#define MESSAGE_TYPE(name, code) \
    struct name : MessageType { name() : MessageType(code, #name) {} };
#define HANDLED_MESSAGE_TYPE(name, code) \
    struct name : MessageType \
    { \
        name() : MessageType(code, #name) {} \
        void receive(int receiver, int sender, ucharbuf &p) override; \
    };

#ifdef CLIENT
#define TO_CLIENT HANDLED_MESSAGE_TYPE
#define TO_SERVER MESSAGE_TYPE
#else
#define TO_CLIENT MESSAGE_TYPE
#define TO_SERVER HANDLED_MESSAGE_TYPE
#endif

    TO_CLIENT(PersonalServerMessage, PERSONAL_SERVER_MESSAGE)
    TO_SERVER(RequestServerMessageToAll, REQUEST_SERVER_MESSAGE_TO_ALL)
    TO_SERVER(LoginRequest, LOGIN_REQUEST)
    TO_CLIENT(YourUniqueId, YOUR_UNIQUE_ID)
    TO_CLIENT(LoginResponse, LOGIN_RESPONSE)
    TO_CLIENT(PrepareForNewScenario, PREPARE_FOR_NEW_SCENARIO)
    TO_SERVER(RequestCurrentScenario, REQUEST_CURRENT_SCENARIO)
    TO_CLIENT(NotifyAboutCurrentScenario, NOTIFY_ABOUT_CURRENT_SCENARIO)
    TO_SERVER(RestartMap, RESTART_MAP)
    TO_SERVER(NewEntityRequest, NEW_ENTITY_REQUEST)
    TO_CLIENT(StateDataUpdate, STATE_DATA_UPDATE)
    TO_SERVER(StateDataChangeRequest, STATE_DATA_CHANGE_REQUEST)
    TO_CLIENT(UnreliableStateDataUpdate, UNRELIABLE_STATE_DATA_UPDATE)
    TO_SERVER(UnreliableStateDataChangeRequest, UNRELIABLE_STATE_DATA_CHANGE_REQUEST)
    TO_CLIENT(NotifyNumEntities, NOTIFY_NUM_ENTITIES)
    TO_CLIENT(AllActiveEntitiesSent, ALL_ACTIVE_ENTITIES_SENT)
    TO_SERVER(ActiveEntitiesRequest, ACTIVE_ENTITIES_REQUEST)
    TO_CLIENT(LogicEntityCompleteNotification, LOGIC_ENTITY_COMPLETE_NOTIFICATION)
    TO_SERVER(RequestLogicEntityRemoval, REQUEST_LOGIC_ENTITY_REMOVAL)
    TO_CLIENT(LogicEntityRemoval, LOGIC_ENTITY_REMOVAL)
    TO_CLIENT(ExtentCompleteNotification, EXTENT_COMPLETE_NOTIFICATION)
    TO_CLIENT(InitS2C, INIT_S2C)
    TO_SERVER(SoundToServer, SOUND_TO_SERVER)
    TO_CLIENT(SoundToClients, SOUND_TO_CLIENTS)
    TO_CLIENT(MapSoundToClients, MAP_SOUND_TO_CLIENTS)
    TO_CLIENT(SoundToClientsByName, SOUND_TO_CLIENTS_BY_NAME)
    TO_CLIENT(SoundStopToClientsByName, SOUND_STOP_TO_CLIENTS_BY_NAME)
    TO_SERVER(EditModeC2S, EDIT_MODE_C2S)
    TO_CLIENT(EditModeS2C, EDIT_MODE_S2C)
    TO_SERVER(RequestMap, REQUEST_MAP)
    TO_SERVER(DoClick, DO_CLICK)
    TO_CLIENT(ParticleSplashToClients, PARTICLE_SPLASH_TO_CLIENTS)
    TO_CLIENT(ParticleSplashRegularToClients, PARTICLE_SPLASH_REGULAR_TO_CLIENTS)
    TO_SERVER(RequestPrivateEditMode, REQUEST_PRIVATE_EDIT_MODE)
    TO_CLIENT(NotifyPrivateEditMode, NOTIFY_PRIVATE_EDIT_MODE)

#undef TO_CLIENT
#undef TO_SERVER
#undef MESSAGE_TYPE
#undef HANDLED_MESSAGE_TYPE

    // Server to client; clientNumber -1 sends to every client number in turn.
    void send_PersonalServerMessage(int clientNumber, const char *title, const char *content);
    void send_YourUniqueId(int clientNumber, int uniqueId);
    void send_LoginResponse(int clientNumber, bool success, bool local);
    void send_PrepareForNewScenario(int clientNumber, const char *scenarioCode);
    void send_NotifyAboutCurrentScenario(int clientNumber, const char *mid, const char *sc);
    void send_StateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber);
    void send_UnreliableStateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber);
    void send_NotifyNumEntities(int clientNumber, int num);
    void send_AllActiveEntitiesSent(int clientNumber);
    void send_LogicEntityCompleteNotification(int clientNumber, int otherClientNumber, int otherUniqueId, const char *otherClass, const char *stateData);
    void send_LogicEntityRemoval(int clientNumber, int uniqueId);
    void send_ExtentCompleteNotification(int clientNumber, int otherUniqueId, const char *otherClass, const char *stateData,
                                         float x, float y, float z, int attr1, int attr2, int attr3, int attr4);
    void send_InitS2C(int clientNumber, int explicitClientNumber, int protocolVersion);
    void send_SoundToClients(int clientNumber, int soundId, int originalClientNumber);
    void send_MapSoundToClients(int clientNumber, const char *soundName, int entityUniqueId);
    void send_SoundToClientsByName(int clientNumber, float x, float y, float z, const char *soundName, int originalClientNumber);
    void send_SoundStopToClientsByName(int clientNumber, int volume, const char *soundName, int originalClientNumber);
    void send_EditModeS2C(int clientNumber, int otherClientNumber, int mode);
    void send_ParticleSplashToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z);
    void send_ParticleSplashRegularToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z);
    void send_NotifyPrivateEditMode(int clientNumber);

    // Client to server: queued for the client's next send.
    void send_RequestServerMessageToAll(const char *message);
    void send_LoginRequest();
    void send_RequestCurrentScenario();
    void send_RestartMap();
    void send_NewEntityRequest(const char *_class, float x, float y, float z, const char *stateData);
    void send_StateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value);
    void send_UnreliableStateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value);
    void send_ActiveEntitiesRequest(const char *scenarioCode);
    void send_RequestLogicEntityRemoval(int uniqueId);
    void send_SoundToServer(int soundId);
    void send_EditModeC2S(int mode);
    void send_RequestMap();
    void send_DoClick(int button, int down, float x, float y, float z, int uniqueId);
    void send_RequestPrivateEditMode();
}

#endif
