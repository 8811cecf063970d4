// Grass on a red floor whose slot names a flat green grass texture, on the
// render path KORVEX_SHADERPATH names: with grass on, rows of green stand
// on the floor ahead of the camera and only there (nothing above the
// horizon changes, and over the floor every changed pixel is greener);
// with grass off, with grassdist 0 or with dbggrass the frame is the floor
// alone.
#include "cameraworld.h"
#include "shaderenv.h"
#include "kx_vars.h"
#include "texture.h"
#include "vslot.h"

#include <string>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;

    struct grasstest : cameraworld::cameratest
    {
        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<grasstest>", 1, 255, 0, 0);
            shaderenv::solidimage("grass.png", 4, 4, 0, 200, 0);
            DELETEA(slots[1]->autograss);
            slots[1]->autograss = newstring("data/test/grass.png");
            slots[1]->grasstex = nullptr;
        }

        void TearDown() override
        {
            setvar("grassanimmillis", 3000);
            DELETEA(slots[1]->autograss);
            slots[1]->grasstex = nullptr;
            setvar("grass", 0);
            setvar("grassdist", 256);
            setvar("dbggrass", 0);
            cameratest::TearDown();
        }

        static void setvar(const char *name, int v) { var::get(name)->set(v, true, true); }

        std::vector<std::vector<unsigned char>> frame()
        {
            fov = 90;
            place(vec(512, 300, 516), 0, -10);
            shaderenv::drawframe();
            std::vector<std::vector<unsigned char>> f;
            loop(y, H) loop(x, W) f.push_back(shaderenv::pixel(x, y));
            return f;
        }
    };

    TEST_F(grasstest, rowsofgrassstandonthefloorahead)
    {
        for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 448, 64, 1);
        allchanged(false);
        ASSERT_GT(valist.length(), 0);
        setvar("grass", 0);
        auto bare = frame();
        setvar("grass", 1);
        auto grown = frame();
        // Looking 10 degrees down with 45 degrees to the window's top: the
        // horizon lies tan 10 of the half height above the middle. The
        // camera's eye is at the height of the blades' tips (4 above the
        // floor), so no blade reaches above it.
        const int horizon = int(H / 2 - tanf(10 * RAD) * H / 2);
        int changed = 0;
        for(size_t i = 0; i < bare.size(); i++)
        {
            if(bare[i] == grown[i]) continue;
            changed++;
            int y = int(i) / W;
            EXPECT_GE(y, horizon) << "grass stands on the floor, below the horizon";
            // Over the red floor the grass is greener and less red.
            if(bare[i][0] < 200 || bare[i][1] > 30) continue;
            EXPECT_LT(grown[i][0], bare[i][0]) << i;
            EXPECT_GT(grown[i][1], bare[i][1]) << i;
        }
        EXPECT_GT(changed, 40);

        // A sway period of 0 holds the blades still instead of dividing by
        // it: on a new millisecond the sway is worked out again and the
        // grass still stands.
        int period = var::get("grassanimmillis")->curv.i;
        setvar("grassanimmillis", 0);
        lastmillis += 7;
        auto still = frame();
        lastmillis -= 7;
        setvar("grassanimmillis", period);
        int stillchanged = 0;
        for(size_t i = 0; i < bare.size(); i++) stillchanged += bare[i] != still[i];
        EXPECT_GT(stillchanged, 40) << "grass still stands with a period of 0";

        const struct { const char *name; int value; } offs[] = { { "grassdist", 0 }, { "dbggrass", 1 } };
        for(auto &o : offs)
        {
            setvar(o.name, o.value);
            auto f = frame();
            // grassdist 0 keeps the last rows but draws none; dbggrass makes
            // them and draws none.
            EXPECT_EQ(f, bare) << o.name;
            setvar(o.name, o.name[0] == 'g' ? 256 : 0);
        }
    }
}
