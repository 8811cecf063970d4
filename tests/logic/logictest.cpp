/*
 * Gives each logic test a new Lua engine and an empty outbox, and afterwards removes the entities,
 * client records and world it left. SetUp builds the engine and starts recording sends; TearDown
 * clears the registry while that engine is still alive, as it is destroyed only by the next SetUp
 * or at the end of the program. The own player and the registered message types outlive single
 * tests, and LogicEnvironment frees them last.
 */
#include "logictest.h"
#include "scriptrun.h"
#include "world.h"
#include "message_system.h"
#ifdef CLIENT
#include "console.h"
#endif
#include "entities.h"

// What the program frees on its way out, freed once the tests are done: the
// client's console lines and the game module's own player.
struct LogicEnvironment : ::testing::Environment
{
    void TearDown() override
    {
#ifdef CLIENT
        clearconsole();
#endif
        logictest::resetworld();
        game::players.setsize(0);
        DELETEP(game::player1);
        MessageSystem::MessageManager::clear();
        lua::engine.destroy();
    }
};
// Registered before main runs; the test framework takes ownership and deletes it.
static ::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new LogicEnvironment);

void LogicTest::SetUp()
{
    logger::current_level = logger::WARNING;
    lua::engine.destroy();
    capturestdout([] { lua::engine.create(); });
    ASSERT_TRUE(lua::engine.hashandle());
    sendtap::clear();
    sendtap::recording = true;
    sendtap::numclients = 0;
    // The player is kept between tests, so only the first one creates it.
    if(!game::player1) game::initclient();
}

void LogicTest::TearDown()
{
    capturestdout([] { LogicSystem::clear(); });
    EXPECT_EQ(LogicSystem::count(), 0);
    logictest::resetworld();
    sendtap::recording = false;
    lua::engine.pop(0);
    logger::current_level = savedlevel;
}

void MessageTest::SetUp()
{
    LogicTest::SetUp();
    static bool registered = false;
    // The registry is shared by the whole program, so a second test must not register the types
    // again.
    if(!registered) capturestdout([] { MessageSystem::MessageManager::registerAll(); });
    registered = true;
}

std::vector<std::string> LogicTest::run(const std::string &code) { return scriptrun::results(code); }
std::string LogicTest::eval(const std::string &code) { return scriptrun::eval(code); }
std::string LogicTest::output(const std::string &code) { return scriptrun::output(code); }

namespace logictest
{
    std::vector<message> sent()
    {
        std::vector<message> all;
        loopv(sendtap::outbox)
        {
            sendtap::sent &s = *sendtap::outbox[i];
            all.push_back({ s.cn, s.chan, s.reliable, std::vector<uchar>(s.data.getbuf(), s.data.getbuf() + s.data.length()) });
        }
        return all;
    }

    void resetworld()
    {
        loopv(entities::storage) removeentity(i);
        entities::clear();
        // Slots of clients that never joined are null and are skipped.
        for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
        game::clients.setsize(0);
        sendtap::clear();
    }
}
