// The core script library as the server program runs it: it loads without
// errors and offers every table and function the server calls into.
#include "scripthost.h"

TEST_F(ScriptHost, LibraryLoadsWithoutErrors)
{
    // The state is destroyed and made again inside the capture, so log holds whatever the library
    // prints while it loads, and an error reported that way makes the text non-empty.
    lua::engine.destroy();
    std::string log = capturestdout([] { lua::engine.create(); });
    EXPECT_EQ(log, "");
    // Loading must leave the Lua stack balanced, since a leftover value would stay beneath
    // everything pushed later.
    EXPECT_EQ(lua::engine.gettop(), 0);
}

TEST_F(ScriptHost, LibraryOffersWhatTheServerCalls)
{
    const char *functions[] = {
        "entity_store.generate_uid", "entity_store.new", "entity_store.get", "entity_store.get_all",
        "entity_store.del", "entity_store.del_all", "entity_store.set_state_data", "entity_store.send_entities",
        "entity_store.manage_triggering_collisions", "entity_store.start_frame", "entity_store.manage_actions",
        "entity_store.save_entities", "entity_classes.get_class", "entity_classes.get_mekel_type",
        "engine.new_var", "math.vec3", "math.vec4", "handle_textmsg", "on_player_login", "click",
    };
    // A name whose table is missing raises an error instead of giving nil; neither reads as
    // "function", so both fail with the name shown.
    for(const char *f : functions) EXPECT_EQ(eval(std::string("return type(") + f + ")"), "function") << f;
    EXPECT_EQ(run("return engine.VAR_I, engine.VAR_F, engine.VAR_S"), (std::vector<std::string> { "0", "1", "2" }));
    EXPECT_EQ(eval("return type(client_click)"), "nil") << "client hooks stay on the client";
}

TEST_F(ScriptHost, ServerHooksLetTheEngineGoOn)
{
    EXPECT_EQ(eval("return handle_textmsg(3, 'hello')"), "false");
    EXPECT_EQ(eval("return click(1, true, math.vec3(1, 2, 3))"), "false");
    // The fourth argument is the entity clicked: its own click method receives button 1, and the
    // true it returns becomes the hook's answer.
    EXPECT_EQ(eval("return click(1, true, math.vec3(), { click = function(self, b) return b == 1 end })"), "true");
    EXPECT_EQ(eval("local a, b = entity_store.generate_uid(), entity_store.generate_uid() return b - a"), "1");
    EXPECT_EQ(run("return entity_classes.get_class('nothing'), entity_classes.get_mekel_type('player')"),
        (std::vector<std::string> { "nil", "dynamic" }));
    EXPECT_EQ(eval("return entity_store.save_entities()"), "[\n\n]\n");
}
