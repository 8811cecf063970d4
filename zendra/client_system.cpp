// The client's session with a server: its numbers, the steps of the login
// and scenario flow, and the per-frame hook that turns the player by the
// cursor and empties the HUD queue.
#include "client_system.h"
#include "cube.h"
#include "editing_system.h"
#include "game.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "messages.h"
#include "netclient.h"
#include "renderer.h"
#include "scriptcall.h"
#include "clientsession.h"
#include "sound.h"
#include "targeting.h"
#include "texture.h"
#include "ui.h"
#include "worldio.h"

namespace ClientSystem
{
    void connect(const char *host, int port)
    {
        editingAlone = false;
        otherPlayers = 0;
        connectserv(host, port, "");
    }

    void login(int clientNumber)
    {
        logger::log(logger::DEBUG, "ClientSystem::login()\r\n");
        playerNumber = clientNumber;
        MessageSystem::send_LoginRequest();
    }

    void finishLogin(bool local)
    {
        editingAlone = local;
        loggedIn = true;
        logger::log(logger::DEBUG, "Now logged in, with unique_ID: %d\r\n", uniqueId);
    }

    void doDisconnect() { disconnect(false, true); }

    // The world and the map's logic entities as last received stay when a
    // connection ends, so that its edits can still be saved (F5) and a quit
    // still asks about them; the characters were the server's players, and
    // go with it.
    static void keepmap()
    {
        if(EditingSystem::madeChanges)
            conoutf(CON_WARN, "The connection ended: the map and its unsaved edits are kept here; F5 saves them into this client's home.");
        scriptcall(STORE, "del_characters").run(0);
    }

    // What an ended connection kept is no part of the next one, which brings
    // its own map and entities.
    static void leavekeptmap()
    {
        if(!world::get_curr_mapid()) return;
        if(EditingSystem::madeChanges) conoutf(CON_WARN, "The unsaved edits of the map the last connection left are dropped.");
        EditingSystem::madeChanges = false;
        LogicSystem::clear();
        world::leave_map();
    }

    void onConnect() { leavekeptmap(); }

    void onDisconnect()
    {
        editingAlone = false;
        otherPlayers = 0;
        playerNumber = -1;
        loggedIn = false;
        scenarioHasStarted = false;
        mapCompletelyReceived = false;
        stopsounds();
        keepmap();
    }

    // Once the scripts said yes, the answer stays until the disconnection.
    bool scenarioStarted()
    {
        if(!mapCompletelyReceived)
        {
            logger::log(logger::INFO, "Map not completely received, so scenario not started\r\n");
            return false;
        }
        if(!scenarioHasStarted && lua::engine.hashandle())
        {
            scriptcall call(STORE, "has_scenario_started");
            call.perframe().run(1);
            scenarioHasStarted = call.resulttrue();
        }
        return scenarioHasStarted;
    }

    void prepareForNewScenario(const char *scenarioCode)
    {
        mapCompletelyReceived = false;
        if(var::cvar *v = var::get("mainmenu")) v->set(1, false, true);
        LogicSystem::clear();
        currScenarioCode = scenarioCode;
    }

    void finishLoadWorld()
    {
        finish_load_world();
        mapCompletelyReceived = true;
        EditingSystem::madeChanges = false;
        editingAlone = false;
        gui::clearmainmenu();
    }

    bool isAdmin()
    {
        if(!loggedIn || !playerLogicEntity) return false;
        return scripttable(playerLogicEntity->luaRef).field<bool>("can_edit");
    }

    static float facingspeed()
    {
        if(!playerLogicEntity || !lua::engine.hashandle()) return 0;
        return scripttable(playerLogicEntity->luaRef).field<float>("facing_speed");
    }

    // Near an edge of the window the cursor turns the player that way.
    static float edgeturn(float at, float step)
    {
        if(fabsf(at - 0.5f) <= 0.45f) return 0;
        return at > 0.5f ? step : -step;
    }

    static void turnplayer(int curtime)
    {
        fpsent *d = game::player1;
        if(!d) return;
        float x = 0.5f, y = 0.5f;
        if(!gui::hascursor(false)) gui::getcursorpos(x, y);
        float step = facingspeed() * (curtime / 1000.0f);
        if(d->turn_move) d->yaw += d->turn_move * step;
        else d->yaw += edgeturn(x, step);
        if(d->look_updown_move) d->pitch += d->look_updown_move * step;
        else d->pitch -= edgeturn(y, step);
    }

    void frameTrigger(int curtime)
    {
        if(scenarioStarted())
        {
            turnplayer(curtime);
            fixcamerarange();
            TargetingControl::determineMouseTarget(false);
            dobgload(false);
        }
        cleanupHUD();
    }
}
