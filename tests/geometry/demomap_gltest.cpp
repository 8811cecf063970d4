// The demo map drawn from a few places inside its rooms with the depth-only
// pass before the colour pass and without it: the same picture within a
// small tolerance per channel, and a picture with something in it.
#include "geomfixture.h"
#include "rendercull.h"
#include "worldio.h"
#include "mapfile.h"
#include "demomap.h"

namespace
{
    using namespace geomtest;

    struct demomap : geomfixture
    {
        bool loaddemo() { return loaddemomap(); }
    };

    TEST_F(demomap, rendersthesamewithandwithoutthedepthpass)
    {
        ASSERT_TRUE(loaddemo());
        int oldzpass = zpass;
        struct { vec o; float yaw, pitch; } views[] = {
            { vec(400, 320, 560), 0, 0 }, { vec(400, 600, 600), 90, -20 }, { vec(650, 500, 580), 200, -10 },
        };
        for(const auto &v : views)
        {
            place(v.o, v.yaw, v.pitch);
            zpass = 0;
            draw();
            std::vector<unsigned char> without = frame();
            zpass = 1;
            draw();
            std::vector<unsigned char> with = frame();
            int differing = 0, lit = 0;
            for(size_t i = 0; i < with.size(); i++)
            {
                if(abs(int(with[i]) - int(without[i])) > 2) differing++;
                if(without[i] > 16) lit++;
            }
            EXPECT_EQ(differing, 0) << path() << " from " << v.o.x << " " << v.o.y << " " << v.o.z;
            EXPECT_GT(lit, int(with.size() / 4)) << "the view shows the map's faces";
            EXPECT_GT(vtris, 0);
        }
        zpass = oldzpass;
    }
}
