// The sends to clients: each goes to every recipient in turn, on the message
// channel. Each names the clients it is meant for; the dedicated server
// leaves the others out (server_sends.cpp), the client program has nobody
// to leave out.
#include "clientnumber.h"
#include "cube.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "message_sending.h"
#include "message_system.h"
#include "messages.h"
#include "server.h"

#include <algorithm>

namespace MessageSystem
{
    // The client numbers start at 0, so this leaves nobody out.
    enum { NOBODY = -1 };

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

#ifdef CLIENT
    bool reaches(recipientfilter filter, int cn) { return true; }
#endif

    // Clients refuse a text that does not fit their buffer, and the rest of
    // its packet with it: such a text is not sent at all. What it would
    // have cost still counts against the client whose request made it.
    static size_t textlength(const char *text) { return text ? strlen(text) : 0; }
    template<class F> static size_t textlength(F) { return 0; }

    template<class T, class... Fields> static bool textsfit(int clientNumber, int exclude, Fields... fields)
    {
        size_t longest = std::max({ size_t(0), textlength(fields)... });
        if(longest < MAXMESSAGETEXT) return true;
        logger::log(logger::ERROR, "%s (%d) not sent: a text of %d bytes is longer than clients read (%d)\r\n", T::NAME, T::CODE,
                    int(longest), int(MAXMESSAGETEXT) - 1);
        server::countsent(clientNumber, int(min(longest, size_t(INT_MAX))), exclude);
        return false;
    }

    // The one check of the recipient, wherever it came from (a script or
    // the server's own code): -1 is every client that logged in, anything
    // else outside the slots is nobody (not everybody).
    template<class T, class... Fields> static void toclients(recipientfilter filter, int clientNumber, int exclude, Fields... fields)
    {
        logsending<T>();
        if(!validclientnumber(clientNumber, T::NAME) || !textsfit<T>(clientNumber, exclude, fields...)) return;
        logger::logindent indent(logger::DEBUG);
        for(recipients r(clientNumber, exclude); r.next();)
            if((clientNumber >= 0 || !server::awaitinglogin(r.cn)) && reaches(filter, r.cn))
                sendf(r.cn, MESSAGE_CHANNEL, T::FORMAT, T::CODE, fields...);
    }

    void send_PersonalServerMessage(int clientNumber, const char *title, const char *content)
    {
        toclients<PersonalServerMessage>(PLAYERS, clientNumber, NOBODY, title, content);
    }

    void send_YourUniqueId(int clientNumber, int uniqueId)
    {
        toclients<YourUniqueId>(PLAYERS, clientNumber, NOBODY, uniqueId);
    }

    void send_LoginResponse(int clientNumber, bool success, bool local)
    {
        // The dedicated server makes the player's entity first (the client
        // program makes none); the reference it gives is not kept.
        int ref = success ? server::createluaEntity(clientNumber, "", nullptr) : -1;
        if(ref >= 0) lua::engine.unref(ref);
        toclients<LoginResponse>(PLAYERS, clientNumber, NOBODY, int(success), int(local));
    }

    void send_PrepareForNewScenario(int clientNumber, const char *scenarioCode)
    {
        toclients<PrepareForNewScenario>(PLAYERS, clientNumber, NOBODY, scenarioCode);
    }

    void send_NotifyAboutCurrentScenario(int clientNumber, const char *mid, const char *sc)
    {
        toclients<NotifyAboutCurrentScenario>(PLAYERS, clientNumber, NOBODY, mid, sc);
    }

    void send_StateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        toclients<StateDataUpdate>(ALL_BUT_OWN, clientNumber, originalClientNumber, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    void send_UnreliableStateDataUpdate(int clientNumber, int uniqueId, int keyProtocolId, const char *value, int originalClientNumber)
    {
        toclients<UnreliableStateDataUpdate>(ALL_BUT_OWN, clientNumber, originalClientNumber, uniqueId, keyProtocolId, value, originalClientNumber);
    }

    void send_NotifyNumEntities(int clientNumber, int num)
    {
        toclients<NotifyNumEntities>(PLAYERS, clientNumber, NOBODY, num);
    }

    void send_AllActiveEntitiesSent(int clientNumber)
    {
        toclients<AllActiveEntitiesSent>(PLAYERS, clientNumber, NOBODY);
    }

    void send_LogicEntityCompleteNotification(int clientNumber, int otherClientNumber, int otherUniqueId, const char *otherClass, const char *stateData)
    {
        toclients<LogicEntityCompleteNotification>(ALL_BUT_OWN, clientNumber, NOBODY, otherClientNumber, otherUniqueId, otherClass, stateData);
    }

    void send_LogicEntityRemoval(int clientNumber, int uniqueId)
    {
        toclients<LogicEntityRemoval>(PLAYERS, clientNumber, NOBODY, uniqueId);
    }

    void send_ExtentCompleteNotification(int clientNumber, int otherUniqueId, const char *otherClass, const char *stateData,
                                                   float x, float y, float z, int attr1, int attr2, int attr3, int attr4)
    {
        toclients<ExtentCompleteNotification>(PLAYERS, clientNumber, NOBODY, otherUniqueId, otherClass, stateData,
                                              tox16(x), tox16(y), tox16(z), attr1, attr2, attr3, attr4);
    }

    void send_InitS2C(int clientNumber, int explicitClientNumber, int protocolVersion)
    {
        toclients<InitS2C>(PLAYERS, clientNumber, NOBODY, explicitClientNumber, protocolVersion);
    }

    void send_SoundToClients(int clientNumber, int soundId, int originalClientNumber)
    {
        toclients<SoundToClients>(PLAYERS, clientNumber, originalClientNumber, soundId, originalClientNumber);
    }

    void send_MapSoundToClients(int clientNumber, const char *soundName, int entityUniqueId)
    {
        toclients<MapSoundToClients>(PLAYERS, clientNumber, NOBODY, soundName, entityUniqueId);
    }

    void send_SoundToClientsByName(int clientNumber, float x, float y, float z, const char *soundName, int originalClientNumber)
    {
        toclients<SoundToClientsByName>(PLAYERS, clientNumber, originalClientNumber, tox16(x), tox16(y), tox16(z), soundName, originalClientNumber);
    }

    void send_SoundStopToClientsByName(int clientNumber, int volume, const char *soundName, int originalClientNumber)
    {
        toclients<SoundStopToClientsByName>(PLAYERS, clientNumber, originalClientNumber, volume, soundName, originalClientNumber);
    }

    void send_EditModeS2C(int clientNumber, int otherClientNumber, int mode)
    {
        toclients<EditModeS2C>(PLAYERS_AND_OWN, clientNumber, otherClientNumber, otherClientNumber, mode);
    }

    void send_ParticleSplashToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        toclients<ParticleSplashToClients>(PLAYERS, clientNumber, NOBODY, _type, num, fade, tox16(x), tox16(y), tox16(z));
    }

    void send_ParticleSplashRegularToClients(int clientNumber, int _type, int num, int fade, float x, float y, float z)
    {
        toclients<ParticleSplashRegularToClients>(PLAYERS, clientNumber, NOBODY, _type, num, fade, tox16(x), tox16(y), tox16(z));
    }

    void send_NotifyPrivateEditMode(int clientNumber)
    {
        toclients<NotifyPrivateEditMode>(PLAYERS, clientNumber, NOBODY);
    }

    void send_NotifyOtherPlayers(int clientNumber, int others)
    {
        toclients<NotifyOtherPlayers>(PLAYERS, clientNumber, NOBODY, others);
    }
}
