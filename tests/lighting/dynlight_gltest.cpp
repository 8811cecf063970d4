// A dynamic light a script adds brightens the wall it reaches in the next
// frame, on both render paths, by its colour and only while it lives.
#include "geomfixture.h"
#include "lighting.h"
#include "renderdata.h"
#include "restore.h"
#include "scriptrun.h"

namespace
{
    using namespace geomtest;

    struct dynlights : geomfixture
    {
        // The software renderer's capability rules turn the fixed-function
        // path's lights off; the user's setting turns them on.
        testsupport::restore<int> fflights { var::get("ffdynlights")->curv.i, 5 };

        rgb wallcentre()
        {
            place(vec(512, 300, 512), 0);
            draw();
            return pixel(W / 2, H / 2);
        }

        void SetUp() override
        {
            geomfixture::SetUp();
            flatslot(1, { 200, 200, 200 });
            uniformpage({ 64, 64, 64 });
            litwall();
            allchanged(false);
        }

        void TearDown() override
        {
            cleardynlights();
            resetlightmaps();
            geomfixture::TearDown();
        }
    };

    TEST_F(dynlights, ascriptslightbrightensthewall)
    {
        rgb dark = wallcentre();
        EXPECT_TRUE(near(dark, { lit(200, 64), lit(200, 64), lit(200, 64) }, 3)) << path();
        // Red, radius 100, just in front of the wall's centre, lasting a
        // second.
        EXPECT_EQ(scriptrun::eval("CAPI.adddynlight(512, 500, 512, 100, 255, 0, 0, 1000, 0, 0)"), "");
        rgb lit = wallcentre();
        EXPECT_GT(lit.r, dark.r + 60) << path() << " " << lit.r;
        EXPECT_NEAR(lit.g, dark.g, 3) << path();
        EXPECT_NEAR(lit.b, dark.b, 3) << path();
        // Gone once it has expired.
        testsupport::restore<int> later(lastmillis, lastmillis + 2000);
        EXPECT_TRUE(near(wallcentre(), dark, 3)) << path();
    }

    // A light whose sphere lies away from all geometry is not drawn at all.
    TEST_F(dynlights, alighttouchingnothingisnotchosen)
    {
        wallcentre();
        scriptrun::eval("CAPI.adddynlight(512, 300, 900, 50, 255, 255, 255, 1000, 0, 0)");
        place(vec(512, 300, 512), 0);
        updatedynlights();
        EXPECT_EQ(finddynlights(), 0);
        scriptrun::eval("CAPI.adddynlight(512, 500, 512, 50, 255, 255, 255, 1000, 0, 0)");
        updatedynlights();
        EXPECT_EQ(finddynlights(), 1);
    }
}
