// The core script library as the client runs it: the tables and hooks the
// client calls, and the player's keys reaching the fields of its body that
// the movement code reads.
#include "scripthost.h"
#include "game.h"
#include "logic_system.h"

TEST_F(ScriptHost, LibraryOffersWhatTheClientCalls)
{
    const char *functions[] = {
        "client_click", "client_on_ent_offmap", "do_movement", "do_strafe", "do_jump", "do_yaw", "do_pitch",
        "entity_store.get_player_entity", "entity_store.set_player_uid", "entity_store.has_scenario_started",
        "entity_store.add", "entity_store.get", "entity_store.get_all", "entity_store.del", "entity_store.del_all",
        "entity_store.forget", "entity_store.set_state_data", "entity_store.manage_triggering_collisions",
        "entity_store.start_frame", "entity_store.manage_actions", "entity_store.render_dynamic",
        "entity_store.render_hud_model", "entity_store.save_entities", "entity_classes.get_mekel_type",
        "gui.show", "gui.hide", "gui.message", "gui.show_changes", "tgui.show_console_bg",
        "engine.resetgl", "engine.quit", "sound.reset", "input.bind", "input.bind_spec", "input.bind_edit",
        "json.encode",
    };
    for(const char *f : functions) EXPECT_EQ(eval(std::string("return type(") + f + ")"), "function") << f;
    EXPECT_EQ(eval("return type(input.per_map_keys)"), "table");
    EXPECT_EQ(eval("return type(handle_textmsg)"), "nil") << "server hooks stay on the server";
}

namespace
{
    // A player entity as the client builds one it is sent (here another
    // client's, number 1, so that it gets a body of its own), made the
    // store's own player.
    struct LibraryPlayer : ScriptHost
    {
        fpsent *body = nullptr;

        void SetUp() override
        {
            ScriptHost::SetUp();
            capturestdout([&] { eval("entity_store.add('player', 3, { cn = 1 }) entity_store.set_player_uid(3)"); });
            CLogicEntity *entity = LogicSystem::getLogicEntity(3);
            ASSERT_TRUE(entity && entity->dynamicEntity);
            body = static_cast<fpsent *>(entity->dynamicEntity);
        }

        void TearDown() override
        {
            capturestdout([&] { eval("entity_store.del(3)"); });
            ScriptHost::TearDown();
        }
    };
}

TEST_F(LibraryPlayer, TheMovementHooksSteerThePlayersBody)
{
    EXPECT_EQ(run("do_movement(1, true) do_strafe(-1, true) do_yaw(1, true) do_pitch(-1, true) do_jump(true)"),
              std::vector<std::string> {});
    EXPECT_EQ(body->move, 1);
    EXPECT_EQ(body->strafe, -1);
    EXPECT_EQ(body->turn_move, 1);
    EXPECT_EQ(body->look_updown_move, -1);
    EXPECT_TRUE(body->jumping);
    // A jump asked for stays asked for until the body can jump.
    run("do_jump(false) do_movement(0, false)");
    EXPECT_TRUE(body->jumping);
    EXPECT_EQ(body->move, 0);
    EXPECT_EQ(eval("local p = entity_store.get_player_entity() return p.move .. ' ' .. tostring(p.jumping)"), "0 true");
}

// What the input bindings call without the hooks: the player's action
// system, its fields and its jump.
TEST_F(LibraryPlayer, ThePlayerAnswersTheInputBindingsOwnCalls)
{
    EXPECT_EQ(run("local p = entity_store.get_player_entity() "
                  "p.action_system:add(actions.new({ seconds_left = 5 })) "
                  "p.action_system:add(actions.new({ seconds_left = 5, cancellable = false })) "
                  "p.action_system:clear() "
                  "return #p.action_system.queue"),
              std::vector<std::string> { "1" });
    run("local p = entity_store.get_player_entity() p.strafe = 1 p.yawing = -1 p.pitching = 1 p:jump()");
    EXPECT_EQ(body->strafe, 1);
    EXPECT_EQ(body->turn_move, -1);
    EXPECT_EQ(body->look_updown_move, 1);
    EXPECT_TRUE(body->jumping);
    EXPECT_EQ(eval("return client_click(1, true, math.vec3(), nil, 0.5, 0.5)"), "false");
    EXPECT_EQ(eval("return client_click(1, true, math.vec3(), { client_click = function() return true end }, 0, 0)"), "true");
}

// A state variable is the player's own to set only where the class says
// so; the client asks the server for the rest and keeps its value until
// the server says otherwise.
TEST_F(LibraryPlayer, TheClientKeepsWhatTheServerDecides)
{
    capturestdout([&] { run("local p = entity_store.get_player_entity() p.animation = 7 p.tags = { 'boss' }"); });
    EXPECT_EQ(run("local p = entity_store.get_player_entity() return p.animation, p.tags"),
              (std::vector<std::string> { "7", "nil" }));
    run("entity_store.set_state_data(3, 4, '[\"boss\"]')");
    EXPECT_EQ(eval("return entity_store.get_player_entity().tags[1]"), "boss");
}
