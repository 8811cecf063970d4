// What the logic-entity and message code needs of the client session: the
// own client number and unique id, the own player's logic entity, and the
// steps of the login and scenario flow.
#ifndef KORVEX_CLIENT_SYSTEM_H
#define KORVEX_CLIENT_SYSTEM_H

#include "cube.h"

struct CLogicEntity;

namespace ClientSystem
{
    extern int playerNumber;                 // -1 when not connected
    extern int uniqueId;                     // the own player entity's id, -1 until told
    extern CLogicEntity *playerLogicEntity;
    extern bool editingAlone;
    extern const char *currScenarioCode;
    extern bool loggedIn;
    // The map and all its active entities have arrived; the scripts said
    // that the scenario started (kept until the disconnection).
    extern bool mapCompletelyReceived, scenarioHasStarted;

    void connect(const char *host, int port);
    void login(int clientNumber);
    void finishLogin(bool local);
    void doDisconnect();
    void onDisconnect();
    bool scenarioStarted();
    void prepareForNewScenario(const char *scenarioCode);
    void finishLoadWorld();
    bool isAdmin();
    // The per-frame hook at the end of a client frame.
    void frameTrigger(int curtime);

    // This frame's HUD queue; each item keeps its own copy of the texts.
    void addHUDRect(float x1, float y1, float x2, float y2, int color, float alpha);
    void addHUDImage(const char *tex, float centerX, float centerY, float width, float height, int color, float alpha);
    void addHUDText(const char *text, float x, float y, float scale, int color);
    void cleanupHUD();
}

#endif
