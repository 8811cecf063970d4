// The server's non-player characters from a server script: npcadd makes a
// local client for each, and gives nothing and leaves no client behind when
// no character could be made; npcdel takes only a character npcadd made.
#include "serverapi.h"
#include "server.h"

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

        void TearDown() override
        {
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
    for(const char *cls : { "'no_such_class'", "''", "nil", "string.rep('x', 100000)", "'%s%n'" })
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
