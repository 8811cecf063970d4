// The server's non-player characters from a server script: npcadd makes a
// local client for each, and gives nothing and leaves no client behind when
// no character could be made; npcdel takes only a character npcadd made.
#include "serverapi.h"
#include "server.h"
#include "game.h"
#include "logic_system.h"

namespace
{
    struct npcs : serverscript
    {
        std::string log;

        void SetUp() override
        {
            serverscript::SetUp();
            // The server's own client holds slot 0.
            ASSERT_EQ(localconnect(), 0);
        }

        // The characters go through the store, as a map change takes them.
        void TearDown() override
        {
            capturestdout([] { scriptrun::results("entity_store.del_all()"); LogicSystem::clear(); });
            loopv(game::clients) if(game::clients[i]) game::clientdisconnected(i, false);
            localdisconnect(true, -1);
            serverscript::TearDown();
        }

        std::string eval(const std::string &code) { return scriptrun::eval(code, log); }
    };

    int slottype(int cn)
    {
        client *c = getclient(cn);
        return c ? c->type : -1;
    }
}

TEST_F(npcs, ACharacterThatCannotBeMadeLeavesNoClient)
{
    for(const char *cls : { "'no_such_class'", "string.rep('x', 100000)", "'%s%n'", "'logic_entity'" })
    {
        SCOPED_TRACE(cls);
        EXPECT_EQ(eval(std::string("return CAPI.npcadd(") + cls + ")"), "nil");
        EXPECT_EQ(slottype(1), ST_EMPTY) << "the client made for it is gone again";
        EXPECT_EQ(slottype(0), ST_LOCAL) << "the server's own client stays";
    }
    // A class that is no text is refused before any client is made.
    EXPECT_NE(eval("return CAPI.npcadd({})").find("error: "), std::string::npos);
    EXPECT_NE(slottype(1), ST_LOCAL);
}

TEST_F(npcs, OnlyACharacterGoesThroughNpcdel)
{
    EXPECT_NE(eval("return CAPI.npcdel({ uid = 987654 })").find("Cannot find CLE for entity 987654"), std::string::npos);
    // A script-only entity has no body and so is no character.
    std::string made = eval("local e = entity_store.new('logic_entity') return e and e.uid");
    ASSERT_NE(made, "nil") << log;
    EXPECT_NE(eval("return CAPI.npcdel(entity_store.get(" + made + "))").find("needs an entity with a moving body"),
              std::string::npos);
    EXPECT_EQ(eval("return entity_store.get(" + made + ") ~= nil"), "true") << "nothing was removed";
    EXPECT_EQ(slottype(0), ST_LOCAL);
}

TEST_F(npcs, EachCharacterHasAClientOfItsOwnUntilNpcdelRemovesItThroughTheStore)
{
    ASSERT_EQ(eval("first = CAPI.npcadd('character') return type(first)"), "table") << log;
    EXPECT_EQ(eval("return first.cn .. ' ' .. first._name"), "1 Bot.1");
    ASSERT_EQ(eval("second = CAPI.npcadd('character') return type(second)"), "table") << log;
    EXPECT_EQ(eval("return second.cn .. ' ' .. second._name"), "2 Bot.2");
    EXPECT_EQ(slottype(1), ST_LOCAL);
    EXPECT_EQ(slottype(2), ST_LOCAL);

    EXPECT_EQ(eval("CAPI.npcdel(first) return entity_store.get(first.uid) == nil"), "true") << log;
    EXPECT_EQ(slottype(1), ST_EMPTY);
    // The other character keeps its client and its number.
    EXPECT_EQ(slottype(2), ST_LOCAL);
    EXPECT_EQ(eval("return entity_store.get(second.uid) == second and second.cn"), "2");
    // Its number is free for the next one.
    EXPECT_EQ(eval("third = CAPI.npcadd('character') return third.cn .. ' ' .. third._name"), "1 Bot.1");
    EXPECT_EQ(slottype(0), ST_LOCAL);
}
