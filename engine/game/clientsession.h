// The client session as the logic-entity and message code and the client
// shell call it: the own client number and unique id, the own player's
// logic entity, private edit mode, and the steps of the login and scenario
// flow. Networking delivers it (client_system.cpp; the server program's
// form, which has no session, in server_session.cpp).
#ifndef KORVEX_CLIENTSESSION_H
#define KORVEX_CLIENTSESSION_H

struct CLogicEntity;

namespace ClientSystem
{
    extern int playerNumber;                 // -1 when not connected
    extern int uniqueId;                     // the own player entity's id, -1 until told
    extern CLogicEntity *playerLogicEntity;
    extern bool editingAlone;
    extern int otherPlayers;                 // logged in beside this one, as the server last said
    extern const char *currScenarioCode;
    extern bool loggedIn;
    // The map and all its active entities have arrived; the scripts said
    // that the scenario started (kept until the disconnection).
    extern bool mapCompletelyReceived, scenarioHasStarted;

    void connect(const char *host, int port);
    void login(int clientNumber);
    void finishLogin(bool local);
    void doDisconnect();
    // A connection begins or ends (the game module's connect and disconnect
    // hooks).
    void onConnect();
    void onDisconnect();
    bool scenarioStarted();
    void prepareForNewScenario(const char *scenarioCode);
    void finishLoadWorld();
    bool isAdmin();
    // The per-frame hook at the end of a client frame.
    void frameTrigger(int curtime);
}

#endif
