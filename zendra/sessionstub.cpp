// Stand-ins for the client session until it exists: the own numbers, no
// private edit mode, no scenario started, and the login and scenario steps
// reduced to what the message handlers rely on.
#include "sessionseam.h"
#include "messages.h"

namespace ClientSystem
{
    int playerNumber = -1;
    int uniqueId = -1;
    bool editingAlone = false;
    CLogicEntity *playerLogicEntity = nullptr;
    const char *currScenarioCode = "";

    bool standinscenariostarted = false;

    bool scenarioStarted() { return standinscenariostarted; }
    void frameTrigger(int curtime) {}

    void login(int clientNumber)
    {
        logger::log(logger::DEBUG, "ClientSystem::login()\r\n");
        playerNumber = clientNumber;
        MessageSystem::send_LoginRequest();
    }

    void finishLogin(bool local)
    {
        editingAlone = local;
        logger::log(logger::DEBUG, "Now logged in, with unique_ID: %d\r\n", uniqueId);
    }

    void prepareForNewScenario(const char *scenarioCode) { currScenarioCode = scenarioCode; }
    void finishLoadWorld() {}
}
