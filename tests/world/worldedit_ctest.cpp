// The world family's calls that need the editor, in the client: the player
// logs in to a server of its own, which gives it its rights, and enters edit
// mode through the call the E key runs.
#include "maptest.h"
#include "playerlogin.h"

namespace
{
    using namespace maptest;

    // The server's map is a 1024 world.
    TEST_F(scriptmaptest, theeditorenlargesthemap)
    {
        playerlogin::session user;
        ASSERT_TRUE(user.login());
        ASSERT_EQ(worldsize, 1024);
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 1024) << "enlarging needs the editor";
        ASSERT_TRUE(user.edittoggle());
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 2048);
        EXPECT_EQ(eval("return CAPI.getmat(10, 10, 10)"), "0");
    }
}
