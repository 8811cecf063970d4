// When a client's scenario counts as started, as the script library
// answers the engine: once the client's own player entity has arrived, or
// when a game's scripts say so earlier.
#include "scriptrun.h"
#include "logic_system.h"

#include <gtest/gtest.h>

namespace
{
    struct Scenario : ::testing::Test
    {
        void SetUp() override
        {
            if(lua::engine.hashandle()) lua::engine.destroy();
            lua::engine.create();
        }
        void TearDown() override
        {
            LogicSystem::clear();
            lua::engine.destroy();
        }
    };

    TEST_F(Scenario, StartsWithTheOwnPlayersEntityOrWhenTheScriptsSaySo)
    {
        struct step { const char *code, *started; };
        const step steps[] =
        {
            { "", "false" },                                             // nothing yet
            { "entity_store.set_player_uid(12)", "false" },              // the id alone
            { "entity_store.add('logic_entity', 11, {})", "false" },     // someone else's entity
            { "entity_store.add('logic_entity', 12, {})", "true" },      // the player's own
            { "entity_store.del(12)", "false" },
            { "entity_store.scenario_started = true", "true" },
        };
        for(const step &s : steps)
        {
            scriptrun::eval(s.code);
            EXPECT_EQ(scriptrun::eval("return entity_store.has_scenario_started()"), s.started) << s.code;
        }
    }
}
