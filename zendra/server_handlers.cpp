// The dedicated server's handling of what clients ask for. Each handler
// reads its whole message first, so a refused request still leaves the
// stream aligned; then it checks that a map runs, that the sender runs the
// current scenario and, for what changes the map, that it is an
// administrator. The scripts decide the rest; the map's hooks a request runs
// are switched off once they were stopped at their budget again and again
// (peerhooks.h), and what they cost is charged to the sender
// (serverparse.cpp).
#include "clientinfo.h"
#include "cube.h"
#include "game.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "logic_system.h"
#include "messages.h"
#include "peerhooks.h"
#include "scriptcall.h"
#include "server.h"

namespace MessageSystem
{
    static bool mapruns() { return world::get_scenario_code() != nullptr; }

    static bool confirmed(int sender) { return server::isRunningCurrentScenario(sender); }

    static int senderuid(int sender)
    {
        int *uid = server::getUniqueId(sender);
        return uid ? *uid : -1;
    }

    // A refused request of a non-administrator, logged and answered.
    static bool refusenonadmin(int sender, const char *logline, const char *answer)
    {
        if(server::isAdmin(sender)) return false;
        logger::log(logger::WARNING, "%s", logline);
        send_PersonalServerMessage(sender, "Server", answer);
        return true;
    }

    static void sendcurrentscenario(int sender)
    {
        if(mapruns()) world::send_curr_map(sender);
    }

    // ------------------------------------------------------------------------
    // Login and scenarios

    // A message for everyone comes from a player in the game, and is a
    // line, not a page. One that is refused costs its sender as much as if
    // it had gone out, so that asking again and again ends the same way.
    void RequestServerMessageToAll::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        server::clientinfo *ci = server::getinfo(sender);
        int length = int(strlen(text(0)));
        if(!ci || (!ci->local && !ci->loggedin))
        {
            logger::log(logger::WARNING, "client %d asked for a message to all before logging in; dropped\r\n", sender);
            server::countsent(-1, length);
            return;
        }
        if(length >= MAXSTRLEN)
        {
            logger::log(logger::WARNING, "client %d asked for a message to all of %d characters, more than %d; dropped\r\n", sender, length,
                        MAXSTRLEN - 1);
            server::countsent(-1, length);
            return;
        }
        send_PersonalServerMessage(-1, "Message from Client", text(0));
    }

    void LoginRequest::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        if(!mapruns())
        {
            send_PersonalServerMessage(sender, "Login failure", "Login failure: instance is not running a map");
            force_network_flush();
            disconnect_client(sender, DISC_KICK);
            return;
        }
        // Only a login takes a player's place; with every place taken the
        // player hears that the server is full.
        if(!server::takeplace(sender))
        {
            logger::log(logger::WARNING, "client %d logs in, but all %d places are taken; refused\r\n", sender, maxclients);
            disconnect_client(sender, DISC_MAXCLIENTS);
            return;
        }
        server::grantrights(sender, server::AT_LOGIN);
        send_LoginResponse(sender, true, server::fromthismachine(sender));
    }

    void RequestCurrentScenario::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) sendcurrentscenario(sender);
    }

    void RequestMap::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) sendcurrentscenario(sender);
    }

    // A restart loads the whole world again here and on every client: it
    // pays from the administrator's edit allowance like a remip.
    void RestartMap::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns()) return;
        if(refusenonadmin(sender, "Non-admin tried to restart the map\r\n", "You are not an administrator, and cannot restart the map")) return;
        if(server::spendwholeworld(sender)) world::restart_map();
    }

    // What private edit mode allows never reaches the other players (the
    // height-map and blend brushes, the variant-slot commands): only a
    // player alone here may have it.
    void RequestPrivateEditMode::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns()) return;
        if(server::playsalone(sender)) send_NotifyPrivateEditMode(sender);
        else logger::log(logger::DEBUG, "Client %d shares the world with other players: no private edit mode\r\n", sender);
    }

    // The player's script entity, for the login hook.
    static void runloginhook(int sender)
    {
        if(!scriptcall::isfunction("on_player_login")) return;
        scriptcall get(STORE, "get");
        get.arg(senderuid(sender)).run(1);
        int ref = get.resultref();
        scriptcall hook(nullptr, "on_player_login");
        if(ref >= 0) hook.argref(ref);
        else hook.arg(false);
        server::peerhooks::run(hook, "on_player_login", 0);
        if(ref >= 0) lua::engine.unref(ref);
    }

    void ActiveEntitiesRequest::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns()) return;
        server::setClientScenario(sender, text(0));
        if(!confirmed(sender))
        {
            logger::log(logger::WARNING, "Client %d requested active entities for an invalid scenario: %s\r\n", sender, text(0));
            send_PersonalServerMessage(sender, "Invalid scenario", "An error occured in synchronizing scenarios");
            return;
        }
        scriptcall(STORE, "send_entities").arg(sender).run(0);
        send_AllActiveEntitiesSent(sender);
        runloginhook(sender);
    }

    // ------------------------------------------------------------------------
    // Entities

    // The scripts decide whether the sender may make the change; they are
    // told which form it came in, so that they relay it in the same form.
    static void statechange(int sender, int uid, int key, const char *value, bool unreliable)
    {
        if(!mapruns()) return;
        int actor = senderuid(sender);
        logger::log(logger::DEBUG, "client %d requests to change %d to value: %s\r\n", actor, key, value);
        if(!confirmed(sender)) return;
        scriptcall call(STORE, "set_state_data");
        call.arg(uid).arg(key).arg(value).arg(actor).arg(unreliable);
        server::peerhooks::run(call, STORE ".set_state_data", 0);
    }

    void StateDataChangeRequest::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) statechange(sender, number(0), number(1), text(2), false);
    }

    void UnreliableStateDataChangeRequest::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p)) statechange(sender, number(0), number(1), text(2), true);
    }

    static bool isclass(const char *name)
    {
        scriptcall call(CLASSES, "get_class");
        call.arg(name).run(1);
        return call.resulttrue();
    }

    // The engine kind of a class as a text of its own ("extent" when the
    // scripts name none).
    static void mekeltype(const char *name, string &kind)
    {
        scriptcall call(CLASSES, "get_mekel_type");
        call.arg(name).run(1);
        const char *text = call.resulttext();
        copystring(kind, text ? text : "extent");
    }

    static void createentity(const char *name, const vec &o, const char *stateData)
    {
        scriptcall call(STORE, "new");
        call.arg(name).argtable();
        lua::engine.push("position").t_new().t_set("x", o.x).t_set("y", o.y).t_set("z", o.z).t_set();
        lua::engine.t_set("state_data", stateData);
        call.run(1);
        int uid = -1;
        if(call.resulttable())
        {
            int ref = call.resultref();
            uid = scripttable(ref).field<int>("uid");
            lua::engine.unref(ref);
        }
        logger::log(logger::DEBUG, "Created Entity: %d - %s  (%f,%f,%f) \r\n", uid, name, o.x, o.y, o.z);
    }

    void NewEntityRequest::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns()) return;
        if(!server::isAdmin(sender))
        {
            logger::log(logger::WARNING, "Non-admin tried to add an entity\r\n");
            send_PersonalServerMessage(sender, "Server", "You are not an administrator, and cannot create entities");
            return;
        }
        const char *name = text(0), *stateData = text(4);
        if(!isclass(name)) return;
        vec o = position(1);
        logger::log(logger::DEBUG, "Creating new entity, %s   %f,%f,%f   %s\r\n", name, o.x, o.y, o.z, stateData);
        if(!confirmed(sender)) return;
        string kind;
        mekeltype(name, kind);
        logger::log(logger::DEBUG, "Mekel type: %s\r\n", kind);
        createentity(name, o, stateData);
    }

    void RequestLogicEntityRemoval::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns()) return;
        if(refusenonadmin(sender, "Non-admin tried to remove an entity\r\n", "You are not an administrator, and cannot remove entities")) return;
        if(confirmed(sender)) scriptcall(STORE, "del").arg(number(0)).run(0);
    }

    // A click on an entity the scripts no longer have calls nothing: the
    // global hook would otherwise be told of a click on nothing.
    void DoClick::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns() || !confirmed(sender)) return;
        int button = number(0), down = number(1), uid = number(5);
        vec o = position(2);
        CLogicEntity *entity = uid != -1 ? LogicSystem::getLogicEntity(uid) : nullptr;
        if(uid != -1 && !entity) return;
        if(scriptcall::isfunction("click"))
        {
            scriptcall call(nullptr, "click");
            call.arg(button).arg(down).arg(o);
            if(entity) call.argref(entity->luaRef);
            server::peerhooks::run(call, "click", 0);
            return;
        }
        if(!entity) return;
        {
            scripttable table(entity->luaRef);
            lua::engine.t_getraw("click");
            bool has = lua::engine.is<void *>(-1);
            lua::engine.pop(1);
            if(!has) return;
        }
        scriptcall call(entity->luaRef, "click");
        call.arg(button).arg(down).arg(o);
        server::peerhooks::run(call, "entity:click", 0);
    }

    // ------------------------------------------------------------------------
    // Sounds and edit mode

    void SoundToServer::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p) || !mapruns() || !confirmed(sender) || !game::getclient(sender)) return;
        send_SoundToClients(-1, number(0), sender);
    }

    void EditModeC2S::receive(int receiver, int sender, ucharbuf &p)
    {
        if(readfields(p) && mapruns() && confirmed(sender)) send_EditModeS2C(-1, sender, number(0));
    }

    // ------------------------------------------------------------------------
    // What the server's own clients receive from its relay: its script
    // store made these changes itself.

    void StateDataUpdate::receive(int receiver, int sender, ucharbuf &p) { readfields(p); }
    void UnreliableStateDataUpdate::receive(int receiver, int sender, ucharbuf &p) { readfields(p); }
    void LogicEntityCompleteNotification::receive(int receiver, int sender, ucharbuf &p) { readfields(p); }
}
