// The client session as the logic-entity and message code and the client
// shell call it: the own client number and unique id, the own player's
// logic entity, private edit mode, and the steps of the login and scenario
// flow. Networking delivers it; until it exists, sessionstub.cpp.
#ifndef KORVEX_SESSIONSEAM_H
#define KORVEX_SESSIONSEAM_H

#include "cube.h"

struct CLogicEntity;

namespace ClientSystem
{
    extern int playerNumber;                 // -1 when not connected
    extern int uniqueId;                     // the own player entity's id, -1 until told
    extern CLogicEntity *playerLogicEntity;
    extern bool editingAlone;
    extern const char *currScenarioCode;

    bool scenarioStarted();
    void frameTrigger(int curtime);
    void login(int clientNumber);
    void finishLogin(bool local);
    void prepareForNewScenario(const char *scenarioCode);
    void finishLoadWorld();

    // Only the stand-in has this: what its scenarioStarted answers (false
    // unless a test says otherwise). Tests that set it drive the stand-in
    // and have to be changed when the session lands.
    extern bool standinscenariostarted;
}

#endif
