// The main road, played by real client programs under the test's X server:
// a client runs map("demo"), its own server starts, the client connects,
// logs in, receives its unique id, the scenario and every logic entity of
// the map; a second client joins that server and sees a state-data change
// the first one asks for, which never comes back to the first; quitting the
// first client stops its server. No server process outlives a test.
#include "road.h"
#include "xwindow.h"

#include <sstream>
#include <algorithm>
#include <csignal>
#include <map>

namespace
{
    using testsupport::readfile;
    using road::has;

    // The door marker among the map's logic entities: the one whose first
    // tag is "door".
    const char *const DOOR =
        "function door()\n"
        "    for uid, entity in pairs(entity_store.get_all()) do\n"
        "        local tags = entity.state_data.tags\n"
        "        if entity._class == 'logic_entity' and type(tags) == 'table' and tags[1] == 'door' then return entity end\n"
        "    end\n"
        "end\n";

    // Asks, once a second, for a new value of the door marker's tags.
    const std::string ASKER = std::string(DOOR) +
        "local asked, last = 0, 0\n"
        "function on_frame()\n"
        "    local now = CAPI.currtime()\n"
        "    if now - last < 1000 or not door() then return end\n"
        "    last = now\n"
        "    asked = asked + 1\n"
        "    entity_store.request_state_change(door().uid, 'tags', { 'door', 'opened ' .. asked })\n"
        "end\n";

    // Reports the door marker's tags as the client found them on joining.
    const std::string JOINER = std::string(DOOR) +
        "local reported = false\n"
        "function on_frame()\n"
        "    if reported or not door() then return end\n"
        "    reported = true\n"
        "    report('door at join ' .. json.encode(door().state_data.tags))\n"
        "end\n";

    // The types of the messages a client sent (">Name") and received
    // ("<Name"), in order (its DEBUG log).
    std::vector<std::string> traffic(const std::string &output)
    {
        std::vector<std::pair<size_t, std::string>> found;
        const std::pair<const char *, const char *> tags[] =
        {
            { "<", "MessageSystem: Receiving a message of type " },
            { ">", "Sending a message of type " },
        };
        for(const auto &tag : tags)
        {
            const std::string text = tag.second;
            for(size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            {
                size_t start = at + text.size();
                found.push_back({ at, tag.first + output.substr(start, output.find(' ', start) - start) });
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> types;
        for(const auto &f : found) types.push_back(f.second);
        return types;
    }

    // The entities (unique id to class) the client's store was handed.
    std::map<int, std::string> entitiesof(const std::string &output)
    {
        std::map<int, std::string> found;
        const std::string tag = "mainroad: entity ";
        for(size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1))
        {
            size_t start = at + tag.size(), space = output.find(' ', start);
            size_t end = output.find_first_of("\r\n", space);
            found[atoi(output.substr(start, space - start).c_str())] = output.substr(space + 1, end - space - 1);
        }
        return found;
    }

    int firstof(const std::vector<std::string> &types, const std::string &type)
    {
        auto at = std::find(types.begin(), types.end(), type);
        return at == types.end() ? -1 : int(at - types.begin());
    }

    int lastof(const std::vector<std::string> &types, const std::string &type)
    {
        auto at = std::find(types.rbegin(), types.rend(), type);
        return at == types.rend() ? -1 : int(types.rend() - at) - 1;
    }

    struct MainRoad : road::roadtest {};

    // The login and the scenario in their order, as the client sees them:
    // its login, its unique id with the login's answer, the current
    // scenario, its request for the entities (with the scenario's code),
    // how many there are, the entities, then the end of them.
    void expectloginorder(const std::string &output)
    {
        std::vector<std::string> seen = traffic(output);
        const char *const order[] =
        {
            ">LoginRequest", "<YourUniqueId", "<LoginResponse", "<NotifyAboutCurrentScenario",
            ">ActiveEntitiesRequest", "<NotifyNumEntities",
        };
        int previous = -1;
        for(const char *step : order)
        {
            int at = firstof(seen, step);
            EXPECT_GT(at, previous) << step << " out of order or missing";
            previous = at;
        }
        int firstent = std::min(firstof(seen, "<ExtentCompleteNotification"), firstof(seen, "<LogicEntityCompleteNotification")),
            lastent = std::max(lastof(seen, "<ExtentCompleteNotification"), lastof(seen, "<LogicEntityCompleteNotification"));
        EXPECT_GT(firstent, previous);
        EXPECT_LT(lastent, firstof(seen, "<AllActiveEntitiesSent"));
    }

    // The unique id the server told the client, -1 for none.
    int uidof(const std::string &output)
    {
        const std::string tag = "Told my unique ID: ";
        size_t at = output.find(tag);
        return at == std::string::npos ? -1 : atoi(output.c_str() + at + tag.size());
    }

    // The map's own entities (entities.json of the demo: three lights, the
    // player start, three markers, the crate, the fountain and the fire)
    // under their ids, the players given (whose ids follow the map's), and
    // nothing but players besides.
    void expectentities(const std::string &output, const std::vector<int> &players)
    {
        std::map<int, std::string> expected =
        {
            { 1, "light" }, { 2, "light" }, { 3, "light" }, { 4, "player_start" },
            { 5, "logic_entity" }, { 6, "logic_entity" }, { 7, "logic_entity" }, { 8, "static_entity" },
            { 9, "particle_effect" }, { 10, "particle_effect" },
        };
        for(int uid : players)
        {
            EXPECT_GT(uid, 10) << "a player's id is not one of the map's";
            expected[uid] = "player";
        }
        for(const auto &found : entitiesof(output))
        {
            auto want = expected.find(found.first);
            if(want == expected.end()) EXPECT_EQ(found.second, "player") << found.first << output;
            else EXPECT_EQ(found.second, want->second) << found.first;
            if(want != expected.end()) expected.erase(want);
        }
        EXPECT_TRUE(expected.empty()) << expected.size() << " entities never arrived\n" << output;
    }
}

TEST_F(MainRoad, TheDemoPlaysOnItsOwnServerASecondClientJoinsAndQuittingStopsTheServer)
{
    auto first = client("a", ASKER + "CAPI.map('demo')");
    ASSERT_TRUE(first->waitfor("mainroad: scenario started", 90)) << first->output;
    std::string out = first->output;
    EXPECT_TRUE(has(out, "Starting server, please wait ..")) << out;
    EXPECT_TRUE(has(out, "connected to server")) << out;
    EXPECT_TRUE(has(out, "Login was successful.")) << out;
    // The first player: the map's ten entities took the ids 1 to 10.
    int firstuid = uidof(out);
    EXPECT_EQ(firstuid, 11) << out;
    expectloginorder(out);
    expectentities(out, { firstuid });
    std::vector<int> servers = road::serversfor(home("a"));
    ASSERT_EQ(servers.size(), 1u) << "the client started its own server";

    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    auto second = client("b", JOINER + "CAPI.connect('127.0.0.1', " + std::to_string(launchport) + ")", other.name);
    ASSERT_TRUE(second->waitfor("mainroad: scenario started", 90)) << second->output;
    // The server's store took the first client's earlier requests: the
    // joining client finds the door changed.
    EXPECT_TRUE(second->waitfor("mainroad: door at join [\"door\", \"opened ", 30)) << second->output;
    int seconduid = uidof(second->output);
    EXPECT_GT(seconduid, firstuid) << second->output;
    expectloginorder(second->output);
    EXPECT_TRUE(road::serversfor(home("b")).empty()) << "the second client started no server";
    expectentities(second->output, { firstuid, seconduid });
    EXPECT_FALSE(has(readfile(home("a") + "/out_server.log"), "invalid scenario"));

    // The first client's requests reach the second through the server's
    // store, as changes of the door marker (5) and its tags (state
    // variable 1 of its class); none comes back to the one that asked.
    ASSERT_TRUE(second->waitfor("mainroad: state 5 1 [\"door\", \"opened ", 30)) << second->output;
    ASSERT_TRUE(second->waitfor("mainroad: state 5 1 [\"door\", \"opened ", 30, 2)) << second->output;
    first->waitfor("no such line", 1);
    EXPECT_FALSE(has(first->output, "Receiving a message of type StateDataUpdate")) << first->output;
    EXPECT_FALSE(has(first->output, "mainroad: state 5")) << first->output;

    // Quitting the first client stops its server before the client ends.
    EXPECT_EQ(first->stop(SIGTERM), 0) << first->output;
    EXPECT_TRUE(road::serversfor(home("a")).empty()) << first->output;
    for(int pid : servers) EXPECT_EQ(kill(pid, 0), -1) << "server " << pid << " still runs";
    EXPECT_TRUE(has(readfile(home("a") + "/out_server.log"), "Stopping main server.")) << readfile(home("a") + "/out_server.log");
    EXPECT_EQ(second->stop(SIGTERM), 0) << second->output;
}

// Two seconds into the scenario, where the player stands (feet, rounded).
const char *const STANDER =
    "local since, told\n"
    "function on_frame()\n"
    "    local now = CAPI.currtime()\n"
    "    since = since or now\n"
    "    if told or now - since < 2000 then return end\n"
    "    told = true\n"
    "    local p = CAPI.getdynent0(entity_store.get_player_entity())\n"
    "    local function round(v) return math.floor(v + 0.5) end\n"
    "    report('player at ' .. round(p[1]) .. ' ' .. round(p[2]) .. ' ' .. round(p[3]))\n"
    "end\n";

// The unique id and class of each record of an entities file, in order.
static std::vector<std::string> entityheads(const std::string &text)
{
    std::vector<std::string> heads;
    std::istringstream lines(text);
    for(std::string line; std::getline(lines, line);)
    {
        size_t comma = line.find(',', line.find(',') + 1);
        if(line.size() > 1 && line[0] == '[' && comma != std::string::npos) heads.push_back(line.substr(0, comma));
    }
    return heads;
}

TEST_F(MainRoad, WhenItsServerDiesTheClientSaysSoAndShowsTheMainMenu)
{
    auto only = client("a", std::string(STANDER) + "CAPI.map('demo')");
    ASSERT_TRUE(only->waitfor("mainroad: scenario started", 90)) << only->output;
    // The map script put the player at the player start, 16 above the
    // floor of the first room, and the map's gravity brought it down.
    EXPECT_TRUE(only->waitfor("mainroad: player at ", 30)) << only->output;
    EXPECT_TRUE(has(only->output, "mainroad: player at 400 600 512")) << only->output;
    press("F12");
    ASSERT_TRUE(only->waitfor("mainroad: main menu 0", 30)) << only->output;
    // An edit the map does not save before its server goes.
    press("e");
    ASSERT_TRUE(road::xdotool("click 1"));
    press("Prior");
    std::vector<int> servers = road::serversfor(home("a"));
    ASSERT_EQ(servers.size(), 1u);
    kill(servers[0], SIGKILL);
    ASSERT_TRUE(only->waitfor("The server has stopped. See out_server.log for more information.", 30)) << only->output;
    EXPECT_TRUE(only->waitfor("disconnected", 10)) << only->output;
    press("F12");
    EXPECT_TRUE(only->waitfor("mainroad: main menu 1", 30)) << only->output;
    // The world and the map's entities stayed with the client: F5 saves the
    // edit and the entities last received into the home, and says where.
    EXPECT_TRUE(has(only->output, "The connection ended: the map and its unsaved edits are kept here; F5 saves them into this client's home."))
        << only->output;
    press("F5");
    EXPECT_TRUE(only->waitfor("the map is saved in this client's home, in ", 30)) << only->output;
    std::string saved = home("a") + "/data/base/demo/";
    ASSERT_TRUE(testsupport::fileexists(saved + "map.ogz")) << only->output;
    EXPECT_EQ(testsupport::shell("gzip -t '" + saved + "map.ogz'").status, 0);
    EXPECT_NE(readfile(saved + "map.ogz"), readfile(std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/map.ogz"));
    EXPECT_EQ(entityheads(readfile(saved + "entities.json")),
              entityheads(readfile(std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/entities.json")));
    // Saved, nothing is left for a quit to ask about.
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(only->wait(30), 0) << only->output;
}

TEST_F(MainRoad, MapWithoutANameStopsTheServerAndTheClientGoesOn)
{
    auto only = client("a", "CAPI.map('demo')");
    ASSERT_TRUE(only->waitfor("mainroad: scenario started", 90)) << only->output;
    std::vector<int> servers = road::serversfor(home("a"));
    ASSERT_EQ(servers.size(), 1u);
    press("F11");
    ASSERT_TRUE(only->waitfor("disconnected", 30)) << only->output;
    for(int i = 0; i < 50 && kill(servers[0], 0) == 0; i++) usleep(100000);
    EXPECT_TRUE(road::serversfor(home("a")).empty());
    press("F12");
    EXPECT_TRUE(only->waitfor("mainroad: main menu 1", 30)) << only->output;
    EXPECT_EQ(only->stop(SIGTERM), 0) << only->output;
}
