// The demo map drawn with occlusion queries on and off: the same picture
// within a small tolerance per pixel, from the first room looking through
// the door, where the second room's arrays lie partly behind the middle
// wall. The rooms have no roof, so anything wrongly left out would show the
// black of the cleared frame.
#include "cullworld.h"
#include "worldio.h"
#include "kx_lua.h"
#include "lighting.h"
#include "lightmap.h"
#include "vtxarray.h"

#include <cstdlib>

namespace
{
    using namespace cullworld;

    struct demotest : cameraworld::windowtest
    {
        int oldfrags = 0, oldzpass = 0, oldcubemin = 0;

        void SetUp() override
        {
            windowtest::SetUp();
            oldfrags = oqfrags;
            oldzpass = zpass;
            oldcubemin = vacubemin;
            // The map is saved lit, and lighting remips it into few large
            // cubes: an array for every subtree of the arrays' size, however
            // few cubes it holds, keeps the second room in arrays of its own
            // that the wall can hide.
            vacubemin = 0;
            if(!lua::engine.hashandle()) lua::engine.create();
        }

        void TearDown() override
        {
            oqfrags = oldfrags;
            zpass = oldzpass;
            vacubemin = oldcubemin;
            // The map's lightmaps go with it, as a new map takes them.
            resetlightmaps(true);
            initlights();
            windowtest::TearDown();
        }

        // A few frames, so that the queries have settled, and the last.
        std::vector<uchar> settled()
        {
            std::vector<uchar> f;
            loopi(4) f = frame();
            return f;
        }
    };

    TEST_F(demotest, thedemomapdrawsthesamewithandwithoutqueries)
    {
        ASSERT_TRUE(load_world("base/demo/map"));
        ASSERT_TRUE(finish_load_world());
        ASSERT_GT(valist.length(), 0);
        fov = 100;
        // In the first room, in line with the door in the middle wall and
        // facing it (+x), a little downwards: most of the second room lies
        // behind the wall.
        place(vec(300, 512, 560), 270, -10);
        for(int depthpass = 0; depthpass <= 1; depthpass++)
        {
            SCOPED_TRACE(depthpass ? "with the depth pass" : "without the depth pass");
            zpass = depthpass;
            oqfrags = 0;
            std::vector<uchar> plain = settled();
            int plaintris = vtris;
            oqfrags = 8;
            std::vector<uchar> queried = settled();
            EXPECT_GT(getnumqueries(), 0);
            EXPECT_GT(vaoccluded, 0) << "something is hidden behind the wall";
            EXPECT_LT(vtris, plaintris);
            int differ = 0, worst = 0;
            for(size_t i = 0; i < plain.size(); i++)
            {
                int d = abs(int(plain[i]) - int(queried[i]));
                worst = max(worst, d);
                if(d > 8) differ++;
            }
            EXPECT_LE(differ, int(plain.size() / 1000)) << "worst " << worst;
            // Something of the map is on screen at all.
            int lit = 0;
            for(uchar c : plain) if(c > 16) lit++;
            EXPECT_GT(lit, int(plain.size() / 4));
        }
    }
}
