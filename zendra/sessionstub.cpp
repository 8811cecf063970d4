// Stand-ins for the client session until it exists: the own numbers, no
// private edit mode, no scenario started, and the login and scenario steps
// reduced to what the message handlers rely on. Weak, so the session's
// definitions replace them.
#include "client_system.h"
#include "messages.h"

#define STANDIN __attribute__((weak))

namespace ClientSystem
{
    STANDIN int playerNumber = -1;
    STANDIN int uniqueId = -1;
    STANDIN bool editingAlone = false;
    STANDIN CLogicEntity *playerLogicEntity = nullptr;
    STANDIN const char *currScenarioCode = "";

    STANDIN bool scenarioStarted() { return false; }
    STANDIN void frameTrigger(int curtime) {}

    STANDIN void login(int clientNumber)
    {
        logger::log(logger::DEBUG, "ClientSystem::login()\r\n");
        playerNumber = clientNumber;
        MessageSystem::send_LoginRequest();
    }

    STANDIN void finishLogin(bool local)
    {
        editingAlone = local;
        logger::log(logger::DEBUG, "Now logged in, with unique_ID: %d\r\n", uniqueId);
    }

    STANDIN void prepareForNewScenario(const char *scenarioCode) { currScenarioCode = scenarioCode; }
    STANDIN void finishLoadWorld() {}
}
