// The shadow map in the real client on the demo map, on both render paths:
// the player's figure, drawn by the script library as the game draws its
// characters, is counted as the map's caster once the view is third-person,
// and not in the first-person view, which leaves the own figure undrawn.
#include "road.h"

#include <string>

namespace
{
    using road::has;

    // Once the own player stands in the world: 20 frames in the first
    // person, then 20 in the third, each time saying what the map had.
    const char *const WATCHER =
        "local frames = 0\n"
        "local function told(view)\n"
        "    report(view .. ' ' .. CAPI.getvar('shadowmap') .. ' ' .. CAPI.getvar('shadowmapcasters'))\n"
        "end\n"
        "function on_frame()\n"
        "    local p = entity_store.get_player_entity()\n"
        "    if not p or not p.initialized then return end\n"
        "    frames = frames + 1\n"
        "    if frames == 20 then told('first') CAPI.setvar('thirdperson', 1) end\n"
        "    if frames == 40 then told('third') CAPI.quit() end\n"
        "end\n"
        "CAPI.map('demo')\n";

    struct Shadows : road::roadtest {};
}

TEST_F(Shadows, ThePlayersFigureCastsIntoTheShadowMapInTheThirdPerson)
{
    struct { const char *home, *path; std::vector<std::string> options; } paths[] = {
        { "a", "fixed-function", {} }, { "b", "GLSL shader", { "-f4" } },
    };
    for(const auto &p : paths)
    {
        SCOPED_TRACE(p.path);
        auto only = client(p.home, WATCHER, "", p.options);
        ASSERT_TRUE(only->waitfor("mainroad: third ", 90)) << only->output;
        EXPECT_EQ(only->wait(60), 0) << only->output;
        EXPECT_TRUE(has(only->output, std::string("Rendering using the OpenGL ") + p.path + " path.")) << only->output;
        EXPECT_TRUE(has(only->output, "mainroad: first 1 0")) << only->output;
        EXPECT_TRUE(has(only->output, "mainroad: third 1 1")) << only->output;
    }
}
