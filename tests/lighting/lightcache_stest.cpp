// The light cache and the light queries: columns and their lights, the
// colour and direction models get, and the full-bright answer of a world
// without pages.
#include "lightfixture.h"
#include "stdoutcapture.h"

#include <cmath>

namespace
{
    using namespace lighttest;

    struct lightcache : lightworld
    {
        void lit() { capturestdout([] { calclight(-1); }); }
    };

    bool finite(const vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // With 64-unit columns a light of radius 100 at x 200 is listed in the
    // columns x 1 to 4 and not in 0 or 5; the entity index is what a column
    // holds.
    TEST_F(lightcache, acolumnliststhelightsthatreachit)
    {
        entities::clear();
        addentity(ET_LIGHT, vec(200, 40, 100), 100, 255, 255, 255);
        clearlightcache(-1);
        for(int x = 0; x < 6; x++)
        {
            bool listed = checklightcache(x * 64 + 10, 10).length() == 1;
            EXPECT_EQ(listed, x >= 1 && x <= 4) << x;
        }
        // Points in one column share its list; a radius of 0 reaches all.
        EXPECT_EQ(&checklightcache(0, 0), &checklightcache(63, 63));
        addentity(ET_LIGHT, vec(900, 900, 100), 0, 255, 255, 255);
        clearlightcache(-1);
        EXPECT_EQ(checklightcache(10, 10).length(), 1);
        EXPECT_EQ(checklightcache(10, 10)[0], 1);
    }

    TEST_F(lightcache, theunlitworldisfullbright)
    {
        vec colour, dir;
        lightreaching(vec(256, 448, 70), colour, dir);
        EXPECT_EQ(colour, vec(1, 1, 1));
        EXPECT_EQ(dir, vec(0, 0, 1));
    }

    // At a point in view of the lights, the sun and the sky no channel
    // passes 1.5, the direction is a unit vector, and a target exactly at a
    // light gives numbers, not NaN.
    TEST_F(lightcache, lightatapointisboundedandfinite)
    {
        lit();
        vec colour, dir;
        lightreaching(vec(256, 448, 70), colour, dir);
        loopk(3)
        {
            EXPECT_LE(colour[k], 1.5f);
            EXPECT_GT(colour[k], ambientcolor[k] / 255.0f);
        }
        EXPECT_NEAR(dir.magnitude(), 1, 1e-4f);
        // The point light lies up and towards +x of this point.
        EXPECT_GT(dir.z, 0);
        lightreaching(POINTLIGHT, colour, dir);
        EXPECT_TRUE(finite(colour) && finite(dir));
        EXPECT_NEAR(dir.magnitude(), 1, 1e-4f);
        lightreaching(SPOTLIGHT, colour, dir, true);
        EXPECT_TRUE(finite(colour) && finite(dir));
    }

    // The sun wins when it faces the direction; looking away from it, the
    // strongest light facing the direction.
    TEST_F(lightcache, thebrightestlightisthesunwhenitisup)
    {
        lit();
        const extentity *sun = brightestlight(vec(256, 448, 70), vec(-1, 0, 1));
        ASSERT_TRUE(sun);
        EXPECT_EQ(sun->attr1, 0);
        const extentity *light = brightestlight(vec(256, 448, 70), vec(1, 1, 0).normalize());
        ASSERT_TRUE(light);
        EXPECT_EQ(light, entities::storage[0]);
    }
}
