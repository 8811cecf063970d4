// The client session's state, which shared code reads in both programs (the
// server's stays as it starts).
#include "logic_system.h"
#include "clientsession.h"

namespace ClientSystem
{
    int playerNumber = -1;
    CLogicEntity *playerLogicEntity = nullptr;
    bool loggedIn = false;
    bool editingAlone = false;
    int otherPlayers = 0;
    int uniqueId = -1;
    const char *currScenarioCode = "";
    bool mapCompletelyReceived = false, scenarioHasStarted = false;
}
