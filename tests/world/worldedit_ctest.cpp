// What the world does only for the editor, in the client: the player logs in
// to a server of its own, which gives it its rights, and enters edit mode
// through the call the E key runs.
#include "maptest.h"
#include "octaworld.h"
#include "playerlogin.h"
#include "editor.h"
#include "octa.h"
#include "world.h"
#include "entities.h"

namespace
{
    using namespace maptest;

    struct worldedit : scriptmaptest
    {
        playerlogin::session user;

        void SetUp() override
        {
            scriptmaptest::SetUp();
            ASSERT_TRUE(user.login());
            ASSERT_TRUE(user.edittoggle());
        }

        void TearDown() override
        {
            user.logout();
            nompedit = 1;
            scriptmaptest::TearDown();
        }
    };

    // The server's map is a 1024 world.
    TEST_F(worldedit, theeditorenlargesthemap)
    {
        ASSERT_EQ(worldsize, 1024);
        EXPECT_FALSE(user.edittoggle());
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 1024) << "enlarging needs the editor";
        ASSERT_TRUE(user.edittoggle());
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 2048);
        EXPECT_EQ(eval("return CAPI.getmat(10, 10, 10)"), "0");
    }

    TEST_F(worldedit, shrinkingrefusesunlessexactlyoneoctantisused)
    {
        nompedit = 0;
        ASSERT_TRUE(emptymap(11, true, nullptr, false));
        capturestdout([] { shrinkmap(); });
        EXPECT_EQ(worldsize, 2048) << "the floor fills four octants";
        loopi(8) emptyfaces(worldroot[i]);
        capturestdout([] { shrinkmap(); });
        EXPECT_EQ(worldsize, 2048) << "an empty world has no octant to keep";

        ASSERT_FALSE(user.edittoggle());
        solidfaces(worldroot[2]);
        std::string out = capturestdout([] { shrinkmap(); });
        EXPECT_NE(out.find("operation only allowed in edit mode"), std::string::npos) << out;
        EXPECT_EQ(worldsize, 2048);
        // A player of the server's own machine edits alone, which the
        // setting against shared edits does not hold back.
        ASSERT_TRUE(user.edittoggle());
        nompedit = 1;
        out = capturestdout([] { shrinkmap(); });
        EXPECT_EQ(out.find("You must be in private edit mode for that"), std::string::npos) << out;
        EXPECT_EQ(worldsize, 1024);
    }

    TEST_F(worldedit, shrinkingkeepstheoneoccupiedoctant)
    {
        nompedit = 0;
        ASSERT_TRUE(emptymap(11, true, nullptr, false));
        loopi(8) emptyfaces(worldroot[i]);
        octatest::solidcell(1024 + 64, 0, 1024 + 128, 64);
        int e = addent(ET_LIGHT, vec(1100, 30, 1200));
        std::string out = capturestdout([] { shrinkmap(); });
        EXPECT_NE(out.find("shrunk map to size 1024"), std::string::npos) << out;
        EXPECT_EQ(worldsize, 1024);
        EXPECT_TRUE(isentirelysolid(octatest::cellat(64, 0, 128, 0)));
        EXPECT_EQ(entities::storage[e]->o, vec(76, 30, 176));

        capturestdout([] { shrinkmap(); });
        EXPECT_EQ(worldsize, 1024) << "1024 is the smallest world";
    }
}
