// The core script library as the client runs it: the tables and hooks the
// client calls, and the movement hooks reaching the player entity.
#include "scripthost.h"

TEST_F(ScriptHost, LibraryOffersWhatTheClientCalls)
{
    const char *functions[] = {
        "client_click", "do_movement", "do_strafe", "do_jump", "do_yaw", "do_pitch",
        "entity_store.get_player_entity", "entity_store.set_player_uid", "entity_store.has_scenario_started",
        "entity_store.add", "entity_store.render_dynamic", "entity_store.render_hud_model",
        "gui.show", "gui.hide", "gui.message", "gui.show_changes", "tgui.show_console_bg",
        "engine.resetgl", "sound.reset", "input.bind", "input.bind_spec", "input.bind_edit",
    };
    for(const char *f : functions) EXPECT_EQ(eval(std::string("return type(") + f + ")"), "function") << f;
    EXPECT_EQ(eval("return type(input.per_map_keys)"), "table");
    EXPECT_EQ(eval("return type(handle_textmsg)"), "nil") << "server hooks stay on the server";
}

TEST_F(ScriptHost, MovementHooksSetThePlayersFields)
{
    EXPECT_EQ(eval("do_movement(1, true) return 'no player yet'"), "no player yet");
    run("entity_store.entities[3] = { jump = function(self) self.jumped = true end } entity_store.set_player_uid(3)");
    EXPECT_EQ(run("do_movement(1, true) do_strafe(-1, true) do_yaw(1, true) do_pitch(-1, true) do_jump(true)"
                  "local p = entity_store.get_player_entity() return p.move, p.strafe, p.yawing, p.pitching, p.jumped"),
        (std::vector<std::string> { "1", "-1", "1", "-1", "true" }));
    EXPECT_EQ(eval("return client_click(1, true, math.vec3(), nil, 0.5, 0.5)"), "false");
    EXPECT_EQ(eval("return client_click(1, true, math.vec3(), { client_click = function() return true end }, 0, 0)"), "true");
}
