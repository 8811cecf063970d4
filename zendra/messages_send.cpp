// The send operation of every message and the registration of all types.
// Sends to the server are queued with the client's messages; sends to
// clients go to each recipient in turn, on channel 1. The code, name and
// format of each come from its type in the catalogue.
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
    // The client numbers start at 0, so this leaves nobody out.
    enum { NOBODY = -1 };

    template<class T> static void logsending()
    {
        logger::log(logger::DEBUG, "Sending a message of type %s (%d)\r\n", T::NAME, T::CODE);
    }

    // The client numbers a send to clients reaches: one client, or with -1
    // every client number in turn; never the excluded one (the client a
    // relayed change came from).
    struct recipients
    {
        int cn, last, exclude;

        recipients(int clientNumber, int exclude)
            : cn(clientNumber < 0 ? -1 : clientNumber - 1),
              last(clientNumber < 0 ? getnumclients() - 1 : clientNumber), exclude(exclude) {}

        bool next()
        {
            do cn++; while(cn == exclude && cn <= last);
            return cn <= last;
        }
    };

    template<class T, class... Fields> static void toclients(int clientNumber, int exclude, Fields... fields)
    {
        logsending<T>();
        for(recipients r(clientNumber, exclude); r.next();) sendf(r.cn, MESSAGE_CHANNEL, T::FORMAT, T::CODE, fields...);
    }

    template<class T, class... Fields> static void toserver(Fields... fields)
    {
        logsending<T>();
        game::addmsg(T::CODE, T::FORMAT, fields...);
    }

    // The server program has its own forms of the sends to clients, with
    // recipient filters of their own; these serve it until it has them.
#ifdef SERVER
#define TOCLIENTS __attribute__((weak))
#else
#define TOCLIENTS
#endif

    TOCLIENTS void send_PersonalServerMessage(int clientNumber, const char *title, const char *content)
    {
        toclients<PersonalServerMessage>(clientNumber, NOBODY, title, content);
    }

    TOCLIENTS void send_YourUniqueId(int clientNumber, int uniqueId)
    {
        if(int *uid = server::getUniqueId(clientNumber)) *uid = uniqueId;
        toclients<YourUniqueId>(clientNumber, NOBODY, uniqueId);
    }

    TOCLIENTS void send_LoginResponse(int clientNumber, bool success, bool local)
    {
        if(success) server::createluaEntity(clientNumber, "", "local_editor");
        toclients<LoginResponse>(clientNumber, NOBODY, int(success), int(local));
    }

    TOCLIENTS void send_PrepareForNewScenario(int clientNumber, const char *scenarioCode)
    {
        toclients<PrepareForNewScenario>(clientNumber, NOBODY, scenarioCode);
    }

    TOCLIENTS void send_NotifyAboutCurrentScenario(int clientNumber, const char *mid, const char *sc)
    {
        toclients<NotifyAboutCurrentScenario>(clientNumber, NOBODY, mid, sc);
    }

    TOCLIENTS void send_StateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        toclients<StateDataUpdate>(clientNumber, originalClientNumber, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    TOCLIENTS void send_UnreliableStateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        toclients<UnreliableStateDataUpdate>(clientNumber, originalClientNumber, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    TOCLIENTS void send_NotifyNumEntities(int clientNumber, int num)
    {
        toclients<NotifyNumEntities>(clientNumber, NOBODY, num);
    }

    TOCLIENTS void send_AllActiveEntitiesSent(int clientNumber)
    {
        toclients<AllActiveEntitiesSent>(clientNumber, NOBODY);
    }

    TOCLIENTS void send_LogicEntityCompleteNotification(int clientNumber, int otherClientNumber, int otherUniqueId, const char *otherClass, const char *stateData)
    {
        toclients<LogicEntityCompleteNotification>(clientNumber, NOBODY, otherClientNumber, otherUniqueId, otherClass, stateData);
    }

    TOCLIENTS void send_LogicEntityRemoval(int clientNumber, int uniqueId)
    {
        toclients<LogicEntityRemoval>(clientNumber, NOBODY, uniqueId);
    }

    TOCLIENTS void send_ExtentCompleteNotification(int clientNumber, int otherUniqueId, const char *otherClass, const char *stateData,
                                                   float x, float y, float z, int attr1, int attr2, int attr3, int attr4)
    {
        toclients<ExtentCompleteNotification>(clientNumber, NOBODY, otherUniqueId, otherClass, stateData,
                                              tox16(x), tox16(y), tox16(z), attr1, attr2, attr3, attr4);
    }

    TOCLIENTS void send_InitS2C(int clientNumber, int explicitClientNumber, int protocolVersion)
    {
        toclients<InitS2C>(clientNumber, NOBODY, explicitClientNumber, protocolVersion);
    }

    TOCLIENTS void send_SoundToClients(int clientNumber, int soundId, int originalClientNumber)
    {
        toclients<SoundToClients>(clientNumber, originalClientNumber, soundId, originalClientNumber);
    }

    TOCLIENTS void send_MapSoundToClients(int clientNumber, const char *soundName, int entityUniqueId)
    {
        toclients<MapSoundToClients>(clientNumber, NOBODY, soundName, entityUniqueId);
    }

    TOCLIENTS void send_SoundToClientsByName(int clientNumber, float x, float y, float z, const char *soundName, int originalClientNumber)
    {
        toclients<SoundToClientsByName>(clientNumber, originalClientNumber, tox16(x), tox16(y), tox16(z), soundName, originalClientNumber);
    }

    TOCLIENTS void send_SoundStopToClientsByName(int clientNumber, int volume, const char *soundName, int originalClientNumber)
    {
        toclients<SoundStopToClientsByName>(clientNumber, originalClientNumber, volume, soundName, originalClientNumber);
    }

    TOCLIENTS void send_EditModeS2C(int clientNumber, int otherClientNumber, int mode)
    {
        toclients<EditModeS2C>(clientNumber, otherClientNumber, otherClientNumber, mode);
    }

    TOCLIENTS void send_ParticleSplashToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        toclients<ParticleSplashToClients>(clientNumber, NOBODY, _type, num, fade, tox16(x), tox16(y), tox16(z));
    }

    TOCLIENTS void send_ParticleSplashRegularToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        toclients<ParticleSplashRegularToClients>(clientNumber, NOBODY, _type, num, fade, tox16(x), tox16(y), tox16(z));
    }

    TOCLIENTS void send_NotifyPrivateEditMode(int clientNumber)
    {
        toclients<NotifyPrivateEditMode>(clientNumber, NOBODY);
    }

    // ------------------------------------------------------------------------
    // Client to server

    void send_RequestServerMessageToAll(const char *message) { toserver<RequestServerMessageToAll>(message); }
    void send_LoginRequest() { toserver<LoginRequest>(); }
    void send_RequestCurrentScenario() { toserver<RequestCurrentScenario>(); }
    void send_RestartMap() { toserver<RestartMap>(); }

    void send_NewEntityRequest(const char *_class, float x, float y, float z, const char *stateData)
    {
        EditingSystem::madeChanges = true;
        toserver<NewEntityRequest>(_class, tox16(x), tox16(y), tox16(z), stateData);
    }

    void send_StateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        if(editmode) EditingSystem::madeChanges = true;
        toserver<StateDataChangeRequest>(uniqueId, keyProtocolId, value);
    }

    void send_UnreliableStateDataChangeRequest(int uniqueId, int keyProtocolId, const char *value)
    {
        toserver<UnreliableStateDataChangeRequest>(uniqueId, keyProtocolId, value);
    }

    void send_ActiveEntitiesRequest(const char *scenarioCode) { toserver<ActiveEntitiesRequest>(scenarioCode); }

    void send_RequestLogicEntityRemoval(int uniqueId)
    {
        EditingSystem::madeChanges = true;
        toserver<RequestLogicEntityRemoval>(uniqueId);
    }

    void send_SoundToServer(int soundId) { toserver<SoundToServer>(soundId); }
    void send_EditModeC2S(int mode) { toserver<EditModeC2S>(mode); }
    void send_RequestMap() { toserver<RequestMap>(); }

    void send_DoClick(int button, int down, float x, float y, float z, int uniqueId)
    {
        toserver<DoClick>(button, down, tox16(x), tox16(y), tox16(z), uniqueId);
    }

    void send_RequestPrivateEditMode() { toserver<RequestPrivateEditMode>(); }

    // ------------------------------------------------------------------------

    namespace MessageManager
    {
        void registerAll()
        {
#define REGISTER(name, code, dir, format) registerMessageType(new name);
            MESSAGE_CATALOGUE(REGISTER)
#undef REGISTER
        }
    }
}
