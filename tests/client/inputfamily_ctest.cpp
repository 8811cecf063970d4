// The input family of CAPI, bound to keys and pressed through the key
// handler: script hooks first, the player entity's fields otherwise, and
// clicks sent to the server unless a hook handled them.
#include "clienttest.h"
#include "binds.h"
#include "console.h"
#include "input.h"
#include "game.h"
#include "startup.h"
#include "logic_system.h"
#include "outbox.h"
#include "serversends.h"

#include "SDL.h"
#include "renderer.h"
#include "localplayer.h"
#include "kx_lua.h"
#include "clientsession.h"
#include "targeting.h"

// The game module's side, played by the test: whether the scenario runs and
// the clicks queued for the server (DoClick, 1031, read back from the
// message outbox). The player's entity is the script library's own, made
// as the client makes it when the server sends it: client number 1, unique
// id 3.
struct sentclick { int button, down, uid; float x, y, z; };

static void runscenario(bool on)
{
    ClientSystem::mapCompletelyReceived = ClientSystem::scenarioHasStarted = on;
}

static std::vector<sentclick> sentclicks()
{
    std::vector<sentclick> clicks;
    loopv(sendtap::outbox)
    {
        vector<uchar> &data = sendtap::outbox[i]->data;
        ucharbuf p(data.getbuf(), data.length());
        if(getint(p) != 1031) continue;
        sentclick c;
        c.button = getint(p);
        c.down = getint(p);
        c.x = getint(p) / 16.0f;
        c.y = getint(p) / 16.0f;
        c.z = getint(p) / 16.0f;
        c.uid = getint(p);
        clicks.push_back(c);
    }
    return clicks;
}

namespace
{
    struct InputFamily : ::testing::Test
    {
        fpsent body; // the own player is a player record
        fpsent *playerbody = nullptr; // the body of the player's entity

        void SetUp() override
        {
            clienttest::freshscripts();
            player = &body;
            sendtap::clear();
            sendtap::recording = true;
            runscenario(true);
            // Nothing to target: the click reaches the point the view meets.
            camera1 = &body;
            body.o = vec(0, 0, 0);
            worldpos = vec(16, 32, 48);
            capturestdout([] { game::initclient(); });
            serversends::greet(1, 3);
            serversends::entity(1, 3, "player");
            clienttest::eval("hooked = {}");
            ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
            playerbody = static_cast<fpsent *>(ClientSystem::playerLogicEntity->dynamicEntity);
            ASSERT_NE(playerbody, nullptr);
            // Away from the view, so that clicks find nothing to target.
            playerbody->o = vec(1000, 1000, 1000);
            int codes[] = { SDLK_w, SDLK_s, SDLK_LEFT, SDLK_SPACE, -1 };
            const char *names[] = { "W", "S", "LEFT", "SPACE", "MOUSE1" };
            for(int i = 0; i < 5; i++) keymap(&codes[i], names[i]);
            bindkey("W", "CAPI.forward()", 0);
            bindkey("S", "CAPI.backward()", 0);
            bindkey("LEFT", "CAPI.turn_left()", 0);
            bindkey("SPACE", "CAPI.jump()", 0);
            bindkey("MOUSE1", "CAPI.mouse1click()", 0);
        }

        void TearDown() override
        {
            runscenario(false);
            eval("entity_store.del(3)");
            ClientSystem::playerLogicEntity = nullptr;
            ClientSystem::uniqueId = ClientSystem::playerNumber = -1;
            game::players.setsize(0);
            DELETEP(game::player1);
            sendtap::recording = false;
            sendtap::clear();
            player = camera1 = nullptr;
        }

        static std::string eval(const std::string &code) { return clienttest::eval(code); }
    };
}

// A waiting action of the player's, which a new key drops.
static const char *const QUEUED = "entity_store.get_player_entity().action_system:add(actions.new({ seconds_left = 9 }))";
static const char *const PENDING = "return #entity_store.get_player_entity().action_system.queue";

TEST_F(InputFamily, TheKeyWhoseFunctionRunsGivesTheDirection)
{
    eval("function do_movement(value, pressed) table.insert(hooked, value .. (pressed and '+' or '-')) end");
    // Every press and release drops the pending actions first.
    const std::pair<int, bool> keys[] = { { SDLK_w, true }, { SDLK_s, true }, { SDLK_s, false }, { SDLK_w, false } };
    for(const auto &k : keys)
    {
        eval(QUEUED);
        keypress(k.first, k.second, 0);
        EXPECT_EQ(eval(PENDING), "0");
    }
    EXPECT_EQ(eval("return table.concat(hooked, ' ')"), "1+ -1+ 1- 0-");
}

TEST_F(InputFamily, WithoutAHookThePlayerEntityIsSet)
{
    eval("do_yaw = nil");
    keypress(SDLK_LEFT, true, 0);
    EXPECT_EQ(eval("return entity_store.get_player_entity().yawing"), "-1");
    EXPECT_EQ(playerbody->turn_move, -1);
    keypress(SDLK_LEFT, false, 0);
    EXPECT_EQ(playerbody->turn_move, 0);
}

TEST_F(InputFamily, JumpCallsTheHookOrThePlayersJumpOnPress)
{
    eval("do_jump = nil");
    keypress(SDLK_SPACE, true, 0);
    EXPECT_TRUE(playerbody->jumping);
    playerbody->jumping = false;
    keypress(SDLK_SPACE, false, 0);
    EXPECT_FALSE(playerbody->jumping) << "a release does nothing";
    eval("function do_jump(pressed) table.insert(hooked, tostring(pressed)) end");
    keypress(SDLK_SPACE, true, 0);
    keypress(SDLK_SPACE, false, 0);
    EXPECT_EQ(eval("return table.concat(hooked, ' ')"), "true false");
}

TEST_F(InputFamily, ClicksGoToTheServerUnlessAHookHandlesThem)
{
    struct clickcase { const char *hook; size_t sent; };
    const clickcase cases[] =
    {
        { "client_click = nil", 2 },
        { "function client_click() return true end", 0 },
        { "function client_click() end", 2 },
        // A failing hook has not handled the click.
        { "function client_click() error('hook fails') end", 2 },
    };
    for(const clickcase &c : cases)
    {
        eval(c.hook);
        sendtap::clear();
        keypress(-1, true, 0);
        keypress(-1, false, 0);
        std::vector<sentclick> clicks = sentclicks();
        ASSERT_EQ(clicks.size(), c.sent) << c.hook;
        if(!c.sent) continue;
        EXPECT_EQ(clicks[0].button, 1);
        EXPECT_EQ(clicks[0].down, 1);
        EXPECT_EQ(clicks[1].down, 0);
        EXPECT_EQ(clicks[0].uid, -1);
        EXPECT_EQ(clicks[0].y, 32);
    }
    EXPECT_TRUE(clienttest::consolehas("hook fails"));
}

TEST_F(InputFamily, TheHookSeesTheClickAndTheWorldPoint)
{
    eval("function client_click(button, pressed, position, entity, x, y)\n"
         "  table.insert(hooked, button .. ' ' .. tostring(pressed) .. ' ' .. position.x .. ',' .. position.z .. ' ' .. tostring(entity) .. ' ' .. x)\n"
         "  return true end");
    keypress(-1, true, 0);
    EXPECT_EQ(eval("return hooked[1]"), "1 true 16,48 nil 0.5");
}

TEST_F(InputFamily, BeforeTheScenarioClicksOnlyLogAndMovesDoNothing)
{
    runscenario(false);
    int saved = logger::current_level;
    logger::current_level = logger::INFO;
    std::string out = capturestdout([] { keypress(-1, true, 0); keypress(-1, false, 0); });
    logger::current_level = saved;
    EXPECT_NE(out.find("mouse click: 1 (down: 1)"), std::string::npos) << out;
    // The release ran the queued call again.
    EXPECT_NE(out.find("mouse click: 1 (down: 0)"), std::string::npos) << out;
    EXPECT_TRUE(sentclicks().empty());

    eval("function do_movement(value) table.insert(hooked, value) end");
    keypress(SDLK_w, true, 0);
    keypress(SDLK_w, false, 0);
    EXPECT_EQ(eval("return #hooked"), "0");
    EXPECT_TRUE(releaseactions.empty());
}

TEST_F(InputFamily, SetTargetedEntityReportsWhetherItFoundOne)
{
    TargetingControl::targetLogicEntity = ClientSystem::playerLogicEntity;
    EXPECT_EQ(eval("return CAPI.set_targeted_entity(12345)"), "false");
    EXPECT_EQ(TargetingControl::targetLogicEntity, nullptr);
}
