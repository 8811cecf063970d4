// The message catalogue: one type per message, codes 1001 to 1036, and one
// send operation per message, which writes the fields in the message's one
// fixed order. In each program the types that travel towards it handle
// their messages; the others keep the base receive, which refuses them.
#ifndef KORVEX_MESSAGES_H
#define KORVEX_MESSAGES_H

#include "cube.h"
#include "message_system.h"

#if !defined(CLIENT) && !defined(SERVER)
#error "the message types differ between the client and the server: include messages.h only in code built for one of them"
#endif

// Every message once: its type, code, the program it travels to and its
// wire format, from which both its sending and its reading follow. The
// server reads a few messages to clients as well: those its own local
// clients receive from its relay (TO_CLIENT_AND_SERVER).
#define MESSAGE_CATALOGUE(M) \
    M(PersonalServerMessage,            1001, TO_CLIENT, "riss") \
    M(RequestServerMessageToAll,        1002, TO_SERVER, "rs") \
    M(LoginRequest,                     1003, TO_SERVER, "r") \
    M(YourUniqueId,                     1004, TO_CLIENT, "rii") \
    M(LoginResponse,                    1005, TO_CLIENT, "riii") \
    M(PrepareForNewScenario,            1006, TO_CLIENT, "ris") \
    M(RequestCurrentScenario,           1007, TO_SERVER, "r") \
    M(NotifyAboutCurrentScenario,       1008, TO_CLIENT, "riss") \
    M(RestartMap,                       1009, TO_SERVER, "r") \
    M(NewEntityRequest,                 1010, TO_SERVER, "rsiiis") \
    M(StateDataUpdate,                  1011, TO_CLIENT_AND_SERVER, "riiisi") \
    M(StateDataChangeRequest,           1012, TO_SERVER, "riis") \
    M(UnreliableStateDataUpdate,        1013, TO_CLIENT_AND_SERVER, "iiisi") \
    M(UnreliableStateDataChangeRequest, 1014, TO_SERVER, "iis") \
    M(NotifyNumEntities,                1015, TO_CLIENT, "rii") \
    M(AllActiveEntitiesSent,            1016, TO_CLIENT, "ri") \
    M(ActiveEntitiesRequest,            1017, TO_SERVER, "rs") \
    M(LogicEntityCompleteNotification,  1018, TO_CLIENT_AND_SERVER, "riiiss") \
    M(RequestLogicEntityRemoval,        1019, TO_SERVER, "ri") \
    M(LogicEntityRemoval,               1020, TO_CLIENT, "rii") \
    M(ExtentCompleteNotification,       1021, TO_CLIENT, "riissiiiiiii") \
    M(InitS2C,                          1022, TO_CLIENT, "riii") \
    M(SoundToServer,                    1023, TO_SERVER, "i") \
    M(SoundToClients,                   1024, TO_CLIENT, "iii") \
    M(MapSoundToClients,                1025, TO_CLIENT, "isi") \
    M(SoundToClientsByName,             1026, TO_CLIENT, "iiiisi") \
    M(SoundStopToClientsByName,         1027, TO_CLIENT, "iisi") \
    M(EditModeC2S,                      1028, TO_SERVER, "ri") \
    M(EditModeS2C,                      1029, TO_CLIENT_AND_SERVER, "riii") \
    M(RequestMap,                       1030, TO_SERVER, "r") \
    M(DoClick,                          1031, TO_SERVER, "riiiiii") \
    M(ParticleSplashToClients,          1032, TO_CLIENT, "iiiiiii") \
    M(ParticleSplashRegularToClients,   1033, TO_CLIENT, "iiiiiii") \
    M(RequestPrivateEditMode,           1034, TO_SERVER, "r") \
    M(NotifyPrivateEditMode,            1035, TO_CLIENT, "ri") \
    M(NotifyOtherPlayers,               1036, TO_CLIENT, "rii")

namespace MessageSystem
{
    // The protocol version InitS2C carries.
    enum { PROTOCOL_VERSION = 1001 };

// Declares both overrides together, so a type that reports itself as handled also has its own
// receive. Each program must define that receive for every type that gets this macro, or it does
// not link.
#define HANDLER void receive(int receiver, int sender, ucharbuf &p) override; \
        bool handledhere() const override { return true; }
#ifdef CLIENT
// The empty counterpart leaves a type with the base class's receive and handledhere, so the client
// needs no code for messages that travel to the server.
#define HANDLER_TO_CLIENT HANDLER
#define HANDLER_TO_SERVER
#else
#define HANDLER_TO_CLIENT
// The mirror image for the server: types bound only for clients expand to nothing here and stay
// sendable, since CODE, NAME and FORMAT do not depend on the handler.
#define HANDLER_TO_SERVER HANDLER
#endif
// Both programs define a receive for these types, each with its own body.
#define HANDLER_TO_CLIENT_AND_SERVER HANDLER

// The direction does two jobs: it tells fieldletters whether the first i is the code, and it is
// pasted onto HANDLER_ to pick the overrides. A new direction therefore needs a HANDLER_ macro of
// its own. The static_assert guards the fixed arrays that readfields fills without a bound of its
// own.
#define MESSAGE_TYPE(name, code, dir, format) \
    struct name : MessageType \
    { \
        static constexpr int CODE = code; \
        static constexpr const char *NAME = #name, *FORMAT = format; \
        static_assert(fieldcount(format, dir) <= MAXFIELDS, #name " has more fields than a message can hold"); \
        name() : MessageType(CODE, NAME, FORMAT, dir) {} \
        HANDLER_##dir \
    };

    // The handler macros are expanded here, not where MESSAGE_TYPE is defined, so they may be
    // undefined only after this line. RestartMap, for example, becomes a struct with CODE 1009 and
    // no fields, whose receive is declared in the server alone.
    MESSAGE_CATALOGUE(MESSAGE_TYPE)

#undef MESSAGE_TYPE
#undef HANDLER_TO_CLIENT
#undef HANDLER_TO_SERVER
#undef HANDLER_TO_CLIENT_AND_SERVER
#undef HANDLER

    // Server to client; clientNumber -1 sends to every client number in turn.
    void send_PersonalServerMessage(int clientNumber, const char *title, const char *content);
    void send_YourUniqueId(int clientNumber, int uniqueId);
    // The two flags travel as plain integers, the two i left in "riii" once the code's is taken
    // off.
    void send_LoginResponse(int clientNumber, bool success, bool local);
    void send_PrepareForNewScenario(int clientNumber, const char *scenarioCode);
    void send_NotifyAboutCurrentScenario(int clientNumber, const char *mid, const char *sc);
    void send_StateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber);
    // Carries the same fields as the reliable form, "iisi"; only the missing r and the code
    // differ, so a change to one layout belongs in both.
    void send_UnreliableStateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber);
    void send_NotifyNumEntities(int clientNumber, int num);
    // "ri" holds nothing but the code, so the arrival of the message is all it says.
    void send_AllActiveEntitiesSent(int clientNumber);
    void send_LogicEntityCompleteNotification(int clientNumber, int otherClientNumber, int otherUniqueId, const char *otherClass, const char *stateData);
    void send_LogicEntityRemoval(int clientNumber, int uniqueId);
    // Its ten fields fill MAXFIELDS exactly: one id, two texts, three coordinates and four
    // attributes. One more field fails the static_assert until MAXFIELDS is raised.
    void send_ExtentCompleteNotification(int clientNumber, int otherUniqueId, const char *otherClass, const char *stateData,
                                         float x, float y, float z, int attr1, int attr2, int attr3, int attr4);
    // clientNumber only addresses the send; explicitClientNumber is a field that the receiver
    // reads, followed by the version.
    void send_InitS2C(int clientNumber, int explicitClientNumber, int protocolVersion);
    void send_SoundToClients(int clientNumber, int soundId, int originalClientNumber);
    void send_MapSoundToClients(int clientNumber, const char *soundName, int entityUniqueId);
    // Fields "iiisi": the coordinates are fields 0 to 2, the name is field 3 and the original
    // client number field 4. A coordinate of 12.34 travels as 197 and arrives as 12.3125.
    void send_SoundToClientsByName(int clientNumber, float x, float y, float z, const char *soundName, int originalClientNumber);
    void send_SoundStopToClientsByName(int clientNumber, int volume, const char *soundName, int originalClientNumber);
    void send_EditModeS2C(int clientNumber, int otherClientNumber, int mode);
    // Six number fields, with the coordinates from field 3 on. The regular form below has the same
    // layout, so only the code tells the two apart.
    void send_ParticleSplashToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z);
    void send_ParticleSplashRegularToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z);
    void send_NotifyPrivateEditMode(int clientNumber);
    // How many other players are logged in (NPCs are not players).
    void send_NotifyOtherPlayers(int clientNumber, int others);

    // Client to server: queued for the client's next send.
    void send_RequestServerMessageToAll(const char *message);
    void send_LoginRequest();
    void send_RequestCurrentScenario();
    void send_RestartMap();
    // Texts count as fields too: in "siiis" the class is field 0, the coordinates start at field 1
    // and the state data is field 4.
    void send_NewEntityRequest(const char *_class, float x, float y, float z, const char *stateData);
    // Towards the server the first i is a field, not the code, so "riis" reads as id, key and
    // value. Declared as a message to clients, the same format would lose the id.
    void send_StateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value);
    void send_UnreliableStateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value);
    void send_SoundToServer(int soundId);
    void send_EditModeC2S(int mode);
    void send_RequestMap();
    // Fields 0 and 1 are the button and its state, 2 to 4 the coordinates in sixteenths, and 5 the
    // entity's id.
    void send_DoClick(int button, int down, float x, float y, float z, int uniqueId);
    void send_RequestPrivateEditMode();
}

#endif
