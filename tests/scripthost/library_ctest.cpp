// The core script library as the client runs it: the tables and hooks the
// client calls, the player's keys reaching the fields of its body that the
// movement code reads, and the model numbers and animations it draws with.
#include "scripthost.h"
#include "game.h"
#include "logic_system.h"
#include "models.h"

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

// The library's model numbers are the engine's (each animation name finds
// its own number), a character shows the players' figure unless it picks
// another, and its movement gives the animation drawn: standing, walking
// the way it moves (forward before sideways before backward), the jump a
// tenth of a second into the air, swimming or sinking in water, dying.
TEST_F(LibraryPlayer, ModelNumbersAndTheAnimationMovementGives)
{
    EXPECT_EQ(eval("local wrong = {} "
                   "for name, n in pairs(models.anims) do "
                   "if CAPI.findanims((name:gsub('_', ' '))) ~= tostring(n) then wrong[#wrong + 1] = name end end "
                   "return table.concat(wrong, ' ')"),
              "");
    EXPECT_EQ(eval("local n = 0 for _ in pairs(models.anims) do n = n + 1 end return n"), std::to_string(NUMANIMS));
    EXPECT_EQ(run("return models.LOOP, models.START, models.END, models.REVERSE, models.SECONDARY, models.RAGDOLL"),
              (std::vector<std::string> { std::to_string(ANIM_LOOP), std::to_string(ANIM_START), std::to_string(ANIM_END),
                                          std::to_string(ANIM_REVERSE), std::to_string(1 << ANIM_SECONDARY),
                                          std::to_string(ANIM_RAGDOLL) }));
    EXPECT_EQ(run("return models.CULL_VFC, models.CULL_DIST, models.CULL_OCCLUDED, models.CULL_QUERY"),
              (std::vector<std::string> { std::to_string(MDL_CULL_VFC), std::to_string(MDL_CULL_DIST),
                                          std::to_string(MDL_CULL_OCCLUDED), std::to_string(MDL_CULL_QUERY) }));
    EXPECT_EQ(eval("return entity_store.get_player_entity().model_name"), "player");

    auto shown = [&] { return atoi(eval("return entity_store.get_player_entity():movement_animation()").c_str()); };
    body->physstate = PHYS_FLOOR;
    EXPECT_EQ(shown(), ANIM_IDLE | ANIM_LOOP);
    body->move = 1;
    body->strafe = 1;
    EXPECT_EQ(shown(), ANIM_FORWARD | ANIM_LOOP);
    body->move = 0;
    EXPECT_EQ(shown(), ANIM_LEFT | ANIM_LOOP);
    body->strafe = -1;
    EXPECT_EQ(shown(), ANIM_RIGHT | ANIM_LOOP);
    body->strafe = 0;
    body->move = -1;
    EXPECT_EQ(shown(), ANIM_BACKWARD | ANIM_LOOP);
    body->timeinair = 100;
    EXPECT_EQ(shown(), ANIM_BACKWARD | ANIM_LOOP);
    body->timeinair = 101;
    EXPECT_EQ(shown(), ANIM_JUMP | ANIM_END);
    body->timeinair = 0;
    body->inwater = 1;
    body->physstate = PHYS_FALL;
    EXPECT_EQ(shown(), ANIM_SWIM | ANIM_LOOP);
    body->move = 0;
    body->vel = vec(0, 0, 0);
    body->falling = vec(0, 0, -1);
    EXPECT_EQ(shown(), ANIM_SINK | ANIM_LOOP);
    body->state = CS_DEAD;
    EXPECT_EQ(shown(), ANIM_DYING);
}
